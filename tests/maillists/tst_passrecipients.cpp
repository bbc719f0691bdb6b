// What a pass reads of a list: its recipients a slice at a time in the order of
// their keys, and the list's counts in slices of keys, on real list databases.
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "maillists/RecipientStatements.h"

#include <QtTest>

using RecipientStatements::PassRecipient;
using RecipientStatements::PassRecipients;

namespace {
// Every mid a pass would go through, in its order.
QList<qint64> midsOf(PassRecipients& recipients)
{
    // Each key is copied before the next call to next(), so nothing here relies on a recipient
    // staying valid after that call. A null pointer ends the pass.
    QList<qint64> mids;
    while (const PassRecipient* r = recipients.next())
        mids << r->mid;
    return mids;
}

// The condition is a whole clause including the word where, or empty for the full list. It gives
// the tests an answer found by one plain query to hold against the slices.
QList<qint64> midsWhere(Connection& list, const QString& where)
{
    QList<qint64> mids;
    const auto rs = list.select(QStringLiteral("select mid from email %1 order by mid").arg(where));
    for (rs->MoveFirst(); !rs->eof(); rs->MoveNext())
        mids << rs->value(0).toLongLong();
    return mids;
}

// `count` recipients made at once by the database itself.
void addMany(Connection& list, int count)
{
    // The recursive query counts from 1 up to the bound number and inserts a row for each, so even
    // hundreds of thousands of recipients take one statement. The tests expect the keys of a list
    // filled this way to run from 1 to the count.
    list.execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                       "insert into email (email, fname) select 'user' || i || '@example.test', 'F' || i from n"),
        {count});
}
}

class TestPassRecipients : public QObject {
    Q_OBJECT
private slots:
    void normalPassFromItsResumePoint_data()
    {
        QTest::addColumn<int>("resumeAt");  // the resume point is the mid at this place, 0 for none
        QTest::newRow("from the start") << 0;
        QTest::newRow("inside the first slice") << 17;
        QTest::newRow("on a slice's edge") << PassRecipients::kSlice;
        // Two whole slices and three more, so the resume point does not coincide with a slice's
        // edge.
        QTest::newRow("in a later slice") << 2 * PassRecipients::kSlice + 3;
        // The deletes below take 176 of the 1234 rows, so 1058 remain. The place is capped to
        // 1058, the resume point is the last recipient, and the pass must give nothing.
        QTest::newRow("at the last recipient") << 1234;
    }
    void normalPassFromItsResumePoint()
    {
        QFETCH(int, resumeAt);
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        addMany(list, 1234);
        // Keys with gaps, as deletes leave them.
        list.execute(QStringLiteral("delete from email where mid % 7 = 0"));
        const QList<qint64> all = midsWhere(list, QString());
        // Places count from 1. With every seventh key gone, place 17 is the key 19: keys 1 to 13
        // hold twelve recipients, and 19 is the fifth after them. Place 0 gives the resume point
        // 0, which lies below all keys.
        const qint64 resumePoint = resumeAt == 0 ? 0 : all.value(qMin(resumeAt, int(all.size())) - 1);
        PassRecipients recipients(list, false, resumePoint);
        QList<qint64> expected;
        // The recipient at the resume point has had its turn, so the pass starts with the first
        // key above it.
        for (qint64 mid : all)
            if (mid > resumePoint)
                expected << mid;
        QCOMPARE(midsOf(recipients), expected);
    }

