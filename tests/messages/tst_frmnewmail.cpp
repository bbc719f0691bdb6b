#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/Windows.h"
#include "widgets/PageResource.h"
#include "messages/frmNewMail.h"
#include "HostilePage.h"
#include "ScriptedUi.h"
#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <sys/stat.h>

#include "messages/FindReplace.h"
#include <QCheckBox>

// Qt Test finds the private slots through the meta-object and calls init() before a test function
// and cleanup() after it, also between the rows of a data table. Tests therefore share no message,
// window or undo history, and one that fails halfway leaves nothing for the next.
class TestFrmNewMail : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstLook();
    void setAttributeNamesTheWindow();
    void resetFieldsLeavesTheFormat();

    void saveValidatesInOrder_data();
    void saveValidatesInOrder();
    void formatIsSavedAsTextOrHtml_data();
    void formatIsSavedAsTextOrHtml();
    void quotesAreStoredAndShownAsTyped_data();
    void quotesAreStoredAndShownAsTyped();
    void sameSubjectGetsItsOwnId();
    void saveFailureKeepsTheWindowOpen_data();
    void saveFailureKeepsTheWindowOpen();
    void callersProtocol();
    void cancelWritesNothing();

    void getMsgFillsEveryBox();
    void rowOfNullsLoadsEmpty();
    void missingRowShowsGetMsgErrorBox();
    void storedBodyIsSavedBackExactly_data();
    void storedBodyIsSavedBackExactly();
    void attachmentImage_data();
    void attachmentImage();

    void previewOfTextKeepsSourcePage();
    void previewOfHtmlWritesSourceFile();
    void previewReadsNoHugeFileABodyNames();
    void previewReadsNothingThePageMayNotName();
    void previewIsBuiltAfterTheTabIsShown();
    void previewReadsOrdinaryFilesOnly_data();
    void previewReadsOrdinaryFilesOnly();
    void previewOfAPageDeclaringAnotherCharset_data();
    void previewOfAPageDeclaringAnotherCharset();
    void htmlMessageLoadsThePreview();
    void formatBoxShowsBrowserOnlyForHtml_data();
    void formatBoxShowsBrowserOnlyForHtml();
    void tabsShowTheirPages();

    void attachmentPickers_data();
    void attachmentPickers();

    void importFile_data();
    void importFile();
    void importFileCancelledOrUnreadable();
    void importFileRefusesTextThatIsNotUtf8_data();
    void importFileRefusesTextThatIsNotUtf8();
    void importFileOfSeveralMegabytes();

    void tokensFromTheInsertMenu_data();
    void tokensFromTheInsertMenu();
    void tokenRoutines();
    void cutCopyPaste();
    void fontChoice();

    void lineStatus_data();
    void lineStatus();
    void lineStatusMoments();
    void insertKeyTogglesOverwrite();
    void lockPanelsShowWhatIsKnown();
    void everyControlIsReachableByTab();
    void escapeNeverClosesTheEditor();
    void bodyBoxIsNamedForItsPurpose();

    void heightStopsShrinkingAtTheThreshold();

    void typedKeysUndoAndRedo();
    void ctrlZAfterLoadingEmptiesTheBody();
    void onlyExactlyCtrlRoutesTheKeys_data();
    void onlyExactlyCtrlRoutesTheKeys();
    void everyKindOfChangeIsOneStep();
    void restoresKeepLineEndsAndAreNotRecorded();
    void undoOfALongBodyRewritesOnlyWhatChanged_data();
    void undoOfALongBodyRewritesOnlyWhatChanged();
    void ringOutlivesNewMessagesInTheSameWindow();
    void contextMenuOffersTheRingsUndoAndRedo();
    void findAndReplaceActOnTheBody();
    void screenshot();

private:
    // Declared in the order of creation. Members are destroyed in reverse, so even without
    // cleanup() the window would go before the dialogs' script and the folder it uses.
    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ScriptedUi> scripted;
    std::unique_ptr<frmNewMail> w;

    void fill(const QString& subject, const QString& name = QStringLiteral("Sender"),
              const QString& email = QStringLiteral("sender@example.test"));
    QStringList row(qint64 msgid) const;
    qint64 rowCount() const;
    QAction* toolbarAction(const QString& key) const;
    QString writeFile(const QString& name, const QByteArray& bytes) const;
};

namespace {
// The order is part of the contract: tests read a row by index, so 0 is the subject, 2 the
// sender's address, 4 the format and 8 the body. quotesAreStoredAndShownAsTyped compares a whole
// row with a list laid out in this same order. A column added in the middle shifts those numbers.
const QStringList kColumns = {QStringLiteral("subject"),    QStringLiteral("sendername"), QStringLiteral("senderemail"),
                              QStringLiteral("replyemail"), QStringLiteral("format"),     QStringLiteral("attach01"),
                              QStringLiteral("attach02"),   QStringLiteral("attach03"),   QStringLiteral("source")};
}

// The window takes its scratch file path from the program folder, and its boxes and dialogs must
// already be scripted when it first needs one, so it is built last.
void TestFrmNewMail::init()
{
    folder = std::make_unique<TestProgramFolder>();
    scripted = std::make_unique<ScriptedUi>();
    w = std::make_unique<frmNewMail>();
}

// The reverse of init(): the window goes while its script and its folder still exist.
void TestFrmNewMail::cleanup()
{
    w.reset();
    scripted.reset();
    folder.reset();
}

// Sets the three boxes that OK validates. The default name and address pass the checks, so a test
// that is about something else needs to give just a subject. Format, reply address, attachments
// and body stay as they were.
void TestFrmNewMail::fill(const QString& subject, const QString& name, const QString& email)
{
    w->txtSubject->setText(subject);
    w->txtSendername->setText(name);
    w->txtSendermail->setText(email);
}

// Reads the row through a connection of its own, so a test sees what was stored and not what the
// window still holds. A NULL column comes back as an empty string, so this cannot tell the two
// apart.
QStringList TestFrmNewMail::row(qint64 msgid) const
{
    Connection c(ConnStr::sysFile());
    auto rs = c.select(QStringLiteral("select %1 from mmsg where msgid=?").arg(kColumns.join(QLatin1Char(','))),
                       {msgid});
    QStringList values;
    // Any count but one leaves the list empty. Callers use value(n), which gives an empty string
    // past the end, so a missing row shows up as a failed comparison and not as a crash.
    if (rs->RecordCount() == 1)
        for (int i = 0; i < rs->fieldCount(); ++i)
            values << rs->value(i).toString();
    return values;
}

qint64 TestFrmNewMail::rowCount() const
{
    return folder->scalarSys(QStringLiteral("select count(*) from mmsg")).toLongLong();
}

// Looks a button up by the key in its data, not by position, so separators and reordering do not
// matter. An unknown key gives nullptr, which the callers do not check: a misspelt key ends in a
// crash at the call.
QAction* TestFrmNewMail::toolbarAction(const QString& key) const
{
    for (QAction* action : w->Toolbar2->actions())
        if (action->data().toString() == key)
            return action;
    return nullptr;
}

// Stops the whole run when the file cannot be written in full. QVERIFY is no choice here: on
// failure it returns without a value, which a function returning QString cannot do. The file is
// closed when the function returns, so its bytes are in place before the caller uses the path.
QString TestFrmNewMail::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = folder->file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Pins the state of a new window that nobody has shown or filled: captions, items, order, sizes
// and defaults. A deliberate change to the layout or a caption has to be made here too.
void TestFrmNewMail::firstLook()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("New Mail"));
    QCOMPARE(w->Frame1->title(), QStringLiteral(" Mail Header "));
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("TEXT"));
    QVERIFY(w->combFormat->isEditable());
    QCOMPARE(w->combFormat->count(), 2);
    QCOMPARE(w->combFormat->itemText(0), QStringLiteral("HTML"));
    QCOMPARE(w->combFormat->itemText(1), QStringLiteral("TEXT"));
    QCOMPARE(w->cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(w->cmdCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(w->TabStrip1->count(), 3);
    const QStringList tabs = {QStringLiteral("Source"), QStringLiteral("Preview"), QStringLiteral("Attachment")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w->TabStrip1->tabText(i), tabs[i]);
        QCOMPARE(w->TabStrip1->tabData(i).toString(), tabs[i]);
    }
    QVERIFY(w->TabStrip1->tabIcon(2).isNull());
    QCOMPARE(w->tmpSource, folder->file(QStringLiteral("source.htm")));
    // The window has not been shown, so isVisible() would be false for each page. isHidden() tells
    // whether the widget itself was hidden, which is what selects the page.
    QVERIFY(!w->fmSource->isHidden());
    QVERIFY(w->fmPreview->isHidden());
    QVERIFY(w->fmAttachment->isHidden());
    QVERIFY(w->WebBrowser1->isHidden());

    // A label's buddy receives the focus when the label's mnemonic is used and gives the box its
    // name for assistive tools. The pairs here run parallel to the texts below, index by index.
    const QList<QPair<QLabel*, QWidget*>> labels = {
        {w->lbSendername, w->txtSendername}, {w->lbSendermail, w->txtSendermail},
        {w->lbReplymail, w->txtReplymail},   {w->lbSubject, w->txtSubject},
        {w->lbFormat, w->combFormat},        {w->lbAtt01, w->txtAtt01},
        {w->lbAtt02, w->txtAtt02},           {w->lbAtt03, w->txtAtt03}};
    const QStringList texts = {"Sender Name :", "Sender Email :", "Reply Email :", "Subject :",
                               "Format :",      "Attachment :",   "Attachment :",  "Attachment :"};
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels[i].first->text(), texts[i]);
        QCOMPARE(labels[i].first->buddy(), labels[i].second);
    }
    for (QPushButton* picker : {w->cmdAtt01, w->cmdAtt02, w->cmdAtt03})
        QCOMPARE(picker->text(), QStringLiteral("..."));

    QStringList keys;
    QStringList tips;
    for (QAction* action : w->Toolbar2->actions()) {
        // Actions without a key, such as separators, are passed over, so the two lists hold just
        // the buttons, in toolbar order.
        if (!action->data().toString().isEmpty()) {
            keys << action->data().toString();
            tips << action->toolTip();
        }
    }
    QCOMPARE(keys,
             QStringList({"Open", "OpenWeb", "Cut", "Copy", "Paste", "Find", "Replace", "Undo", "Redo", "Insert"}));
    QCOMPARE(tips,
             QStringList({"Open", "Open URL", "Cut", "Copy", "Paste", "Find", "Replace", "Undo", "Redo",
                          "Insert variable into the email"}));
    QCOMPARE(w->cmdOpen->text(), QStringLiteral("Import File"));
    // Both import buttons exist but stay hidden. Import tests still call click() on cmdOpen, which
    // works on a hidden button.
    QVERIFY(w->cmdOpen->isHidden());
    QCOMPARE(w->cmdWeb->text(), QStringLiteral("Import URL"));
    QVERIFY(w->cmdWeb->isHidden());

    QCOMPARE(w->cbFontSize->count(), 9);
    QCOMPARE(w->cbFontSize->itemText(0), QStringLiteral("8"));
    QCOMPARE(w->cbFontSize->itemText(8), QStringLiteral("16"));
    QCOMPARE(w->cbFontSize->currentText(), QStringLiteral("10"));
    QCOMPARE(w->cbFonts->count(), QFontDatabase::families().size());
    // Arial where it is installed, else its metric twin.
    const QString chosen = w->cbFonts->currentText();
    QVERIFY2(chosen == QStringLiteral("Arial") || chosen == QStringLiteral("Liberation Sans"), qPrintable(chosen));
    QCOMPARE(w->txtSource->font().family(), chosen);
    QCOMPARE(w->txtSource->font().pointSize(), 10);

    // Panels 0 and 1 hold the line numbers and 4 the insert mode. Panels 2 and 3 depend on the
    // platform and are left to lockPanelsShowWhatIsKnown.
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:1"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:1"));
    QCOMPARE(w->StatusPanel[4]->text(), QStringLiteral("INS"));
    QCOMPARE(w->size(), QSize(686, 525));
}

