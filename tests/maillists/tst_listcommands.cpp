// What the maillist manager's commands do to mlist and the list files, without the window.
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/JobUse.h"
#include "common/ListInUse.h"
#include "maillists/ListCommands.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs duplicate, rename, remove and holdsAddress against real SQLite files in a program folder
// built anew for each test, then checks the rows in mlist, the rows in the list's own database and
// the files on disk. Qt Test calls init before and cleanup after every test function and every
// data row, so the tests share no lists and can run in any order. Counts such as 1 or 0 lists rest
// on that empty start.
class TestListCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;

    // The column name is pasted into the statement because SQL cannot bind identifiers, while the
    // id is bound. A null value comes back as an empty string, so a test for null has to query the
    // folder directly.
    QString sysText(const QString& column, qint64 listid) const
    {
        return m_folder->scalarSys(QStringLiteral("select %1 from mlist where listid=?").arg(column), {listid})
            .toString();
    }
    qint64 lists() const { return m_folder->scalarSys(QStringLiteral("select count(*) from mlist")).toLongLong(); }

private slots:
    void init() { m_folder = std::make_unique<TestProgramFolder>(); }
    void cleanup()
    {
        // The query is set through a static call and would outlive the test that set it. Left in
        // place, it could refuse a removal in a later test whose list has the same id.
        ListInUse::setQuery({});
        m_folder.reset();
    }

    void duplicate_copiesTheWholeDatabase();
    void duplicate_takesRowsStillInTheWriteAheadLog();
    void duplicate_idIsTheRowJustInserted();
    void duplicate_failedCopyRemovesTheNewRow();
    void duplicate_replacesALeftOverFile();
    void duplicate_killedMidCopyLeavesNoListWithoutItsRows();
    void rename_data();
    void rename();
    void rename_ofAListNoLongerStored();
    void remove_deletesRowAndFiles();
    void remove_refusedWhileAJobUsesTheList();
    void remove_refusedWhileTheListIsBeingSent();
    void remove_reportsAFileThatStays();
    void holdsAddress_data();
    void holdsAddress();
    void holdsAddress_missingDatabase();
};

