// Exports a maillist of 100,000 recipients through the "Export Maillist" window: to a
// text file beside the sqlite3 shell writing the same rows with the same separator
// and line end to a file, and to a workbook. Prints the times, their ratio, and how
// far each run raised the process's peak resident memory, for a list of 10,000 and
// one of 100,000 recipients (flat memory: the same rise for both). Then the same rows
// through "Export/Copy Records" as the main window's grid holds them.
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "BenchProgram.h"
#include "maillists/ListCreation.h"
#include "common/Recordset.h"
#include "maillists/frmExport.h"
#include "maillists/frmExportData.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
qint32 makeList(int recipients)
{
    const qint32 listid = ListCreation::create(QStringLiteral("Bench %1").arg(recipients), QStringLiteral("Customer"));
    Connection list(ConnStr::listFile(listid));
    Transaction t(list);
    for (int i = 1; i <= recipients; ++i) {
        const QString n = QString::number(i);
        list.execute(QStringLiteral("insert into email (email, fname, lname, title, contact, company, memo, status) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("firstname.lastname%1@example-company.com").arg(n), QStringLiteral("Firstname"),
                      QStringLiteral("Lastname") + n, QStringLiteral("Mrs."),
                      QStringLiteral("+44 20 7946 %1").arg(i % 10000), QStringLiteral("Example Company Ltd."),
                      i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("Met at the spring fair")),
                      i % 3 == 0 ? QVariant(QStringLiteral("S")) : QVariant()});
    }
    t.commit();
    return listid;
}

struct Run {
    double ms = -1;
    long peakKiB = 0;  // the process's peak resident memory during the export
    long peakRiseKiB = 0;  // over what it held just before
};

// Presses Export of a shown window; its time and memory, and -1 ms unless its one box
// said `expected` and it opened `workbooks` workbooks. A workbook it opened is removed.
template <class Window>
Run measure(Window& w, const QString& expected, int workbooks, SilentUi& silent)
{
    w.show();
    silent.texts.clear();
    silent.opened.clear();
    QCoreApplication::processEvents();
    const long before = memoryKiB("VmRSS");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    w.cmdExport_Click();
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.peakKiB = memoryKiB("VmHWM");
    run.peakRiseKiB = run.peakKiB - before;
    if (silent.texts != QStringList{expected} || silent.opened.size() != workbooks) {
        std::fprintf(stderr, "the export said: %s\n", qPrintable(silent.texts.join(" | ")));
        run.ms = -1;
    }
    for (const QUrl& book : silent.opened)
        QFile::remove(book.toLocalFile());
    return run;
}

// One export through the window; -1 ms when it did not export every row.
Run exportOnce(qint32 listid, int recipients, bool workbook, const QString& path, SilentUi& silent)
{
    frmExport& w = window<frmExport>();
    w.SetAttribute(listid, QStringLiteral("Bench"));
    w.chkExcel->setChecked(workbook);
    if (!workbook)
        w.txtFile->setText(path);
    return measure(w, QStringLiteral("Records exported: %1").arg(recipients), workbook ? 1 : 0, silent);
}

// One grid export through "Export/Copy Records": 0 file, 1 workbook, 2 clipboard.
Run gridOnce(const std::shared_ptr<Recordset>& rows, int output, const QString& path, SilentUi& silent)
{
    frmExportData& w = window<frmExportData>();
    w.sqldynaset = rows;
    w.chkExcel->setChecked(output == 1);
    w.chkMem->setChecked(output == 2);
    w.txtFile->setText(path);
    return measure(w, QStringLiteral("Export Completed, %1/%1 rows exported.").arg(rows->RecordCount()),
                   output == 1 ? 1 : 0, silent);
}

