// The append and merge windows over real list databases: what they copy, their log,
// refused rows, missing lists, Abort and the row count they write.
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ListInUse.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "maillists/RecipientCopy.h"
#include "maillists/frmAppend.h"
#include "maillists/frmMerge.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {
// The message the tests' triggers raise. It comes back as the last field of a refused row's log
// line, which shows that the database's own text gets there.
const QString kRefused = QStringLiteral("refused by the test");
using Rows = QList<QStringList>;
}

// Works the real windows by calling their slots, then compares the databases, the log and the
// message boxes with what is expected. Each test function run gets its own program folder and
// ScriptedUi from init(), so list numbers start again and no box is carried over. A copy runs
// inside cmdOK_Click(), so whatever must happen during it has to be arranged before that call.
class TestAppendMerge : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // Stands in for the user: it keeps the message boxes shown and the busy state, and its
    // onMessageBox hook runs while a box is up.
    std::unique_ptr<ScriptedUi> m_ui;

    // The rows of a list in mid order: the seven copied fields, then status and remark
    // ("<null>" for a field without value).
    Rows rows(qint64 listid) const
    {
        // A connection of its own, apart from the window's, so it reads what has been committed
        // and not what a copy still holds in an open transaction.
        Connection c(ConnStr::listFile(listid));
        const auto rs = c.select(QStringLiteral(
            "select email, fname, lname, title, contact, company, memo, status, remark from email order by mid"));
        Rows out;
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            QStringList row;
            // Null and "" are kept apart here because the copy treats them differently: an empty
            // source field arrives as "", while status and remark stay null.
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? QStringLiteral("<null>") : rs->value(i).toString());
            out << row;
        }
        return out;
    }
    qint64 count(qint64 listid) const
    {
        // Counts the rows themselves; recCount() below reads the number stored for the list. Tests
        // compare the two to see that the stored one was brought up to date.
        return m_folder->scalarList(listid, QStringLiteral("select count(*) from email")).toLongLong();
    }
    QVariant recCount(qint64 listid) const
    {
        // Null as long as no count was stored for the list, which is how a test tells that a
        // source was left alone.
        return m_folder->scalarSys(QStringLiteral("select rec_count from mlist where listid=?"), {listid});
    }
    // A text that ends in a newline gives one more empty entry. That is why an expected log has
    // two empty strings between sources but three at its end.
    static QStringList logLines(const ListCopyWindow& w) { return w.txtLog->toPlainText().split(QLatin1Char('\n')); }
    static void tick(ListCopyWindow& w, const QList<qint64>& listids)
    {
        // Goes by the list number kept in each item's user data, not by its text. It sets ticks
        // and never clears any, so repeated calls add up.
        for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = w.ListView1->topLevelItem(i);
            if (listids.contains(item->data(0, Qt::UserRole).toLongLong()))
                item->setCheckState(0, Qt::Checked);
        }
    }
    // The append window as the manager prepares it.
    frmAppend& openAppend(const QString& target)
    {
        // rtn is static and outlives the window, so a result of an earlier run would otherwise be
        // taken for this one's.
        frmAppend::rtn = 0;
        frmAppend& w = window<frmAppend>();
        w.setWindowTitle(QStringLiteral("Append Maillists"));
        w.Frame1->setTitle(QStringLiteral(" Select Maillists: "));
        w.cmdOK->setText(QStringLiteral("Append"));
        // The combo box has to be filled before SearchMail() can find the target in it.
        w.list_refresh();
        w.SearchMail(target);
        w.show();
        return w;
    }
    frmMerge& openMerge()
    {
        frmMerge::rtn = 0;
        frmMerge& w = window<frmMerge>();
        w.txtListname->clear();
        w.setWindowTitle(QStringLiteral("Merge Maillists"));
        w.Frame1->setTitle(QStringLiteral(" Select Maillists to be merged: "));
        w.cmdOK->setText(QStringLiteral("Merge"));
        w.list_refresh();
        // The types are loaded before one is chosen, so that "Customer" is already among the
        // entries.
        w.LoadListType();
        w.Combo1->setCurrentText(QStringLiteral("Customer"));
        w.show();
        return w;
    }
    // Presses Abort from the event loop once the run has shown a row count.
    static void abortOnceCopying(ListCopyWindow& w, std::function<void()> action)
    {
        // Call this before cmdOK_Click(): the timer can fire only when the running copy lets
        // events through. As a child of the window it goes with it if no count ever appears.
        auto* poll = new QTimer(&w);
        poll->setInterval(1);
        connect(poll, &QTimer::timeout, poll, [poll, &w, action] {
            if (w.lbMergeCount->text().isEmpty())
                return;
            // Stopped before the action, because the action may let events run again and must not
            // happen twice.
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start();
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_ui = std::make_unique<ScriptedUi>();
    }
    void cleanup()
    {
        // The query is shared by the whole program, so one set by a test would still answer in the
        // next.
        ListInUse::setQuery({});
        Windows::destroyAll();
        // Deferred deletions wait for an event loop, and none turns between two tests. They are
        // delivered here so that windows are gone before the ScriptedUi and the folder they work
        // with.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_ui.reset();
        m_folder.reset();
    }

    void append_copiesTickedListsInOrder();
    void append_refusedRowIsLoggedAndTheCopyGoesOn();
    void append_listToItselfCopiesItsRowsOnce();
    void append_missingSourceGivesItsBoxAndTheNextIsCopied();
    void append_abortMidSource();
    void append_recountOfALongTargetLetsTheWindowAnswer();
    void append_nothingTicked_data();
    void append_nothingTicked();
    void append_targetBeingSentIsRefused();
    void append_againCopiesTheSameListsAgain();
    void append_closeDuringRunAbortsThenCloses();
    void searchMail_data();
    void searchMail();
    void lists_inListIdOrder();
    void merge_makesANewListAndCopiesIntoIt_data();
    void merge_makesANewListAndCopiesIntoIt();
    void merge_withoutName();
    void merge_abortKeepsTheNewListWithItsCount();
    void merge_missingSourceBox();
    void merge_withoutTemplate();
    void merge_loadListTypeAddsEachStoredTypeOnce();
    void copy_abortSeenAtTheNextRow();
    void copy_refusedRowsAmongMany_data();
    void copy_refusedRowsAmongMany();
    void screenshots();
};

void TestAppendMerge::append_copiesTickedListsInOrder()
{
    const qint64 a = m_folder->addList(QStringLiteral("Alpha"));
    const qint64 b = m_folder->addList(QStringLiteral("Beta"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(a, {"ann@example.test", "Ann", "O'Lee", "Ms", "1", "Acme", "memo"});
    m_folder->addRecipient(a, {"bob@example.test"});  // the other fields without value
    m_folder->addRecipient(b, {"cy@example.test", "Cy"});
    m_folder->addRecipient(target, {"old@example.test", "Old"});
    // Gives the source row a status and a remark, to show below that neither is copied: a copied
    // recipient starts as one not yet sent to.
    m_folder->execList(b, QStringLiteral("update email set status='S', remark='sent'"));

    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    QCOMPARE(w.combMaillist->currentText(), QStringLiteral("%1-Target").arg(target));
    tick(w, {b, a});  // copied in list order whatever the order of the ticks
    w.cmdOK_Click();

    // The row that was there keeps its nulls, and the copied rows follow it. Bob's unset fields
    // arrive as "", his status and remark as null.
    QCOMPARE(rows(target),
             (Rows{
                 {"old@example.test", "Old", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
                 {"ann@example.test", "Ann", "O'Lee", "Ms", "1", "Acme", "memo", "<null>", "<null>"},
                 {"bob@example.test", "", "", "", "", "", "", "<null>", "<null>"},
                 {"cy@example.test", "Cy", "", "", "", "", "", "<null>", "<null>"},
             }));
    // One block for a source: its heading, three totals and two empty lines. The totals are
    // counted per source, 2 and then 1, not added up over the run.
    QCOMPARE(logLines(w),
             (QStringList{
                 "Error Log:",
                 QStringLiteral("Adding emails from : %1-Alpha").arg(a),
                 "Total : 2",
                 "Success : 2",
                 "Fail : 0",
                 "",
                 "",
                 QStringLiteral("Adding emails from : %1-Beta").arg(b),
                 "Total : 1",
                 "Success : 1",
                 "Fail : 0",
                 "",
                 "",
                 "",
             }));
    // The log takes the place of the list of maillists once a run has started.
    QVERIFY(w.txtLog->isVisible());
    QVERIFY(!w.ListView1->isVisible());
    // A run that reaches its end clears both labels; an aborted one leaves them as they were.
    QCOMPARE(w.lbStatus->text(), QString());
    QCOMPARE(w.lbMergeCount->text(), QString());
    // One old row, two from Alpha and one from Beta.
    QCOMPARE(recCount(target).toLongLong(), 4);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select update_time from mlist where listid=?"), {target}).toString(),
             QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(recCount(a).isNull());  // the sources' counts stay
    QCOMPARE(frmAppend::rtn, 1);
    QVERIFY(m_ui->boxes.isEmpty());
    QVERIFY(!m_ui->busy);
    // The ticks stay for another run.
    QCOMPARE(w.ListView1->topLevelItem(0)->checkState(0), Qt::Checked);
}

void TestAppendMerge::append_refusedRowIsLoggedAndTheCopyGoesOn()
{
    const qint64 source = m_folder->addList(QStringLiteral("Source"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(source, {"ok1@example.test"});
    m_folder->addRecipient(source, {"bad@example.test", "Mary", "O'Brien", QVariant(), "tab", "co", "m"});
    m_folder->addRecipient(source, {"ok2@example.test"});
    // raise(abort) undoes the one insert and leaves the transaction open, so the rows before and
    // after it can still be kept.
    m_folder->execList(target,
                       QStringLiteral("create trigger refuse before insert on email when new.email like 'bad%' "
                                      "begin select raise(abort, '%1'); end")
                           .arg(kRefused));

    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    tick(w, {source});
    w.cmdOK_Click();

    QCOMPARE(rows(target).size(), 2);
    QCOMPARE(rows(target).at(1).at(0), QStringLiteral("ok2@example.test"));
    // A refused row is logged with its number in the source, here 2, then the seven fields and the
    // database's message, parted by tabs. The quote in O'Brien is doubled, and the null title is
    // an empty field between two tabs.
    QCOMPARE(logLines(w),
             (QStringList{
                 "Error Log:",
                 QStringLiteral("Adding emails from : %1-Source").arg(source),
                 "2\tbad@example.test\tMary\tO''Brien\t\ttab\tco\tm\t" + kRefused,
                 "Total : 3",
                 "Success : 2",
                 "Fail : 1",
                 "",
                 "",
                 "",
             }));
    QCOMPARE(recCount(target).toLongLong(), 2);
    // Refused rows do not make the run a failure: rtn tells that it went through to its end.
    QCOMPARE(frmAppend::rtn, 1);
}

void TestAppendMerge::append_listToItselfCopiesItsRowsOnce()
{
    const qint64 list = m_folder->addList(QStringLiteral("Self"));
    // Source and target are one table here, so rows added by the copy could be read again as
    // source rows. The total must stay at the 20000 that were there at the start.
    m_folder->addRecipients(list, 20000);
    frmAppend& w = openAppend(QStringLiteral("%1-Self").arg(list));
    tick(w, {list});
    w.cmdOK_Click();
    QCOMPARE(count(list), 40000);
    QCOMPARE(logLines(w).at(2), QStringLiteral("Total : 20000"));
    QCOMPARE(recCount(list).toLongLong(), 40000);
    // The copies follow the originals in their order.
    QCOMPARE(
        m_folder
            ->scalarList(list, QStringLiteral("select email from email where mid=(select min(mid)+20000 from email)"))
            .toString(),
        QStringLiteral("user1@example.test"));
}

void TestAppendMerge::append_missingSourceGivesItsBoxAndTheNextIsCopied()
{
    // The last argument leaves out the database file: the list is known to the program but cannot
    // be opened.
    const qint64 missing = m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    const qint64 source = m_folder->addList(QStringLiteral("Here"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(source, {"here@example.test"});
    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    tick(w, {missing, source});
    w.cmdOK_Click();

    QCOMPARE(m_ui->boxes.size(), 1);
    // 14 is SQLite's code for a database file it cannot open. The box must also name the file
    // concerned.
    QVERIFY2(m_ui->lastBox().text.startsWith(QStringLiteral("Append Error #  14 was generated by SQLite\r")),
             qPrintable(m_ui->lastBox().text));
    QVERIFY(m_ui->lastBox().text.contains(ConnStr::listDatabasePath(missing)));
    QCOMPARE(m_ui->lastBox().title, QStringLiteral("Error"));
    // The missing list leaves its heading and no totals, since nothing was read from it, and the
    // next source's block follows directly.
    QCOMPARE(logLines(w),
             (QStringList{
                 "Error Log:",
                 QStringLiteral("Adding emails from : %1-Gone").arg(missing),
                 QStringLiteral("Adding emails from : %1-Here").arg(source),
                 "Total : 1",
                 "Success : 1",
                 "Fail : 0",
                 "",
                 "",
                 "",
             }));
    QCOMPARE(count(target), 1);
    QCOMPARE(frmAppend::rtn, 1);
}

void TestAppendMerge::append_abortMidSource()
{
    const qint64 big = m_folder->addList(QStringLiteral("Big"));
    const qint64 later = m_folder->addList(QStringLiteral("Later"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    // Large enough for the copy to let events through long before its end, so that the abort falls
    // inside it.
    m_folder->addRecipients(big, 200000);
    m_folder->addRecipient(later, {"later@example.test"});
    // A stored count that cannot be right, so the comparison below fails if the abort leaves it
    // untouched.
    m_folder->execSys(QStringLiteral("update mlist set rec_count=7 where listid=?"), {target});
    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    tick(w, {big, later});
    QString statusAtAbortBox;
    // The label is read while the box is up, because it is the text at that moment that the user
    // sees beside "Abort !".
    m_ui->onMessageBox = [&](const Ui::MessageBox&) { statusAtAbortBox = w.lbStatus->text(); };
    abortOnceCopying(w, [&w] { w.cmdAbort->click(); });
    w.cmdOK_Click();

    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Abort !")});
    QCOMPARE(m_ui->lastBox().title, applicationTitle());
    const qint64 copied = count(target);
    // Both limits matter: 0 would mean that the copied rows were thrown away, 200000 that the
    // abort came too late.
    QVERIFY2(copied > 0 && copied < 200000, qPrintable(QString::number(copied)));
    const QStringList log = logLines(w);
    // Skips the log's first line and the source's heading. The totals cover the part that was
    // copied, not the whole source.
    QCOMPARE(log.mid(2, 3),
             (QStringList{QStringLiteral("Total : %1").arg(copied), QStringLiteral("Success : %1").arg(copied),
                          "Fail : 0"}));
    // An abort ends the run and not just the current source, so the second list is never begun.
    QVERIFY(!w.txtLog->toPlainText().contains(QStringLiteral("Later")));
    QCOMPARE(recCount(target).toLongLong(), copied);  // the count agrees with the rows kept
    QCOMPARE(frmAppend::rtn, 0);
    QCOMPARE(statusAtAbortBox, QStringLiteral("Adding emails from : %1-Big").arg(big));
    QCOMPARE(w.lbStatus->text(), statusAtAbortBox);  // the labels keep their texts
    QVERIFY(!m_ui->busy);
}

void TestAppendMerge::append_recountOfALongTargetLetsTheWindowAnswer()
{
    const qint64 source = m_folder->addList(QStringLiteral("One"));
    const qint64 target = m_folder->addList(QStringLiteral("Long"));
    m_folder->addRecipient(source, {"one@example.test"});
    // Long enough to be counted in several slices, as a list of millions is.
    m_folder->addRecipients(target, 450000);
    frmAppend& w = openAppend(QStringLiteral("%1-Long").arg(target));
    tick(w, {source});
    // A one-row copy ends before its first turn to the window; the recount must give one.
    std::optional<QString> statusWhenAnswered;
    // Queued before the run, so it fires at the first moment the run lets events through.
    QTimer::singleShot(0, &w, [&] { statusWhenAnswered = w.lbStatus->text(); });
    w.cmdOK_Click();
    QVERIFY(statusWhenAnswered.has_value());
    QCOMPARE(*statusWhenAnswered, QString());  // after the copy, during the recount
    QCOMPARE(recCount(target).toLongLong(), 450001);
}

void TestAppendMerge::append_nothingTicked_data()
{
    QTest::addColumn<bool>("anyList");
    // With no list at all the click does nothing and shows no box; with lists but no tick it asks
    // for one.
    QTest::newRow("no list at all") << false;
    QTest::newRow("lists, none ticked") << true;
}

void TestAppendMerge::append_nothingTicked()
{
    QFETCH(bool, anyList);
    if (anyList)
        m_folder->addList(QStringLiteral("One"));
    frmAppend& w = openAppend(QString());
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxTexts(),
             anyList ? QStringList{QStringLiteral("You must select a least one maillist from the list!")}
                     : QStringList());
    QVERIFY(!w.txtLog->isVisible());
}

void TestAppendMerge::append_targetBeingSentIsRefused()
{
    const qint64 source = m_folder->addList(QStringLiteral("Source"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(source, {"a@example.test"});
    // Reports the target alone as being sent. The refusal has to come before any row is written,
    // hence the count of 0 and rtn still at 0.
    ListInUse::setQuery([target](qint64 listid) { return listid == target; });
    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    tick(w, {source});
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.contains(QStringLiteral("being sent")), qPrintable(m_ui->lastBox().text));
    QCOMPARE(count(target), 0);
    QCOMPARE(frmAppend::rtn, 0);
    // A source being sent is only read.
    ListInUse::setQuery([source](qint64 listid) { return listid == source; });
    // The same window and the same tick as before: just the answer about which list is in use has
    // changed, and now the copy goes through.
    w.cmdOK_Click();
    QCOMPARE(count(target), 1);
}

void TestAppendMerge::append_againCopiesTheSameListsAgain()
{
    const qint64 source = m_folder->addList(QStringLiteral("Source"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipient(source, {"a@example.test"});
    frmAppend& w = openAppend(QStringLiteral("%1-Target").arg(target));
    tick(w, {source});
    w.cmdOK_Click();
    // The second run copies the row again, as the copy does not look for addresses the target
    // already has: one source row gives two.
    w.cmdOK_Click();
    QCOMPARE(count(target), 2);
    QCOMPARE(logLines(w).first(), QStringLiteral("Error Log:"));
    QCOMPARE(logLines(w).count(QStringLiteral("Total : 1")), 1);  // each run starts its own log
}

void TestAppendMerge::append_closeDuringRunAbortsThenCloses()
{
    const qint64 big = m_folder->addList(QStringLiteral("Big"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipients(big, 200000);
    // A guarded pointer, because closing during the run discards the window and a plain reference
    // could outlive it.
    QPointer<frmAppend> w = &openAppend(QStringLiteral("%1-Target").arg(target));
    tick(*w, {big});
    // Closing the window in mid-run has to act like Abort, box and kept rows included, before the
    // window goes.
    abortOnceCopying(*w, [w] { w->close(); });
    w->cmdOK_Click();
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Abort !")});
    QVERIFY(!w->isVisible());
    QVERIFY(!windowExists<frmAppend>());  // discarded: the next use makes it anew
    const qint64 copied = count(target);
    // Rows copied before the close are kept, as with the Abort button.
    QVERIFY(copied > 0 && copied < 200000);
}

void TestAppendMerge::searchMail_data()
{
    QTest::addColumn<QString>("text");
    // The index in the combo box. A text that does not match in full and in case falls back to the
    // first entry, index 0.
    QTest::addColumn<int>("selected");
    QTest::newRow("exact") << "2-Beta" << 1;
    QTest::newRow("other case") << "2-beta" << 0;
    QTest::newRow("part") << "2-Bet" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestAppendMerge::searchMail()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    // A new folder numbers its lists from 1, which the texts in the data table rely on.
    QCOMPARE(m_folder->addList(QStringLiteral("Alpha")), 1);
    QCOMPARE(m_folder->addList(QStringLiteral("Beta")), 2);
    frmAppend& w = openAppend(text);
    QCOMPARE(w.combMaillist->currentIndex(), selected);
    // An entry carries its list number as data. With lists 1 and 2 in order that is the index plus
    // one.
    QCOMPARE(w.combMaillist->currentData().toLongLong(), selected + 1);
}

void TestAppendMerge::lists_inListIdOrder()
{
    // Names chosen against the alphabet: sorted by name, "Amy's" would come first.
    m_folder->addList(QStringLiteral("Zed"));
    m_folder->addList(QStringLiteral("Amy's"));
    frmMerge& w = openMerge();
    QCOMPARE(w.ListView1->topLevelItemCount(), 2);
    QCOMPARE(w.ListView1->topLevelItem(0)->text(0), QStringLiteral("1-Zed"));
    QCOMPARE(w.ListView1->topLevelItem(1)->text(0), QStringLiteral("2-Amy's"));
    QCOMPARE(w.ListView1->topLevelItem(1)->checkState(0), Qt::Unchecked);
    frmAppend& a = openAppend(QString());
    QCOMPARE(a.combMaillist->count(), 2);
    QCOMPARE(a.combMaillist->itemText(1), QStringLiteral("2-Amy's"));
    QCOMPARE(a.combMaillist->itemData(1).toLongLong(), 2);
    // Filled again, nothing is there twice.
    a.list_refresh();
    // A refresh has to empty both the combo box and the list before filling them, or two lists
    // would show as four.
    QCOMPARE(a.combMaillist->count(), 2);
    QCOMPARE(a.ListView1->topLevelItemCount(), 2);
}

void TestAppendMerge::merge_makesANewListAndCopiesIntoIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // Quotes would break an SQL text put together without care for them, so both name and type
    // carry one.
    QTest::newRow("a quote in name and type") << "Joe's merge"
                                              << "Ann's";
    QTest::newRow("empty type") << "Merged"
                                << "";
    // List names need not be unique: merging under the name of a source makes another list and
    // leaves the old one alone.
    QTest::newRow("a name that exists") << "One"
                                        << "Client";
}

void TestAppendMerge::merge_makesANewListAndCopiesIntoIt()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    const qint64 one = m_folder->addList(QStringLiteral("One"));
    const qint64 two = m_folder->addList(QStringLiteral("Two"));
    m_folder->addRecipient(one, {"a@example.test"});
    m_folder->addRecipient(two, {"b@example.test"});
    frmMerge& w = openMerge();
    w.txtListname->setText(name);
    w.Combo1->setCurrentText(type);
    tick(w, {one, two});
    w.cmdOK_Click();

    // The new list has the highest number. Looking it up by name would be ambiguous where the name
    // exists already.
    const qint64 made = m_folder->scalarSys(QStringLiteral("select max(listid) from mlist")).toLongLong();
    QVERIFY(made > two);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listname from mlist where listid=?"), {made}).toString(), name);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listtype from mlist where listid=?"), {made}).toString(), type);
    QCOMPARE(rows(made).size(), 2);
    // The sources are read and not moved: each keeps its row.
    QCOMPARE(count(one), 1);
    QCOMPARE(recCount(made).toLongLong(), 2);
    // The same blocks as for an append, but headed "Import :".
    QCOMPARE(logLines(w),
             (QStringList{
                 "Error Log:",
                 QStringLiteral("Import : %1-One").arg(one),
                 "Total : 1",
                 "Success : 1",
                 "Fail : 0",
                 "",
                 "",
                 QStringLiteral("Import : %1-Two").arg(two),
                 "Total : 1",
                 "Success : 1",
                 "Fail : 0",
                 "",
                 "",
                 "",
             }));
    QCOMPARE(frmMerge::rtn, 1);
    QCOMPARE(w.txtListname->text(), name);
}

void TestAppendMerge::merge_withoutName()
{
    const qint64 one = m_folder->addList(QStringLiteral("One"));
    frmMerge& w = openMerge();
    tick(w, {one});
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Please enter the listname !")});
    // The name is asked for before anything is made, so the one list from the setup is still the
    // only one.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select count(*) from mlist")).toLongLong(), 1);
    QVERIFY(!w.txtLog->isVisible());
    // The name is tested before the ticks.
    w.ListView1->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    w.cmdOK_Click();
    QCOMPARE(m_ui->lastBox().text, QStringLiteral("Please enter the listname !"));
}

void TestAppendMerge::merge_abortKeepsTheNewListWithItsCount()
{
    const qint64 big = m_folder->addList(QStringLiteral("Big"));
    m_folder->addRecipients(big, 200000);
    frmMerge& w = openMerge();
    w.txtListname->setText(QStringLiteral("Merged"));
    tick(w, {big});
    QString status;
    m_ui->onMessageBox = [&](const Ui::MessageBox&) { status = w.lbStatus->text(); };
    abortOnceCopying(w, [&w] { w.cmdAbort->click(); });
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxTexts(), QStringList{QStringLiteral("Abort !")});
    // While a merge runs the label says "Merging:", though the log heads the same source with
    // "Import :".
    QCOMPARE(status, QStringLiteral("Merging: %1-Big").arg(big));
    // The new list takes the number after the highest one, and it is made before the copy starts,
    // so an abort finds it already there.
    const qint64 made = big + 1;
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select listname from mlist where listid=?"), {made}).toString(),
             QStringLiteral("Merged"));
    QVERIFY(count(made) > 0 && count(made) < 200000);
    // The stored count has to match the rows kept, even though the run was cut short.
    QCOMPARE(recCount(made).toLongLong(), count(made));
    QCOMPARE(frmMerge::rtn, 0);
}

void TestAppendMerge::merge_missingSourceBox()
{
    const qint64 missing = m_folder->addList(QStringLiteral("Gone"), QStringLiteral("Client"), false);
    frmMerge& w = openMerge();
    w.txtListname->setText(QStringLiteral("Merged"));
    tick(w, {missing});
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY(m_ui->lastBox().text.startsWith(QStringLiteral("Merge Error #  14 was generated by SQLite\r")));
    // The new list is there, empty and counted.
    QCOMPARE(recCount(missing + 1).toLongLong(), 0);
    // As with an append, a source that cannot be opened is reported and passed over, and the run
    // still counts as done.
    QCOMPARE(frmMerge::rtn, 1);
}

void TestAppendMerge::merge_withoutTemplate()
{
    const qint64 one = m_folder->addList(QStringLiteral("One"));
    // Without this file the merge cannot make the new list's database, so it fails before any row
    // is copied.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("mtemplate.mdb"))));
    frmMerge& w = openMerge();
    w.txtListname->setText(QStringLiteral("Merged"));
    tick(w, {one});
    w.cmdOK_Click();
    QCOMPARE(m_ui->boxes.size(), 1);
    QVERIFY2(m_ui->lastBox().text.startsWith(QStringLiteral("Merge Error # ")), qPrintable(m_ui->lastBox().text));
    QVERIFY(m_ui->lastBox().text.contains(QStringLiteral("mtemplate.mdb")));
    QCOMPARE(frmMerge::rtn, 0);
    // The failure has to end the busy state too, not just the successful way out.
    QVERIFY(!m_ui->busy);
    // No list is left without its database file.
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select count(*) from mlist")).toInt(), 1);
    QCOMPARE(m_folder->scalarSys(QStringLiteral("select count(*) from mlist where listname='Merged'")).toInt(), 0);
}

void TestAppendMerge::merge_loadListTypeAddsEachStoredTypeOnce()
{
    // Differs from the built-in "Client" in case alone and counts as a type of its own, while the
    // stored "Client" below is there already and is not added.
    m_folder->addList(QStringLiteral("A"), QStringLiteral("client"));
    m_folder->addList(QStringLiteral("B"), QStringLiteral("Client"));
    m_folder->addList(QStringLiteral("C"), QStringLiteral("Zoo"));
    frmMerge& w = openMerge();
    // openMerge() has loaded the types once; this second call must neither double an entry nor
    // change the chosen type.
    w.LoadListType();
    QStringList entries;
    for (int i = 0; i < w.Combo1->count(); ++i)
        entries << w.Combo1->itemText(i);
    // The six fixed types come first, then the two stored ones that are new.
    const QStringList expected{"Client", "Customer", "Friends", "Internal", "Other", "Partner", "client", "Zoo"};
    QCOMPARE(entries, expected);
    QCOMPARE(w.Combo1->currentText(), QStringLiteral("Customer"));
}

namespace {
// Presses Abort during the first yield; notes what the copy had told by then.
class AbortAtFirstYield : public ImportObserver {
public:
    // -1 means that no counts have been reported yet, which keeps that apart from a report of 0
    // rows.
    qint64 lastProgress = -1;
    qint64 progressAtAbort = -1;
    int yields = 0;
    QStringList refusals;
    // Refused rows count as progress too, so the sum is the number of rows dealt with and can be
    // compared with the total read.
    void counts(qint64 success, qint64 fail) override { lastProgress = success + fail; }
    void refused(const QString& line) override { refusals << line; }
    void yield() override
    {
        // Noted at the first yield and not changed by later ones.
        if (++yields == 1)
            progressAtAbort = lastProgress;
    }
    // True from the first yield on. A test that wants no abort starts yields far below zero.
    bool aborted() override { return yields > 0; }
};
}

void TestAppendMerge::copy_abortSeenAtTheNextRow()
{
    const qint64 source = m_folder->addList(QStringLiteral("Source"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipients(source, 300000);
    AbortAtFirstYield observer;
    Connection list(ConnStr::listFile(target));
    const CopyTotals totals = RecipientCopy::copyEmails(list, source, observer);
    // One yield and no more: the copy must ask about the abort before it would yield a second
    // time.
    QCOMPARE(observer.yields, 1);
    QVERIFY(totals.read > 0 && totals.read < 300000);
    // Nothing is copied after the yield in which Abort was pressed.
    QCOMPARE(totals.read, observer.progressAtAbort);
    QCOMPARE(totals.success, totals.read);
    // Closed first, so that the count below sees what was committed and not what this connection
    // still holds.
    list.close();
    QCOMPARE(count(target), totals.read);  // committed
}

void TestAppendMerge::copy_refusedRowsAmongMany_data()
{
    QTest::addColumn<QString>("how");
    // SQLite's three ways to refuse a row: abort undoes the statement, fail keeps what the
    // statement did before it, and rollback ends the whole transaction. After a rollback the rows
    // already copied have to be put back, so the results below must be the same for all three.
    QTest::newRow("abort") << "abort";
    QTest::newRow("fail") << "fail";
    QTest::newRow("rollback") << "rollback";
}

void TestAppendMerge::copy_refusedRowsAmongMany()
{
    QFETCH(QString, how);
    const qint64 source = m_folder->addList(QStringLiteral("Source"));
    const qint64 target = m_folder->addList(QStringLiteral("Target"));
    m_folder->addRecipients(source, 20000);
    m_folder->addRecipients(target, 10, QStringLiteral("old.test"));
    // Every thousandth address is refused.
    m_folder->execList(target,
                       QStringLiteral("create trigger refuse before insert on email when new.email like '%000@%' "
                                      "begin select raise(")
                           + how + QStringLiteral(", '") + kRefused + QStringLiteral("'); end"));
    AbortAtFirstYield observer;
    // It would take a million yields to get above zero, which this copy does not reach.
    observer.yields = -1000000;  // never aborts
    Connection list(ConnStr::listFile(target));
    const CopyTotals totals = RecipientCopy::copyEmails(list, source, observer);
    list.close();
    QCOMPARE(totals.read, 20000);
    QCOMPARE(totals.fail, 20);
    QCOMPARE(totals.success, 19980);
    // The 10 rows that were there and the 19980 copied ones. Rows lost with a rollback, or put
    // back twice, would show here.
    QCOMPARE(count(target), 19990);
    QCOMPARE(m_folder->scalarList(target, QStringLiteral("select count(*) from email where email like '%000@%'"))
                 .toLongLong(),
             0);
    // In their order, after the rows that were there.
    QCOMPARE(m_folder->scalarList(target, QStringLiteral("select email from email order by mid limit 1 offset 10"))
                 .toString(),
             QStringLiteral("user1@example.test"));
    // user20000 is refused, so user19999 is the last row. Rows put back after a refusal must not
    // end up behind later ones.
    QCOMPARE(
        m_folder->scalarList(target, QStringLiteral("select email from email order by mid desc limit 1")).toString(),
        QStringLiteral("user19999@example.test"));
    // Each refusal is told once, even if rows are copied again after a rollback.
    QCOMPARE(observer.refusals.size(), 20);
    // The row number, the address, both names, four empty fields and the message. The number
    // counts source rows, not the refusals.
    QCOMPARE(observer.refusals.first(), "1000\tuser1000@example.test\tFirst1000\tLast1000\t\t\t\t\t" + kRefused);
    QCOMPARE(observer.refusals.last().section(QLatin1Char('\t'), 0, 1),
             QStringLiteral("20000\tuser20000@example.test"));
}

void TestAppendMerge::screenshots()
{
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the windows");
    const qint64 a = m_folder->addList(QStringLiteral("Spring customers"));
    const qint64 b = m_folder->addList(QStringLiteral("Partners"));
    m_folder->addRecipients(a, 30);
    // Added before the trigger exists, which would refuse it.
    m_folder->addRecipient(b, {"bad@example.test", "O'Brien"});
    m_folder->execList(b,
                       QStringLiteral("create trigger refuse before insert on email when new.email like 'bad%' "
                                      "begin select raise(abort, '%1'); end")
                           .arg(kRefused));
    frmAppend& w = openAppend(QStringLiteral("%1-Partners").arg(b));
    tick(w, {a});
    // Lets the event loop lay out and paint the window before the picture is taken.
    QTest::qWait(200);
    QVERIFY(w.grab().save(folder + QStringLiteral("/append-before.png")));
    // Adds to the tick on the first list, so the target is also copied to itself and its refused
    // row appears in the log.
    tick(w, {b});
    w.cmdOK_Click();
    QTest::qWait(200);
    QVERIFY(w.grab().save(folder + QStringLiteral("/append-after.png")));
    frmMerge& m = openMerge();
    m.txtListname->setText(QStringLiteral("All of them"));
    tick(m, {a, b});
    QTest::qWait(200);
    QVERIFY(m.grab().save(folder + QStringLiteral("/merge-before.png")));
}

// The .moc file is included below because the Q_OBJECT class is declared in this .cpp file and not
// in a header.
PP_TEST_MAIN(TestAppendMerge)
#include "tst_appendmerge.moc"