// The comparison joins each row into one string. The ifnull calls matter there: joining null with
// || gives null, which group_concat skips, so a row without a status would drop out of both sides
// unnoticed.
void TestListCommands::duplicate_copiesTheWholeDatabase()
{
    const qint64 source = m_folder->addList(QStringLiteral("Friends"), QStringLiteral("Friends"));
    m_folder->addRecipient(source, {"ann@example.test", "Ann"});
    m_folder->addRecipient(source, {"bob@example.test"});
    m_folder->execList(source, QStringLiteral("update email set status='S', remark='ok' where email like 'bob%'"));
    const qint64 copy = ListCommands::duplicate(source, QStringLiteral("Copy of Friends"), QStringLiteral("Friends"));
    QVERIFY(copy > source);
    QCOMPARE(sysText(QStringLiteral("listname"), copy), QStringLiteral("Copy of Friends"));
    QCOMPARE(sysText(QStringLiteral("listtype"), copy), QStringLiteral("Friends"));
    QCOMPARE(sysText(QStringLiteral("create_time"), copy), QDate::currentDate().toString(Qt::ISODate));
    // The row is known to exist from the checks above, so null here means that the copy starts
    // without a stored recipient count.
    QVERIFY(m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {copy}).isNull());
    // Every row with its statuses, under the same keys.
    QCOMPARE(
        m_folder
            ->scalarList(copy,
                         QStringLiteral(
                             "select group_concat(mid||email||ifnull(status,'-')||ifnull(remark,'-'), ',') from email"))
            .toString(),
        m_folder
            ->scalarList(source,
                         QStringLiteral(
                             "select group_concat(mid||email||ifnull(status,'-')||ifnull(remark,'-'), ',') from email"))
            .toString());
    // The duplicate is the owner's alone and writable.
    struct stat st {};
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for group or others.
    QCOMPARE(::stat(QFile::encodeName(ConnStr::listDatabasePath(copy)).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Adding to the copy while the source still counts 2 proves that the two lists do not share a
    // file.
    m_folder->addRecipient(copy, {"new@example.test"});
    QCOMPARE(m_folder->scalarList(source, QStringLiteral("select count(*) from email")).toLongLong(), 2);
}

void TestListCommands::duplicate_takesRowsStillInTheWriteAheadLog()
{
    const qint64 source = m_folder->addList(QStringLiteral("Open"));
    // Another connection holds the list open, its last rows in the write-ahead log only.
    Connection other(ConnStr::listFile(source));
    // Turns off automatic checkpoints on this connection, which would move the rows from the log
    // into the main file. The connection also has to stay open during the copy, since closing the
    // last one normally checkpoints and deletes the log.
    other.execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    for (int i = 0; i < 50; ++i)
        other.execute(QStringLiteral("insert into email (email) values (?)"),
                      {QStringLiteral("u%1@example.test").arg(i)});
    // Guards the premise: with an empty log, a plain copy of the main file would pass too.
    QVERIFY(QFileInfo(ConnStr::listDatabasePath(source) + QStringLiteral("-wal")).size() > 0);
    const qint64 copy = ListCommands::duplicate(source, QStringLiteral("Copy of Open"), QString());
    QCOMPARE(m_folder->scalarList(copy, QStringLiteral("select count(*) from email")).toLongLong(), 50);
}

// Two copies carry the same name, so a lookup by name could not tell them apart. The third is made
// from the first copy, which shows that the id follows the last insert and not the source: first,
// first + 1, first + 2.
void TestListCommands::duplicate_idIsTheRowJustInserted()
{
    const qint64 source = m_folder->addList(QStringLiteral("A"));
    const qint64 first = ListCommands::duplicate(source, QStringLiteral("Copy of A"), QString());
    const qint64 second = ListCommands::duplicate(source, QStringLiteral("Copy of A"), QString());
    QCOMPARE(second, first + 1);
    const qint64 third = ListCommands::duplicate(first, QStringLiteral("Copy of Copy of A"), QString());
    QCOMPARE(third, second + 1);
    QVERIFY(QFileInfo::exists(ConnStr::listDatabasePath(third)));
}

void TestListCommands::duplicate_failedCopyRemovesTheNewRow()
{
    // The last argument leaves the list with a row in mlist but no database file, so the copy has
    // nothing to read.
    const qint64 missing = m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    const qint64 before = lists();
    try {
        ListCommands::duplicate(missing, QStringLiteral("Copy of Gone"), QStringLiteral("Client"));
        QFAIL("no error");
    } catch (const AppError& e) {
        // The error has to name the source's path, so that the user can see which file is missing.
        QVERIFY2(e.description().contains(ConnStr::listDatabasePath(missing)), qPrintable(e.description()));
    }
    QCOMPARE(lists(), before);
    // The id after the source's is the one the failed copy would have taken, so no half-made file
    // may remain under it.
    QVERIFY(!QFileInfo::exists(ConnStr::listDatabasePath(missing + 1)));
}

void TestListCommands::duplicate_replacesALeftOverFile()
{
    const qint64 source = m_folder->addList(QStringLiteral("A"));
    m_folder->addRecipient(source, {"a@example.test"});
    // A file of the id the copy will get, with a write-ahead log, left from before.
    const QString stale = ConnStr::listDatabasePath(source + 1);
    QVERIFY(QFile::copy(ConnStr::listDatabasePath(source), stale));
    QFile wal(stale + QStringLiteral("-wal"));
    QVERIFY(wal.open(QIODevice::WriteOnly));
    wal.write("stale");
    wal.close();
    const qint64 copy = ListCommands::duplicate(source, QStringLiteral("Copy of A"), QString());
    // Confirms that the planted files really stood in the copy's way; with another id the test
    // would prove nothing.
    QCOMPARE(copy, source + 1);
    QCOMPARE(m_folder->scalarList(copy, QStringLiteral("select count(*) from email")).toLongLong(), 1);
}

void TestListCommands::duplicate_killedMidCopyLeavesNoListWithoutItsRows()
{
    const qint64 source = m_folder->addList(QStringLiteral("A"));
    m_folder->addRecipients(source, 50);
    const qint64 before = lists();
    // The source held locked, so a copy started in a child process waits on it until killed.
    {
        // The handle and the query live in this block only, because removeDatabase needs them
        // gone. The named connection itself stays open after the block and keeps its lock.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(ConnStr::listDatabasePath(source));
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        // With a write-ahead log, an exclusive transaction alone still lets others read. The
        // exclusive locking mode shuts readers out as well, and the delete is a write that touches
        // no row. The transaction is left open on purpose.
        for (const char* sql : {"pragma locking_mode=exclusive", "begin exclusive", "delete from email where 0"})
            QVERIFY2(lock.exec(QString::fromLatin1(sql)), qPrintable(lock.lastError().text()));
    }
    const pid_t child = fork();
    if (child == 0) {
        try {
            ListCommands::duplicate(source, QStringLiteral("Copy of A"), QString());
        } catch (...) {
        }
        // Leaves without running destructors or exit handlers, so the child does not delete the
        // folder the parent is still using or carry on with the test run.
        _exit(0);
    }
    // Must come before the kill: a failed fork returns -1, and kill with -1 signals every process
    // the user may signal.
    QVERIFY(child > 0);
    QTest::qWait(1000);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended, so
    // 0 means the copy was still waiting.
    const bool stillCopying = waitpid(child, &status, WNOHANG) == 0;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    // The lock is released before the result is checked, because a failing QVERIFY returns at once
    // and would leave the connection open.
    QSqlDatabase::database(QStringLiteral("holder")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    QVERIFY2(stillCopying, "the copy did not wait on the locked source");

    // Started again: no list is shown that has no rows to browse.
    QCOMPARE(lists(), before);
    const qint64 copy = ListCommands::duplicate(source, QStringLiteral("Copy of A"), QString());
    QCOMPARE(m_folder->scalarList(copy, QStringLiteral("select count(*) from email")).toLongLong(), 50);
}

void TestListCommands::rename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("plain") << "Partners"
                           << "Partner";
    // An apostrophe would end an SQL literal early if the values were pasted into the statement.
    QTest::newRow("quotes") << "Joe's list"
                            << "O'Neil's";
    QTest::newRow("blanks kept") << "  spaced  "
                                 << " ";
}

void TestListCommands::rename()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    const qint64 listid = m_folder->addList(QStringLiteral("Old"));
    ListCommands::rename(listid, name, type);
    QCOMPARE(sysText(QStringLiteral("listname"), listid), name);
    QCOMPARE(sysText(QStringLiteral("listtype"), listid), type);
    QCOMPARE(sysText(QStringLiteral("update_time"), listid), QDate::currentDate().toString(Qt::ISODate));
}

