"""Writes the sample workbook email_sample.xls: a header row, then one recipient per
row in the import's column order (email, first name, last name, title, contact,
company, memo)."""
import sys

import xlwt

HEADER = ["Email", "First Name", "Last Name", "Title", "Contact", "Company", "Memo"]
ROWS = [
    ["john.smith@example.com", "John", "Smith", "Manager", "12345678", "ABC Company", "The is my first client"],
    ["mary.jones@example.net", "Mary", "Jones", "Consultant", "87654321", "XYZ Limited", ""],
    ["peter@example.org", "", "", "", "", "", ""],
    ["sales@example.com", "", "", "", "11111111", "", ""],
    ["info@example.co.uk", "", "", "", "22222222", "", ""],
]


def main(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Recipients")
    bold = xlwt.easyxf("font: bold on")
    for column, title in enumerate(HEADER):
        sheet.write(0, column, title, bold)
        sheet.col(column).width = 256 * (24 if column in (0, 5, 6) else 14)
    for row, values in enumerate(ROWS, start=1):
        for column, value in enumerate(values):
            if value:
                sheet.write(row, column, value)
    book.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_email_sample.py <output.xls>")
    main(sys.argv[1])
