"""Prints the cells of an .xlsx file's first worksheet as JSON:
{"A1": {"type": "s"|"n"|..., "value": "..."}, ...}. usage: read_xlsx.py <file.xlsx>

Texts are decoded as a spreadsheet program reads them: "_xHHHH_" is the character
HHHH (so "_x005F_" is an underscore), from left to right."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def text_of(node):
    raw = "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), raw)


def main(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        shared = []
        if "xl/sharedStrings.xml" in names:
            root = ET.fromstring(z.read("xl/sharedStrings.xml"))
            shared = [text_of(si) for si in root.findall("m:si", NS)]
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cells = {}
    for c in sheet.iter("{%s}c" % NS["m"]):
        kind = c.get("t", "n")
        v = c.find("m:v", NS)
        if kind == "s":
            value = shared[int(v.text)]
        elif kind == "inlineStr":
            value = text_of(c)
        else:
            value = v.text if v is not None else ""
        cells[c.get("r")] = {"type": kind, "value": value}
    json.dump(cells, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
