/*
 * Edits one message: header fields, a body with its own undo history, a preview and three
 * attachment paths. The body is read through body() and replaced through setBody(), so loading,
 * importing and undoing share one path, and typing reaches the undo ring through
 * txtSource_Change(). OK gathers the boxes into a MailFields and inserts or updates, depending on
 * the mode set by SetAttribute(). The preview is written to a file at once but drawn only when its
 * page is showing. A filter on the whole application supplies the body's shortcut keys and the
 * status bar's states.
 */
#include "messages/frmNewMail.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/ErrorText.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "messages/BodyLineEnds.h"
#include "messages/BodyText.h"
#include "messages/FindReplace.h"
#include "messages/KeyIndicators.h"
#include "messages/MailStore.h"
#include "messages/frmImWebFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The values are tab positions, so they must follow the order in which buildPages() adds the
// captions; the attachment icon is placed by AttachmentTab.
enum Tab { SourceTab, PreviewTab, AttachmentTab };
// These index StatusPanel. buildStatusBar() creates five labels and treats CapsPanel up to
// InsertPanel as one run, so a new panel has to fit both loops.
enum Panel { CurrentLinePanel, TotalLinePanel, CapsPanel, NumPanel, InsertPanel };

const QString kManagerTitle = QStringLiteral("Email Manager");

// The "Attachment" tab's image: a paper clip.
QIcon attachmentImage()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.moveTo(10.5, 5);
    clip.lineTo(10.5, 12);
    // The arc's box spans x 6.5 to 10.5 and y 10 to 14. Angle 0 is its right edge, (10.5, 12),
    // where the line above ended; a sweep of -180 runs clockwise through the bottom to (6.5, 12),
    // where the next line begins.
    clip.arcTo(6.5, 10, 4, 4, 0, -180);
    clip.lineTo(6.5, 3.5);
    clip.arcTo(6.5, 1.5, 6, 4, 180, -180);
    clip.lineTo(12.5, 12.5);
    clip.arcTo(4.5, 8.5, 8, 6, 0, -180);
    clip.lineTo(4.5, 5);
    p.setPen(QPen(QColor(60, 60, 60), 1.3));
    p.drawPath(clip);
    return QIcon(pixmap);
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLabel* panelLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setMargin(1);
    return label;
}
}