    void resendPassTakesTheFailedOnesInOrder()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        addMany(list, 1700);
        list.execute(QStringLiteral("update email set status='S'"));
        // 600 rows fail: the 550 multiples of 3 up to 1650 and the 50 rows after it. Failures are
        // thus spread thinly at first and stand close together at the end, while the rows between
        // them have to be passed over.
        list.execute(QStringLiteral("update email set status='F' where mid % 3 = 0 or mid > 1650"));
        PassRecipients recipients(list, true, 999);  // a resend pass ignores the resume point
        QCOMPARE(midsOf(recipients), midsWhere(list, QStringLiteral("where status='F'")));
    }

    // The fields a message is personalised with, and the status before the send.
    void fieldsOfARecipient()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        folder.addRecipient(listid,
                            {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                             QStringLiteral("Dr"), QStringLiteral("Sales"), QStringLiteral("Acme"),
                             QStringLiteral("a memo")});
        Connection list(ConnStr::listFile(listid));
        list.execute(QStringLiteral("update email set status='F'"));
        // A normal pass takes this recipient although its status is F; here the status is
        // something the pass hands on and does not select by.
        PassRecipients recipients(list, false, 0);
        const PassRecipient* r = recipients.next();
        QVERIFY(r);
        QCOMPARE(r->email.toString(), QStringLiteral("ann@example.test"));
        QCOMPARE(r->fname.toString(), QStringLiteral("Ann"));
        QCOMPARE(r->lname.toString(), QStringLiteral("Lee"));
        QCOMPARE(r->title.toString(), QStringLiteral("Dr"));
        QCOMPARE(r->contact.toString(), QStringLiteral("Sales"));
        QCOMPARE(r->company.toString(), QStringLiteral("Acme"));
        QCOMPARE(r->memo.toString(), QStringLiteral("a memo"));
        QCOMPARE(r->status.toString(), QStringLiteral("F"));
        QVERIFY(!recipients.next());
        // Asking again after the end must give null again and not start the pass anew.
        QVERIFY(!recipients.next());
    }

    // The set is the list as the pass opened it: a row added later is not sent.
    void rowAddedDuringThePassIsNotTaken()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        // Ten more than one slice, so a second slice has to be read after the late row was added.
        // That is the moment at which the row could slip in.
        addMany(list, PassRecipients::kSlice + 10);
        const QList<qint64> before = midsWhere(list, QString());
        PassRecipients recipients(list, false, 0);
        // One recipient is taken first, so the pass is under way when the list grows.
        QVERIFY(recipients.next());
        folder.addRecipient(listid, {QStringLiteral("late@example.test")});
        // The recipient taken above is the first one and will not come again, so it is put in
        // front of the rest by hand.
        QList<qint64> seen{before.first()};
        seen << midsOf(recipients);
        QCOMPARE(seen, before);
    }

    void emptyList()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        // Opening a pass on a list with no rows is no error; the pass is simply over at once, and
        // the counts are zeros.
        PassRecipients recipients(list, false, 0);
        QVERIFY(!recipients.next());
        const RecipientStatements::Counts counts = RecipientStatements::counts(list);
        QCOMPARE(counts.total, 0);
        QCOMPARE(counts.unsent, 0);
    }

    // Counted in slices of keys, with the window's turn between slices; a list
    // without a column the pass needs is refused.
    void countsOfABigListInSlices()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        addMany(list, 450000);
        list.execute(QStringLiteral("update email set status='S' where mid % 4 = 1"));
        list.execute(QStringLiteral("update email set status='F' where mid % 4 = 2"));
        // Key 3 had no status until now. The sum checked below holds only if this s is counted
        // too: 112501 sent, 112500 failed and 224999 without a status make 450000.
        list.execute(QStringLiteral("update email set status='s' where mid = 3"));  // letter case as stored by hand
        int turns = 0;
        const RecipientStatements::Counts counts = RecipientStatements::counts(list, [&turns] { ++turns; });
        QCOMPARE(counts.total, 450000);
        // The expected number is asked of the database with the column's own rules for letter
        // case, so the slices have to treat s and S as that query does.
        QCOMPARE(counts.success,
                 list.scalar(QStringLiteral("select count(*) from email where status='S'")).toLongLong());
        QCOMPARE(counts.failed, 112500);
        QCOMPARE(counts.unsent,
                 list.scalar(QStringLiteral("select count(*) from email where status is null")).toLongLong());
        QCOMPARE(counts.success + counts.failed + counts.unsent, counts.total);
        // The size of a slice is left open; what matters is that the callback gets its turn
        // several times during one long count.
        QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
    }

    void listWithoutAKeyColumnIsRefused()
    {
        TestProgramFolder folder;
        const qint64 listid = folder.addList(QStringLiteral("L"));
        Connection list(ConnStr::listFile(listid));
        list.execute(QStringLiteral("drop table email"));
        // The table has its key and a row but lacks the address and other columns.
        list.execute(QStringLiteral("create table email (mid integer primary key, fname text)"));
        list.execute(QStringLiteral("insert into email (fname) values ('x')"));
        // The refusal comes from the constructor, before a first recipient is asked for, so a pass
        // cannot begin on such a list.
        QVERIFY_THROWS_EXCEPTION(AppError, PassRecipients(list, false, 0));
    }
};

PP_TEST_MAIN(TestPassRecipients)
#include "tst_passrecipients.moc"
