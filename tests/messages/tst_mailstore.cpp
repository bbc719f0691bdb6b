/*
 * Checks how MailStore validates, stores, copies, lists and deletes messages in the mmsg table.
 * Two table-driven tests need no database; the others build a TestProgramFolder first and then let
 * the store open the file named by ConnStr::sysFile(). Written rows are read back past the store,
 * through storedRow() or the folder's SQL helpers, so a fault in the store's reading cannot hide
 * one in its writing. sample() supplies awkward field values, and asList() puts them in the column
 * order storedRow() reads.
 */
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "messages/MailStore.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QtTest>

class TestMailStore : public QObject {
    Q_OBJECT
private slots:
    void validation_data();
    void validation();
    void savedFormat_data();
    void savedFormat();
    void insertWritesEveryColumnAsGiven();
    void sameSubjectGetsItsOwnId();
    void updateWritesOnlyItsRow();
    void untouchedBoxesAreStoredAsEmptyText();
    void failedInsertLeavesNoRow();
    void duplicateOfAMissingRowAddsNothing();
    void deleteWaitsForNoJobWrittenMeanwhile();
    void managerListReadsNoBody();
};

namespace {
// The braces fill MailFields by position, so the values must keep the order of its members, with
// source last. Apostrophes, a double dash and CRLF line ends would break or change a value that
// was pasted into SQL text instead of bound.
MailFields sample(const QString& subject = QStringLiteral("Hello"))
{
    return {subject,
            QStringLiteral("O'Brien & Sons"),
            QStringLiteral("o'brien@example.test"),
            QStringLiteral("reply'to@example.test"),
            QStringLiteral("TEXT"),
            QStringLiteral("/tmp/it's.pdf"),
            QStringLiteral("/tmp/b.txt"),
            QStringLiteral("/tmp/c'.png"),
            QStringLiteral("Dear %%FIRSTNAME%%,\r\nit's '';-- here\r\n")};
}

// Gives the nine text columns of one message, or an empty list when no row has this id; compared
// with asList(), the empty list then fails instead of passing unnoticed.
QStringList storedRow(qint64 msgid)
{
    // A new connection sees only what the store has committed, not work left open in a
    // transaction.
    Connection c(ConnStr::sysFile());
    auto rs = c.select(QStringLiteral("select subject, sendername, senderemail, replyemail, format, attach01, "
                                      "attach02, attach03, source from mmsg where msgid=?"),
                       {msgid});
    QStringList values;
    if (rs->RecordCount() == 1)
        for (int i = 0; i < rs->fieldCount(); ++i)
            values << rs->value(i).toString();
    return values;
}

// The order must match the select in storedRow(), because the two lists are compared position by
// position.
QStringList asList(const MailFields& m)
{
    return {m.subject,  m.sendername, m.senderemail, m.replyemail, m.format,
            m.attach01, m.attach02,   m.attach03,    m.source};
}
}

void TestMailStore::validation_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sendername");
    QTest::addColumn<QString>("senderemail");
    QTest::addColumn<QString>("message");
    // These rows fix the order of the checks: subject, then sender name, then sender address. With
    // several fields wrong only the first is reported, so an empty subject beside the address
    // "nope" yields the subject message.
    QTest::newRow("all empty: subject first") << ""
                                              << ""
                                              << ""
                                              << "Subject cannot be empty !";
    QTest::newRow("subject empty, address invalid") << ""
                                                    << "Name"
                                                    << "nope"
                                                    << "Subject cannot be empty !";
    QTest::newRow("name empty") << "S"
                                << ""
                                << ""
                                << "Sender Name cannot be empty !";
    QTest::newRow("name empty, address invalid") << "S"
                                                 << ""
                                                 << "nope"
                                                 << "Sender Name cannot be empty !";
    QTest::newRow("address empty") << "S"
                                   << "N"
                                   << ""
                                   << "Sender Email cannot be empty !";
    QTest::newRow("address without at") << "S"
                                        << "N"
                                        << "sender.example.test"
                                        << "Invalid Sender Email !";
    QTest::newRow("address of a blank") << "S"
                                        << "N"
                                        << " "
                                        << "Invalid Sender Email !";
    // Blanks are not trimmed before the empty check: three of them make a subject.
    QTest::newRow("subject of blanks passes") << "   "
                                              << "N"
                                              << "a@b"
                                              << "";
    QTest::newRow("name of a blank passes") << "S"
                                            << " "
                                            << "a@b"
                                            << "";
    // An at sign is all the address needs; nothing has to stand before or after it.
    QTest::newRow("lone at passes") << "S"
                                    << "N"
                                    << "@"
                                    << "";
    QTest::newRow("ordinary") << "Offer"
                              << "Shop"
                              << "shop@example.test"
                              << "";
}