frmNewMail::frmNewMail(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Mail"));
    setSizeGripEnabled(false);
    tmpSource = ProgramFolder::file(QStringLiteral("source.htm"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(8, 4, 8, 6);
    content->setSpacing(6);
    root->addLayout(content, 1);

    buildHeader();
    content->addWidget(Frame1);

    buildPages();
    auto* tabs = new QVBoxLayout;
    tabs->setSpacing(0);
    tabs->addWidget(TabStrip1);
    auto* pageArea = new QFrame(this);
    pageArea->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* pages = new QGridLayout(pageArea);
    pages->setContentsMargins(6, 4, 6, 6);
    // The three pages share one grid cell, and TabStrip1_Click() hides and shows them to switch.
    pages->addWidget(fmSource, 0, 0);
    pages->addWidget(fmPreview, 0, 0);
    pages->addWidget(fmAttachment, 0, 0);
    tabs->addWidget(pageArea, 1);
    content->addLayout(tabs, 1);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {cmdCancel, cmdOK}) {
        // A dialog's push buttons are auto-default unless told otherwise, and Enter in a header
        // box would then press one of these.
        b->setAutoDefault(false);
        b->setMinimumWidth(73);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    buttons->addStretch(1);
    content->addLayout(buttons);

    buildStatusBar();
    root->addWidget(StatusBar1);

    // Row by row through the header, then the tabs, the page's controls and the buttons.
    QList<QWidget*> order = {txtSendername, combFormat, txtSendermail, txtReplymail, txtSubject, TabStrip1};
    // Separators accept no focus and drop out here, while the tool buttons and the two font lists
    // stay. This relies on the focus policy that buildToolbar() sets.
    for (QAction* action : Toolbar2->actions())
        if (QWidget* tool = Toolbar2->widgetForAction(action); tool && tool->focusPolicy() != Qt::NoFocus)
            order << tool;
    order << txtSource << WebBrowser1 << txtAtt01 << cmdAtt01 << txtAtt02 << cmdAtt02 << txtAtt03 << cmdAtt03
          << cmdCancel << cmdOK;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(cmdOK, &QPushButton::clicked, this, &frmNewMail::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewMail::cmdCancel_Click);
    connect(cmdAtt01, &QPushButton::clicked, this, &frmNewMail::cmdAtt01_Click);
    connect(cmdAtt02, &QPushButton::clicked, this, &frmNewMail::cmdAtt02_Click);
    connect(cmdAtt03, &QPushButton::clicked, this, &frmNewMail::cmdAtt03_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmNewMail::cmdOpen_Click);
    connect(cmdWeb, &QPushButton::clicked, this, &frmNewMail::cmdWeb_Click);
    connect(txtSource, &QWidget::customContextMenuRequested, this, &frmNewMail::txtSource_ContextMenu);
    connect(TabStrip1, &QTabBar::currentChanged, this, &frmNewMail::TabStrip1_Click);
    connect(txtSource, &QPlainTextEdit::textChanged, this, &frmNewMail::txtSource_Change);
    for (QLineEdit* box : {txtAtt01, txtAtt02, txtAtt03})
        connect(box, &QLineEdit::textChanged, this, &frmNewMail::showAttachmentImage);
    // One filter for the body box, the format box and the lock keys' states, which
    // key events anywhere in the window carry.
    qApp->installEventFilter(this);

    // The list must be filled before a family is looked up, and both lists get their first choice
    // before their signals are connected.
    LoadFonts();
    int font = cbFonts->findText(QStringLiteral("Arial"));
    // Without Arial, a family of the same metrics, or whatever the font system puts in its place.
    for (const QString& standIn : {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                   QFontInfo(QFont(QStringLiteral("Arial"))).family()}) {
        // findText() gives -1 for a family that is not installed. Once one is found, the later
        // names are passed over; if none is, the first family in the list is taken.
        if (font < 0)
            font = cbFonts->findText(standIn);
    }
    cbFonts->setCurrentIndex(font < 0 ? 0 : font);
    // The sizes run from 8, so index 2 is 10 points.
    cbFontSize->setCurrentIndex(2);
    // The handlers are not connected yet, so the first font is applied by hand.
    cbFonts_Click();
    cbFontSize_Click();
    connect(cbFonts, &QComboBox::currentIndexChanged, this, &frmNewMail::cbFonts_Click);
    connect(cbFontSize, &QComboBox::currentIndexChanged, this, &frmNewMail::cbFontSize_Click);

    // The first tab became current before its signal was connected, so this call hides the other
    // two pages.
    TabStrip1_Click();
    GetCurrentLine();
    showInsertState();

    setMinimumHeight(kMinimumHeight);
    resize(686, 525);
}

frmNewMail::~frmNewMail() = default;

void frmNewMail::buildHeader()
{
    Frame1 = new QGroupBox(QStringLiteral(" Mail Header "), this);
    txtSendername = new QLineEdit(Frame1);
    txtSendermail = new QLineEdit(Frame1);
    txtReplymail = new QLineEdit(Frame1);
    txtSubject = new QLineEdit(Frame1);
    combFormat = new QComboBox(Frame1);
    combFormat->setEditable(true);
    // Typed text is accepted but does not become a list entry. The box can therefore hold more
    // than the two listed formats, and cmdOK_Click() settles what is stored.
    combFormat->setInsertPolicy(QComboBox::NoInsert);
    combFormat->addItems({QStringLiteral("HTML"), QStringLiteral("TEXT")});
    combFormat->setEditText(QStringLiteral("TEXT"));

    lbSendername = buddyLabel(QStringLiteral("Sender Name :"), txtSendername, Frame1);
    lbFormat = buddyLabel(QStringLiteral("Format :"), combFormat, Frame1);
    lbSendermail = buddyLabel(QStringLiteral("Sender Email :"), txtSendermail, Frame1);
    lbReplymail = buddyLabel(QStringLiteral("Reply Email :"), txtReplymail, Frame1);
    lbSubject = buddyLabel(QStringLiteral("Subject :"), txtSubject, Frame1);

    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(16, 6, 12, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->addWidget(lbSendername, 0, 0);
    grid->addWidget(txtSendername, 0, 1);
    grid->addWidget(lbFormat, 0, 2);
    grid->addWidget(combFormat, 0, 3);
    grid->addWidget(lbSendermail, 1, 0);
    grid->addWidget(txtSendermail, 1, 1);
    grid->addWidget(lbReplymail, 1, 2);
    grid->addWidget(txtReplymail, 1, 3);
    grid->addWidget(lbSubject, 2, 0);
    grid->addWidget(txtSubject, 2, 1, 1, 3);
    grid->setColumnMinimumWidth(0, 74);
    grid->setColumnMinimumWidth(2, 62);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(3, 3);
}

void frmNewMail::buildPages()
{
    TabStrip1 = new QTabBar(this);
    TabStrip1->setExpanding(false);
    TabStrip1->setFocusPolicy(Qt::StrongFocus);
    for (const QString& caption : {QStringLiteral("Source"), QStringLiteral("Preview"), QStringLiteral("Attachment")}) {
        const int tab = TabStrip1->addTab(caption);
        // The caption doubles as the tab's key, which TabStrip1_Click() compares instead of the
        // position.
        TabStrip1->setTabData(tab, caption);
    }

    fmSource = new QFrame(this);
    txtSource = new QPlainTextEdit(fmSource);
    txtSource->setAccessibleName(QStringLiteral("Message body"));
    // This object is attached to the box's document and carries the body's line ends. Code that
    // needs the message's text should go through body() and setBody(), since the box's own plain
    // text knows only "\n".
    m_lineEnds = new BodyLineEnds(txtSource->document());
    // The undo ring answers Ctrl+Z and Ctrl+Y, not the box's own undo.
    txtSource->setUndoRedoEnabled(false);
    txtSource->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab goes on to the next control; Ctrl+Tab types a tab.
    txtSource->setTabChangesFocus(true);
    cmdOpen = new QPushButton(QStringLiteral("Import File"), fmSource);
    // The button stays hidden and serves the toolbar: Toolbar2_ButtonClick() calls click() on it,
    // which works on a hidden button as long as it is enabled.
    cmdOpen->hide();
    cmdWeb = new QPushButton(QStringLiteral("Import URL"), fmSource);
    cmdWeb->hide();
    // Builds the bar as a child of fmSource, so it comes after that frame and before the layout
    // that takes the bar in.
    buildToolbar();
    auto* source = new QVBoxLayout(fmSource);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(3);
    source->addWidget(Toolbar2);
    source->addWidget(txtSource, 1);

    fmPreview = new QFrame(this);
    WebBrowser1 = new PageBrowser(fmPreview);
    WebBrowser1->setVisible(false);
    auto* preview = new QVBoxLayout(fmPreview);
    preview->setContentsMargins(0, 2, 0, 0);
    preview->addWidget(WebBrowser1);

    fmAttachment = new QFrame(this);
    auto* attachments = new QGridLayout(fmAttachment);
    attachments->setContentsMargins(16, 20, 16, 4);
    attachments->setVerticalSpacing(3);
    // The arrays hold the addresses of the member pointers, so the loop fills the members
    // themselves. In each round the box is created before its label, which needs it as its buddy.
    QLineEdit** boxes[] = {&txtAtt01, &txtAtt02, &txtAtt03};
    QPushButton** pickers[] = {&cmdAtt01, &cmdAtt02, &cmdAtt03};
    QLabel** labels[] = {&lbAtt01, &lbAtt02, &lbAtt03};
    for (int row = 0; row < 3; ++row) {
        *boxes[row] = new QLineEdit(fmAttachment);
        *pickers[row] = new QPushButton(QStringLiteral("..."), fmAttachment);
        (*pickers[row])->setAutoDefault(false);
        (*pickers[row])->setFixedWidth(33);
        *labels[row] = buddyLabel(QStringLiteral("Attachment :"), *boxes[row], fmAttachment);
        attachments->addWidget(*labels[row], row, 0);
        attachments->addWidget(*boxes[row], row, 1);
        attachments->addWidget(*pickers[row], row, 2);
    }
    attachments->setColumnMinimumWidth(0, 74);
    attachments->setColumnStretch(1, 1);
    attachments->setRowStretch(3, 1);
}

void frmNewMail::buildToolbar()
{
    Toolbar2 = new QToolBar(fmSource);
    Toolbar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Toolbar2->setIconSize(QSize(16, 16));
    // The key goes into the action's data and Toolbar2_ButtonClick() decides by it, so a caption
    // can differ from its key: "OpenWeb" is shown as "URL".
    const auto button = [this](const QString& key, const QString& tip, const QString& caption = QString()) {
        QAction* action = Toolbar2->addAction(caption.isEmpty() ? key : caption);
        action->setData(key);
        action->setToolTip(tip);
        return action;
    };
    button(QStringLiteral("Open"), QStringLiteral("Open"));
    button(QStringLiteral("OpenWeb"), QStringLiteral("Open URL"), QStringLiteral("URL"));
    Toolbar2->addSeparator();
    button(QStringLiteral("Cut"), QStringLiteral("Cut"));
    button(QStringLiteral("Copy"), QStringLiteral("Copy"));
    button(QStringLiteral("Paste"), QStringLiteral("Paste"));
    Toolbar2->addSeparator();
    button(QStringLiteral("Find"), QStringLiteral("Find"));
    button(QStringLiteral("Replace"), QStringLiteral("Replace"));
    button(QStringLiteral("Undo"), QStringLiteral("Undo"));
    button(QStringLiteral("Redo"), QStringLiteral("Redo"));
    Toolbar2->addSeparator();
    QAction* insert = button(QStringLiteral("Insert"), QStringLiteral("Insert variable into the email"));
    auto* menu = new QMenu(this);
    for (const BodyText::Token& token : BodyText::tokens()) {
        QAction* item = menu->addAction(QString::fromLatin1(token.caption));
        // Toolbar2_ButtonMenuClick() finds the token again by this key, not by the caption.
        item->setData(QString::fromLatin1(token.key));
    }
    insert->setMenu(menu);
    connect(menu, &QMenu::triggered, this, &frmNewMail::Toolbar2_ButtonMenuClick);
    connect(Toolbar2, &QToolBar::actionTriggered, this, &frmNewMail::Toolbar2_ButtonClick);
    for (QAction* action : Toolbar2->actions()) {
        // Separators are not tool buttons, so the cast gives null and they are skipped.
        if (auto* tool = qobject_cast<QToolButton*>(Toolbar2->widgetForAction(action))) {
            // A toolbar gives its buttons no focus. With TabFocus they can join the constructor's
            // tab order, while a mouse click still leaves the focus in the body box.
            tool->setFocusPolicy(Qt::TabFocus);
            tool->setObjectName(QStringLiteral("Toolbar2_") + action->data().toString());
            // Ten captions and the two font lists fit the window's first width.
            tool->setMaximumWidth(tool->fontMetrics().horizontalAdvance(action->text()) + (action == insert ? 16 : 6));
            // With an instant popup a press opens the menu and does not trigger the button's own
            // action, which is why Toolbar2_ButtonClick() has no case for "Insert".
            if (action == insert)
                tool->setPopupMode(QToolButton::InstantPopup);
        }
    }
    Toolbar2->addSeparator();

    cbFonts = new QComboBox(Toolbar2);
    cbFonts->setFixedWidth(165);
    cbFonts->setAccessibleName(QStringLiteral("Font"));
    cbFontSize = new QComboBox(Toolbar2);
    cbFontSize->setFixedWidth(53);
    cbFontSize->setAccessibleName(QStringLiteral("Font size"));
    for (int size = 8; size <= 16; ++size)
        cbFontSize->addItem(QString::number(size));
    Toolbar2->addWidget(cbFonts);
    Toolbar2->addWidget(cbFontSize);
}

void frmNewMail::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(true);
    for (int panel = 0; panel < 5; ++panel)
        StatusPanel[panel] = panelLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel[CurrentLinePanel], 1);
    StatusBar1->addWidget(StatusPanel[TotalLinePanel], 1);
    // Permanent widgets sit at the right end and are not covered by temporary status messages.
    for (int panel = CapsPanel; panel <= InsertPanel; ++panel) {
        StatusPanel[panel]->setMinimumWidth(44);
        StatusPanel[panel]->setAlignment(Qt::AlignCenter);
        StatusBar1->addPermanentWidget(StatusPanel[panel]);
    }
}

// Clears the seven line boxes and the body. The format, the edit mode and the message id stay as
// they were, so callers set the format and call SetAttribute() themselves.
void frmNewMail::ResetFields()
{
    for (QLineEdit* box : {txtSendername, txtSendermail, txtReplymail, txtSubject, txtAtt01, txtAtt02, txtAtt03})
        box->clear();
    setBody(QString());
}

void frmNewMail::LoadFonts()
{
    cbFonts->addItems(QFontDatabase::families());
}

void frmNewMail::SetAttribute(bool pisEdit)
{
    // cmdOK_Click() chooses between update and insert by this flag; the title and the button's
    // caption only follow it.
    isEdit = pisEdit;
    setWindowTitle(pisEdit ? QStringLiteral("Edit Email") : QStringLiteral("Create Email"));
    cmdOK->setText(pisEdit ? QStringLiteral("Save") : QStringLiteral("Create"));
}

void frmNewMail::Get_Msg(qint32 pmsgid)
{
    try {
        // Kept for UpdateMsg(), which stores under this id.
        msgid = pmsgid;
        MailFields mail;
        // The whole message is read before a box is touched, so a failed read leaves the fields as
        // they were.
        MailStore::read(ConnStr::sysFile(), pmsgid, mail);
        txtSubject->setText(mail.subject);
        txtSendername->setText(mail.sendername);
        txtSendermail->setText(mail.senderemail);
        txtReplymail->setText(mail.replyemail);
        txtAtt01->setText(mail.attach01);
        txtAtt02->setText(mail.attach02);
        txtAtt03->setText(mail.attach03);
        setBody(mail.source);
        txtSource->setVisible(true);
        // Anything but exactly "TEXT" is shown as HTML, the same rule that cmdOK_Click() applies
        // when storing.
        if (mail.format != QLatin1String("TEXT")) {
            combFormat->setEditText(QStringLiteral("HTML"));
            WebBrowser1->setVisible(true);
            RefreshPreview();
        } else {
            combFormat->setEditText(QStringLiteral("TEXT"));
            WebBrowser1->setVisible(false);
        }
        showAttachmentImage();
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("Get_Msg :  "));
    }
}

