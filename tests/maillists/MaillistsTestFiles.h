#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Files the maillist tests work on, made at test time.
namespace MaillistsTestFiles {
// Writes an .xls workbook with Debian's xlwt from a description (see make_workbook.py).
void makeWorkbook(const QString& path, const QJsonObject& description);
// One sheet: {"sheets": [{"name": "Sheet1", "rows": rows}]}.
QJsonObject oneSheet(const QJsonArray& rows);
// The cells of an .xlsx file's first sheet: {"A1": {"type": "s", "value": "..."}}.
QJsonObject readXlsx(const QString& path);
void writeFile(const QString& path, const QByteArray& content);
// A full disk, for real: this test program runs again, for the one test `function`,
// in a mount namespace of its own where a file system of `bytes` is mounted on a new
// folder, which smallDisk() names in that run. Its exit code and output, or nothing
// when this system lets no such file system be made (no user namespaces).
struct SmallDiskRun {
    int exitCode = -1;
    QByteArray output;
};
std::optional<SmallDiskRun> runOnSmallDisk(qint64 bytes, const QString& function);
// The small disk's folder in such a run; "" in an ordinary one.
QString smallDisk();
// For a test that needs a small disk: in an ordinary run, runs the current test
// function again on one, passes on its outcome (or skips where no such disk can be
// made) and returns true, and the test returns; on the small disk, false.
bool ranOnSmallDisk(qint64 bytes);

// A workbook kept with the tests: made once by a spreadsheet program (see
// make_formula_workbooks.py).
QString fixture(const QString& name);
}
