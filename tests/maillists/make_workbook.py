"""Writes an .xls workbook for the tests with Debian's xlwt.

usage: make_workbook.py <output.xls> <description.json>

The description: {"sheets": [{"name": "...", "rows": [[cell, ...], ...]}, ...],
"active": <index of the sheet the workbook opens on>, "password": true|false}.
A cell is a text, a number, null (left empty), or one of {"formula": "1+2"},
{"formula": "...", "cached": "text", "times": 1} (saved with that text, repeated,
as its result; a text longer than a cell holds is written as it is),
{"error": "#DIV/0!"} (or its code, 7), {"bool": true}, {"date": "2024-03-05"},
{"datetime": "2024-03-05 13:45:07"}, {"repeat": "ab", "times": 3} (the text "ababab").
"""
import datetime
import json
import struct
import sys

import xlwt


class CachedTextFormula(object):
    """A formula cell saved with a text result: its FORMULA record says so, and a STRING
    record (and CONTINUE records, past 8,224 bytes) follows with the text."""

    def __init__(self, formula_cell, text):
        self.formula_cell = formula_cell
        self.text = text

    def get_biff_data(self):
        formula = bytearray(self.formula_cell.get_biff_data())
        formula[4 + 6:4 + 14] = struct.pack("<Q", 0xFFFF000000000000)
        try:
            chars, flag, width = self.text.encode("latin1"), 0, 1
        except UnicodeEncodeError:
            chars, flag, width = self.text.encode("utf_16_le"), 1, 2
        records = []
        head = struct.pack("<HB", len(chars) // width, flag)
        room = (8224 - len(head)) // width * width
        records.append(struct.pack("<HH", 0x0207, len(head) + min(room, len(chars))) + head + chars[:room])
        at = room
        while at < len(chars):
            room = (8224 - 1) // width * width
            piece = chars[at:at + room]
            records.append(struct.pack("<HHB", 0x003C, len(piece) + 1, flag) + piece)
            at += room
        return bytes(formula) + b"".join(records)


def write_cell(sheet, r, c, cell):
    if cell is None:
        return
    if isinstance(cell, dict):
        if "formula" in cell:
            sheet.write(r, c, xlwt.Formula(cell["formula"]))
            if "cached" in cell:
                row = sheet.row(r)
                cells = row._Row__cells
                cells[c] = CachedTextFormula(cells[c], cell["cached"] * cell.get("times", 1))
        elif "error" in cell:
            sheet.row(r).set_cell_error(c, cell["error"])
        elif "bool" in cell:
            sheet.write(r, c, bool(cell["bool"]))
        elif "date" in cell:
            value = datetime.datetime.strptime(cell["date"], "%Y-%m-%d").date()
            sheet.write(r, c, value, xlwt.easyxf(num_format_str="YYYY-MM-DD"))
        elif "repeat" in cell:
            sheet.write(r, c, cell["repeat"] * cell["times"])
        elif "datetime" in cell:
            value = datetime.datetime.strptime(cell["datetime"], "%Y-%m-%d %H:%M:%S")
            sheet.write(r, c, value, xlwt.easyxf(num_format_str="YYYY-MM-DD hh:mm:ss"))
        else:
            raise ValueError("unknown cell %r" % cell)
    else:
        sheet.write(r, c, cell)


def protect_with_password():
    # A FILEPASS record right after the workbook's BOF marks the file as encrypted.
    original = xlwt.Workbook._Workbook__bof_rec

    def bof(self):
        data = struct.pack("<HHH", 1, 1, 1) + b"\x11" * 48
        return original(self) + struct.pack("<HH", 0x2F, len(data)) + data

    xlwt.Workbook._Workbook__bof_rec = bof


def main(path, description):
    if description.get("password"):
        protect_with_password()
    book = xlwt.Workbook(encoding="utf-8")
    sheets = []
    for sheet_layout in description["sheets"]:
        sheet = book.add_sheet(sheet_layout["name"])
        for r, row in enumerate(sheet_layout.get("rows", [])):
            for c, cell in enumerate(row):
                write_cell(sheet, r, c, cell)
        sheets.append(sheet)
    active = description.get("active", 0)
    book.active_sheet = active
    for i, sheet in enumerate(sheets):
        sheet.set_selected(i == active)
    book.save(path)


if __name__ == "__main__":
    with open(sys.argv[2], encoding="utf-8") as f:
        main(sys.argv[1], json.load(f))