QString frmNewMail::body() const
{
    return m_lineEnds->text();
}

void frmNewMail::setBody(const QString& text)
{
    // An equal text ends here: nothing is recorded for undo and the caret stays where it is.
    if (text == body())
        return;
    // One change, recorded once its line ends are in place.
    m_settingBody = true;
    m_lineEnds->setText(text);
    // A new text puts the caret at its start, so Find Next searches all of it.
    txtSource->moveCursor(QTextCursor::Start);
    m_settingBody = false;
    // While m_settingBody was set, the box's change signals recorded nothing, so the finished text
    // is recorded by this one call. During an undo or redo bRestoring still holds, and only the
    // line display is refreshed.
    txtSource_Change();
}

MailFields frmNewMail::fields() const
{
    // The values are matched to the members of MailFields by position. They are strings, so two in
    // the wrong order would compile without a word.
    return {txtSubject->text(),   txtSendername->text(),     txtSendermail->text(),
            txtReplymail->text(), combFormat->currentText(), txtAtt01->text(),
            txtAtt02->text(),     txtAtt03->text(),          body()};
}

void frmNewMail::cmdOK_Click()
{
    const QString problem = MailStore::validationMessage(fields());
    if (!problem.isEmpty()) {
        ui().msgBox(problem, Ui::Ok, kManagerTitle);
        return;
    }
    // The box can hold typed text, and the comparison is exact: "text" in small letters becomes
    // "HTML" too. It has to happen before the store, because fields() reads this box again.
    if (combFormat->currentText() != QLatin1String("TEXT"))
        combFormat->setEditText(QStringLiteral("HTML"));
    try {
        if (isEdit)
            UpdateMsg();
        else
            InsertMsg();
    } catch (const AppError& e) {
        // The caller must not take a message for stored that is not: rtn stays, the window stays open.
        showErrorBox(e);
        return;
    }
    rtn = 1;
    accept();
}

