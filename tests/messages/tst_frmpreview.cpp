/*
 * Drives the preview window against a throw-away program folder and a scripted user interface,
 * checking what the window shows, writes to disk and writes back to the recipient list. Before
 * each test init() builds a list of three recipients, and loaded() opens the window on it with the
 * body and format a test wants. Tests then press the window's buttons or send keys, and read the
 * result from the text box, the web view, the status label or the list's database. Text appears as
 * soon as a move returns, while a page is built later and has to be waited for. cleanup() takes
 * the shared state down in a fixed order.
 */
#include "HostilePage.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/ListInUse.h"
#include "common/Personalize.h"
#include "common/Windows.h"
#include "messages/RecipientPreview.h"
#include "messages/frmPreview.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

namespace {
// A file that can't be opened gives the same empty result as an empty file, so a comparison with
// expected content fails in both cases.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

class TestFrmPreview : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedUi> m_ui;
    // Id of the list init() creates. listFile() and loaded() both work from it, so neither is of
    // use before init() has run.
    qint64 m_list = 0;

    QString listFile() const { return ConnStr::listFile(m_list); }
    // Load_db has placed the first recipient by the time this returns, so text can be compared at
    // once. An error from Load_db passes straight through to the test.
    frmPreview& loaded(const QString& body, const QString& format = QStringLiteral("TEXT"))
    {
        frmPreview& w = window<frmPreview>();
        w.Load_db(listFile(), QStringLiteral("Clients"), static_cast<qint32>(m_list), body, format);
        return w;
    }
    // Reads the plain-text box, which is what the TEXT format fills. Tests of the HTML format read
    // WebBrowser1 instead.
    QString shown(const frmPreview& w) const { return w.txtSource->toPlainText(); }

private slots:
    void init();
    void cleanup();

    void personalisesFromTheBoxes();
    void formatDecidesTextOrPage_data();
    void formatDecidesTextOrPage();
    void pageDeclaringAnotherCharsetShowsAsSent();
    void pageReadsNothingItMayNotName();
    void pageIsBuiltAfterTheMove();
    void movesAndBeepsAtTheEnds();
    void emptyList_noBeepTokensEmpty();
    void keys_data();
    void keys();
    void typedValueIsWrittenWhenTheRecordMoves();
    void boxesReadOnlyWhileTheListIsSent_data();
    void boxesReadOnlyWhileTheListIsSent();
    void movingWithoutTypingLeavesTheListAlone_data();
    void movingWithoutTypingLeavesTheListAlone();
    void missingList_errorGoesToTheCaller();
    void closing_discardsTheWindow();
    void screenshot();
};

// Qt Test calls this before each test function and again for each data row, so changes to the list
// never carry over. The recipients become records 1 to 3, in the order they are added here.
void TestFrmPreview::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    m_ui = std::make_unique<ScriptedUi>();
    m_list = m_folder->addList(QStringLiteral("Clients"));
    // Ann has a value in each column, so a token that comes out empty for her is an error.
    m_folder->addRecipient(m_list,
                           {QStringLiteral("ann@example.test"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                            QStringLiteral("Dr"), QStringLiteral("Front desk"), QStringLiteral("Acme"),
                            QStringLiteral("first")});
    // The null first name is deliberate: it checks that a missing value turns into empty text. Cy,
    // added next, has no last name at all.
    m_folder->addRecipient(m_list, {QStringLiteral("bob@example.test"), QVariant(), QStringLiteral("Stone")});
    m_folder->addRecipient(m_list, {QStringLiteral("cy@example.test"), QStringLiteral("Cy")});
}

// Runs even when a check has ended the test early, so no test needs to tidy up after itself.
void TestFrmPreview::cleanup()
{
    // The query goes first because a test may have installed a lambda that refers to its own local
    // variables, which are gone by now. A window asking it while being destroyed would read dead
    // memory.
    ListInUse::setQuery({});
    Windows::destroyAll();
    // Deferred deletions normally wait for an event loop, and none is running here. Sending them
    // by hand makes sure no window outlives the folder and the list file it has been using.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ui.reset();
    m_folder.reset();
}

