/*
 * Runs the database layer against real SQLite files and checks what the rest of the program relies
 * on: text comes back unchanged, keys keep rising, letter case is ignored and failures arrive as
 * AppError. Tests that need files build their own TestProgramFolder, fill it through its helpers
 * and open a Connection on the system file or on a list's file, so no rows pass from one test to
 * another. Qt Test runs a slot ending in _data first and then the slot of the same name once for
 * each row. The last two pairs need no database and check the parsing and trimming of typed text.
 */
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"
#include "jobs/JobListView.h"
#include "jobs/Main.h"
#include "FoldCases.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QDate>
#include <QFile>
#include <QtTest>
#include <unistd.h>

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void textSurvivesExactly_data();
    void textSurvivesExactly();
    void sameNameReadBackFindsNewKey();
    void keysAreNotReusedAfterDelete();
    void newJobDefaults();
    void newListCreateTimeIsToday();
    void comparisonsIgnoreLetterCase_data();
    void comparisonsIgnoreLetterCase();
    void upperFoldsEveryLetter_data();
    void upperFoldsEveryLetter();
    void containsConditionFindsInAnyCase_data();
    void containsConditionFindsInAnyCase();
    void plainSelectReturnsAscendingMid();
    void sourceHoldsWholeDocument();
    void missingFileIsAnErrorAndNothingIsCreated();
    void connectionStringWithoutPath();
    void fileThatIsNoDatabase();
    void unreadableFile();
    void rejectedStatementSaysWhatAndWhere();
    void lockedDatabaseFailsAfterBusyTimeout();
    void failedTransactionKeepsNothing();
    void loadDbRepointsSharedConnection();
    void strictInteger_data();
    void strictInteger();
    void trimTakesBlanksOnly_data();
    void trimTakesBlanksOnly();
};

// Crosses 23 text columns of four tables with five awkward strings, which gives 115 rows. A new
// text column belongs in this table too.
void TestDatabase::textSurvivesExactly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    // Apostrophes and a comment mark would break a statement built by pasting text, % and _ are
    // wildcards in a like pattern, and the last string needs more than Latin-1 to survive.
    const QStringList tricky = {QStringLiteral("O'Brien"), QStringLiteral("'';--"), QStringLiteral("50% _off_"),
                                QStringLiteral("\"quoted\" [bracket] \\back"), QStringLiteral("Zoë ✓ 日本")};
    const QList<QPair<QString, QStringList>> tables = {
        {QStringLiteral("mjob"), {QStringLiteral("jobname"), QStringLiteral("progress"), QStringLiteral("start_time")}},
        {QStringLiteral("mlist"), {QStringLiteral("listname"), QStringLiteral("listtype")}},
        {QStringLiteral("mmsg"),
         {QStringLiteral("subject"), QStringLiteral("sendername"), QStringLiteral("senderemail"),
          QStringLiteral("replyemail"), QStringLiteral("format"), QStringLiteral("attach01"),
          QStringLiteral("attach02"), QStringLiteral("attach03"), QStringLiteral("source")}},
        {QStringLiteral("email"),
         {QStringLiteral("email"), QStringLiteral("fname"), QStringLiteral("lname"), QStringLiteral("title"),
          QStringLiteral("contact"), QStringLiteral("company"), QStringLiteral("memo"), QStringLiteral("status"),
          QStringLiteral("remark")}},
    };
    // The index tells apart rows for the same column, as in "mjob.jobname #0" for O'Brien.
    for (const auto& [table, columns] : tables)
        for (const QString& column : columns)
            for (int i = 0; i < tricky.size(); ++i)
                QTest::addRow("%s.%s #%d", qPrintable(table), qPrintable(column), i) << table << column << tricky[i];
}

void TestDatabase::textSurvivesExactly()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, text);
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    // The email table lives in the file of its list, the other three tables in the system file.
    Connection c(table == QLatin1String("email") ? ConnStr::listFile(listid) : ConnStr::sysFile());
    // Table and column names cannot be bound as parameters, so they are put in by arg; the text
    // itself is bound and never becomes part of the SQL.
    c.execute(QStringLiteral("insert into %1 (%2) values (?)").arg(table, column), {text});
    const auto rs = c.select(QStringLiteral("select %2 from %1 where %2 = ?").arg(table, column), {text});
    QCOMPARE(rs->RecordCount(), 1);
    QCOMPARE(rs->value(0).toString(), text);
    // The quoted literal form finds it too, inside a like pattern as well.
    const QVariant viaLiteral = c.scalar(
        QStringLiteral("select count(*) from %1 where %2 like '%%3%'").arg(table, column, SqlQuote(text)));
    // For O'Brien the apostrophe has to be doubled, or the literal would end after the O. The %
    // and _ in "50% _off_" act as wildcards here but still match themselves. All three values go
    // into one arg call, so a % inside the text is not taken for a placeholder.
    QCOMPARE(viaLiteral.toInt(), 1);
}