// The fresh folder holds no lists, so id 42 matches nothing. SQL treats an update of no rows as
// success, yet the caller must get an error.
void TestListCommands::rename_ofAListNoLongerStored()
{
    QVERIFY_THROWS_EXCEPTION(AppError, ListCommands::rename(42, QStringLiteral("X"), QStringLiteral("Y")));
}

void TestListCommands::remove_deletesRowAndFiles()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Doomed"));
    const qint64 other = m_folder->addList(QStringLiteral("Other"));
    const QString path = ConnStr::listDatabasePath(listid);
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile f(path + QLatin1String(suffix));
        // Opening for writing is enough to create the empty side file; it closes when f goes out
        // of scope.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const ListCommands::DeleteOutcome outcome = ListCommands::remove(listid);
    QVERIFY(outcome.deleted);
    QCOMPARE(outcome.filesLeft, QStringList());
    QCOMPARE(lists(), 1);
    for (const char* suffix : {"", "-wal", "-shm"})
        QVERIFY(!QFileInfo::exists(path + QLatin1String(suffix)));
    QVERIFY(QFileInfo::exists(ConnStr::listDatabasePath(other)));
}

void TestListCommands::remove_refusedWhileAJobUsesTheList()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Used"));
    const qint64 msgid = m_folder->addMessage(QStringLiteral("Hello"));
    m_folder->addJob(QStringLiteral("Job"), listid, msgid);
    // Makes sure the job is counted, so that the refusal below has the cause the test is named
    // for.
    QCOMPARE(JobsUsingMaillist(ConnStr::sysFile(), listid), 1);
    QVERIFY(!ListCommands::remove(listid).deleted);
    QCOMPARE(lists(), 1);
    QVERIFY(QFileInfo::exists(ConnStr::listDatabasePath(listid)));
}