// SetAttribute chooses between changing a stored message (true) and making a new one (false). The
// flag, the title and the OK button's caption have to change together, in either direction on the
// same window.
void TestFrmNewMail::setAttributeNamesTheWindow()
{
    w->SetAttribute(true);
    QVERIFY(w->isEdit);
    QCOMPARE(w->windowTitle(), QStringLiteral("Edit Email"));
    QCOMPARE(w->cmdOK->text(), QStringLiteral("Save"));
    w->SetAttribute(false);
    QVERIFY(!w->isEdit);
    QCOMPARE(w->windowTitle(), QStringLiteral("Create Email"));
    QCOMPARE(w->cmdOK->text(), QStringLiteral("Create"));
}

// A new message starts with empty boxes but keeps the format chosen last. The boxes are filled
// first, so that emptiness afterwards is the work of ResetFields.
void TestFrmNewMail::resetFieldsLeavesTheFormat()
{
    for (QLineEdit* box :
         {w->txtSendername, w->txtSendermail, w->txtReplymail, w->txtSubject, w->txtAtt01, w->txtAtt02, w->txtAtt03})
        box->setText(QStringLiteral("something"));
    // Two lines, so the total in the status bar has to fall from 2 back to 1.
    w->setBody(QStringLiteral("body\r\nlines"));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->ResetFields();
    for (QLineEdit* box :
         {w->txtSendername, w->txtSendermail, w->txtReplymail, w->txtSubject, w->txtAtt01, w->txtAtt02, w->txtAtt03})
        QVERIFY(box->text().isEmpty());
    QCOMPARE(w->body(), QString());
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("HTML"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:1"));
}

// An empty message column means that the save must succeed. The other rows name the one complaint
// expected, and rows with several mistakes fix the order: subject, sender name, sender address,
// then the form of the address.
void TestFrmNewMail::saveValidatesInOrder_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing filled") << ""
                                    << ""
                                    << ""
                                    << "Subject cannot be empty !";
    QTest::newRow("no subject, bad address") << ""
                                             << "N"
                                             << "x"
                                             << "Subject cannot be empty !";
    QTest::newRow("no sender name") << "S"
                                    << ""
                                    << "x"
                                    << "Sender Name cannot be empty !";
    QTest::newRow("no sender address") << "S"
                                       << "N"
                                       << ""
                                       << "Sender Email cannot be empty !";
    QTest::newRow("address without at") << "S"
                                        << "N"
                                        << "sender.example.test"
                                        << "Invalid Sender Email !";
    // Blanks count as a subject: the check is for an empty string and does not trim. The row also
    // has to be stored with its three blanks intact.
    QTest::newRow("subject of blanks") << "   "
                                       << "N"
                                       << "a@b"
                                       << "";
    // The form check asks for no more than an at sign, so an address consisting of that one
    // character passes.
    QTest::newRow("lone at") << "S"
                             << "N"
                             << "@"
                             << "";
}

// Checks both outcomes of OK. A good message is written, the window closes and rtn becomes 1; a
// bad one produces exactly one box, writes no row, and leaves the window open with the input as
// typed.
void TestFrmNewMail::saveValidatesInOrder()
{
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, message);
    w->SetAttribute(false);
    // rtn is how the window reports to its caller. Starting from 0 makes the 1 of a successful
    // save visible, and a refused save must leave the 0 alone.
    w->rtn = 0;
    w->show();
    fill(subject, name, email);
    w->cmdOK->click();
    if (message.isEmpty()) {
        QVERIFY(scripted->boxes.isEmpty());
        QCOMPARE(w->rtn, qint16(1));
        QVERIFY(!w->isVisible());
        QCOMPARE(rowCount(), 1);
        QCOMPARE(row(w->msgid).value(0), subject);
        QCOMPARE(row(w->msgid).value(2), email);
    } else {
        QCOMPARE(scripted->boxes.size(), 1);
        QCOMPARE(scripted->lastBox().text, message);
        QCOMPARE(scripted->lastBox().title, QStringLiteral("Email Manager"));
        QCOMPARE(scripted->lastBox().buttons, Ui::Ok);
        QCOMPARE(scripted->lastBox().icon, Ui::NoIcon);
        QCOMPARE(w->rtn, qint16(0));
        QVERIFY(w->isVisible());
        QCOMPARE(rowCount(), 0);
        QCOMPARE(w->txtSubject->text(), subject);
        QCOMPARE(w->txtSendermail->text(), email);
    }
}

// The comparison is exact and case matters: "TEXT" alone is saved as TEXT, and whatever else
// stands in the editable box becomes HTML. So "Text" is stored as HTML although it differs from
// "TEXT" just in case, and an empty box gives HTML as well.
void TestFrmNewMail::formatIsSavedAsTextOrHtml_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("TEXT") << "TEXT"
                          << "TEXT";
    QTest::newRow("HTML") << "HTML"
                          << "HTML";
    QTest::newRow("html") << "html"
                          << "HTML";
    QTest::newRow("Text") << "Text"
                          << "HTML";
    QTest::newRow("other word") << "Plain"
                                << "HTML";
    QTest::newRow("empty") << ""
                           << "HTML";
}

void TestFrmNewMail::formatIsSavedAsTextOrHtml()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // Runs the same input through both ways of saving, since creating and editing must normalise
    // alike. The stored message is loaded in the second pass; in the first it is merely another
    // row, and the window's msgid then names the newly created one.
    for (bool edit : {false, true}) {
        const qint64 id = folder->addMessage(QStringLiteral("Stored"));
        w->SetAttribute(edit);
        if (edit)
            w->Get_Msg(static_cast<qint32>(id));
        fill(QStringLiteral("Format test"));
        w->combFormat->setEditText(typed);
        w->cmdOK->click();
        QVERIFY(scripted->boxes.isEmpty());
        // The box itself is rewritten too, so the user sees what was saved and not what was typed.
        QCOMPARE(w->combFormat->currentText(), saved);
        QCOMPARE(row(w->msgid).value(4), saved);
        if (edit)
            QCOMPARE(w->msgid, qint32(id));
    }
}

void TestFrmNewMail::quotesAreStoredAndShownAsTyped_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("create") << false;
    QTest::newRow("edit") << true;
}