void frmNewMail::InsertMsg()
{
    // The new message's id replaces the one held before.
    msgid = MailStore::insert(ConnStr::sysFile(), fields());
}

void frmNewMail::UpdateMsg()
{
    MailStore::update(ConnStr::sysFile(), msgid, fields());
}

void frmNewMail::cmdCancel_Click()
{
    rtn = 0;
    reject();
}

void frmNewMail::RefreshPreview()
{
    QString page = body() + QLatin1String("\r\n");
    // Opening truncates the last page. A write may only reach the buffer, so flush() is checked as
    // well. A failure at any of these steps throws before the pending page is replaced.
    QFile file(tmpSource);
    // The message is the user's alone.
    if (!ProgramFolder::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page.toUtf8()) < 0
        || !file.flush())
        throw AppError(ErrorNumber::FileAccess, applicationTitle(),
                       QStringLiteral("Cannot write %1: %2").arg(tmpSource, file.errorString()));
    file.close();
    // A long page takes the text engine a while: it is built when its tab is shown.
    m_previewPage = std::move(page);
    m_previewPending = true;
    // isHidden() tells whether the page itself was hidden, not whether the window is on screen.
    // With the preview page in front the new text is drawn at once; otherwise it waits for
    // TabStrip1_Click().
    if (!fmPreview->isHidden())
        showPreview();
}