void TestFrmPreview::personalisesFromTheBoxes()
{
    // EMAIL stands in the body twice to show that each occurrence is replaced, not just the first.
    frmPreview& w = loaded(QStringLiteral("To %%EMAIL%% (%%EMAIL%%), dear %%FIRSTNAME%% %%LASTNAME%% of %%COMPANY%%, "
                                          "%%TITLE%%/%%CONTACT%%/%%MEMO%% on %%SEND_DATE%%"));
    const QString today = Personalize::sendDateText(QDate::currentDate());
    QCOMPARE(shown(w),
             QStringLiteral("To ann@example.test (ann@example.test), dear Ann Lee of Acme, "
                            "Dr/Front desk/first on ")
                 + today);
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: 1"));
    // The move fills the same body again from the next record. For Bob that leaves two spaces
    // after "dear" and nothing on either side of the slashes.
    w.cmdNext_Click();
    // No first name: an empty text in its place.
    QCOMPARE(shown(w), QStringLiteral("To bob@example.test (bob@example.test), dear  Stone of , // on ") + today);
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: 2"));

    // A body without tokens is the same for everyone.
    frmPreview& plain = loaded(QStringLiteral("Hello all"));
    QCOMPARE(shown(plain), QStringLiteral("Hello all"));
    plain.cmdLast_Click();
    QCOMPARE(shown(plain), QStringLiteral("Hello all"));
}

// The format is compared with its case: "HTML" gives a page, while "html" is treated as plain
// text.
void TestFrmPreview::formatDecidesTextOrPage_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("html");
    QTest::newRow("HTML") << QStringLiteral("HTML") << true;
    QTest::newRow("html in small letters") << QStringLiteral("html") << false;
    QTest::newRow("TEXT") << QStringLiteral("TEXT") << false;
}