// Quotes, doubled quotes and a piece of SQL must arrive in the table as plain data, by insert as
// well as by update, and must not be altered in the boxes on the way.
void TestFrmNewMail::quotesAreStoredAndShownAsTyped()
{
    QFETCH(bool, edit);
    // Laid out in the order of kColumns, which is what allows the whole row to be compared in one
    // go: 0 to 3 are the line edits, 4 the format, 5 to 7 the attachments and 8 the body.
    const QStringList typed = {QStringLiteral("It's 'quoted' ''"),
                               QStringLiteral("O'Brien"),
                               QStringLiteral("o'brien@example.test"),
                               QStringLiteral("re'ply@example.test"),
                               QStringLiteral("TEXT"),
                               QStringLiteral("/tmp/a'b.pdf"),
                               QStringLiteral("/tmp/'c"),
                               QStringLiteral("d'"),
                               QStringLiteral("Dear '%%FIRSTNAME%%',\r\n'; drop table mmsg; --")};
    qint64 id = 0;
    if (edit) {
        id = folder->addMessage(QStringLiteral("old"), QStringLiteral("old body"));
        w->SetAttribute(true);
        w->Get_Msg(static_cast<qint32>(id));
    } else {
        w->SetAttribute(false);
    }
    QList<QLineEdit*> boxes = {w->txtSubject, w->txtSendername, w->txtSendermail, w->txtReplymail};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(typed[i]);
    w->combFormat->setEditText(typed[4]);
    w->txtAtt01->setText(typed[5]);
    w->txtAtt02->setText(typed[6]);
    w->txtAtt03->setText(typed[7]);
    w->setBody(typed[8]);
    w->cmdOK->click();
    QVERIFY(scripted->boxes.isEmpty());
    QCOMPARE(w->rtn, qint16(1));
    if (edit)
        QCOMPARE(w->msgid, qint32(id));
    QCOMPARE(row(w->msgid), typed);
    // One row in either mode: creating adds the first, editing changes the one already there. It
    // also shows that the "drop table" in the body was stored as text and not run.
    QCOMPARE(rowCount(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(boxes[i]->text(), typed[i]);
    QCOMPARE(w->txtAtt01->text(), typed[5]);
    QCOMPARE(w->body(), typed[8]);

    // And loaded again as typed.
    frmNewMail again;
    // A second window has none of the typed text, so what it shows can have come from the table
    // alone.
    again.Get_Msg(w->msgid);
    QCOMPARE(again.txtSubject->text(), typed[0]);
    QCOMPARE(again.txtSendername->text(), typed[1]);
    QCOMPARE(again.body(), typed[8]);
}

// Subjects are not unique. After creating a message, msgid must name the row just written; an id
// found by searching for the subject could just as well be that of the first message.
void TestFrmNewMail::sameSubjectGetsItsOwnId()
{
    w->SetAttribute(false);
    fill(QStringLiteral("Twice"));
    w->setBody(QStringLiteral("first"));
    w->cmdOK->click();
    const qint32 first = w->msgid;
    w->rtn = 0;
    // The steps a caller takes before reusing the window for another new message: clear rtn, empty
    // the boxes, then select create mode.
    w->ResetFields();
    w->SetAttribute(false);
    fill(QStringLiteral("Twice"));
    w->setBody(QStringLiteral("second"));
    w->cmdOK->click();
    const qint32 second = w->msgid;
    QVERIFY(first > 0);
    QVERIFY(second != first);
    QCOMPARE(row(first).value(8), QStringLiteral("first"));
    QCOMPARE(row(second).value(8), QStringLiteral("second"));
    QCOMPARE(rowCount(), 2);
}

void TestFrmNewMail::saveFailureKeepsTheWindowOpen_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("create") << false;
    QTest::newRow("edit") << true;
}

// Lets the database refuse the write and checks that nothing is lost: the error appears while the
// window is still up, the window stays open afterwards, rtn stays 0 and the table is unchanged.
void TestFrmNewMail::saveFailureKeepsTheWindowOpen()
{
    QFETCH(bool, edit);
    const qint64 id = folder->addMessage(QStringLiteral("Stored"), QStringLiteral("stored body"));
    // The trigger refuses updates, yet the create row expects the same error, so creating also has
    // to update mmsg at some point. SQLite's raise(fail) keeps the changes made before it, so the
    // count of one row further down holds only if the saving code takes a half-made row back.
    folder->execSys(QStringLiteral("create trigger refuse before update on mmsg begin "
                                   "select raise(fail, 'disk full'); end"));
    w->rtn = 0;
    w->SetAttribute(edit);
    if (edit)
        w->Get_Msg(static_cast<qint32>(id));
    else
        w->ResetFields();
    fill(QStringLiteral("New subject"));
    bool openDuringBox = false;
    // Looks at the window at the very moment the box is raised. A window closed first and
    // complaining later would pass the checks made after the click.
    scripted->onMessageBox = [&](const Ui::MessageBox&) { openDuringBox = w->isVisible(); };
    bool stillOpen = false;
    // exec() blocks in its own event loop, so the clicks are queued first and run as soon as that
    // loop starts. The closing Cancel is essential: the failed save leaves the window open, and
    // without it exec() would not return.
    QTimer::singleShot(0, w.get(), [&] {
        w->cmdOK->click();
        stillOpen = w->isVisible();
        w->cmdCancel->click();
    });
    w->exec();
    QVERIFY(openDuringBox);
    QVERIFY(stillOpen);
    QCOMPARE(scripted->boxes.size(), 1);
    QVERIFY2(scripted->lastBox().text.startsWith(QStringLiteral("Error # ")), qPrintable(scripted->lastBox().text));
    QVERIFY(scripted->lastBox().text.contains(QStringLiteral(" was generated by ")));
    // The database's own text follows a carriage return, after the line with the error's number
    // and origin, so the user sees the cause.
    QVERIFY(scripted->lastBox().text.contains(QStringLiteral("\rdisk full")));
    QCOMPARE(scripted->lastBox().title, QStringLiteral("Error"));
    QCOMPARE(w->rtn, qint16(0));
    QCOMPARE(rowCount(), 1);
    QCOMPARE(row(id).value(0), QStringLiteral("Stored"));
    // A failed edit still points to its message. A failed create must not leave the id of a row
    // that does not exist, so msgid is 0.
    QCOMPARE(w->msgid, edit ? qint32(id) : qint32(0));
}

// Plays two callers that share one window, as the program's own code does: set rtn to 0, prepare
// the boxes and the mode, run exec(), then read rtn and msgid. The first creates a message, the
// second edits the one stored beforehand.
void TestFrmNewMail::callersProtocol()
{
    const qint64 stored = folder->addMessage(QStringLiteral("Stored"), QStringLiteral("stored body"));
    {
        frmNewMail& editor = window<frmNewMail>();
        editor.rtn = 0;
        editor.ResetFields();
        editor.SetAttribute(false);
        QTimer::singleShot(0, &editor, [&] {
            editor.txtSubject->setText(QStringLiteral("Made by a caller"));
            editor.txtSendername->setText(QStringLiteral("Caller"));
            editor.txtSendermail->setText(QStringLiteral("caller@example.test"));
            editor.cmdOK->click();
        });
        editor.exec();
        QCOMPARE(editor.rtn, qint16(1));
        QVERIFY(!editor.isVisible());
        QCOMPARE(row(editor.msgid).value(0), QStringLiteral("Made by a caller"));
    }
    {
        // The same window, hidden in between, keeps its boxes until the caller resets them.
        frmNewMail& editor = window<frmNewMail>();
        // window() hands out the same object again, so the text from the first round is still
        // there. A caller that forgets ResetFields or Get_Msg would start with the previous
        // message.
        QCOMPARE(editor.txtSubject->text(), QStringLiteral("Made by a caller"));
        editor.rtn = 0;
        editor.SetAttribute(true);
        editor.Get_Msg(static_cast<qint32>(stored));
        QTimer::singleShot(0, &editor, [&] {
            editor.txtSubject->setText(QStringLiteral("Stored, edited"));
            editor.cmdOK->click();
        });
        editor.exec();
        QCOMPARE(editor.rtn, qint16(1));
        QCOMPARE(editor.msgid, qint32(stored));
        QCOMPARE(row(stored).value(0), QStringLiteral("Stored, edited"));
        // The second caller changed the subject only; the body went from the row into the window
        // and back and must come out the same.
        QCOMPARE(row(stored).value(8), QStringLiteral("stored body"));
    }
    QCOMPARE(rowCount(), 2);
    // The shared window is not owned by this class, so cleanup() would not remove it. It has to go
    // here, before its folder does.
    Windows::destroyAll();
    QVERIFY(!windowExists<frmNewMail>());
}

// Cancel sets rtn to 0 itself: the test starts from 1, so a value merely left alone would fail.
// The edited subject stays in the box, since closing hides the window without clearing it, but it
// never reaches the table.
void TestFrmNewMail::cancelWritesNothing()
{
    const qint64 id = folder->addMessage(QStringLiteral("Stored"));
    w->rtn = 1;
    w->SetAttribute(true);
    w->Get_Msg(static_cast<qint32>(id));
    QTimer::singleShot(0, w.get(), [&] {
        w->txtSubject->setText(QStringLiteral("Changed"));
        w->cmdCancel->click();
    });
    w->exec();
    QCOMPARE(w->rtn, qint16(0));
    QVERIFY(!w->isVisible());
    QCOMPARE(row(id).value(0), QStringLiteral("Stored"));
    QCOMPARE(w->txtSubject->text(), QStringLiteral("Changed"));
}

// Gives each column a value of its own, so two boxes filled from the wrong columns cannot go
// unnoticed.
void TestFrmNewMail::getMsgFillsEveryBox()
{
    folder->execSys(QStringLiteral("insert into mmsg (subject, sendername, senderemail, replyemail, format, attach01, "
                                   "attach02, attach03, source) values ('S', 'N', 'n@x', 'r@x', 'TEXT', 'a1', 'a2', "
                                   "'a3', 'line 1' || char(13,10) || 'line 2')"));
    const qint32 id = folder->scalarSys(QStringLiteral("select max(msgid) from mmsg")).toInt();
    // Format and browser start in the state opposite to the one the message asks for. Loading a
    // TEXT message then has to change the box and hide the browser.
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->WebBrowser1->setVisible(true);
    w->Get_Msg(id);
    QVERIFY(scripted->boxes.isEmpty());
    QCOMPARE(w->msgid, id);
    QCOMPARE(w->txtSubject->text(), QStringLiteral("S"));
    QCOMPARE(w->txtSendername->text(), QStringLiteral("N"));
    QCOMPARE(w->txtSendermail->text(), QStringLiteral("n@x"));
    QCOMPARE(w->txtReplymail->text(), QStringLiteral("r@x"));
    QCOMPARE(w->txtAtt01->text(), QStringLiteral("a1"));
    QCOMPARE(w->txtAtt02->text(), QStringLiteral("a2"));
    QCOMPARE(w->txtAtt03->text(), QStringLiteral("a3"));
    QCOMPARE(w->body(), QStringLiteral("line 1\r\nline 2"));
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("TEXT"));
    QVERIFY(w->WebBrowser1->isHidden());
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:2"));
}

// NULL in a column must load as an empty box, without an error and without keeping the text of the
// message shown before. The boxes are therefore filled first.
void TestFrmNewMail::rowOfNullsLoadsEmpty()
{
    folder->execSys(QStringLiteral("insert into mmsg (subject) values (null)"));
    const qint32 id = folder->scalarSys(QStringLiteral("select max(msgid) from mmsg")).toInt();
    for (QLineEdit* box :
         {w->txtSendername, w->txtSendermail, w->txtReplymail, w->txtSubject, w->txtAtt01, w->txtAtt02, w->txtAtt03})
        box->setText(QStringLiteral("left over"));
    w->setBody(QStringLiteral("left over"));
    w->Get_Msg(id);
    QVERIFY(scripted->boxes.isEmpty());
    for (QLineEdit* box :
         {w->txtSendername, w->txtSendermail, w->txtReplymail, w->txtSubject, w->txtAtt01, w->txtAtt02, w->txtAtt03})
        QCOMPARE(box->text(), QString());
    QCOMPARE(w->body(), QString());
    // A format with no value is not "TEXT".
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("HTML"));
    QVERIFY(!w->WebBrowser1->isHidden());
    QVERIFY(w->TabStrip1->tabIcon(2).isNull());
}

// The id is taken over before the row is looked for, so msgid is 4711 even though nothing was
// found. The boxes are filled only from a row that exists, which is why the old subject is still
// there.
void TestFrmNewMail::missingRowShowsGetMsgErrorBox()
{
    w->txtSubject->setText(QStringLiteral("kept"));
    w->Get_Msg(4711);
    QCOMPARE(w->msgid, qint32(4711));
    QCOMPARE(scripted->boxes.size(), 1);
    const Ui::MessageBox box = scripted->lastBox();
    // Compared by its beginning and a few fixed parts, since the number and the source of the
    // error come from the database layer.
    QVERIFY2(box.text.startsWith(QStringLiteral("Get_Msg :  Error # ")), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral(" was generated by ")));
    QVERIFY(box.text.contains(QLatin1Char('\r')));
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.buttons, Ui::Ok);
    QCOMPARE(box.icon, Ui::NoIcon);
    QCOMPARE(w->txtSubject->text(), QStringLiteral("kept"));
}

// Each row has line ends that a text box would normally make uniform. In "CR before CR LF" the
// first CR is a line end of its own and the CR LF after it another, so a and b are two lines
// apart; treating them as one would lose a line.
void TestFrmNewMail::storedBodyIsSavedBackExactly_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("line feeds") << QStringLiteral("a\nb\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r");
    QTest::newRow("CR before CR LF") << QStringLiteral("a\r\r\nb");
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b");
    QTest::newRow("all of them") << QStringLiteral("\r1\n2\r\n3\u20284\u20295\r\r\n\n\u2028\u2029");
    QTest::newRow("ends only") << QStringLiteral("\u2029\u2028\r\n\r");
}

// QPlainTextEdit returns a plain line feed for a paragraph break whatever was loaded, so the
// window has to remember the original line ends itself. Opening a message and pressing OK without
// a change must write back the identical text.
void TestFrmNewMail::storedBodyIsSavedBackExactly()
{
    QFETCH(QString, source);
    const qint64 id = folder->addMessage(QStringLiteral("Exact"), source);
    w->SetAttribute(true);
    w->Get_Msg(static_cast<qint32>(id));
    QCOMPARE(w->body(), source);
    fill(QStringLiteral("Exact"));
    w->cmdOK->click();
    QCOMPARE(w->rtn, qint16(1));
    QCOMPARE(row(id).value(8), source);
    // Typing elsewhere leaves the other line ends alone.
    w->Get_Msg(static_cast<qint32>(id));
    w->txtSource->moveCursor(QTextCursor::Start);
    w->txtSource->insertPlainText(QStringLiteral("X"));
    // No fill() is needed before this second save: the first one stored a valid name and address,
    // and Get_Msg has just loaded them.
    w->cmdOK->click();
    QCOMPARE(row(id).value(8), QStringLiteral("X") + source);
}