void frmNewMail::showPreview()
{
    // RefreshPreview() and TabStrip1_Click() may both call this for one page; the flag lets the
    // second call do nothing.
    if (!m_previewPending)
        return;
    m_previewPending = false;
    // The file's page, built off the window's thread.
    WebBrowser1->showPage(std::exchange(m_previewPage, QString()),
                          QUrl::fromLocalFile(QFileInfo(tmpSource).absoluteFilePath()));
}

void frmNewMail::TabStrip1_Click()
{
    const QString key = TabStrip1->tabData(TabStrip1->currentIndex()).toString();
    if (key == QLatin1String("Source")) {
        fmSource->show();
        fmPreview->hide();
        fmAttachment->hide();
    } else if (key == QLatin1String("Preview")) {
        // A message that is not HTML has no preview, so its source stays in view under this tab.
        if (combFormat->currentText() != QLatin1String("HTML")) {
            fmSource->show();
            fmPreview->hide();
        } else {
            try {
                // Run on each switch to this tab, so the preview has the latest edits. Coming from
                // another tab the page is still hidden, so this only writes the file and queues
                // the text; showPreview() below draws it.
                RefreshPreview();
            } catch (const AppError& e) {
                showErrorBox(e);
                // Leaves before a page is shown or hidden, so the one in view stays.
                return;
            }
            fmSource->hide();
            fmPreview->show();
            showPreview();
        }
        fmAttachment->hide();
    } else if (key == QLatin1String("Attachment")) {
        fmSource->hide();
        fmPreview->hide();
        fmAttachment->show();
    }
}