void TestListCommands::remove_refusedWhileTheListIsBeingSent()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Sending"));
    // Stands in for a running send by answering true for this id alone; no job exists, so nothing
    // else would hold the removal back.
    ListInUse::setQuery([listid](qint64 id) { return id == listid; });
    QVERIFY(!ListCommands::remove(listid).deleted);
    QCOMPARE(lists(), 1);
}

void TestListCommands::remove_reportsAFileThatStays()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Stuck"));
    // A folder in the place of the shared-memory file cannot be deleted as a file.
    const QString shm = ConnStr::listDatabasePath(listid) + QStringLiteral("-shm");
    // The inner folder keeps the outer one from being empty, so removing it as a plain directory
    // would fail too.
    QVERIFY(QDir().mkpath(shm + QStringLiteral("/inside")));
    const ListCommands::DeleteOutcome outcome = ListCommands::remove(listid);
    // A leftover file does not turn the removal into a failure: the row is gone, and the full path
    // of what stayed is reported beside it.
    QVERIFY(outcome.deleted);
    QCOMPARE(outcome.filesLeft, QStringList{shm});
    QCOMPARE(lists(), 0);
    QVERIFY(!QFileInfo::exists(ConnStr::listDatabasePath(listid)));
}

void TestListCommands::holdsAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("part") << "ample.te" << true;
    QTest::newRow("other case") << "ANN@" << true;
    QTest::newRow("blanks are kept") << " ann" << false;
    QTest::newRow("quote") << "o'brien" << true;
    QTest::newRow("no such") << "zed@" << false;
    QTest::newRow("statement text") << "') or 1=1 --" << false;
    QTest::newRow("underscore is itself") << "ann_smith" << true;
    // As a LIKE wildcard the underscore would match the apostrophe in O'Brien, and in the next row
    // the percent sign would span "@example." in Ann's address. Both must be taken literally.
    QTest::newRow("underscore is no wildcard") << "o_brien" << false;
    QTest::newRow("percent is no wildcard") << "ann%test" << false;
}

void TestListCommands::holdsAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    const qint64 listid = m_folder->addList(QStringLiteral("L"));
    m_folder->addRecipient(listid, {"ann@example.test"});
    m_folder->addRecipient(listid, {"O'Brien@example.test"});
    m_folder->addRecipient(listid, {"ann_smith@example.test"});
    QCOMPARE(ListCommands::holdsAddress(listid, text), found);
}

// A list without its database must raise an error, since a plain false would read as "address not
// found".
void TestListCommands::holdsAddress_missingDatabase()
{
    const qint64 listid = m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    QVERIFY_THROWS_EXCEPTION(AppError, ListCommands::holdsAddress(listid, QStringLiteral("a")));
}

PP_TEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