// One attachment in any of the three places is enough for the image, so the first and the last are
// each tried alone.
void TestFrmNewMail::attachmentImage_data()
{
    QTest::addColumn<QString>("a1");
    QTest::addColumn<QString>("a2");
    QTest::addColumn<QString>("a3");
    QTest::addColumn<bool>("image");
    QTest::newRow("none") << ""
                          << ""
                          << "" << false;
    QTest::newRow("only the third") << ""
                                    << ""
                                    << "/tmp/third.pdf" << true;
    QTest::newRow("only the first") << "/tmp/first.pdf"
                                    << ""
                                    << "" << true;
    QTest::newRow("all") << "a"
                         << "b"
                         << "c" << true;
}

void TestFrmNewMail::attachmentImage()
{
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(QString, a3);
    QFETCH(bool, image);
    // A message with attachments first, so "no image" is a change.
    const qint64 before = folder->addMessage(QStringLiteral("before"));
    folder->execSys(QStringLiteral("update mmsg set attach02='x' where msgid=?"), {before});
    w->Get_Msg(static_cast<qint32>(before));
    QVERIFY(!w->TabStrip1->tabIcon(2).isNull());

    const qint64 id = folder->addMessage(QStringLiteral("attachments"));
    folder->execSys(QStringLiteral("update mmsg set attach01=?, attach02=?, attach03=? where msgid=?"),
                    {a1, a2, a3, id});
    w->Get_Msg(static_cast<qint32>(id));
    // Tab 2 is Attachment. Tab 0 is checked as well, so the image cannot have gone to the wrong
    // tab.
    QCOMPARE(!w->TabStrip1->tabIcon(2).isNull(), image);
    QVERIFY(w->TabStrip1->tabIcon(0).isNull());
}

// Choosing Preview for a message that is not HTML leaves the Source page up and writes no scratch
// file, although the tab itself does change.
void TestFrmNewMail::previewOfTextKeepsSourcePage()
{
    w->show();
    w->setBody(QStringLiteral("<b>plain</b>"));
    w->combFormat->setEditText(QStringLiteral("TEXT"));
    w->TabStrip1->setCurrentIndex(1);
    QVERIFY(w->fmSource->isVisible());
    QVERIFY(!w->fmPreview->isVisible());
    QVERIFY(!w->fmAttachment->isVisible());
    QVERIFY(!QFile::exists(w->tmpSource));
    // Only exactly "HTML" previews.
    w->TabStrip1->setCurrentIndex(0);
    // The preview reads the box as it stands. The lower-case word would be saved as HTML, but it
    // has not been normalised yet, so it does not preview.
    w->combFormat->setEditText(QStringLiteral("html"));
    w->TabStrip1->setCurrentIndex(1);
    QVERIFY(w->fmSource->isVisible());
    QVERIFY(!w->fmPreview->isVisible());
}

// Follows the path of a preview: switching to the tab writes the body to the scratch file, and the
// browser then shows a page built from it. The test repeats the switch with a changed body and
// with a path that cannot be written.
void TestFrmNewMail::previewOfHtmlWritesSourceFile()
{
    w->show();
    w->WebBrowser1->setVisible(true);
    w->setBody(QStringLiteral("<p>Dear %%FIRSTNAME%%, Zoë</p>\r\n<p>second</p>"));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->TabStrip1->setCurrentIndex(1);
    QVERIFY(!w->fmSource->isVisible());
    QVERIFY(w->fmPreview->isVisible());
    QFile file(w->tmpSource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the body as UTF-8 plus one closing CR LF. The letter e with two dots becomes
    // the bytes C3 AB, and the tokens stay as they are: a preview does not fill them in.
    QCOMPARE(file.readAll(), QByteArray("<p>Dear %%FIRSTNAME%%, Zo\xc3\xab</p>\r\n<p>second</p>\r\n"));
    // Takes away the owner's read and write flags and expects nothing to be left. Qt reports the
    // same right under both User and Owner, so both pairs have to be removed. A message may be
    // confidential, so others get no access to the file.
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    // The file's page, built off the window's thread.
    QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(QStringLiteral("Dear %%FIRSTNAME%%, Zoë")));
    QCOMPARE(w->WebBrowser1->document()->metaInformation(QTextDocument::DocumentUrl),
             QUrl::fromLocalFile(w->tmpSource).toString());

    // Back to the source, change the body, and the preview follows; a scratch file left
    // readable by others is made private again.
    file.close();
    // Loosens the rights on the existing file. Rights given when a file is created do not touch
    // one that already exists, so the window has to set them on a rewrite as well.
    QVERIFY(file.setPermissions(file.permissions() | QFile::ReadOther | QFile::ReadGroup));
    w->TabStrip1->setCurrentIndex(0);
    w->setBody(QStringLiteral("<h1>changed</h1>"));
    w->TabStrip1->setCurrentIndex(1);
    QTRY_COMPARE(w->WebBrowser1->toPlainText().trimmed(), QStringLiteral("changed"));
    QVERIFY(!(QFile(w->tmpSource).permissions() & (QFile::ReadOther | QFile::ReadGroup)));

    // A scratch file that cannot be written says so and keeps the page.
    w->TabStrip1->setCurrentIndex(0);
    // The parent folder does not exist, so opening the file for writing must fail. The window then
    // reports the error and stays on the Source page instead of showing the old preview.
    w->tmpSource = folder->file(QStringLiteral("no such folder/source.htm"));
    w->TabStrip1->setCurrentIndex(1);
    QCOMPARE(scripted->boxes.size(), 1);
    QVERIFY(scripted->lastBox().text.startsWith(QStringLiteral("Error # ")));
    QCOMPARE(scripted->lastBox().title, QStringLiteral("Error"));
    QVERIFY(w->fmSource->isVisible());
}

// A body may come from any web page: an image it names is read only when it is a
// file of reasonable size (a device or a huge file would be read without end).
void TestFrmNewMail::previewReadsNoHugeFileABodyNames()
{
    QFile huge(folder->file(QStringLiteral("huge.png")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // 40 MiB, that is 41,943,040 bytes. The size has to stay above PageResource::kMaxBytes, or the
    // file would rightly be read and the check below would fail.
    QVERIFY(huge.resize(qint64(40) * 1024 * 1024));
    huge.close();
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(folder->file(QStringLiteral("small.png"))));
    w->show();
    // Three images: one too large, named relative to the page; a device that delivers zeros
    // without end; and a small one that must still be read, which shows that the limits do not
    // simply turn images off.
    w->setBody(QStringLiteral("<p>page</p><img src=\"huge.png\"><img src=\"/dev/zero\"><img src=\"%1\">")
                   .arg(QUrl::fromLocalFile(folder->file(QStringLiteral("small.png"))).toString()));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->combFormat_Validate();
    w->TabStrip1->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(QStringLiteral("page")));
    // Painting into a picture forces the page to be laid out, which is when its images are asked
    // for. Without it the checks could run before any image was requested.
    w->WebBrowser1->grab();
    QTextDocument* page = w->WebBrowser1->document();
    // A refused image gives no bytes at all, not the first part of the file.
    QCOMPARE(page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("huge.png"))).toByteArray().size(), 0);
    const QVariant small = page->resource(QTextDocument::ImageResource,
                                          QUrl::fromLocalFile(folder->file(QStringLiteral("small.png"))));
    // Once shown, the page keeps the image it made of the bytes.
    const QImage shown = small.userType() == QMetaType::QByteArray ? QImage::fromData(small.toByteArray())
        : small.userType() == QMetaType::QPixmap                   ? small.value<QPixmap>().toImage()
                                                                   : small.value<QImage>();
    QCOMPARE(shown.size(), QSize(3, 2));
}

// HostilePage supplies both the page and the check: it builds html() for this folder, and
// problemsIn() lists what the finished document holds that it should not. The listed problems
// become the failure message.
void TestFrmNewMail::previewReadsNothingThePageMayNotName()
{
    const HostilePage page(folder->path());
    w->show();
    w->setBody(page.html());
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->combFormat_Validate();
    w->TabStrip1->setCurrentIndex(1);
    // The page is built in the background, so its text has to appear before the document can be
    // examined. Checking earlier would pass on an empty document.
    QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(HostilePage::text()));
    const QStringList problems = page.problemsIn(w->WebBrowser1->document());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

// A long page takes the text engine a while: showing the tab never waits for it.
void TestFrmNewMail::previewIsBuiltAfterTheTabIsShown()
{
    w->show();
    w->setBody(QStringLiteral("<p>first page</p>"));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->combFormat_Validate();
    w->TabStrip1->setCurrentIndex(1);
    // Waits for the first page, so that there is old text which the second switch has to remove.
    QTRY_COMPARE(w->WebBrowser1->toPlainText().trimmed(), QStringLiteral("first page"));
    w->TabStrip1->setCurrentIndex(0);
    w->setBody(QStringLiteral("<p>second page</p>"));
    w->TabStrip1->setCurrentIndex(1);
    QVERIFY(w->fmPreview->isVisible());
    // Until the page is built the tab shows none, not the body before.
    QCOMPARE(w->WebBrowser1->toPlainText(), QString());
    QTRY_COMPARE(w->WebBrowser1->toPlainText().trimmed(), QStringLiteral("second page"));
}

// A size of 0 or more makes the test create a file of that many bytes; -1 means that no ordinary
// file is made. The last column is the number of bytes that readFile must return.
void TestFrmNewMail::previewReadsOrdinaryFilesOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("read");
    const qint64 limit = PageResource::kMaxBytes;
    QTest::newRow("an image") << "image.png" << qint64(70) << qint64(70);
    QTest::newRow("as large as may be") << "limit.png" << limit << limit;
    // A file over the limit is refused as a whole: the answer is 0 bytes, not the first kMaxBytes
    // of it. Together with the row before, this fixes the limit itself as still allowed.
    QTest::newRow("a byte larger") << "larger.png" << limit + 1 << qint64(0);
    QTest::newRow("missing") << "missing.png" << qint64(-1) << qint64(0);
    QTest::newRow("a folder") << "folder" << qint64(-1) << qint64(0);
    QTest::newRow("a pipe") << "pipe" << qint64(-1) << qint64(0);
    QTest::newRow("a device") << "/dev/zero" << qint64(-1) << qint64(0);
    QTest::newRow("no name") << "" << qint64(-1) << qint64(0);
}