void frmNewMail::combFormat_Validate()
{
    // Called when the format box loses the focus, through eventFilter(), and directly by
    // cmdWeb_Click(), which sets the format without the focus moving.
    WebBrowser1->setVisible(combFormat->currentText() == QLatin1String("HTML"));
}

void frmNewMail::showAttachmentImage()
{
    const bool any = !txtAtt01->text().isEmpty() || !txtAtt02->text().isEmpty() || !txtAtt03->text().isEmpty();
    // An empty icon removes the paper clip once the last path is cleared.
    TabStrip1->setTabIcon(AttachmentTab, any ? attachmentImage() : QIcon());
}

void frmNewMail::pickAttachment(int slot, QLineEdit* box)
{
    const QString chosen = ui().openFileName(QStringLiteral("Attachement %1").arg(slot), ProgramFolder::path(),
                                             QStringLiteral("All(*.*) (*)"));
    // With no file chosen the box keeps its path.
    if (!chosen.isEmpty())
        box->setText(QFileInfo(chosen).absoluteFilePath());
}

void frmNewMail::cmdAtt01_Click()
{
    pickAttachment(1, txtAtt01);
}

void frmNewMail::cmdAtt02_Click()
{
    pickAttachment(2, txtAtt02);
}

void frmNewMail::cmdAtt03_Click()
{
    pickAttachment(3, txtAtt03);
}

void frmNewMail::cmdOpen_Click()
{
    const QString chosen = ui().openFileName(QStringLiteral("Open File"), QString(),
                                             QStringLiteral("TXT/HTM (*.txt *.htm *.html)"));
    if (chosen.isEmpty())
        return;
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly))
        return;
    BusyCursor busy;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so the error state is what shows
    // whether the bytes are complete.
    if (file.error() != QFileDevice::NoError)
        return;
    // Decoded with replacement characters, the body would be saved damaged.
    if (const qint64 line = BodyText::firstLineNotUtf8(bytes)) {
        ui().msgBox(
            QStringLiteral("The file %1 is not UTF-8 text (line %2). Save it as UTF-8 text and import it again.")
                .arg(QDir::toNativeSeparators(chosen))
                .arg(line),
            Ui::Ok, QString(), Ui::Exclamation);
        return;
    }
    // Through setBody() the import is one step for Undo, however long the file is.
    setBody(BodyText::fromImportedFile(bytes));
}

void frmNewMail::cmdWeb_Click()
{
    frmImWebFile& dialog = ::window<frmImWebFile>();
    // Both results are reset first, because the dialog object is reused and would otherwise still
    // hold the last import.
    dialog.rtn = 0;
    dialog.pSource.clear();
    dialog.exec();
    if (dialog.rtn != 1)
        return;
    combFormat->setEditText(QStringLiteral("HTML"));
    combFormat_Validate();
    setBody(dialog.pSource);
    try {
        // If this fails, the imported body and the format stay; only the preview is not renewed.
        RefreshPreview();
    } catch (const AppError& e) {
        showErrorBox(e);
    }
}

void frmNewMail::cbFonts_Click()
{
    // Starts from the font in use, so the size is kept; cbFontSize_Click() keeps the family in the
    // same way.
    QFont font = txtSource->font();
    font.setFamily(cbFonts->currentText());
    font.setBold(false);
    txtSource->setFont(font);
}

void frmNewMail::cbFontSize_Click()
{
    QFont font = txtSource->font();
    font.setPointSize(cbFontSize->currentText().toInt());
    font.setBold(false);
    txtSource->setFont(font);
}