void TestMailStore::validation()
{
    QFETCH(QString, subject);
    QFETCH(QString, sendername);
    QFETCH(QString, senderemail);
    QFETCH(QString, message);
    MailFields mail;
    mail.subject = subject;
    mail.sendername = sendername;
    mail.senderemail = senderemail;
    QCOMPARE(MailStore::validationMessage(mail), message);
}

void TestMailStore::savedFormat_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Only the exact word TEXT is kept. Case and blanks count, so Text and "TEXT " both become
    // HTML, as does an empty box.
    QTest::newRow("TEXT") << "TEXT"
                          << "TEXT";
    QTest::newRow("HTML") << "HTML"
                          << "HTML";
    QTest::newRow("html") << "html"
                          << "HTML";
    QTest::newRow("Text") << "Text"
                          << "HTML";
    QTest::newRow("text") << "text"
                          << "HTML";
    QTest::newRow("TEXT with a blank") << "TEXT "
                                       << "HTML";
    QTest::newRow("other word") << "RTF"
                                << "HTML";
    QTest::newRow("empty") << ""
                           << "HTML";
}

void TestMailStore::savedFormat()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(MailStore::savedFormat(typed), stored);
}

void TestMailStore::insertWritesEveryColumnAsGiven()
{
    TestProgramFolder folder;
    const MailFields mail = sample(QStringLiteral("It's 'quoted'"));
    const qint32 id = MailStore::insert(ConnStr::sysFile(), mail);
    QVERIFY(id > 0);
    QCOMPARE(storedRow(id), asList(mail));
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 1);
    // encode and priority belong to copies only.
    QVERIFY(folder.scalarSys(QStringLiteral("select encode from mmsg where msgid=?"), {id}).isNull());
    QVERIFY(folder.scalarSys(QStringLiteral("select priority from mmsg where msgid=?"), {id}).isNull());
}

void TestMailStore::sameSubjectGetsItsOwnId()
{
    TestProgramFolder folder;
    // This row differs from the next two in letter case only. An id found by looking the subject
    // up again could then belong to the wrong row.
    folder.addMessage(QStringLiteral("SAME"));
    MailFields first = sample(QStringLiteral("Same"));
    MailFields second = sample(QStringLiteral("Same"));
    second.source = QStringLiteral("second body");
    const qint32 a = MailStore::insert(ConnStr::sysFile(), first);
    const qint32 b = MailStore::insert(ConnStr::sysFile(), second);
    QVERIFY(a != b);
    QCOMPARE(storedRow(a).last(), first.source);
    QCOMPARE(storedRow(b).last(), QStringLiteral("second body"));
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 3);
}

void TestMailStore::updateWritesOnlyItsRow()
{
    TestProgramFolder folder;
    const qint64 other = folder.addMessage(QStringLiteral("Other"), QStringLiteral("other body"));
    const qint64 mine = folder.addMessage(QStringLiteral("Mine"), QStringLiteral("old body"), QStringLiteral("HTML"));
    const QStringList before = storedRow(other);
    MailFields mail = sample(QStringLiteral("Mine, edited 'now'"));
    mail.attach02.clear();
    MailStore::update(ConnStr::sysFile(), static_cast<qint32>(mine), mail);
    QCOMPARE(storedRow(mine), asList(mail));
    QCOMPARE(storedRow(other), before);
}

void TestMailStore::untouchedBoxesAreStoredAsEmptyText()
{
    TestProgramFolder folder;
    MailFields mail;
    mail.subject = QStringLiteral("Only a subject");
    const qint32 id = MailStore::insert(ConnStr::sysFile(), mail);
    // typeof() tells NULL from empty text. Reading the value with toString() would give an empty
    // string for both, so storedRow() could not show the difference.
    for (const char* column :
         {"sendername", "senderemail", "replyemail", "format", "attach01", "attach02", "attach03", "source"}) {
        const QString sql = QStringLiteral("select typeof(%1) from mmsg where msgid=?").arg(QLatin1String(column));
        QCOMPARE(folder.scalarSys(sql, {id}).toString(), QStringLiteral("text"));
    }
}