// Calls PageResource::readFile directly, without a window, so that each kind of path can be tried
// alone.
void TestFrmNewMail::previewReadsOrdinaryFilesOnly()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(qint64, read);
    // An absolute path and the empty name are used as they are. Putting the empty name into the
    // folder would turn it into the folder's path and test something else.
    QString path = name.startsWith(QLatin1Char('/')) || name.isEmpty() ? name : folder->file(name);
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is merely stretched, so it holds zeros and no real picture. That is enough:
        // readFile decides by kind and size, not by content.
        QVERIFY(file.resize(size));
    } else if (name == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (name == QLatin1String("pipe")) {
        // Opening a pipe for reading normally waits until someone opens it for writing, which
        // nobody does here. If readFile opened it in that way, the test would hang instead of
        // failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QCOMPARE(PageResource::readFile(path).size(), read);
}

void TestFrmNewMail::previewOfAPageDeclaringAnotherCharset_data()
{
    QTest::addColumn<QString>("head");
    QTest::newRow("meta charset") << QStringLiteral("<meta charset=\"windows-1252\">");
    QTest::newRow("http-equiv") << QStringLiteral(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
    QTest::newRow("none") << QString();
}

// The body is text already (an imported page was decoded by the charset it declared),
// and the preview's scratch file holds it as UTF-8 whatever the page says.
void TestFrmNewMail::previewOfAPageDeclaringAnotherCharset()
{
    QFETCH(QString, head);
    w->show();
    w->setBody(
        QStringLiteral("<html><head>%1</head><body><p>caf\u00e9 \u2013 \u65e5\u672c</p></body></html>").arg(head));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->combFormat_Validate();
    w->TabStrip1->setCurrentIndex(1);
    // The scratch file is UTF-8 while the page claims another charset. Following that claim would
    // turn the accented e, stored as C3 A9, into two wrong characters, and the dash and the two
    // Japanese characters would break in the same way.
    QTRY_COMPARE(w->WebBrowser1->toPlainText().trimmed(), QStringLiteral("caf\u00e9 \u2013 \u65e5\u672c"));
}

// Loading is more lenient than typing: "html" in the row becomes "HTML" in the box, with the
// browser enabled. Get_Msg also writes the scratch file at once, before the window is shown or the
// Preview tab is chosen.
void TestFrmNewMail::htmlMessageLoadsThePreview()
{
    const qint64 id = folder->addMessage(QStringLiteral("Html"), QStringLiteral("<i>hello</i>"),
                                         QStringLiteral("html"));
    w->Get_Msg(static_cast<qint32>(id));
    QVERIFY(scripted->boxes.isEmpty());
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("HTML"));
    QVERIFY(!w->WebBrowser1->isHidden());
    QFile file(w->tmpSource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<i>hello</i>\r\n"));
    w->show();
    w->TabStrip1->setCurrentIndex(1);
    QTRY_COMPARE(w->WebBrowser1->toPlainText().trimmed(), QStringLiteral("hello"));
}

void TestFrmNewMail::formatBoxShowsBrowserOnlyForHtml_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("browser");
    QTest::newRow("HTML") << "HTML" << true;
    QTest::newRow("html") << "html" << false;
    QTest::newRow("TEXT") << "TEXT" << false;
}

// The browser follows the format when the box loses the focus and not with each letter typed.
// Otherwise typing over "HTML" would switch it on and off along the way.
void TestFrmNewMail::formatBoxShowsBrowserOnlyForHtml()
{
    QFETCH(QString, typed);
    QFETCH(bool, browser);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Starts from the opposite of the expected state. For "HTML" the browser is hidden at first,
    // must still be hidden after the typing, and appears once the subject box has the focus.
    w->WebBrowser1->setVisible(!browser);
    w->combFormat->setFocus();
    QTRY_VERIFY(w->combFormat->hasFocus());
    w->combFormat->setEditText(typed);
    QCOMPARE(w->WebBrowser1->isHidden(), browser);  // not before the box is left
    w->txtSubject->setFocus();
    QTRY_VERIFY(w->txtSubject->hasFocus());
    QCOMPARE(!w->WebBrowser1->isHidden(), browser);
}

void TestFrmNewMail::tabsShowTheirPages()
{
    w->show();
    w->TabStrip1->setCurrentIndex(2);
    QVERIFY(!w->fmSource->isVisible());
    QVERIFY(!w->fmPreview->isVisible());
    QVERIFY(w->fmAttachment->isVisible());
    // The toolbar acts on the body whatever page is shown.
    w->setBody(QStringLiteral("abc"));
    QTextCursor cursor = w->txtSource->textCursor();
    cursor.setPosition(1);
    w->txtSource->setTextCursor(cursor);
    // Item 1 of the menu is Insert Email. The caret stands after the first letter of "abc", so the
    // token lands between a and b although the Attachment page is in front.
    w->Toolbar2_ButtonMenuClick(toolbarAction(QStringLiteral("Insert"))->menu()->actions().at(1));
    QCOMPARE(w->body(), QStringLiteral("a%%EMAIL%%bc"));
    w->TabStrip1->setCurrentIndex(0);
    QVERIFY(w->fmSource->isVisible());
    QVERIFY(!w->fmPreview->isVisible());
    QVERIFY(!w->fmAttachment->isVisible());
}

void TestFrmNewMail::attachmentPickers_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
}

// The three picker buttons share one behaviour, and each must fill its own box only. The slots
// count from 1 as in the dialog's title, the arrays from 0.
void TestFrmNewMail::attachmentPickers()
{
    QFETCH(int, slot);
    QPushButton* pickers[] = {w->cmdAtt01, w->cmdAtt02, w->cmdAtt03};
    QLineEdit* boxes[] = {w->txtAtt01, w->txtAtt02, w->txtAtt03};
    for (QLineEdit* box : boxes)
        box->setText(QStringLiteral("before"));
    const QString chosen = writeFile(QStringLiteral("report.pdf"), "pdf");
    // Answers are handed out in the order of the dialogs: the first click gets the file, the
    // second an empty path, which stands for Cancel.
    scripted->fileAnswers = {chosen, QString()};
    pickers[slot - 1]->click();
    QCOMPARE(scripted->fileDialogs.size(), 1);
    const Ui::FileDialog dialog = scripted->fileDialogs.constLast();
    QCOMPARE(dialog.kind, Ui::FileDialog::Open);
    QCOMPARE(dialog.title, QStringLiteral("Attachement %1").arg(slot));
    QCOMPARE(dialog.directory, folder->path());
    QVERIFY(dialog.filter.contains(QStringLiteral("(*)")));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(boxes[i]->text(), i == slot - 1 ? chosen : QStringLiteral("before"));
    // Cancelled: nothing changes, nothing is said.
    pickers[slot - 1]->click();
    QCOMPARE(boxes[slot - 1]->text(), chosen);
    QVERIFY(scripted->boxes.isEmpty());
}

// Import gives each line a CR LF, including a last line that had no line end. So "one" and "two"
// become two ended lines, and the total is 3 because the empty line after the last end counts too.
// An empty file has no line to end and leaves an empty body of 1 line.
void TestFrmNewMail::importFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("lines");
    QTest::newRow("CR LF lines") << QByteArray("one\r\ntwo") << QStringLiteral("one\r\ntwo\r\n") << 3;
    QTest::newRow("LF lines") << QByteArray("a\nb\nc\n") << QStringLiteral("a\r\nb\r\nc\r\n") << 4;
    QTest::newRow("empty file") << QByteArray() << QString() << 1;
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\r\n") << QStringLiteral("caf\u00e9\r\n") << 2;
}

// Import replaces the whole body and leaves the format box alone, even for a file ending in .txt.
// The saved row must match the imported text to the character.
void TestFrmNewMail::importFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, body);
    QFETCH(int, lines);
    w->setBody(QStringLiteral("old body"));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    scripted->fileAnswers = {writeFile(QStringLiteral("import.txt"), file)};
    toolbarAction(QStringLiteral("Open"))->trigger();
    QCOMPARE(scripted->fileDialogs.size(), 1);
    QCOMPARE(scripted->fileDialogs.constLast().title, QStringLiteral("Open File"));
    QVERIFY(scripted->fileDialogs.constLast().filter.contains(QStringLiteral("*.txt *.htm *.html")));
    QCOMPARE(w->body(), body);
    QCOMPARE(w->combFormat->currentText(), QStringLiteral("HTML"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:%1").arg(lines));
    QVERIFY(scripted->boxes.isEmpty());

    // Saved exactly so.
    fill(QStringLiteral("Imported"));
    w->cmdOK->click();
    QCOMPARE(row(w->msgid).value(8), body);
}

void TestFrmNewMail::importFileCancelledOrUnreadable()
{
    w->setBody(QStringLiteral("keep me"));
    // One answer per click: cancelled, a file that does not exist, and a folder. None of them may
    // change the body, raise a box or leave the busy state on.
    scripted->fileAnswers = {QString(), folder->file(QStringLiteral("missing.txt")), folder->path()};
    for (int i = 0; i < 3; ++i)
        w->cmdOpen->click();
    QCOMPARE(scripted->fileDialogs.size(), 3);
    QCOMPARE(w->body(), QStringLiteral("keep me"));
    QVERIFY(scripted->boxes.isEmpty());
    QVERIFY(!scripted->busy);
}

void TestFrmNewMail::importFileRefusesTextThatIsNotUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::newRow("Latin-1 in the first line") << QByteArray("caf\xe9\r\nok\r\n") << 1;
    QTest::newRow("Latin-1 in the third LF line") << QByteArray("one\ntwo\ncr\xe8me\n") << 3;
    QTest::newRow("after a lone CR") << QByteArray("one\rtwo\r\xff") << 3;
    QTest::newRow("cut at the end") << QByteArray("ok\r\nZo\xc3") << 2;
    // FF cannot occur in UTF-8 at all, so the very first byte gives the file away.
    QTest::newRow("UTF-16") << QByteArray("\xff\xfeh\0i\0") << 1;
}

void TestFrmNewMail::importFileRefusesTextThatIsNotUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    // The single CR makes a silent rewrite visible: a refused import that set the body again with
    // uniform line ends would fail the comparison below.
    w->setBody(QStringLiteral("keep\rme"));
    const QString path = writeFile(QStringLiteral("latin1.txt"), file);
    scripted->fileAnswers = {path};
    toolbarAction(QStringLiteral("Open"))->trigger();
    QCOMPARE(w->body(), QStringLiteral("keep\rme"));
    QCOMPARE(scripted->boxes.size(), 1);
    QCOMPARE(scripted->lastBox().text,
             QStringLiteral("The file %1 is not UTF-8 text (line %2). Save it as UTF-8 text and import it again.")
                 .arg(path)
                 .arg(line));
    QCOMPARE(scripted->lastBox().title, QStringLiteral("Pelicanpost"));
    QCOMPARE(scripted->lastBox().icon, Ui::Exclamation);
    QVERIFY(!scripted->busy);
}

// Guards against import or layout work that grows faster than the file. One line is 74 bytes, so
// the loop stops at 81,082 lines and the document must have 81,083 blocks.
void TestFrmNewMail::importFileOfSeveralMegabytes()
{
    QByteArray file;
    const QByteArray line = QByteArray(60, 'x') + " %%EMAIL%% \xc3\xbf\n";
    while (file.size() < 6 * 1000 * 1000)
        file += line;
    scripted->fileAnswers = {writeFile(QStringLiteral("big.htm"), file)};
    w->show();
    QElapsedTimer timer;
    timer.start();
    w->cmdOpen->click();
    // repaint() draws at once and not later from the event loop, so the time measured includes
    // showing the text and not just loading it.
    w->repaint();
    const qint64 took = timer.elapsed();
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    const int lines = static_cast<int>(file.count('\n'));
    // Each line, and the empty one after the last line end.
    QCOMPARE(w->txtSource->document()->blockCount(), lines + 1);
    QVERIFY(w->body().endsWith(QStringLiteral("x %%EMAIL%% \u00ff\r\n")));
    QVERIFY(!w->body().contains(QStringLiteral("\u00ff\n")));
    // The busy state has to have been on at some time during the import and must be off at the
    // end.
    QVERIFY(scripted->busyChanges.contains(true));
    QVERIFY(!scripted->busy);
}