void frmNewMail::Toolbar2_ButtonClick(QAction* button)
{
    const QString key = button->data().toString();
    if (key == QLatin1String("Open"))
        cmdOpen->click();
    else if (key == QLatin1String("OpenWeb"))
        cmdWeb->click();
    else if (key == QLatin1String("Find"))
        ShowFindReplace(false, this, txtSource);
    else if (key == QLatin1String("Replace"))
        ShowFindReplace(true, this, txtSource);
    else if (key == QLatin1String("Undo"))
        Undo();
    else if (key == QLatin1String("Redo"))
        Redo();
    else if (key == QLatin1String("Cut"))
        cutSelection();
    else if (key == QLatin1String("Copy"))
        copySelection();
    else if (key == QLatin1String("Paste"))
        pasteClipboard();
}

void frmNewMail::Toolbar2_ButtonMenuClick(QAction* item)
{
    const QString key = item->data().toString();
    for (const BodyText::Token& token : BodyText::tokens()) {
        if (key == QLatin1String(token.key))
            insertToken(token.token);
    }
}

void frmNewMail::insertToken(Personalize::Token token)
{
    // The enum value is the index into the table of token texts.
    BodyText::insertAtCaret(*txtSource, Personalize::tokens()[token]);
}

void frmNewMail::InsertSendDate()
{
    insertToken(Personalize::SendDate);
}

void frmNewMail::InsertEmail()
{
    insertToken(Personalize::Email);
}

void frmNewMail::InsertFirstname()
{
    insertToken(Personalize::FirstName);
}

void frmNewMail::InsertLastname()
{
    insertToken(Personalize::LastName);
}

void frmNewMail::InsertTitle()
{
    insertToken(Personalize::Title);
}

void frmNewMail::InsertContact()
{
    insertToken(Personalize::Contact);
}

void frmNewMail::InsertCompany()
{
    insertToken(Personalize::Company);
}

void frmNewMail::InsertMemo()
{
    insertToken(Personalize::Memo);
}

void frmNewMail::cutSelection()
{
    // textCursor() returns a copy. The removal changes the document, but the box takes the new
    // caret only through setTextCursor().
    QTextCursor cursor = txtSource->textCursor();
    if (!cursor.hasSelection())
        return;
    // Copied before the removal, while the box still has the selection that clipboardText() reads.
    QGuiApplication::clipboard()->setText(BodyText::clipboardText(*txtSource));
    cursor.removeSelectedText();
    txtSource->setTextCursor(cursor);
}

void frmNewMail::copySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Copying without a selection empties the clipboard, whereas cutting without one leaves it
    // alone.
    clipboard->clear();
    if (txtSource->textCursor().hasSelection())
        clipboard->setText(BodyText::clipboardText(*txtSource));
}

void frmNewMail::pasteClipboard()
{
    QTextCursor cursor = txtSource->textCursor();
    // insertText() replaces the selection, if there is one, and takes the clipboard's plain text.
    cursor.insertText(QGuiApplication::clipboard()->text());
    txtSource->setTextCursor(cursor);
}

void frmNewMail::txtSource_Change()
{
    // Text that comes from the ring must not go back in as a new step, and setBody() records its
    // own result once it is complete. Typing, cutting, pasting and inserted tokens are recorded
    // here.
    if (!bRestoring && !m_settingBody)
        m_ring.record(body(), txtSource->textCursor().selectionStart());
    GetCurrentLine();
}

void frmNewMail::Undo()
{
    // Set around restore() so that the changes it makes are not recorded as new steps.
    bRestoring = true;
    restore(m_ring.undo());
    bRestoring = false;
}

void frmNewMail::Redo()
{
    // With nothing to redo, the text and the caret are left untouched.
    if (const std::optional<UndoRing::Snapshot> snapshot = m_ring.redo()) {
        bRestoring = true;
        restore(*snapshot);
        bRestoring = false;
    }
}

// The box is drawn once, with the caret in place.
void frmNewMail::restore(const UndoRing::Snapshot& snapshot)
{
    txtSource->setUpdatesEnabled(false);
    // This moves the caret to the start, so the snapshot's caret is applied after it.
    setBody(snapshot.text);
    QTextCursor cursor = txtSource->textCursor();
    // characterCount() includes the closing paragraph mark: "abc" counts 4, so the last position
    // is 3, and a snapshot caret of 10 becomes 3. An empty document counts 1 and gives 0.
    cursor.setPosition(std::clamp(snapshot.caret, 0, txtSource->document()->characterCount() - 1));
    txtSource->setTextCursor(cursor);
    txtSource->setUpdatesEnabled(true);
    txtSource->ensureCursorVisible();
    txtSource->viewport()->update();
    // setBody() showed the line for a caret at the start; this shows the restored one.
    GetCurrentLine();
}