// As text the markup is shown literally and no scratch file appears. As a page the scratch file is
// written during the load and the web view follows later.
void TestFrmPreview::formatDecidesTextOrPage()
{
    QFETCH(QString, format);
    QFETCH(bool, html);
    frmPreview& w = loaded(QStringLiteral("<p>Hi %%FIRSTNAME%%</p>"), format);
    // isVisible() is false for a child of a window that isn't shown, so without this the
    // comparisons below would say nothing about the format.
    w.show();
    QCOMPARE(w.WebBrowser1->isVisible(), html);
    QCOMPARE(w.txtSource->isVisible(), !html);
    const QString scratch = m_folder->file(QStringLiteral("psource.htm"));
    if (!html) {
        QCOMPARE(shown(w), QStringLiteral("<p>Hi Ann</p>"));
        QVERIFY(!QFile::exists(scratch));
        return;
    }
    // The file ends with a CR LF that isn't part of the body.
    QCOMPARE(contentOf(scratch), QByteArray("<p>Hi Ann</p>\r\n"));
    // The page is built after the load has returned, so this polls until the text arrives instead
    // of comparing once.
    QTRY_COMPARE(w.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Hi Ann"));
    // The mask keeps only the read bits of the group and of others, and both must be clear: the
    // file holds a recipient's personal data.
    QCOMPARE(QFile(scratch).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // Each move writes the file again; it holds the recipient shown last.
    w.cmdLast_Click();
    QCOMPARE(contentOf(scratch), QByteArray("<p>Hi Cy</p>\r\n"));
    QTRY_COMPARE(w.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Hi Cy"));
}

// The recipient gets the body in UTF-8, whatever charset the page names.
void TestFrmPreview::pageDeclaringAnotherCharsetShowsAsSent()
{
    // The accented letter shows the difference: its two UTF-8 bytes, read as windows-1252, would
    // appear as two wrong characters. The check mark doesn't exist in windows-1252 at all.
    frmPreview& w = loaded(
        QStringLiteral("<meta charset=\"windows-1252\"><p>Dear %%FIRSTNAME%%, caf\u00e9 \u2013 \u2713</p>"),
        QStringLiteral("HTML"));
    w.show();
    QTRY_COMPARE(w.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Dear Ann, caf\u00e9 \u2013 \u2713"));
}

// A body may come from any web page: what it names is read only when it is an
// ordinary file of at most 32 MB.
void TestFrmPreview::pageReadsNothingItMayNotName()
{
    const HostilePage page(m_folder->path());
    frmPreview& w = loaded(page.html(), QStringLiteral("HTML"));
    w.show();
    // problemsIn() inspects the finished document, so the page's own text has to be there first.
    // An empty document could hold no problems and would prove nothing.
    QTRY_VERIFY(w.WebBrowser1->toPlainText().contains(HostilePage::text()));
    const QStringList problems = page.problemsIn(w.WebBrowser1->document());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

// A long page takes the text engine a while: a move never waits for it.
void TestFrmPreview::pageIsBuiltAfterTheMove()
{
    frmPreview& w = loaded(QStringLiteral("<p>Hi %%FIRSTNAME%% %%EMAIL%%</p>"), QStringLiteral("HTML"));
    w.show();
    // Waiting for Ann's page matters for the empty check further down. Without it the view might
    // be empty just because nothing had been built yet.
    QTRY_COMPARE(w.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Hi Ann ann@example.test"));
    w.cmdNext_Click();
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: 2"));
    // The scratch file, like the status label, is already up to date when the click returns; only
    // the view lags behind. The double space is Bob's missing first name.
    QCOMPARE(contentOf(m_folder->file(QStringLiteral("psource.htm"))), QByteArray("<p>Hi  bob@example.test</p>\r\n"));
    // Until the page is built the window shows none, not the page of the record before.
    QCOMPARE(w.WebBrowser1->toPlainText(), QString());
    QTRY_COMPARE(w.WebBrowser1->toPlainText().trimmed(), QStringLiteral("Hi bob@example.test"));
}

void TestFrmPreview::movesAndBeepsAtTheEnds()
{
    frmPreview& w = loaded(QStringLiteral("%%EMAIL%%"));
    w.cmdPrevious_Click();
    // Previous on record 1 beeps and stays there. Next on record 3 does the same below and brings
    // the count to 2, while the moves that succeed add nothing.
    QCOMPARE(m_ui->beeps, 1);
    QCOMPARE(shown(w), QStringLiteral("ann@example.test"));
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: 1"));

    w.cmdLast_Click();
    QCOMPARE(shown(w), QStringLiteral("cy@example.test"));
    w.cmdNext_Click();
    QCOMPARE(m_ui->beeps, 2);
    QCOMPARE(shown(w), QStringLiteral("cy@example.test"));
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: 3"));

    w.cmdPrevious_Click();
    QCOMPARE(shown(w), QStringLiteral("bob@example.test"));
    w.cmdFirst_Click();
    QCOMPARE(shown(w), QStringLiteral("ann@example.test"));
    QCOMPARE(m_ui->beeps, 2);
    // A beep is the whole answer at either end of the list; no message box goes with it.
    QVERIFY(m_ui->boxes.isEmpty());
}

// With no recipients the tokens become empty text, but the send date is still filled in because it
// doesn't come from a record. Moving is silent here, unlike at the ends of a filled list.
void TestFrmPreview::emptyList_noBeepTokensEmpty()
{
    // The rows have to go before loaded(), so that the window opens on a list that is already
    // empty.
    m_folder->execList(m_list, QStringLiteral("delete from email"));
    frmPreview& w = loaded(QStringLiteral("[%%EMAIL%%][%%FIRSTNAME%%][%%MEMO%%] %%SEND_DATE%%"));
    const QString expected = QStringLiteral("[][][] ") + Personalize::sendDateText(QDate::currentDate());
    QCOMPARE(shown(w), expected);
    w.cmdNext_Click();
    w.cmdPrevious_Click();
    QCOMPARE(m_ui->beeps, 0);
    QCOMPARE(shown(w), expected);
    QVERIFY(w.preview->fieldText(RecipientPreview::BoxEmail).isEmpty());
}

// startAt and expected are record numbers counted from 1. box is an index into the recipient
// boxes, or -1 for the body text.
void TestFrmPreview::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("box");
    const int body = -1;
    const int email = RecipientPreview::BoxEmail;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 1 << 2 << body;
    QTest::newRow("Down in a line box") << int(Qt::Key_Down) << int(Qt::NoModifier) << 1 << 2 << email;
    QTest::newRow("Up in a line box") << int(Qt::Key_Up) << int(Qt::NoModifier) << 3 << 2 << email;
    // A multi-line box would normally use Page Down to scroll its own text, so this row shows that
    // the window takes the key first.
    QTest::newRow("Page Down in the memo")
        << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 1 << 2 << int(RecipientPreview::BoxMemo);
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 1 << 2 << body;
    QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 1 << 3 << body;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 1 << 2 << body;
    // Shift cancels the effect of Ctrl: Ctrl+Down goes from 1 to 3, but Ctrl+Shift+Down goes only
    // from 1 to 2.
    QTest::newRow("Ctrl+Shift+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1 << 2
                                     << body;
    QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 3 << 2 << body;
    QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 3 << 1 << body;
    QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << 1 << 3 << body;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 3 << 1 << body;
    // Starting from the middle record means that a wrong move in either direction would be
    // noticed.
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 2 << 2 << body;
}

void TestFrmPreview::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, startAt);
    QFETCH(int, expected);
    QFETCH(int, box);
    frmPreview& w = loaded(QStringLiteral("%%EMAIL%%"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Nothing is needed for record 1, since the load already stands on it.
    if (startAt == 3)
        w.cmdLast_Click();
    else if (startAt == 2)
        w.cmdNext_Click();
    // The keys reach the window from whichever control has the focus.
    QWidget* focus = box < 0 ? w.txtSource : w.preview->txtFields.at(box);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.preview->position(), expected);
    QCOMPARE(w.lblStatus->text(), QStringLiteral("Record: %1").arg(expected));
}

void TestFrmPreview::typedValueIsWrittenWhenTheRecordMoves()
{
    frmPreview& w = loaded(QStringLiteral("Dear %%FIRSTNAME%%"));
    auto* first = qobject_cast<QLineEdit*>(w.preview->txtFields.at(RecipientPreview::BoxFirstname));
    QVERIFY(first);
    QVERIFY(!first->isReadOnly());
    // setText() emits no textEdited and leaves the box's modified flag false, so this passes only
    // if saving relies on neither of them.
    first->setText(QStringLiteral("Anne"));
    // The preview itself changes only with the next move.
    QCOMPARE(shown(w), QStringLiteral("Dear Ann"));
    // The move must store the typed name in the record it leaves, before Bob's values replace it
    // in the boxes.
    w.cmdNext_Click();
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select fname from email where email='ann@example.test'"))
                 .toString(),
             QStringLiteral("Anne"));
    w.cmdFirst_Click();
    QCOMPARE(shown(w), QStringLiteral("Dear Anne"));
}

// box and column must name the same field in each row. A line box and the memo are both tried
// because they are different kinds of widget.
void TestFrmPreview::boxesReadOnlyWhileTheListIsSent_data()
{
    QTest::addColumn<bool>("thisList");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("column");
    QTest::newRow("this list, a line box") << true << RecipientPreview::BoxFirstname << "fname";
    QTest::newRow("this list, the memo") << true << RecipientPreview::BoxMemo << "memo";
    QTest::newRow("another list, a line box") << false << RecipientPreview::BoxFirstname << "fname";
    QTest::newRow("another list, the memo") << false << RecipientPreview::BoxMemo << "memo";
}

// While a job sends the list nothing typed reaches it: the boxes take no typing and the window says why.
void TestFrmPreview::boxesReadOnlyWhileTheListIsSent()
{
    QFETCH(bool, thisList);
    QFETCH(int, box);
    QFETCH(QString, column);
    const qint64 sent = thisList ? m_list : m_folder->addList(QStringLiteral("Other"));
    bool running = true;
    // The query must be in place before the load, because the label and the boxes are checked
    // straight after it. It reads running by reference, so one query serves both halves of the
    // test.
    ListInUse::setQuery([&](qint64 id) { return running && id == sent; });
    frmPreview& w = loaded(QStringLiteral("Dear %%FIRSTNAME%%"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.lblBeingSent->isVisible(), thisList);
    const QString where = QStringLiteral(" where email='ann@example.test'");
    // The stored value is the base for what follows: with another list being sent, "Ann" must
    // become "Annzz" and the memo "first" must become "firstzz".
    const QString before =
        m_folder->scalarList(m_list, QStringLiteral("select %1 from email").arg(column) + where).toString();
    QWidget* field = w.preview->txtFields.at(box);
    field->setFocus();
    // To the end of the text without the End key, which moves to the last record.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->end(false);
    else
        static_cast<QPlainTextEdit*>(field)->moveCursor(QTextCursor::End);
    // Real key events are needed here, since setText() would change even a read-only box.
    QTest::keyClicks(field, QStringLiteral("zz"));
    QCOMPARE(w.preview->fieldText(box), thisList ? before : before + QStringLiteral("zz"));
    // Saving happens on a move, so the database is compared only after one.
    w.cmdNext_Click();
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select %1 from email").arg(column) + where).toString(),
             thisList ? before : before + QStringLiteral("zz"));
    QVERIFY(m_ui->boxes.isEmpty());
    // Opened again once the pass is over, the boxes are the list's again.
    running = false;
    frmPreview& again = loaded(QStringLiteral("Dear %%FIRSTNAME%%"));
    QVERIFY(!again.lblBeingSent->isVisible());
    QVERIFY(again.preview->isEditable());
}

// These values may not survive a trip through a text box. QPlainTextEdit, for one, gives back CR
// LF as LF and a no-break space as an ordinary space, so comparing its text with the stored value
// would report a change nobody made.
void TestFrmPreview::movingWithoutTypingLeavesTheListAlone_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("memo of CR LF lines") << "memo"
                                         << "first line\r\nsecond line\r\n";
    QTest::newRow("memo of a lone CR") << "memo"
                                       << "a\rb";
    QTest::newRow("memo with a no-break space") << "memo"
                                                << "10\u00a0kg";
    QTest::newRow("memo with a tab") << "memo"
                                     << "a\tb";
    QTest::newRow("company with a no-break space") << "company"
                                                   << "Acme\u00a0Ltd";
}

void TestFrmPreview::movingWithoutTypingLeavesTheListAlone()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    const QString where = QStringLiteral(" where email='ann@example.test'");
    // The value is bound rather than pasted into the statement, so control characters reach the
    // database unchanged.
    m_folder->execList(m_list, QStringLiteral("update email set %1=?").arg(column) + where, {value});
    frmPreview& w = loaded(QStringLiteral("%%MEMO%%"));
    // Ann's record is left twice, by this move and by the last one, so a change made on loading it
    // again would also be caught.
    w.cmdNext_Click();
    w.cmdFirst_Click();
    w.cmdLast_Click();
    QCOMPARE(m_folder->scalarList(m_list, QStringLiteral("select %1 from email").arg(column) + where).toString(),
             value);
}

// Load_db throws and shows no box of its own, which leaves reporting to whoever opened the window.
void TestFrmPreview::missingList_errorGoesToTheCaller()
{
    frmPreview& w = window<frmPreview>();
    bool thrown = false;
    try {
        w.Load_db(ConnStr::listFile(m_list + 40), QString(), 0, QStringLiteral("x"), QStringLiteral("TEXT"));
    } catch (const AppError&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(m_ui->boxes.isEmpty());
}

void TestFrmPreview::closing_discardsTheWindow()
{
    // QPointer turns null when its object is deleted, which is how the test tells a discarded
    // window from one that is merely hidden.
    QPointer<frmPreview> first = &loaded(QStringLiteral("x"));
    first->show();
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(!windowExists<frmPreview>());
    // Esc does not close it.
    frmPreview& second = loaded(QStringLiteral("x"));
    second.show();
    QTest::keyClick(&second, Qt::Key_Escape);
    QVERIFY(second.isVisible());
}

// Makes pictures for a person to look at, and is skipped unless the environment names a folder for
// them.
void TestFrmPreview::screenshot()
{
    const QString folder = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    frmPreview& w = loaded(QStringLiteral("Dear %%FIRSTNAME%%,\r\n\r\nour news for %%COMPANY%%."));
    w.setWindowTitle(QStringLiteral("Preview [ Subject : News ]"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.grab().save(folder + QStringLiteral("/frmPreview.png")));
    frmPreview& page = loaded(
        QStringLiteral("<h2>Spring news</h2><p>Dear %%FIRSTNAME%%,</p><p>our news for %%COMPANY%%.</p>"),
        QStringLiteral("HTML"));
    page.cmdNext_Click();
    // Both records' pages contain this text, but a move empties the view first, so finding it
    // means that the second record's page is ready.
    QTRY_VERIFY(page.WebBrowser1->toPlainText().contains(QStringLiteral("Spring news")));
    QVERIFY(page.grab().save(folder + QStringLiteral("/frmPreview-html.png")));
    // Set last, so that only the third picture shows the window while its list is being sent.
    ListInUse::setQuery([this](qint64 id) { return id == m_list; });
    frmPreview& sent = loaded(QStringLiteral("Dear %%FIRSTNAME%%,\r\n\r\nour news for %%COMPANY%%."));
    QVERIFY(sent.grab().save(folder + QStringLiteral("/frmPreview-being-sent.png")));
}

// The test class is declared in a .cpp file, so the moc output has to be included at the end for
// its signals and slots to link.
PP_TEST_MAIN(TestFrmPreview)
#include "tst_frmpreview.moc"