void TestFrmNewMail::tokensFromTheInsertMenu_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("token");
    QTest::newRow("date") << 0 << "Insert Date"
                          << "%%SEND_DATE%%";
    QTest::newRow("email") << 1 << "Insert Email"
                           << "%%EMAIL%%";
    QTest::newRow("first") << 2 << "Insert Firstname"
                           << "%%FIRSTNAME%%";
    QTest::newRow("last") << 3 << "Insert Lastname"
                          << "%%LASTNAME%%";
    QTest::newRow("title") << 4 << "Insert Title"
                           << "%%TITLE%%";
    QTest::newRow("contact") << 5 << "Insert Contact"
                             << "%%CONTACT%%";
    QTest::newRow("company") << 6 << "Insert Company"
                             << "%%COMPANY%%";
    QTest::newRow("memo") << 7 << "Insert Memo"
                          << "%%MEMO%%";
}

// An item replaces the selection or, without one, inserts at the caret. Afterwards the focus
// belongs to the body, so the user can go on typing there.
void TestFrmNewMail::tokensFromTheInsertMenu()
{
    QFETCH(int, item);
    QFETCH(QString, caption);
    QFETCH(QString, token);
    QMenu* menu = toolbarAction(QStringLiteral("Insert"))->menu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 8);
    QAction* action = menu->actions().at(item);
    QCOMPARE(action->text(), caption);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Takes the focus away from the body first, so that the later check proves that the insertion
    // brought it back.
    w->txtSubject->setFocus();
    w->setBody(QStringLiteral("Dear NAME,\r\nbye"));
    QTextCursor cursor = w->txtSource->textCursor();
    cursor.setPosition(5);
    // "Dear " takes positions 0 to 4, so 5 to 9 selects exactly NAME. The comma and the CR LF
    // after it must survive.
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    w->txtSource->setTextCursor(cursor);
    action->trigger();
    QCOMPARE(w->body(), QStringLiteral("Dear ") + token + QStringLiteral(",\r\nbye"));
    QTRY_VERIFY(w->txtSource->hasFocus());
    // Nothing selected: at the caret.
    cursor = w->txtSource->textCursor();
    cursor.movePosition(QTextCursor::End);
    w->txtSource->setTextCursor(cursor);
    action->trigger();
    QCOMPARE(w->body(), QStringLiteral("Dear ") + token + QStringLiteral(",\r\nbye") + token);
}

void TestFrmNewMail::tokenRoutines()
{
    const QList<QPair<void (frmNewMail::*)(), QString>> routines = {
        {&frmNewMail::InsertSendDate, "%%SEND_DATE%%"},  {&frmNewMail::InsertEmail, "%%EMAIL%%"},
        {&frmNewMail::InsertFirstname, "%%FIRSTNAME%%"}, {&frmNewMail::InsertLastname, "%%LASTNAME%%"},
        {&frmNewMail::InsertTitle, "%%TITLE%%"},         {&frmNewMail::InsertContact, "%%CONTACT%%"},
        {&frmNewMail::InsertCompany, "%%COMPANY%%"},     {&frmNewMail::InsertMemo, "%%MEMO%%"}};
    QString expected;
    // The body is not cleared between the calls. The text growing in order shows that each routine
    // leaves the caret behind its token.
    for (const auto& [routine, token] : routines) {
        (w.get()->*routine)();
        expected += token;
        QCOMPARE(w->body(), expected);
    }
}

void TestFrmNewMail::cutCopyPaste()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    w->setBody(QStringLiteral("one\r\ntwo three"));
    QTextCursor cursor = w->txtSource->textCursor();
    cursor.setPosition(2);
    // A line break counts as one position, whatever line end it stands for. From 2 to 7 the
    // selection is the e of "one", the break and "two".
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    w->txtSource->setTextCursor(cursor);
    toolbarAction(QStringLiteral("Copy"))->trigger();
    // The clipboard gets a plain line feed although the body has CR LF, so other programs receive
    // ordinary text.
    QCOMPARE(clipboard->text(), QStringLiteral("e\ntwo"));
    QCOMPARE(w->body(), QStringLiteral("one\r\ntwo three"));

    toolbarAction(QStringLiteral("Cut"))->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("e\ntwo"));
    QCOMPARE(w->body(), QStringLiteral("on three"));

    cursor = w->txtSource->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Selects "three", the last five characters, so pasting has to replace it. The line feed from
    // the clipboard becomes CR LF in the body, and the total returns to 2 lines.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 5);
    w->txtSource->setTextCursor(cursor);
    toolbarAction(QStringLiteral("Paste"))->trigger();
    QCOMPARE(w->body(), QStringLiteral("on e\r\ntwo"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:2"));

    // Copy with nothing selected leaves an empty clipboard.
    cursor.clearSelection();
    w->txtSource->setTextCursor(cursor);
    // This differs from the text box's own copy, which leaves the clipboard alone when nothing is
    // selected. Code that relies on the toolbar's Copy may expect the old content to be gone.
    toolbarAction(QStringLiteral("Copy"))->trigger();
    QCOMPARE(clipboard->text(), QString());
}

// Choosing a family or a size sets a plain font: bold is dropped, and the half that was not chosen
// is kept, here size 10. The font is for display and must leave no trace in the saved body.
void TestFrmNewMail::fontChoice()
{
    QFont bold = w->txtSource->font();
    bold.setBold(true);
    w->txtSource->setFont(bold);
    // The test needs this family installed and fails here if it is missing.
    const int other = w->cbFonts->findText(QStringLiteral("Liberation Serif"));
    QVERIFY(other >= 0);
    w->cbFonts->setCurrentIndex(other);
    QCOMPARE(w->txtSource->font().family(), QStringLiteral("Liberation Serif"));
    QVERIFY(!w->txtSource->font().bold());
    QCOMPARE(w->txtSource->font().pointSize(), 10);
    w->txtSource->setFont(bold);
    w->cbFontSize->setCurrentIndex(w->cbFontSize->findText(QStringLiteral("14")));
    QCOMPARE(w->txtSource->font().pointSize(), 14);
    QVERIFY(!w->txtSource->font().bold());
    // The display font is the box's alone.
    fill(QStringLiteral("Font"));
    w->setBody(QStringLiteral("text"));
    w->cmdOK->click();
    QCOMPARE(row(w->msgid).value(8), QStringLiteral("text"));
}

void TestFrmNewMail::lineStatus_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("caretLine");
    QTest::newRow("empty body") << 0 << 0;
    QTest::newRow("1,000 lines, caret on the last") << 1000 << 999;
    QTest::newRow("1,000 lines, caret on the first") << 1000 << 0;
    QTest::newRow("12,345 lines") << 12345 << 1233;
}

void TestFrmNewMail::lineStatus()
{
    QFETCH(int, lines);
    QFETCH(int, caretLine);
    QStringList body;
    for (int i = 1; i <= lines; ++i)
        body << QStringLiteral("line %1").arg(i);
    w->setBody(body.join(QStringLiteral("\r\n")));
    QTextCursor cursor(w->txtSource->document()->findBlockByNumber(caretLine));
    w->txtSource->setTextCursor(cursor);
    // Moving the caret from code does not refresh the panels by itself, so the routine is called
    // directly.
    w->GetCurrentLine();
    QLocale grouping;
    // Some locales, the C locale among them, leave out group separators by default. Clearing that
    // option makes the expected text grouped in whatever locale the tests run.
    grouping.setNumberOptions(grouping.numberOptions() & ~QLocale::OmitGroupSeparator);
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:") + grouping.toString(caretLine + 1));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:") + grouping.toString(qMax(lines, 1)));
    if (lines >= 1000)
        QVERIFY(w->StatusPanel[1]->text().contains(grouping.groupSeparator()));
}

// Walks through the moments at which the line panels are refreshed: a change, a key going down, a
// click and loading. The refresh on a key comes before the box has handled it, hence the lag after
// an arrow key.
void TestFrmNewMail::lineStatusMoments()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->txtSource->setFocus();
    QTest::keyClicks(w->txtSource, QStringLiteral("a"));
    QTest::keyClick(w->txtSource, Qt::Key_Return);
    QTest::keyClicks(w->txtSource, QStringLiteral("b"));
    QTest::keyClick(w->txtSource, Qt::Key_Return);
    QTest::keyClicks(w->txtSource, QStringLiteral("c"));
    // Every change refreshes.
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:3"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:3"));
    // An arrow key shows the line from before it ...
    QTest::keyClick(w->txtSource, Qt::Key_Up);
    // Block 1 is the second line. The caret has moved there, while the panel still gives the 3
    // from before the key.
    QCOMPARE(w->txtSource->textCursor().blockNumber(), 1);
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:3"));
    // ... until the next key down.
    QTest::keyClick(w->txtSource, Qt::Key_Up);
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:2"));
    // A click refreshes.
    const QTextBlock last = w->txtSource->document()->lastBlock();
    // The place to click is taken from the caret's rectangle in the last block, so the test does
    // not depend on the font's height.
    const QRect lastLine = w->txtSource->cursorRect(QTextCursor(last));
    QTest::mouseClick(w->txtSource->viewport(), Qt::LeftButton, Qt::NoModifier, lastLine.center());
    QCOMPARE(w->txtSource->textCursor().blockNumber(), 2);
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:3"));
    // Loading a message refreshes.
    const qint64 id = folder->addMessage(QStringLiteral("m"), QStringLiteral("1\r\n2\r\n3\r\n4"));
    w->Get_Msg(static_cast<qint32>(id));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:4"));
}

// Insert alone switches the mode, and the panel has to follow the box's real overwrite state. In
// overwrite mode X takes the place of a, giving "Xbc"; back in insert mode Y is added after it,
// giving "XYbc".
void TestFrmNewMail::insertKeyTogglesOverwrite()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->setBody(QStringLiteral("abc"));
    w->txtSource->setFocus();
    w->txtSource->moveCursor(QTextCursor::Start);
    QCOMPARE(w->StatusPanel[4]->text(), QStringLiteral("INS"));
    QTest::keyClick(w->txtSource, Qt::Key_Insert);
    QVERIFY(w->txtSource->overwriteMode());
    QCOMPARE(w->StatusPanel[4]->text(), QStringLiteral("OVR"));
    QTest::keyClicks(w->txtSource, QStringLiteral("X"));
    QCOMPARE(w->body(), QStringLiteral("Xbc"));
    QTest::keyClick(w->txtSource, Qt::Key_Insert);
    QVERIFY(!w->txtSource->overwriteMode());
    QCOMPARE(w->StatusPanel[4]->text(), QStringLiteral("INS"));
    QTest::keyClicks(w->txtSource, QStringLiteral("Y"));
    QCOMPARE(w->body(), QStringLiteral("XYbc"));
    // Shift+Insert is still Paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("P"));
    QTest::keyClick(w->txtSource, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(w->body(), QStringLiteral("XYPbc"));
    QVERIFY(!w->txtSource->overwriteMode());
}

