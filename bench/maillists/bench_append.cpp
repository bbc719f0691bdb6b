// Appends a list of 100,000 recipients to another list through the append window and,
// in the same run, lets the sqlite3 shell ATTACH the same source and INSERT INTO ...
// SELECT its rows into a list of the same schema. Prints both times, their ratio and
// the process's memory before, at the peak of and after each append.
#include "common/Application.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "BenchProgram.h"
#include "maillists/frmAppend.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

namespace {
// Registers a list in sys.mdb and gives it a database copied from the template. The file can only
// be named after the insert, because its path is built from the id that SQLite assigns to the new
// mlist row.
qint64 newList(const QString& name)
{
    Connection sys(ConnStr::sysFile());
    sys.execute(QStringLiteral("insert into mlist (listname, listtype) values (?, 'Customer')"), {name});
    const qint64 id = sys.lastInsertId();
    copyPrivate(ConnStr::templatePath(), ConnStr::listDatabasePath(id));
    return id;
}

// Opens a connection of its own for each count, so the number comes from what the database file
// holds and not from anything the append window keeps.
qint64 rows(const QString& path)
{
    Connection c(ConnStr::forFile(path));
    return c.scalar(QStringLiteral("select count(*) from email")).toLongLong();
}

double appendOnce(qint64 source, int expected, SilentUi& silent)
{
    // Each call appends to a new target, so a plain count of its rows is enough to check the
    // result. It has to exist before list_refresh, or findData below would not find its id.
    const qint64 target = newList(QStringLiteral("Target"));
    frmAppend& w = window<frmAppend>();
    w.list_refresh();
    w.combMaillist->setCurrentIndex(w.combMaillist->findData(target));
    // Sets every item one way or the other, because the window is reused between rounds and
    // earlier targets stay in mlist. Only the source ends up checked.
    for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = w.ListView1->topLevelItem(i);
        item->setCheckState(0, item->data(0, Qt::UserRole).toLongLong() == source ? Qt::Checked : Qt::Unchecked);
    }
    w.show();
    silent.texts.clear();
    QElapsedTimer timer;
    timer.start();
    w.cmdOK_Click();
    // The clock stops before the rows are counted, so the check adds nothing to the append's time.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Success needs both the full row count and no message box. SilentUi answers boxes without
    // showing them, so their collected texts are the only sign that the window complained.
    if (rows(ConnStr::listDatabasePath(target)) != expected || !silent.texts.isEmpty()) {
        std::fprintf(stderr, "append stored %lld rows; boxes: %s\n", rows(ConnStr::listDatabasePath(target)),
                     qPrintable(silent.texts.join(" | ")));
        return -1;
    }
    return ms;
}

double sqliteOnce(const QString& source, const QString& database, int expected)
{
    // The source path goes inside a quoted SQL literal, so it must not contain a single quote.
    // ORDER BY mid copies the rows in the order of their keys.
    const QString script =
        QStringLiteral(
            "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\n"
            "ATTACH '%1' AS source;\n"
            "INSERT INTO email (email, fname, lname, title, contact, company, memo) "
            "SELECT ifnull(email,''), ifnull(fname,''), ifnull(lname,''), ifnull(title,''), ifnull(contact,''), "
            "ifnull(company,''), ifnull(memo,'') FROM source.email ORDER BY mid;\n")
            .arg(source);
    // With -bail the shell stops at the first failing statement, and runSqlite turns its exit code
    // into -1. The time includes starting the shell process.
    const double ms = runSqlite({QStringLiteral("-bail"), database}, script);
    if (ms < 0 || rows(database) != expected) {
        std::fprintf(stderr, "sqlite3 did not copy every row\n");
        return -1;
    }
    return ms;
}
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setApplicationIdentity();
    BenchProgram program;
    if (!program.ok())
        return 1;
    const QTemporaryDir& dir = program.dir;
    SilentUi silent;

    const int count = 100000;
    const qint64 source = newList(QStringLiteral("Source"));
    {
        // One transaction spans all the inserts, which spares a commit per row. The block closes
        // the connection before the first round. Contact numbers repeat every 10,000 rows: row
        // 12345 gets 2345.
        Connection list(ConnStr::listFile(source));
        Transaction t(list);
        for (int i = 1; i <= count; ++i)
            list.execute(QStringLiteral(
                             "insert into email (email, fname, lname, title, contact, company, memo) "
                             "values (?, 'Firstname', ?, 'Mrs.', ?, 'Example Company Ltd.', 'Met at the spring fair')"),
                         {QStringLiteral("firstname.lastname%1@example-company.com").arg(i),
                          QStringLiteral("Lastname%1").arg(i), QStringLiteral("+44 20 7946 %1").arg(i % 10000)});
        t.commit();
    }

    // An argument that is not a number gives 0 from atoi and is raised to 1 round. With an even
    // count the median is the upper of the two middle values: for 4 rounds, the third smallest.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QList<double> ours, reference;
    std::printf("append of %d rows (median of %d runs)\n", count, rounds);
    for (int round = 0; round < rounds; ++round) {
        const long before = memoryKiB("VmRSS");
        // The peak is reset just before the append, so an earlier round or the filling of the
        // source cannot show up in it. It does cover all of appendOnce, including making the
        // target and counting its rows.
        resetPeak();
        const double a = appendOnce(source, count, silent);
        const long peak = memoryKiB("VmHWM");
        const long after = memoryKiB("VmRSS");
        std::printf("  round %d memory: %ld kB before, %ld kB peak, %ld kB after\n", round + 1, before, peak, after);
        const QString database = dir.filePath(QStringLiteral("reference%1.mdb").arg(round));
        if (!copyPrivate(dir.filePath(QStringLiteral("mtemplate.mdb")), database))
            return 1;
        const double b = sqliteOnce(ConnStr::listDatabasePath(source), database, count);
        // A failed run ends the program here, so that a -1 never reaches the medians.
        if (a < 0 || b < 0)
            return 1;
        ours << a;
        reference << b;
    }
    const double a = median(ours);
    const double b = median(reference);
    std::printf("  append window       : %8.1f ms\n", a);
    std::printf("  sqlite3 ATTACH+INSERT: %8.1f ms\n", b);
    std::printf("  ratio               : %8.2f (target at most 2.00)\n", a / b);
    // The status tells only that every run worked; a ratio above the target is printed but does
    // not change it.
    return 0;
}