// Two lists may bear the same name. Reading a new key back by name works only because the newest
// row has the highest listid, so max(listid) must agree with lastInsertId.
void TestDatabase::sameNameReadBackFindsNewKey()
{
    TestProgramFolder folder;
    Connection c(ConnStr::sysFile());
    c.execute(QStringLiteral("insert into mlist (listname) values ('Friends')"));
    const qint64 first =
        c.scalar(QStringLiteral("select max(listid) from mlist where listname ='Friends'")).toLongLong();
    c.execute(QStringLiteral("insert into mlist (listname) values ('Friends')"));
    const qint64 second =
        c.scalar(QStringLiteral("select max(listid) from mlist where listname ='Friends'")).toLongLong();
    QVERIFY(second > first);
    QCOMPARE(second, c.lastInsertId());
}

// Deletes the row with the highest key, the case in which a plain SQLite integer key is handed out
// again: insert 1, delete 1, insert gives 1 once more. A reused key would let leftover references
// to the deleted row point at the new one.
void TestDatabase::keysAreNotReusedAfterDelete()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    for (const QString& table :
         {QStringLiteral("mjob"), QStringLiteral("mlist"), QStringLiteral("mmsg"), QStringLiteral("email")}) {
        Connection c(table == QLatin1String("email") ? ConnStr::listFile(listid) : ConnStr::sysFile());
        c.execute(QStringLiteral("insert into %1 default values").arg(table));
        const qint64 deleted = c.lastInsertId();
        // In SQLite rowid is another name for an integer primary key, so one statement serves all
        // four tables whatever their key column is called.
        c.execute(QStringLiteral("delete from %1 where rowid = ?").arg(table), {deleted});
        c.execute(QStringLiteral("insert into %1 default values").arg(table));
        QVERIFY2(c.lastInsertId() > deleted, qPrintable(table));
    }
}

// Separates columns that start at 0 from those that start as null; code reading a fresh job has to
// expect both.
void TestDatabase::newJobDefaults()
{
    TestProgramFolder folder;
    const qint64 jobid = folder.addJob(QStringLiteral("J"), 1, 1);
    Connection c(ConnStr::sysFile());
    const auto rs = c.select(QStringLiteral("select * from mjob where jobid = ?"), {jobid});
    QCOMPARE(rs->RecordCount(), 1);
    for (const char* zero : {"total", "unsent", "success", "failure", "last_mid"}) {
        // Null is checked first because toInt() turns null into 0 and would hide a missing
        // default.
        QVERIFY2(!rs->value(QString::fromLatin1(zero)).isNull(), zero);
        QCOMPARE(rs->value(QString::fromLatin1(zero)).toInt(), 0);
    }
    for (const char* none : {"progress", "start_time", "end_time"})
        QVERIFY2(rs->value(QString::fromLatin1(none)).isNull(), none);
}

void TestDatabase::newListCreateTimeIsToday()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"), QStringLiteral("Client"), false);
    const QVariant created = folder.scalarSys(QStringLiteral("select create_time from mlist where listid = ?"),
                                              {listid});
    // DbDateText must give the date as yyyy/MM/dd with leading zeros, so 5 March 2024 reads
    // 2024/03/05.
    QCOMPARE(DbDateText(created), QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    // The count starts as null, not 0, so a reader of rec_count has to allow for a list without
    // one.
    QVERIFY(folder.scalarSys(QStringLiteral("select rec_count from mlist where listid = ?"), {listid}).isNull());
}

void TestDatabase::comparisonsIgnoreLetterCase_data()
{
    QTest::addColumn<QString>("where");
    // SQLite compares with = by exact case unless the column or the expression has a collation
    // that says otherwise, so this row depends on how the column is set up.
    QTest::newRow("equals") << QStringLiteral("listname = 'FRIENDS of mine'");
    QTest::newRow("like") << QStringLiteral("listname like '%friends OF%'");
    QTest::newRow("upper") << QStringLiteral("upper(listname) like '%FRIENDS%'");
}