void TestMailStore::failedInsertLeavesNoRow()
{
    TestProgramFolder folder;
    // The trigger fires on updates only, so the test counts on insert() adding the row first and
    // updating it afterwards. In SQLite raise(fail) stops the statement without undoing earlier
    // changes, so the empty table expected at the end must come from the store undoing its own
    // insert.
    folder.execSys(QStringLiteral("create trigger refuse before update on mmsg begin "
                                  "select raise(fail, 'disk says no'); end"));
    try {
        MailStore::insert(ConnStr::sysFile(), sample());
        QFAIL("the insert should have failed");
    } catch (const AppError& e) {
        QVERIFY(e.description().contains(QStringLiteral("disk says no")));
    }
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 0);
}

void TestMailStore::duplicateOfAMissingRowAddsNothing()
{
    TestProgramFolder folder;
    const qint64 id = folder.addMessage(QStringLiteral("Only"));
    // The only row has this id, so id + 5 is missing. The call answers 0 instead of throwing; the
    // qint64 is there because QCOMPARE wants both sides of one type.
    QCOMPARE(MailStore::duplicate(ConnStr::sysFile(), id + 5), qint64(0));
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 1);
    // The call for the missing row used up no id: the copy gets the next one after the original.
    QCOMPARE(MailStore::duplicate(ConnStr::sysFile(), id), id + 1);
}

void TestMailStore::deleteWaitsForNoJobWrittenMeanwhile()
{
    // A job for the message is being written when the delete comes: the delete
    // must not go through, so the job never points at a deleted message.
    TestProgramFolder folder;
    const qint64 id = folder.addMessage(QStringLiteral("Wanted"));
    Connection writer(ConnStr::sysFile());
    // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write, so until
    // the commit the store's own connection cannot change the database.
    writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
    writer.execute(QStringLiteral("insert into mjob (jobname, listid, msgid) values ('New job', 1, ?)"), {id});
    // The job is not committed yet, hence invisible to the store's connection; only the lock can
    // stop the delete now. That has to surface as an AppError, not as a result saying the message
    // was free.
    QVERIFY_THROWS_EXCEPTION(AppError, MailStore::removeUnlessUsed(ConnStr::sysFile(), id));
    writer.commit();
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg where msgid=?"), {id}).toInt(), 1);
    // With the job committed the answer is an ordinary InUse and the row stays. Once the job is
    // gone, the same call deletes the message.
    QCOMPARE(MailStore::removeUnlessUsed(ConnStr::sysFile(), id), MailStore::Removal::InUse);
    folder.execSys(QStringLiteral("delete from mjob"));
    QCOMPARE(MailStore::removeUnlessUsed(ConnStr::sysFile(), id), MailStore::Removal::Deleted);
    QCOMPARE(folder.scalarSys(QStringLiteral("select count(*) from mmsg")).toInt(), 0);
}

// The manager's list holds what it shows, not a body of megabytes for every message.
void TestMailStore::managerListReadsNoBody()
{
    TestProgramFolder folder;
    // 4 * 1024 * 1024 gives 4,194,304 characters, a body that would weigh on every listing if it
    // were read.
    const qint64 big = folder.addMessage(QStringLiteral("Big news"), QString(4 * 1024 * 1024, QLatin1Char('x')));
    folder.addMessage(QStringLiteral("Small"), QStringLiteral("hi"));
    // An empty text filters nothing and gives both messages; "news" leaves only the big one. It
    // has to come first in both passes.
    for (const QString& text : {QString(), QStringLiteral("news")}) {
        const std::shared_ptr<Recordset> rs = MailStore::list(ConnStr::sysFile(), 0, text);
        QCOMPARE(rs->fieldIndex(QStringLiteral("source")), -1);
        rs->MoveFirst();
        QCOMPARE(rs->value(QStringLiteral("msgid")).toLongLong(), big);
        QCOMPARE(rs->value(QStringLiteral("subject")).toString(), QStringLiteral("Big news"));
        QVERIFY(rs->fieldIndex(QStringLiteral("sendername")) >= 0);
        QCOMPARE(rs->RecordCount(), text.isEmpty() ? 2 : 1);
    }
}

PP_TEST_MAIN(TestMailStore)
#include "tst_mailstore.moc"
