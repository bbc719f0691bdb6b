/*
 * Runs the Options window: it shows the stored settings on two tab pages and writes them back on
 * Apply. Values go from Settings through showSettings() into the controls and return through
 * edited(). Close reloads the stored values before hiding the window, so edits that were not
 * applied are dropped. A changed password is asked for a second time when the focus leaves its
 * box; the event filter starts this, at once for keyboard moves and after the button release for
 * mouse clicks. m_keyringBusy bars Apply and Close during a keyring call, which may run its own
 * event loop.
 */
#include "settings/frmPinfo.h"

#include "common/AppError.h"
#include "common/ErrorText.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString CrLf = QStringLiteral("\r\n");

// Focus that moves inside the window, as opposed to the window itself losing or
// regaining activation (another window, a box of our own) or a popup.
bool movesWithinWindow(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::NoFocusReason;
}

QPushButton* plainButton(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    // Enter and Escape press neither button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* labelFor(const QString& caption, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}
}

frmPinfo::frmPinfo(QWidget* parent)
    : QDialog(parent)
{
    // A tool window whose title bar has no close button: Close is the only way out.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral(" Options"));
    setSizeGripEnabled(true);
    buildControls();
    resize(413, 402);
    // Comes last because it writes into the controls built above. A slow keyring can show its wait
    // box here, before this window is visible.
    LoadOptions();
}

void frmPinfo::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 7, 3);
    root->setSpacing(3);
    root->addWidget(buildHeader());

    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    // Both frames are made without a parent, and addTab() hands them to the tab widget, which then
    // owns them. They must exist before the page builders run, since those parent their controls
    // to them.
    Frame1 = new QFrame;
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::NoFrame);
    Frame2 = new QFrame;
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::NoFrame);
    TabStrip1->addTab(Frame1, QStringLiteral("General"));
    TabStrip1->addTab(Frame2, QStringLiteral("Un-subscribed List"));
    buildGeneralPage();
    buildUnsubscribedPage();
    root->addWidget(TabStrip1, 1);

    cmdClose = plainButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    Command1 = plainButton(QStringLiteral("Apply"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    buttons->addWidget(Command1);
    root->addLayout(buttons);

    // Connected only at this point because chkLogin and txtPassword are created by the page
    // builders.
    connect(cmdClose, &QPushButton::clicked, this, &frmPinfo::cmdClose_Click);
    connect(Command1, &QPushButton::clicked, this, &frmPinfo::Command1_Click);
    connect(chkLogin, &QCheckBox::toggled, this, &frmPinfo::chkLogin_Click);
    // Lets eventFilter() see the focus enter and leave the password box. The same filter is put on
    // the whole application only while a mouse click waits for its confirmation.
    txtPassword->installEventFilter(this);
    setTabOrder();
}

QWidget* frmPinfo::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    Image1 = new QLabel(header);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The style's own icon is used when the desktop theme has none of that name.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("preferences-system"),
                                        style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    Image1->setPixmap(icon.pixmap(32, 32));
    Image1->setFixedSize(32, 32);
    row->addWidget(Image1, 0, Qt::AlignTop);

    // The grey band sits a little lower than the icon, as drawn.
    auto* bandColumn = new QVBoxLayout;
    bandColumn->setContentsMargins(0, 4, 0, 0);
    Shape1 = new QFrame(header);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::NoFrame);
    Shape1->setAutoFillBackground(true);
    // One palette serves the band and its label: Window paints the grey, WindowText the white
    // title.
    QPalette band = Shape1->palette();
    band.setColor(QPalette::Window, QColor(128, 128, 128));
    band.setColor(QPalette::WindowText, Qt::white);
    Shape1->setPalette(band);
    Shape1->setFixedHeight(29);
    Shape1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    lbJob = new QLabel(QStringLiteral("System Options"), Shape1);
    lbJob->setObjectName(QStringLiteral("lbJob"));
    QFont title(QStringLiteral("Arial"), 12, QFont::Bold);
    lbJob->setFont(title);
    lbJob->setPalette(band);
    auto* bandRow = new QHBoxLayout(Shape1);
    bandRow->setContentsMargins(8, 0, 8, 0);
    bandRow->addWidget(lbJob);
    bandColumn->addWidget(Shape1);
    bandColumn->addStretch(1);
    row->addLayout(bandColumn, 1);
    return header;
}