void TestDatabase::comparisonsIgnoreLetterCase()
{
    QFETCH(QString, where);
    TestProgramFolder folder;
    folder.addList(QStringLiteral("Friends of Mine"), QStringLiteral("Friends"), false);
    // The folder holds one list, so 1 means the condition matched and 0 that letter case got in
    // the way.
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mlist where ") + where).toInt(), 1);
}

// SQLite's built-in upper() changes only ASCII letters. These rows hold the program's connections
// to full Unicode folding.
void TestDatabase::upperFoldsEveryLetter_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("upper");
    QTest::newRow("ASCII") << QVariant(QStringLiteral("ann@x.test")) << QVariant(QStringLiteral("ANN@X.TEST"));
    QTest::newRow("umlauts") << QVariant(QStringLiteral("jürgen müller")) << QVariant(QStringLiteral("JÜRGEN MÜLLER"));
    // The result may be longer than the input: six letters become seven.
    QTest::newRow("sharp s") << QVariant(QStringLiteral("straße")) << QVariant(QStringLiteral("STRASSE"));
    // The ordinary and the final sigma share one capital, so both forms have to meet in it.
    QTest::newRow("Greek") << QVariant(QStringLiteral("σοφία ς")) << QVariant(QStringLiteral("ΣΟΦΊΑ Σ"));
    QTest::newRow("Cyrillic") << QVariant(QStringLiteral("пётр")) << QVariant(QStringLiteral("ПЁТР"));
    // The first character is the small form and the second the title-case form; both become the
    // full capital.
    QTest::newRow("digraph") << QVariant(QStringLiteral("ǉ ǈ")) << QVariant(QStringLiteral("Ǉ Ǉ"));
    QTest::newRow("wildcards and escape") << QVariant(QStringLiteral("a%_\\b")) << QVariant(QStringLiteral("A%_\\B"));
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    // Null stays null and does not turn into the empty string of the row above.
    QTest::newRow("no value") << QVariant() << QVariant();
    QTest::newRow("a number") << QVariant(12) << QVariant(QStringLiteral("12"));
}

// On the system database and on a list's alike: every connection the program opens.
void TestDatabase::upperFoldsEveryLetter()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, upper);
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    for (const QString& file : {ConnStr::sysFile(), ConnStr::listFile(listid)}) {
        Connection c(file);
        const QVariant got = c.scalar(QStringLiteral("select upper(?)"), {value});
        // Compared separately because toString() gives "" for null as well, which would make null
        // and empty look equal.
        QCOMPARE(got.isNull(), upper.isNull());
        QCOMPARE(got.toString(), upper.toString());
    }
}

void TestDatabase::containsConditionFindsInAnyCase_data()
{
    // The columns must exist before the rows are added, and they have to be the stored, typed and
    // found that the test fetches.
    FoldCases::addColumns();
    FoldCases::addRows();
}

// ContainsCondition writes the SQL with a place for one parameter and ContainsPattern prepares the
// typed text for it. They are used as a pair, so a change to the folding or escaping in one must
// be matched in the other.
void TestDatabase::containsConditionFindsInAnyCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    TestProgramFolder folder;
    folder.addList(stored, QStringLiteral("Client"), false);
    Connection sys(ConnStr::sysFile());
    const QVariant count = sys.scalar(QStringLiteral("select count(*) from mlist where ")
                                          + ContainsCondition(QStringLiteral("listname")),
                                      {ContainsPattern(typed)});
    QCOMPARE(count.toInt(), found ? 1 : 0);
}

// SQL promises no order without an "order by", yet these selects have none. The test pins the
// ascending mid, both for the whole table and for filtered reads.
void TestDatabase::plainSelectReturnsAscendingMid()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipients(listid, 50);
    // Leaves gaps in the keys, so that the order is tested on a table that has seen deletions.
    folder.execList(listid, QStringLiteral("delete from email where mid in (3, 10, 11)"));
    // Gives both filters rows to find: with mids 1 to 50 these are 7, 14 and so on up to 49, seven
    // in all.
    folder.execList(listid, QStringLiteral("update email set email = 'a@b.c', status = 'F' where mid % 7 = 0"));
    Connection c(ConnStr::listFile(listid));
    for (const QString& sql :
         {QStringLiteral("select * from email"), QStringLiteral("select * from email where status = 'F'"),
          QStringLiteral("select * from email where email like '%b.c'")}) {
        const auto rs = c.select(sql);
        // An empty result would skip the loop below and pass without testing anything.
        QVERIFY(rs->RecordCount() > 0);
        qint64 previous = 0;
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            const qint64 mid = rs->value(QStringLiteral("mid")).toLongLong();
            // Strictly greater, so a row returned twice fails as well as one out of order.
            QVERIFY2(mid > previous, qPrintable(sql));
            previous = mid;
        }
    }
}

