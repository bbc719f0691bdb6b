/*
 * Sends one stored message to a typed address as a test, through a SendMail component that is
 * handed in and not created here. The caller supplies the component with setPoSendMail2 and the
 * message with Get_Msg before the user presses Send. send() checks the input and settings, fills
 * the component and starts it, and the component reports back through signals while SendMessage
 * runs. LastStatus carries the result from the failure slot back to send(). Success or Cancel
 * hides the window rather than destroying it.
 */
#include "messages/frmSend.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/ErrorText.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "sendmail/SendMail.h"
#include "settings/Settings.h"
#include "settings/frmPinfo.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {
// Length limit passed to ErrorText::failure when FailText is built.
constexpr qsizetype kFailureTextLength = 255;
}

frmSend::frmSend(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Receiver Information"));
    // No close button: Cancel and a successful send are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Email Address :"), this);
    txtEmail = new QLineEdit(this);
    Label1->setBuddy(txtEmail);
    lbStatus = new QLabel(this);
    lbStatus->setWordWrap(true);
    lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbStatus->setFixedHeight(29);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    for (QPushButton* b : {cmdCancel, cmdSend}) {
        // Neither is the default button: Enter does nothing of its own.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFixedSize(81, 25);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 28, 20, 12);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(6);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtEmail, 0, 1);
    grid->addWidget(lbStatus, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(20);
    buttons->addWidget(cmdSend);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setFixedSize(413, 130);

    setTabOrder(txtEmail, cmdCancel);
    setTabOrder(cmdCancel, cmdSend);

    connect(cmdSend, &QPushButton::clicked, this, &frmSend::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSend::cmdCancel_Click);
}

frmSend::~frmSend()
{
    // Drops the signal connections and the heldByRun callback along with the component.
    setPoSendMail2(nullptr);
}

void frmSend::showEvent(QShowEvent* event)
{
    // Only the first showing centres the window; later ones leave it where the user put it.
    if (!m_placed) {
        m_placed = true;
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void frmSend::closeEvent(QCloseEvent* event)
{
    // Refuses every close request, such as one from the window manager. hide(), used by Cancel and
    // after a success, does not pass through here.
    event->ignore();
}

void frmSend::keyPressEvent(QKeyEvent* event)
{
    // Escape is not Cancel here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Old connections go first, so passing the same component twice does not double them; otherwise
// one failure would open two boxes. heldByRun is optional and is kept only with a component; a
// null component leaves the window detached.
void frmSend::setPoSendMail2(SendMail* component, std::function<bool()> heldByRun)
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_mail = component;
    m_heldByRun = component ? std::move(heldByRun) : std::function<bool()>();
    if (!component)
        return;
    m_connections << connect(component, &SendMail::SendFailed, this, &frmSend::poSendMail2_SendFailed)
                  << connect(component, &SendMail::SendSuccesful, this, &frmSend::poSendMail2_SendSuccesful)
                  << connect(component, &SendMail::Status, this, &frmSend::poSendMail2_Status)
                  << connect(component, &SendMail::Progress, this, &frmSend::poSendMail2_Progress);
}

SendMail* frmSend::poSendMail2() const
{
    return m_mail;
}

// The format is normalised by savedFormat at once, since send() later compares it with "HTML"
// exactly. An AppError ends here in a message box.
void frmSend::Get_Msg(qint32 pmsgid)
{
    try {
        MailStore::read(ConnStr::sysFile(), pmsgid, m_msg);
        m_msg.format = MailStore::savedFormat(m_msg.format);
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("Get_Msg :  "));
    }
}

void frmSend::setButtonsEnabled(bool enabled)
{
    cmdCancel->setEnabled(enabled);
    cmdSend->setEnabled(enabled);
}

// send() may throw before or after it disables the buttons and sets the busy state, so both are
// reset here in either case, before the box opens.
void frmSend::cmdSend_Click()
{
    try {
        send();
    } catch (const AppError& e) {
        ui().setBusy(false);
        setButtonsEnabled(true);
        ui().msgBox(e.description(), Ui::Ok);
    }
}

void frmSend::send()
{
    if (txtEmail->text().isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter email address !"), Ui::Ok);
        return;
    }
    // Loaded without the password, which is read further down only if a logon is needed and the
    // component is free.
    Settings settings = Settings::load(Settings::Password::NotRead);
    if (settings.smtp.isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter the SMTP server address in the Option window and send again !"),
                    Ui::Ok);
        ::window<frmPinfo>().exec();
        return;
    }
    // The component is the main window's: while a job's pass holds it, the pass's
    // settings and its failure handling are in force, and a test would mix with them.
    if (m_mail && (m_mail->isBusy() || (m_heldByRun && m_heldByRun()))) {
        ui().msgBox(QStringLiteral("A job is being sent. Please send the testing email when the job is paused or "
                                   "complete !"),
                    Ui::Ok);
        return;
    }
    if (!m_mail)
        throw AppError(91, QStringLiteral("frmSend"), QStringLiteral("The mail component is not available."));
    // Never log on with a password that could not be read.
    if (settings.login) {
        settings.readPassword();
        if (!settings.passwordFailure.isEmpty()) {
            ui().msgBox(QStringLiteral("The logon password could not be read from the keyring : ")
                            + settings.passwordFailure + QStringLiteral(" !\r\nThe testing email was not sent."),
                        Ui::Ok, QString(), Ui::Exclamation);
            return;
        }
    }

    // From here on each way out must enable the buttons again; the checks above return before
    // touching them.
    setButtonsEnabled(false);
    const QString attachments[] = {m_msg.attach01, m_msg.attach02, m_msg.attach03};
    for (const QString& path : attachments) {
        // An empty slot is skipped, while a path that names a folder counts as not found.
        if (!path.isEmpty() && !QFileInfo(path).isFile()) {
            ui().msgBox(QStringLiteral("Attachment not found : ") + path + QStringLiteral(" !"), Ui::Ok);
            setButtonsEnabled(true);
            return;
        }
    }
    // Only filled slots are joined: "a.pdf", an empty slot and "b.pdf" become "a.pdf;b.pdf".
    QStringList present;
    for (const QString& path : attachments)
        if (!path.isEmpty())
            present << path;

    // Success is assumed until poSendMail2_SendFailed writes "F", so this must be set before
    // SendMessage; a leftover "F" would hide a later success.
    LastStatus = QStringLiteral("S");
    ui().setBusy(true);
    SendMail& mail = *m_mail;
    mail.ServerName = settings.smtp;
    mail.FromAddress = m_msg.senderemail;
    mail.FromName = m_msg.sendername;
    mail.ToAddress = txtEmail->text();
    mail.SubjectText = m_msg.subject;
    mail.AttachList = present.join(QLatin1Char(';'));
    mail.HtmlFormat = m_msg.format == QLatin1String("HTML");
    mail.NeedAuth = settings.login;
    if (mail.NeedAuth) {
        mail.AuthUser = settings.username;
        mail.AuthPassword = settings.password;
    }
    mail.BodyText = m_msg.source;
    // The failure slot opens a message box inside SendMessage, and events handled meanwhile could
    // delete this window. The guard is a local, so it can be tested without touching a member.
    QPointer<frmSend> self(this);
    mail.SendMessage();
    if (!self)
        return;
    // m_mail is tested afresh instead of using the reference above, as the component may have been
    // changed during the send. The session is ended after a failed send too.
    if (m_mail)
        m_mail->EndSession();
    setButtonsEnabled(true);
    ui().setBusy(false);

    // After a failure the window stays open with the address in place, ready for another try.
    if (LastStatus == QLatin1String("S")) {
        ui().msgBox(QStringLiteral("Send success !"), Ui::Ok);
        hide();
    }
}

void frmSend::cmdCancel_Click()
{
    hide();
}

// Called while send() is still inside SendMessage. The status is set before the box opens, and
// send() reads it once SendMessage returns.
void frmSend::poSendMail2_SendFailed(const QString& Explanation)
{
    FailText = ErrorText::failure(Explanation, kFailureTextLength);
    LastStatus = QStringLiteral("F");
    ui().msgBox(FailText, Ui::Ok);
}

// Changes only the label; the closing message and the hiding are left to send().
void frmSend::poSendMail2_SendSuccesful()
{
    lbStatus->setText(QStringLiteral("Send Success !"));
}

void frmSend::poSendMail2_Status(const QString& Status)
{
    lbStatus->setText(Status);
    // Two lines show; the whole text is at hand on the label.
    lbStatus->setToolTip(Status);
}

void frmSend::poSendMail2_Progress(int lPercentCompete)
{
    // The percentage is not shown; progress reaches the user as text through the Status signal.
    Q_UNUSED(lPercentCompete);
}