void frmPinfo::buildGeneralPage()
{
    txtOperator = new QLineEdit(Frame1);
    txtOperator->setObjectName(QStringLiteral("txtOperator"));
    Label6 = labelFor(QStringLiteral("Operator Email :"), txtOperator, Frame1);
    txtSMTP = new QLineEdit(Frame1);
    txtSMTP->setObjectName(QStringLiteral("txtSMTP"));
    Label4 = labelFor(QStringLiteral("SMTP Server :"), txtSMTP, Frame1);
    chkLogin = new QCheckBox(Frame1);
    chkLogin->setObjectName(QStringLiteral("chkLogin"));
    lbLogin = labelFor(QStringLiteral("Require Logon:"), chkLogin, Frame1);
    // The caption is a separate label, so without this the check box has no name for a screen
    // reader.
    chkLogin->setAccessibleName(lbLogin->text());
    txtUsername = new QLineEdit(Frame1);
    txtUsername->setObjectName(QStringLiteral("txtUsername"));
    lbUsername = labelFor(QStringLiteral("Account :"), txtUsername, Frame1);
    txtPassword = new QLineEdit(Frame1);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // The property takes a character code; 42 is the asterisk.
    txtPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    lbPassword = labelFor(QStringLiteral("Password :"), txtPassword, Frame1);
    chkLog = new QCheckBox(QStringLiteral("Log Outgoing Email"), Frame1);
    chkLog->setObjectName(QStringLiteral("chkLog"));
    chkValidEmail = new QCheckBox(QStringLiteral("Validate Email Address"), Frame1);
    chkValidEmail->setObjectName(QStringLiteral("chkValidEmail"));

    // Anchored to the page's top left: the page grows, its controls stay put.
    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(8, 14, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(Label6, 0, 0);
    grid->addWidget(txtOperator, 0, 1, 1, 3);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(txtSMTP, 1, 1, 1, 3);
    grid->addWidget(chkLogin, 2, 1);
    grid->addWidget(lbLogin, 2, 2, 1, 2);
    grid->addWidget(lbUsername, 3, 2);
    grid->addWidget(txtUsername, 3, 3);
    grid->addWidget(lbPassword, 4, 2);
    grid->addWidget(txtPassword, 4, 3);
    grid->setRowMinimumHeight(5, 12);
    grid->addWidget(chkLog, 6, 1, 1, 3);
    grid->addWidget(chkValidEmail, 7, 1, 1, 3);
    txtUsername->setFixedWidth(189);
    txtPassword->setFixedWidth(189);
    // Column 4 and row 8 hold no controls. As the only stretching ones they take the spare space,
    // which keeps the used cells together.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(8, 1);
}

void frmPinfo::buildUnsubscribedPage()
{
    txtUList = new QPlainTextEdit(Frame2);
    txtUList->setObjectName(QStringLiteral("txtUList"));
    txtUList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on instead of typing a tab character, so a keyboard user can leave the
    // list.
    txtUList->setTabChangesFocus(true);
    lbUList = labelFor(QStringLiteral("The emails you entered in the above textbox will be considered as "
                                      "un-subscribed emails.  Each line should contain only one email address."),
                       txtUList, Frame2);
    lbUList->setObjectName(QStringLiteral("lbUList"));
    lbUList->setWordWrap(true);

    auto* column = new QVBoxLayout(Frame2);
    column->setContentsMargins(3, 3, 3, 3);
    column->setSpacing(3);
    column->addWidget(txtUList, 1);
    column->addWidget(lbUList);
}

void frmPinfo::setTabOrder()
{
    // The tab bar follows the buttons, so the second page is reachable by keyboard.
    const QList<QWidget*> order{txtOperator,   txtSMTP,  chkLogin, txtUsername,         txtPassword, chkLog,
                                chkValidEmail, cmdClose, Command1, TabStrip1->tabBar(), txtUList};
    // Links each widget to the one before it, so 11 widgets give 10 links. The QWidget:: prefix is
    // needed because this method's own name hides the static function.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// This getter and those below return what the controls show at the moment, including edits that
// were not applied and a password that was not confirmed.
QString frmPinfo::smtpServer() const
{
    return txtSMTP->text();
}

bool frmPinfo::loginRequired() const
{
    return chkLogin->isChecked();
}

QString frmPinfo::username() const
{
    return txtUsername->text();
}

QString frmPinfo::password() const
{
    return txtPassword->text();
}

QString frmPinfo::operatorEmail() const
{
    return txtOperator->text();
}

bool frmPinfo::logOutgoing() const
{
    return chkLog->isChecked();
}

bool frmPinfo::validateEmail() const
{
    return chkValidEmail->isChecked();
}

// The edit box separates lines with a lone LF, while the list file uses CR LF: "a\nb" becomes
// "a\r\nb". The last line gets no ending here; UList::save() adds one, and a blank line that this
// may leave in the file is dropped by the next load.
QString frmPinfo::unsubscribedText() const
{
    QString text = txtUList->toPlainText();
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

void frmPinfo::setUListText(const QString& text)
{
    QString shown = text;
    shown.replace(CrLf, QStringLiteral("\n"));
    txtUList->setPlainText(shown);
}

void frmPinfo::LoadOptions()
{
    // Loading can wait on the keyring in a nested event loop, where this window's slots may run.
    // The flag makes Apply and Close return at once until the call is over.
    m_keyringBusy = true;
    const Settings stored = Settings::load();
    m_keyringBusy = false;
    showSettings(stored);
}

void frmPinfo::showSettings(const Settings& settings)
{
    txtSMTP->setText(settings.smtp);
    txtOperator->setText(settings.operatorEmail);
    txtUsername->setText(settings.username);
    txtPassword->setText(settings.password);
    // The baseline for txtPassword_Validate(): a password equal to it needs no confirmation. It is
    // read back from the box so that both sides of that comparison come from the same control.
    OldPassword = txtPassword->text();
    m_passwordFailure = settings.passwordFailure;
    showPasswordFailure();
    chkLogin->setChecked(settings.login);
    // setChecked() emits toggled only when the state changes. On the first load with logon off the
    // box is already unchecked, so no signal comes and the logon controls would stay enabled
    // without this call.
    setLogonControlsEnabled(settings.login);
    chkLog->setChecked(settings.log);
    chkValidEmail->setChecked(settings.validateEmail);
    txtUList->clear();
    setUListText(settings.unsubscribed);
}

Settings frmPinfo::edited() const
{
    Settings settings;
    settings.smtp = txtSMTP->text();
    settings.operatorEmail = txtOperator->text();
    settings.username = txtUsername->text();
    settings.password = txtPassword->text();
    // Goes along so that Settings::save() can tell an empty box whose password could not be read
    // from one the user emptied: the first keeps the keyring's entry, the second removes it.
    settings.passwordFailure = m_passwordFailure;
    settings.login = chkLogin->isChecked();
    settings.log = chkLog->isChecked();
    settings.validateEmail = chkValidEmail->isChecked();
    settings.unsubscribed = unsubscribedText();
    return settings;
}

// Uses a fresh Settings and copies just the password and its failure from it, so unapplied edits
// in the other controls survive. The text in the password box is replaced, and with it the
// baseline for the confirmation.
void frmPinfo::readPassword()
{
    Settings settings;
    m_keyringBusy = true;
    settings.readPassword();
    m_keyringBusy = false;
    m_passwordFailure = settings.passwordFailure;
    txtPassword->setText(settings.password);
    OldPassword = txtPassword->text();
    showPasswordFailure();
}

// The box cannot show a password it could not read; it says so instead.
void frmPinfo::showPasswordFailure()
{
    const bool failed = !m_passwordFailure.isEmpty();
    txtPassword->setPlaceholderText(failed ? QStringLiteral("not read from the keyring") : QString());
    txtPassword->setToolTip(failed ? QStringLiteral("The password could not be read from the keyring : ")
                                    + m_passwordFailure
                                    + QStringLiteral(". It is left as it is there until a new one is entered.")
                                   : QString());
}

// Gives the reason the password is still unknown, or an empty string when it was read or something
// has been typed since. An earlier failure is tried once more first, so a keyring unlocked in the
// meantime clears it. During another keyring call the old reason is returned, since a second read
// would nest inside the first.
QString frmPinfo::passwordReadFailure()
{
    if (m_passwordFailure.isEmpty() || !txtPassword->text().isEmpty())
        return QString();
    if (!m_keyringBusy)
        readPassword();
    return m_passwordFailure;
}

void frmPinfo::setLogonControlsEnabled(bool enabled)
{
    // The casts give the list one element type, as it mixes labels and line edits. chkLogin is
    // left out because the user needs it to turn the logon back on.
    for (QWidget* control :
         {static_cast<QWidget*>(lbLogin), static_cast<QWidget*>(lbUsername), static_cast<QWidget*>(lbPassword),
          static_cast<QWidget*>(txtUsername), static_cast<QWidget*>(txtPassword)})
        control->setEnabled(enabled);
}

void frmPinfo::chkLogin_Click()
{
    setLogonControlsEnabled(chkLogin->isChecked());
}

void frmPinfo::Command1_Click()
{
    // The busy test comes first, so a click during a keyring call leaves a pending confirmation
    // untouched. A refused password ends the click before anything is written.
    if (m_keyringBusy || !confirmPendingPassword())
        return;
    Settings settings = edited();
    m_keyringBusy = true;
    const Settings::Saved saved = settings.save();
    m_keyringBusy = false;
    // save() clears the failure in its own Settings once the keyring has taken the password, so it
    // is copied back here. Otherwise the placeholder would still say that the password was not
    // read.
    m_passwordFailure = settings.passwordFailure;
    showPasswordFailure();
    if (saved.ulistFailure)
        showDescriptionBox(AppError(ErrorNumber::FileAccess, applicationTitle(), *saved.ulistFailure));
    // Tested apart from the list failure, since both can happen in one save and each has its own
    // box.
    if (!saved.passwordStored)
        ui().msgBox(QStringLiteral("The password could not be stored in the keyring : ") + saved.passwordReason
                        + QStringLiteral(" !\rThe other settings were saved."),
                    Ui::Ok, QString(), Ui::Exclamation);
}

void frmPinfo::cmdClose_Click()
{
    if (m_keyringBusy || !confirmPendingPassword())
        return;
    // The window is hidden, not destroyed, and its controls keep their content. Reloading makes
    // the next showing start from the stored values.
    LoadOptions();
    hide();
}

void frmPinfo::txtPassword_GotFocus()
{
    OldPassword = txtPassword->text();
}

// Returns true when the password may stand: it is unchanged, or the second entry matches it. On
// false, callers drop the click that led here.
bool frmPinfo::txtPassword_Validate()
{
    if (txtPassword->text() == OldPassword)
        return true;
    // The boxes below and the setFocus() call move the focus. While this is set, eventFilter()
    // ignores focus changes of the password box, so no second confirmation starts inside this one.
    m_validating = true;
    const QString answer = ui().inputBox(QStringLiteral("Password"), QStringLiteral("Password Confirm"), QString(),
                                         true)
                               .value_or(QString());
    // A cancelled box counts as an empty answer, and either one takes the edit back.
    if (answer.isEmpty())
        txtPassword->setText(OldPassword);
    // Compares the box after a possible restore. With "abc" before the edit, an empty answer
    // brings "abc" back, which differs from "", so the result is false; with an empty password
    // before the edit, both are empty and the result is true.
    const bool confirmed = txtPassword->text() == answer;
    if (!confirmed) {
        ui().msgBox(QStringLiteral("Password incorrect, please enter again !"));
        txtPassword->setFocus(Qt::OtherFocusReason);
        txtPassword_GotFocus();
    }
    m_validating = false;
    return confirmed;
}

// A click that takes the focus from the password box is confirmed once the mouse
// is released: a box opened while the button is held would leave it stuck down.
// A button clicked that way confirms first, and a refused password drops the click.
bool frmPinfo::confirmPendingPassword()
{
    // Both the clicked button and the timer started in eventFilter() end up here. Whichever comes
    // first asks the user; the other finds nothing pending and gets true.
    if (!m_validationPending)
        return true;
    // Cleared before the box opens, because its event loop can run the timer's call while the user
    // is still typing.
    m_validationPending = false;
    qApp->removeEventFilter(this);
    return txtPassword_Validate();
}

// Watches focus changes of the password box and, while a confirmation is pending, button releases
// anywhere in the application. It passes each event on to the base class, so the controls still
// react as usual.
bool frmPinfo::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the release before the target does. The zero timer runs once control is back
    // in the event loop, so a button gets its click first and can confirm by itself.
    if (m_validationPending && event->type() == QEvent::MouseButtonRelease) {
        // After the release has reached its control.
        QTimer::singleShot(0, this, [this] { confirmPendingPassword(); });
    } else if (watched == txtPassword && !m_validating
               && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another program and back must neither ask for a confirmation nor move the
        // baseline, so those focus changes are left out.
        if (movesWithinWindow(reason)) {
            if (event->type() == QEvent::FocusIn) {
                txtPassword_GotFocus();
            } else if (reason != Qt::MouseFocusReason) {
                txtPassword_Validate();
            } else if (!m_validationPending) {
                // The release may land on any widget, or on none that takes clicks, so the
                // application itself is watched until confirmPendingPassword() removes the filter.
                m_validationPending = true;
                qApp->installEventFilter(this);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog would take Escape as a reject and hide the window without reloading the controls.
// Accepting the keys here also keeps them from reaching the parent.
void frmPinfo::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// Refuses close requests from the window system, such as a keyboard shortcut. cmdClose_Click()
// still works because hide() sends no close event.
void frmPinfo::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void frmPinfo::showEvent(QShowEvent* event)
{
    // Centres the window on its first showing only; later ones keep the place the user gave it.
    if (!m_placed) {
        m_placed = true;
        // Subtracting the window's own centre turns the screen's centre into a top left corner.
        // For a free area of 1920 x 1040 at 0,0 and a window of 413 x 402 that is 959 - 206 = 753
        // across and 519 - 200 = 319 down.
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}