void TestDatabase::sourceHoldsWholeDocument()
{
    TestProgramFolder folder;
    QString document = QStringLiteral("<html><body>");
    // Grows the text to at least 2,097,152 characters. Its apostrophes, percent signs and CR LF
    // line ends must come back too, and the closing tags at the end would show a cut.
    while (document.size() < 2 * 1024 * 1024)
        document += QStringLiteral("<p>Line with ' quote and %%FIRSTNAME%% token</p>\r\n");
    document += QStringLiteral("</body></html>");
    const qint64 msgid = folder.addMessage(QStringLiteral("Big"), document, QStringLiteral("HTML"));
    QCOMPARE(folder.scalarSys(QStringLiteral("select source from mmsg where msgid = ?"), {msgid}).toString(), document);
}

// SQLite by default creates a file that is missing, which would turn a wrong path into an empty
// database. Opening must fail instead, name the path and leave neither the file nor its
// write-ahead log behind.
void TestDatabase::missingFileIsAnErrorAndNothingIsCreated()
{
    TestProgramFolder folder;
    const QString path = folder.file(QStringLiteral("data/m99.mdb"));
    Connection c;
    try {
        c.open(ConnStr::forFile(path));
        QFAIL("opening a missing file succeeded");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        QCOMPARE(e.number(), ErrorNumber::CantOpen);
    }
    // After a failed open the object counts as closed.
    QVERIFY(!c.isOpen());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
}