// The state of Caps Lock and Num Lock is read from the native part of a key event, which Qt passes
// on in a usable form on some platforms only. The expectation therefore depends on the platform
// the test runs on.
void TestFrmNewMail::lockPanelsShowWhatIsKnown()
{
    w->show();
    const bool told = QGuiApplication::platformName() == QLatin1String("xcb");
    // A hand-made event, since QTest::keyClick offers no way to set the native values. With the
    // modifier state given here the Caps panel must be greyed and the Num panel enabled.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0x10, QStringLiteral("a"));
    QApplication::sendEvent(w->txtSource, &press);
    if (told) {
        QCOMPARE(w->StatusPanel[2]->text(), QStringLiteral("CAPS"));
        QVERIFY(!w->StatusPanel[2]->isEnabled());
        QCOMPARE(w->StatusPanel[3]->text(), QStringLiteral("NUM"));
        QVERIFY(w->StatusPanel[3]->isEnabled());
    } else {
        // Qt cannot see the lock keys on this platform: the panels say nothing rather than guess.
        QCOMPARE(w->StatusPanel[2]->text(), QString());
        QCOMPARE(w->StatusPanel[3]->text(), QString());
    }
    // Reading the lock state must not swallow the key: the letter still arrives in the body.
    QCOMPARE(w->body(), QStringLiteral("a"));
}

// Keyboard users must get everywhere with Tab alone. The controls around the tabs are expected on
// all three tabs, those of a page only while that page is shown.
void TestFrmNewMail::everyControlIsReachableByTab()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QList<QWidget*> pages[] = {{w->txtSource, w->cbFonts, w->cbFontSize,
                                      w->Toolbar2->widgetForAction(toolbarAction("Open")),
                                      w->Toolbar2->widgetForAction(toolbarAction("Insert"))},
                                     {w->WebBrowser1},
                                     {w->txtAtt01, w->cmdAtt01, w->txtAtt02, w->cmdAtt02, w->txtAtt03, w->cmdAtt03}};
    // Without HTML as the format the Preview tab would keep the Source page up, and the browser
    // could not be reached.
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->WebBrowser1->setVisible(true);
    for (int tab = 0; tab < 3; ++tab) {
        w->TabStrip1->setCurrentIndex(tab);
        QList<QWidget*> wanted = {w->txtSendername, w->combFormat, w->txtSendermail, w->txtReplymail,
                                  w->txtSubject,    w->TabStrip1,  w->cmdCancel,     w->cmdOK};
        wanted += pages[tab];
        w->txtSendername->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->txtSendername);
        QSet<QWidget*> reached;
        // At most 14 controls are wanted on a tab, so 40 steps leave room for further widgets and
        // for going round. The order does not matter; the set just records where the focus has
        // been.
        for (int step = 0; step < 40; ++step) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (QWidget* control : wanted)
            QVERIFY2(reached.contains(control),
                     qPrintable(QStringLiteral("tab %1: %2").arg(tab).arg(control->metaObject()->className())));
    }
    // Tab was pressed in the body as well, so an empty body proves that it moved the focus and
    // typed nothing.
    QVERIFY(w->body().isEmpty());
    // Ctrl+Tab types a tab into the body.
    w->TabStrip1->setCurrentIndex(0);
    w->txtSource->setFocus();
    QTest::keyClick(w->txtSource, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("\t"));
}

// QDialog closes on Escape by default, which would throw away a long message at a single key
// press. The key is sent from several controls and from the window itself, since each may pass it
// on in its own way.
void TestFrmNewMail::escapeNeverClosesTheEditor()
{
    // 5 is a value that neither OK nor Cancel sets, so a hidden call of either would show.
    w->rtn = 5;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->setBody(QStringLiteral("typed"));
    for (QWidget* control :
         {static_cast<QWidget*>(w->txtSource), static_cast<QWidget*>(w->txtSubject),
          static_cast<QWidget*>(w->combFormat), static_cast<QWidget*>(w->cmdOK), static_cast<QWidget*>(w.get())}) {
        control->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : control, Qt::Key_Escape);
        QTest::keyClick(control, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY2(w->isVisible(), control->metaObject()->className());
    }
    QCOMPARE(w->rtn, qint16(5));
    QCOMPARE(w->body(), QStringLiteral("typed"));
    QCOMPARE(w->result(), 0);
}

// The body box has no label of its own, so a screen reader depends on this name.
void TestFrmNewMail::bodyBoxIsNamedForItsPurpose()
{
    QCOMPARE(w->txtSource->accessibleName(), QStringLiteral("Message body"));
}

// Below kMinimumHeight neither the window nor the body box gets smaller; above it, each added
// pixel goes to the body box. Widths have no such threshold at the sizes tried here.
void TestFrmNewMail::heightStopsShrinkingAtTheThreshold()
{
    w->show();
    w->resize(800, 700);
    // Resizing is carried out through events, so they have to be processed before any size is
    // read.
    QApplication::processEvents();
    const int tall = w->txtSource->height();
    const int width = w->Frame1->width();
    QVERIFY(width > 700);
    w->resize(800, frmNewMail::kMinimumHeight);
    QApplication::processEvents();
    const int atThreshold = w->txtSource->height();
    QVERIFY(atThreshold < tall);
    QVERIFY(atThreshold > 50);
    w->resize(800, frmNewMail::kMinimumHeight - 60);
    QApplication::processEvents();
    QCOMPARE(w->height(), frmNewMail::kMinimumHeight);
    QCOMPARE(w->txtSource->height(), atThreshold);
    w->resize(800, frmNewMail::kMinimumHeight + 1);
    QApplication::processEvents();
    QCOMPARE(w->txtSource->height(), atThreshold + 1);
    // Widths follow the window at any size.
    w->resize(500, 600);
    QApplication::processEvents();
    QVERIFY(w->Frame1->width() < width);
    // The frame keeps 16 pixels free in all. The comparison uses the window's actual width, which
    // need not be the 500 asked for.
    QCOMPARE(w->Frame1->width(), w->width() - 16);
}

// The window keeps its own undo history, a ring of body texts. UndoTop is the slot of the newest
// text and UndoIdx the slot now shown; Undo moves the index back, Redo forward up to the top. The
// toolbar and the keys have to work on the same ring.
void TestFrmNewMail::typedKeysUndoAndRedo()
{
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->txtSource->setFocus();
    // The document's built-in history must be off. Otherwise the box would keep a second history
    // that does not match the ring.
    QVERIFY(!w->txtSource->document()->isUndoRedoEnabled());
    QTest::keyClicks(w->txtSource, QStringLiteral("abc"));
    QCOMPARE(w->undoRing().UndoTop(), 3);
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("ab"));
    // A restore also places the caret, here behind "ab", so typing can continue where the change
    // was.
    QCOMPARE(w->txtSource->textCursor().position(), 2);
    toolbarAction(QStringLiteral("Undo"))->trigger();
    QCOMPARE(w->body(), QStringLiteral("a"));
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->body(), QString());
    // Further steps walk through slots never written, 99 steps in all, then stay.
    for (int step = 4; step <= 99; ++step)
        QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->body(), QString());
    // The start was slot 3. Going back 99 steps gives -96, which in a ring of 100 slots is slot 4.
    // One more step would land on slot 3, the newest text, so Undo stops here.
    QCOMPARE(w->undoRing().UndoIdx(), 4);
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->undoRing().UndoIdx(), 4);
    // Redo comes back to the newest.
    for (int step = 0; step < 97; ++step)
        QTest::keyClick(w->txtSource, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("a"));
    toolbarAction(QStringLiteral("Redo"))->trigger();
    QCOMPARE(w->body(), QStringLiteral("ab"));
    QTest::keyClick(w->txtSource, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("abc"));
    QCOMPARE(w->txtSource->textCursor().position(), 3);
    QCOMPARE(w->StatusPanel[0]->text(), QStringLiteral("Current Line:1"));
    // Redo after a change does nothing.
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    // Typing after an Undo makes the new text the newest one, so there is nothing ahead to go to
    // and "abc" is no longer within reach of Redo.
    QTest::keyClicks(w->txtSource, QStringLiteral("X"));
    QCOMPARE(w->body(), QStringLiteral("abX"));
    QTest::keyClick(w->txtSource, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("abX"));
}

// Loading a message counts as a change like any other. The step before it is the empty body of the
// new window, and Redo brings the message back with its single CR, which still counts as a line
// end in the total.
void TestFrmNewMail::ctrlZAfterLoadingEmptiesTheBody()
{
    const qint64 id = folder->addMessage(QStringLiteral("Stored"), QStringLiteral("stored\rbody"));
    w->SetAttribute(true);
    w->Get_Msg(static_cast<qint32>(id));
    w->show();
    w->txtSource->setFocus();
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->body(), QString());
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:1"));
    QTest::keyClick(w->txtSource, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("stored\rbody"));
    QCOMPARE(w->StatusPanel[1]->text(), QStringLiteral("Total Line:2"));
}

void TestFrmNewMail::onlyExactlyCtrlRoutesTheKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("Ctrl+Shift+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Alt+Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::AltModifier);
}

// The shortcuts must match Ctrl and nothing more. One Undo comes first, so that there is a step in
// both directions: a wrong Undo would show "a" and a wrong Redo "abc".
void TestFrmNewMail::onlyExactlyCtrlRoutesTheKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    w->show();
    w->txtSource->setFocus();
    QTest::keyClicks(w->txtSource, QStringLiteral("abc"));
    QTest::keyClick(w->txtSource, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->body(), QStringLiteral("ab"));
    const int index = w->undoRing().UndoIdx();
    QTest::keyClick(w->txtSource, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Neither Undo nor Redo (with Ctrl+Alt, AltGr on many keyboards, the box may type the letter).
    QVERIFY2(w->body() == QStringLiteral("ab") || w->body() == QStringLiteral("ab") + QChar(key).toLower(),
             qPrintable(w->body()));
    // The index may move only if a letter was typed, since that is a change and gets a slot of its
    // own. With the text still "ab" it has to be where it was.
    QVERIFY(w->undoRing().UndoIdx() == index || w->body() != QStringLiteral("ab"));
    QVERIFY(!w->findChild<frmFindReplace*>());
    // Exactly Ctrl+F opens the Find dialog for the body.
    QTest::keyClick(w->txtSource, Qt::Key_F, Qt::ControlModifier);
    // The dialog is a child of the editor, which is how the tests find it and why it cannot
    // outlive the window.
    auto* find = w->findChild<frmFindReplace*>();
    QVERIFY(find && find->isVisible());
    QVERIFY(!find->IsReplaceDlg());
    QCOMPARE(find->FindTextBox(), w->txtSource);
}

