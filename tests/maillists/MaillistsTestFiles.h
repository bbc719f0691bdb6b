#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Files the maillist tests work on, made at test time.
namespace MaillistsTestFiles {
// Writes an .xls workbook with Debian's xlwt from a description (see make_workbook.py).
void makeWorkbook(const QString& path, const QJsonObject& description);
// One sheet: {"sheets": [{"name": "Sheet1", "rows": rows}]}.
QJsonObject oneSheet(const QJsonArray& rows);
// The cells of an .xlsx file's first sheet: {"A1": {"type": "s", "value": "..."}}.
QJsonObject readXlsx(const QString& path);
void writeFile(const QString& path, const QByteArray& content);
// A workbook kept with the tests: made once by a spreadsheet program (see
// make_formula_workbooks.py).
QString fixture(const QString& name);
}
