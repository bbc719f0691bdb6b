"""Makes the workbooks with formulas that the tests read, with LibreOffice:
tests/maillists/formulas.xls. Run it again (with Debian's libreoffice-calc-nogui
installed) after changing the rows below, and commit the result.

usage: make_formula_workbooks.py

The workbook's cells hold the results LibreOffice computed when it saved them, as
a spreadsheet program saves every workbook.
"""
import html
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Row by row; a text starting with "=" is a formula, None an empty cell.
FORMULAS = [
    ["Email", "First", "Last", "Title", "Contact", "Company", "Memo"],
    ["ann@example.test", '=LOWER("ANN")', '=A2&"x"', "=1+2", "=1/3", "=1/0", "=TRUE()"],
    ['="bob"&"@example.test"', "=DATE(2024;3;5)", "=TIME(13;45;7)", '=REPT("m";20000)', None, "=FALSE()",
     "=SQRT(-1)"],
    ['=LOWER("CAROL@EXAMPLE.TEST")', "Carol", '=REPT("é";300)'],
    ["dave@example.test", "=A4"],
    ['=""', "ends the rows"],
    ["late@example.test"],
]


def cell(value):
    if value is None:
        return "<table:table-cell/>"
    if value.startswith("="):
        return '<table:table-cell table:formula="of:%s"/>' % html.escape(value, quote=True)
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % html.escape(value)


def flat_document(rows):
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in row) for row in rows)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
        ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
        ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
        ' xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"'
        ' office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
        '<office:body><office:spreadsheet><table:table table:name="Recipients">%s</table:table>'
        "</office:spreadsheet></office:body></office:document>\n" % body
    )


def convert(name, rows):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, name + ".fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(flat_document(rows))
        # A profile of its own, so a running LibreOffice of the user is left alone.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--convert-to", "xls", "--outdir", HERE, source], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    convert("formulas", FORMULAS)
    sys.exit(0)