void TestFrmNewMail::everyKindOfChangeIsOneStep()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("P"));
    const QString file = writeFile(QStringLiteral("in.txt"), QByteArray("imported"));
    scripted->fileAnswers = {file};
    // Pairs of the body expected afterwards and the action leading to it. They build on each
    // other, so their order matters: the paste, for example, goes behind the token inserted just
    // before.
    const QList<QPair<QString, std::function<void()>>> changes = {
        {QStringLiteral("typed"), [&] { w->txtSource->insertPlainText(QStringLiteral("typed")); }},
        {QStringLiteral("typed%%EMAIL%%"), [&] { w->InsertEmail(); }},
        {QStringLiteral("typed%%EMAIL%%P"), [&] { toolbarAction(QStringLiteral("Paste"))->trigger(); }},
        {QStringLiteral("imported\r\n"), [&] { toolbarAction(QStringLiteral("Open"))->trigger(); }},
        {QString(), [&] { w->ResetFields(); }},
    };
    for (const auto& change : changes) {
        const int before = w->undoRing().UndoTop();
        change.second();
        QCOMPARE(w->body(), change.first);
        // Replacing the whole body by an import is several edits to the document but must take one
        // slot, or the user would step through half-finished states.
        QCOMPARE(w->undoRing().UndoTop(), before + 1);
    }
    // Setting the same body again is no change.
    w->ResetFields();
    // The body is already empty, so the second ResetFields must not use up a slot.
    QCOMPARE(w->undoRing().UndoTop(), 5);
    QStringList back;
    for (int i = 0; i < 5; ++i) {
        w->Undo();
        back << w->body();
    }
    // Going back gives the earlier bodies in reverse, ending with the empty one the window started
    // with.
    QCOMPARE(back, QStringList({"imported\r\n", "typed%%EMAIL%%P", "typed%%EMAIL%%", "typed", ""}));
}

// Restoring sets the text in the box, which itself counts as a change there. The window must tell
// its own restores from the user's edits, and must bring back the original line ends along with
// the text.
void TestFrmNewMail::restoresKeepLineEndsAndAreNotRecorded()
{
    const QString stored = QStringLiteral("one\rtwo\u2028three\nfour\u2029five\r\n");
    w->setBody(stored);
    w->txtSource->moveCursor(QTextCursor::End);
    w->txtSource->insertPlainText(QStringLiteral("\nsix"));
    // A new line break gets CR LF, while the five different ones already in the body keep their
    // form.
    QCOMPARE(w->body(), stored + QStringLiteral("\r\nsix"));
    const int top = w->undoRing().UndoTop();
    int changes = 0;
    connect(w->txtSource, &QPlainTextEdit::textChanged, [&] { ++changes; });
    w->Undo();
    QCOMPARE(w->body(), stored);
    // The box does announce the restored text, so other listeners stay up to date. Keeping it out
    // of the ring is the job of bRestoring, which has to be false again afterwards or later edits
    // would not be recorded.
    QVERIFY(changes > 0);
    w->Redo();
    w->Undo();
    QCOMPARE(w->undoRing().UndoTop(), top);
    // One step below the top after Undo, Redo, Undo: the index moves but the top does not, since
    // no slot was added.
    QCOMPARE(w->undoRing().UndoIdx(), top - 1);
    QVERIFY(!w->bRestoring);
    fill(QStringLiteral("Undone"));
    w->cmdOK->click();
    QCOMPARE(row(w->msgid).value(8), stored);
}

// The position is counted in characters from the start; -1 stands for the end of the body.
void TestFrmNewMail::undoOfALongBodyRewritesOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("at");
    QTest::newRow("a letter in the middle") << QStringLiteral("x") << 50000;
    QTest::newRow("a line break") << QStringLiteral("\n") << 50000;
    QTest::newRow("lines pasted at the end") << QStringLiteral("p\nq\r\nr") << -1;
    QTest::newRow("a letter at the start") << QStringLiteral("x") << 0;
}

// A restore that lays the whole body out anew freezes the window for a long body:
// the lines the step did not change stay as they are.
void TestFrmNewMail::undoOfALongBodyRewritesOnlyWhatChanged()
{
    QFETCH(QString, typed);
    QFETCH(int, at);
    QString stored;
    for (int line = 0; stored.size() < 100000; ++line)
        stored += QStringLiteral("Line %1 of a long body").arg(line)
            + (line % 3 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    w->setBody(stored);
    QTextDocument* document = w->txtSource->document();
    // A marker attached to a text block. Qt deletes it together with its block, so finding the
    // same pointer later proves that the block was left in place and not rebuilt. The document
    // owns the markers, so the test must not delete them.
    struct Mark : QTextBlockUserData {};
    auto* first = new Mark;
    auto* last = new Mark;
    document->firstBlock().setUserData(first);
    // The body ends with a line end, so the last block is empty and is where the row "at the end"
    // pastes its text. The marker goes on the line before it, the last one that no row changes.
    document->lastBlock().previous().setUserData(last);
    QTextCursor cursor = w->txtSource->textCursor();
    // The count includes the final paragraph mark, behind which the caret cannot go, so the last
    // valid position is one less.
    cursor.setPosition(at < 0 ? document->characterCount() - 1 : at);
    w->txtSource->setTextCursor(cursor);
    w->txtSource->insertPlainText(typed);
    QVERIFY(w->body() != stored);
    w->Undo();
    QCOMPARE(w->body(), stored);
    QCOMPARE(document->firstBlock().userData(), first);
    QCOMPARE(document->lastBlock().previous().userData(), last);
    // Another round trip, to show that a partial rewrite in one direction leaves the text fit for
    // the next one.
    w->Redo();
    w->Undo();
    QCOMPARE(w->body(), stored);
}

// Cancel, ResetFields and SetAttribute all leave the ring alone. ResetFields even adds a step, the
// empty body, which is why the first Undo gives an empty text and the second the message typed
// before.
void TestFrmNewMail::ringOutlivesNewMessagesInTheSameWindow()
{
    w->setBody(QStringLiteral("first message"));
    w->cmdCancel->click();
    w->ResetFields();
    w->SetAttribute(false);
    w->setBody(QStringLiteral("second"));
    w->Undo();
    QCOMPARE(w->body(), QString());
    w->Undo();
    QCOMPARE(w->body(), QStringLiteral("first message"));
}

void TestFrmNewMail::contextMenuOffersTheRingsUndoAndRedo()
{
    w->setBody(QStringLiteral("one"));
    w->setBody(QStringLiteral("two"));
    // createBodyMenu hands the menu to the caller, who has to delete it.
    std::unique_ptr<QMenu> menu(w->createBodyMenu(QPoint(1, 1)));
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (QAction* action : menu->actions()) {
        // The entries are found by the object names Qt gives them in its standard edit menu, since
        // the captions depend on the language.
        if (action->objectName() == QLatin1String("edit-undo"))
            undo = action;
        if (action->objectName() == QLatin1String("edit-redo"))
            redo = action;
    }
    QVERIFY(undo && redo);
    // The window shows the newest text, so there is a step back but none forward. Qt's own entries
    // would both be disabled, because the document's history is switched off.
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QVERIFY(undo->text().endsWith(QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText)));
    QVERIFY(redo->text().endsWith(QKeySequence(Qt::CTRL | Qt::Key_Y).toString(QKeySequence::NativeText)));
    undo->trigger();
    QCOMPARE(w->body(), QStringLiteral("one"));
    // The entries are enabled or disabled when the menu is made, so a new menu is needed to see
    // the state after the Undo.
    menu.reset(w->createBodyMenu(QPoint(1, 1)));
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-redo")) {
            QVERIFY(action->isEnabled());
            action->trigger();
        }
    QCOMPARE(w->body(), QStringLiteral("two"));
}

// The dialog works on the body box whichever page is in front, and its changes pass through the
// ring like typed ones.
void TestFrmNewMail::findAndReplaceActOnTheBody()
{
    w->show();
    w->setBody(QStringLiteral("the cat and the cat\rand the cat"));
    // From the Attachment page the toolbar's Find still acts on the body.
    w->TabStrip1->setCurrentIndex(2);
    toolbarAction(QStringLiteral("Find"))->trigger();
    auto* find = w->findChild<frmFindReplace*>();
    QVERIFY(find && find->isVisible() && !find->IsReplaceDlg());
    find->txtFind->setText(QStringLiteral("cat"));
    find->cmdFindNext->click();
    // "the " takes positions 0 to 3, so the first "cat" starts at 4.
    QCOMPARE(w->txtSource->textCursor().selectionStart(), 4);

    // A second dialog replaces the first; Replace All is one step back.
    w->TabStrip1->setCurrentIndex(0);
    toolbarAction(QStringLiteral("Replace"))->trigger();
    // Opening Replace must remove the Find dialog and not add to it; two dialogs would compete for
    // the same selection.
    QCOMPARE(w->findChildren<frmFindReplace*>().size(), 1);
    auto* replace = w->findChild<frmFindReplace*>();
    QVERIFY(replace->IsReplaceDlg());
    replace->txtFind->setText(QStringLiteral("cat"));
    replace->txtReplace->setText(QStringLiteral("dog"));
    const int top = w->undoRing().UndoTop();
    replace->cmdReplaceAll->click();
    QCOMPARE(w->body(), QStringLiteral("the dog and the dog\rand the dog"));
    // Three words are replaced but one slot is used, so a single Undo restores them all, together
    // with the single CR between the lines.
    QCOMPARE(w->undoRing().UndoTop(), top + 1);
    w->Undo();
    QCOMPARE(w->body(), QStringLiteral("the cat and the cat\rand the cat"));
    replace->cmdReplace->click();
    QCOMPARE(w->undoRing().UndoTop(), top + 1);

    // Saved or cancelled, the editor's dialog goes and acts no more.
    QPointer<frmFindReplace> open = replace;
    w->cmdCancel->click();
    QVERIFY(!open || open->isHidden());
    const QString body = w->body();
    if (open)
        open->cmdReplaceAll->click();
    QCOMPARE(w->body(), body);
}

// Produces a picture for people to look at and is skipped unless a target folder is set, so
// ordinary runs write nothing outside their own folder.
void TestFrmNewMail::screenshot()
{
    const QString shots = qEnvironmentVariable("PP_SCREENSHOT_DIR");
    if (shots.isEmpty())
        QSKIP("set PP_SCREENSHOT_DIR to keep pictures of the window");
    // The page names this picture and a device, so the image shows a loaded picture next to one
    // that was refused.
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x66, 0x99));
    QVERIFY(picture.save(folder->file(QStringLiteral("logo.png"))));
    w->SetAttribute(false);
    w->show();
    w->setBody(QStringLiteral("<h2>Spring news</h2><p><img src=\"logo.png\"> <img src=\"/dev/zero\"></p>"
                              "<p>Dear %%FIRSTNAME%%, our spring offers.</p>"));
    w->combFormat->setEditText(QStringLiteral("HTML"));
    w->combFormat_Validate();
    w->TabStrip1->setCurrentIndex(1);
    // The picture is taken only after the page has arrived; before that the Preview tab is empty.
    QTRY_VERIFY(w->WebBrowser1->toPlainText().contains(QStringLiteral("Spring news")));
    QVERIFY(w->grab().save(shots + QStringLiteral("/frmNewMail-preview.png")));
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated meta-object code has to be
// included at the end, where the class is known.
PP_TEST_MAIN(TestFrmNewMail)
#include "tst_frmnewmail.moc"