// Neither string has a Dbq= part, so there is no file to open; the error text names that part.
void TestDatabase::connectionStringWithoutPath()
{
    Connection c;
    QVERIFY_THROWS_EXCEPTION(AppError, c.open(QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};")));
    try {
        c.open(QStringLiteral("Driver={x};Uid=;"));
    } catch (const AppError& e) {
        QVERIFY(e.description().contains(QLatin1String("Dbq=")));
    }
}

void TestDatabase::fileThatIsNoDatabase()
{
    TestProgramFolder folder;
    const QString path = folder.file(QStringLiteral("junk.mdb"));
    QFile junk(path);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The content matters: SQLite takes an empty file for a new database, whereas these bytes lack
    // its header.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    Connection c;
    try {
        // SQLite itself reads the header only at first use, so open has to touch the file for the
        // error to appear here and not at some later statement.
        c.open(ConnStr::forFile(path));
        QFAIL("a file that is no database opened");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        QVERIFY(e.description().contains(QLatin1String("not a database")));
    }
    // The rejected file keeps its size, so nothing was written over it.
    QCOMPARE(QFileInfo(path).size(), 4096);
}

void TestDatabase::unreadableFile()
{
    if (geteuid() == 0)
        QSKIP("file permissions do not bind root");
    TestProgramFolder folder;
    const QString path = folder.file(QStringLiteral("sys.mdb"));
    // An empty set of flags takes every permission away, from the owner too.
    QFile::setPermissions(path, QFileDevice::Permissions());
    Connection c;
    try {
        c.open(ConnStr::forFile(path));
        QFAIL("an unreadable file opened");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(path), qPrintable(e.description()));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestDatabase::rejectedStatementSaysWhatAndWhere()
{
    TestProgramFolder folder;
    Connection c(ConnStr::sysFile());
    try {
        c.execute(QStringLiteral("select * from nosuchtable"));
        QFAIL("the statement ran");
    } catch (const AppError& e) {
        QVERIFY(e.number() != 0);
        QVERIFY2(e.description().contains(QLatin1String("nosuchtable")), qPrintable(e.description()));
        // The text names the database file besides SQLite's own message, since the program works
        // with several files.
        QVERIFY(e.description().contains(folder.file(QStringLiteral("sys.mdb"))));
    }
    // The connection goes on working after a rejected statement.
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from mjob")).toInt(), 0);
}

void TestDatabase::lockedDatabaseFailsAfterBusyTimeout()
{
    TestProgramFolder folder;
    Connection holder(ConnStr::sysFile());
    // Held open until the COMMIT below, so the other connection meets the lock for the whole of
    // its wait.
    holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    holder.execute(QStringLiteral("insert into mjob (jobname) values ('held')"));
    Connection other(ConnStr::sysFile());
    QElapsedTimer timer;
    // Started after the second connection is open, so only the blocked statement is timed.
    timer.start();
    try {
        other.execute(QStringLiteral("insert into mjob (jobname) values ('blocked')"));
        QFAIL("wrote through an exclusive lock");
    } catch (const AppError& e) {
        QVERIFY2(e.description().contains(QLatin1String("locked")), qPrintable(e.description()));
        QVERIFY(e.description().contains(folder.file(QStringLiteral("sys.mdb"))));
    }
    // The failure must come after a wait of at least 4.5 seconds; an immediate error would mean
    // that a short lock already fails a write.
    QVERIFY(timer.elapsed() >= 4500);
    holder.execute(QStringLiteral("COMMIT"));
    // The one row is 'held': the refused insert left nothing, and its connection can be used
    // again.
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from mjob")).toInt(), 1);
}

void TestDatabase::failedTransactionKeepsNothing()
{
    TestProgramFolder folder;
    Connection c(ConnStr::sysFile());
    try {
        // The second insert throws before commit is reached, so t is destroyed uncommitted while
        // the exception leaves the block, and that has to roll back the first insert.
        Transaction t(c);
        c.execute(QStringLiteral("insert into mjob (jobname) values ('a')"));
        c.execute(QStringLiteral("insert into nosuchtable values (1)"));
        t.commit();
    } catch (const AppError&) {
    }
    // Read through the same connection, which would still see the row 'a' if the transaction were
    // open.
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from mjob")).toInt(), 0);
}

// connDB is one connection that LoadDB moves from file to file. Whoever uses it must load the
// right file first, because email exists in a list's file and mlist in the system file.
void TestDatabase::loadDbRepointsSharedConnection()
{
    TestProgramFolder folder;
    const qint64 listid = folder.addList(QStringLiteral("L"));
    folder.addRecipients(listid, 3);
    Main main;
    main.LoadDB(main.conSysFile);
    main.LoadDB(ConnStr::listFile(listid));
    QCOMPARE(main.connDB->scalar(QStringLiteral("select count(*) from email")).toInt(), 3);
    QVERIFY_THROWS_EXCEPTION(AppError, main.LoadDB(ConnStr::listFile(listid + 1)));
    // After a failed load the connection is closed and not left on the previous list, where later
    // statements would hit the wrong recipients.
    QVERIFY(!main.connDB->isOpen());
    main.LoadDB(main.conSysFile);
    QCOMPARE(main.connDB->scalar(QStringLiteral("select count(*) from mlist")).toInt(), 1);
}

// Blanks around the number are accepted, but anything else beside an optional sign and digits is
// refused, not read in part: "12a" does not give 12. In refused rows the value is a filler that is
// not compared.
void TestDatabase::strictInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "42" << true << qint64(42);
    QTest::newRow("blanks") << "  7 " << true << qint64(7);
    QTest::newRow("negative") << "-3" << true << qint64(-3);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("decimal") << "1.5" << false << qint64(0);
    QTest::newRow("inner blank") << "1 2" << false << qint64(0);
}

void TestDatabase::strictInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto parsed = StrictInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text gives an empty optional, which must not be dereferenced.
    if (valid)
        QCOMPARE(*parsed, value);
}

// Only the space character is removed. QString::trimmed() would also take the tab, the line end
// and the no-break space, so it cannot replace Trim.
void TestDatabase::trimTakesBlanksOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("both ends") << "  a b  "
                               << "a b";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    // Only the final space goes; the CR LF before it then ends the text and stays.
    QTest::newRow("tab and line end stay") << "\ta\r\n "
                                           << "\ta\r\n";
    QTest::newRow("no-break space stays") << "\u00a0a "
                                          << "\u00a0a";
}

void TestDatabase::trimTakesBlanksOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(Trim(text), trimmed);
}

// The class is declared in a source file, so its moc output has to be included below for the
// Q_OBJECT code to link.
PP_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