// The sqlite3 shell writes the same columns with the same separator and line end.
double shellOnce(qint32 listid, const QString& path)
{
    return runSqlite({QStringLiteral("-batch"), QStringLiteral("-list"), QStringLiteral("-separator"),
                      QStringLiteral(","), QStringLiteral("-newline"), QStringLiteral("\r\n"),
                      ConnStr::listDatabasePath(listid),
                      QStringLiteral("select email, fname, lname, title, contact, company, memo from email")},
                     QString(), path);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setApplicationIdentity();
    BenchProgram program;
    if (!program.ok())
        return 1;
    const QTemporaryDir& dir = program.dir;
    SilentUi silent;

    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int big = 100000;
    const int small = 10000;
    const qint32 bigList = makeList(big);
    const qint32 smallList = makeList(small);
    const QString ours = dir.filePath(QStringLiteral("window.csv"));
    const QString theirs = dir.filePath(QStringLiteral("shell.csv"));

    QList<double> text, shell, book;
    Run textPeak, bookPeak;
    for (int round = 0; round < rounds; ++round) {
        const Run a = exportOnce(bigList, big, false, ours, silent);
        const double b = shellOnce(bigList, theirs);
        if (a.ms < 0 || b < 0)
            return 1;
        text << a.ms;
        shell << b;
        if (a.peakKiB > textPeak.peakKiB)
            textPeak = a;
    }
    if (contents(ours) != contents(theirs)) {
        std::fprintf(stderr, "the window's file and the shell's differ\n");
        return 1;
    }
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
        const Run c = exportOnce(bigList, big, true, QString(), silent);
        if (c.ms < 0)
            return 1;
        book << c.ms;
        if (c.peakKiB > bookPeak.peakKiB)
            bookPeak = c;
    }
    const Run smallText = exportOnce(smallList, small, false, ours, silent);
    const Run smallBook = exportOnce(smallList, small, true, QString(), silent);
    if (smallText.ms < 0 || smallBook.ms < 0)
        return 1;

    // The main window's grid over the same list, which reads its rows by pages.
    std::shared_ptr<Recordset> gridRows;
    {
        Connection list(ConnStr::listFile(bigList));
        gridRows = list.selectKeyset(QStringLiteral("email"),
                                     QStringLiteral("select email.email as [Email] ,email.fname as [Firstname] "
                                                    ",email.lname as [Lastname] ,email.title as [Title] "
                                                    ",email.contact as [Contact] , email.company as [Company] "
                                                    ",email.memo as [Memo],email.status as [Status]"
                                                    ",email.remark as [Fail Reason] from email "));
    }
    const QString grid = dir.filePath(QStringLiteral("grid.csv"));
    Run gridRuns[3];
    for (int output = 0; output < 3; ++output) {
        gridRuns[output] = gridOnce(gridRows, output, grid, silent);
        if (gridRuns[output].ms < 0)
            return 1;
    }
    if (contents(grid) != contents(theirs)) {
        std::fprintf(stderr, "the grid's file and the shell's differ\n");
        return 1;
    }

    const double a = median(text);
    const double b = median(shell);
    std::printf("maillist export of %d recipients (median of %d runs; workbook %lld)\n", big, rounds,
                static_cast<long long>(book.size()));
    std::printf("  text file, window  : %8.1f ms\n", a);
    std::printf("  text file, sqlite3 : %8.1f ms\n", b);
    std::printf("  ratio              : %8.2f (target at most 1.50; the two files are byte for byte the same)\n",
                a / b);
    std::printf("  workbook, window   : %8.1f ms (target at most 3000)\n", median(book));
    std::printf("peak resident memory during one export, and its rise over the memory held before\n");
    std::printf("  text file, %6d : %7ld KiB (+%ld KiB)\n", small, smallText.peakKiB, smallText.peakRiseKiB);
    std::printf("  text file, %6d : %7ld KiB (+%ld KiB)\n", big, textPeak.peakKiB, textPeak.peakRiseKiB);
    std::printf("  workbook,  %6d : %7ld KiB (+%ld KiB)\n", small, smallBook.peakKiB, smallBook.peakRiseKiB);
    std::printf("  workbook,  %6d : %7ld KiB (+%ld KiB)\n", big, bookPeak.peakKiB, bookPeak.peakRiseKiB);
    std::printf("grid export of the same %d rows (one run each; the file is the shell's byte for byte)\n", big);
    const char* kinds[] = {"text file", "workbook ", "clipboard"};
    for (int output = 0; output < 3; ++output)
        std::printf("  %s          : %8.1f ms, peak %ld KiB (+%ld KiB)\n", kinds[output], gridRuns[output].ms,
                    gridRuns[output].peakKiB, gridRuns[output].peakRiseKiB);
    return 0;
}