QMenu* frmNewMail::createBodyMenu(const QPoint& position)
{
    QMenu* menu = txtSource->createStandardContextMenu(position);
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        const bool redo = action->objectName() == QLatin1String("edit-redo");
        if (!undo && !redo)
            continue;
        // The standard entries drive the box's own undo, which is switched off. Their old
        // connections are dropped before they are tied to the ring.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        const QKeySequence key(undo ? QKeySequence(Qt::CTRL | Qt::Key_Z) : QKeySequence(Qt::CTRL | Qt::Key_Y));
        action->setText((undo ? tr("&Undo") : tr("&Redo")) + QLatin1Char('\t')
                        + key.toString(QKeySequence::NativeText));
        // Undo stays enabled at all times. Redo is enabled only while the ring's index differs
        // from its top, that is, while there are undone steps.
        action->setEnabled(undo || m_ring.UndoIdx() != m_ring.UndoTop());
        connect(action, &QAction::triggered, this, undo ? &frmNewMail::Undo : &frmNewMail::Redo);
    }
    return menu;
}

void frmNewMail::txtSource_ContextMenu(const QPoint& position)
{
    // The caller owns a standard context menu, so it is deleted when this function ends.
    const std::unique_ptr<QMenu> menu(createBodyMenu(position));
    menu->exec(txtSource->viewport()->mapToGlobal(position));
}

void frmNewMail::GetCurrentLine()
{
    const QTextDocument* document = txtSource->document();
    const int caretLine = document->findBlock(txtSource->textCursor().selectionStart()).blockNumber();
    StatusPanel[CurrentLinePanel]->setText(BodyText::currentLineText(caretLine + 1));
    StatusPanel[TotalLinePanel]->setText(BodyText::totalLineText(document->blockCount()));
}

void frmNewMail::showKeyStates(quint32 nativeModifiers)
{
    const KeyIndicators::LockStates locks = KeyIndicators::fromNativeModifiers(QGuiApplication::platformName(),
                                                                               nativeModifiers);
    // Three states are shown: on is the text enabled, off is the same text greyed, and a state
    // that is not known leaves the panel empty.
    const auto show = [](QLabel* panel, const std::optional<bool>& on, const QString& text) {
        panel->setText(on ? text : QString());
        panel->setEnabled(on.value_or(false));
    };
    show(StatusPanel[CapsPanel], locks.capsLock, QStringLiteral("CAPS"));
    show(StatusPanel[NumPanel], locks.numLock, QStringLiteral("NUM"));
}

void frmNewMail::showInsertState()
{
    StatusPanel[InsertPanel]->setText(txtSource->overwriteMode() ? QStringLiteral("OVR") : QStringLiteral("INS"));
}

void frmNewMail::keyPressEvent(QKeyEvent* event)
{
    // Esc is no Cancel here: it would throw away what was typed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmNewMail::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        // The filter also sees key events sent to objects that are not widgets, for which the cast
        // gives null.
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf() holds only within one window, so keys typed in a dialog opened from here
        // do not count.
        if (widget && (widget == this || isAncestorOf(widget)))
            showKeyStates(static_cast<QKeyEvent*>(event)->nativeModifiers());
    }
    if (watched == txtSource && type == QEvent::KeyPress) {
        // The status shows the line from before the key; the change that follows refreshes it.
        GetCurrentLine();
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the plain key toggles overwriting; with Shift or Ctrl it goes on to the box.
        // Returning true keeps the box from handling the key as well.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            txtSource->setOverwriteMode(!txtSource->overwriteMode());
            showInsertState();
            return true;
        }
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            txtSource->insertPlainText(QStringLiteral("\t"));
            return true;
        }
        // Exactly Ctrl: Ctrl+Shift+Z and Ctrl+Alt+Z are ordinary keys.
        if (key->modifiers() == Qt::ControlModifier) {
            // These keys are taken from the box, and other Ctrl combinations go on to it.
            switch (key->key()) {
            case Qt::Key_Z: Undo(); return true;
            case Qt::Key_Y: Redo(); return true;
            case Qt::Key_F: ShowFindReplace(false, this, txtSource); return true;
            default: break;
            }
        }
    } else if (watched == txtSource->viewport() && type == QEvent::MouseButtonRelease) {
        // A click can move the caret without changing the text, so no change signal would refresh
        // the line.
        GetCurrentLine();
    } else if (watched == combFormat && type == QEvent::FocusOut) {
        combFormat_Validate();
    }
    return QDialog::eventFilter(watched, event);
}
