/*
 * Puts the program's mail component behind the MailTransport interface and asks for the component
 * anew at each call, so one that was released is noticed instead of used. setUp copies the
 * settings and links the progress texts; then a session is opened, messages go through send one at
 * a time, and the session is ended. Without a component the calls do nothing or return a failed or
 * empty result.
 */
#include "jobs/MailTransport.h"

#include "sendmail/SendMail.h"

SendMailTransport::SendMailTransport(std::function<SendMail*()> component)
    : m_component(std::move(component))
{
}

SendMailTransport::~SendMailTransport()
{
    // The status lambda captures this, while its receiver is the component, which may outlive the
    // transport; the link has to be cut here.
    QObject::disconnect(m_status);
}

bool SendMailTransport::available() const
{
    return m_component() != nullptr;
}

void SendMailTransport::setUp(const MailSetup& setup)
{
    SendMail* mail = m_component();
    if (!mail)
        return;
    // Drops the link of an earlier setUp; otherwise each progress text would be passed on once per
    // setUp.
    QObject::disconnect(m_status);
    m_status = QObject::connect(mail, &SendMail::Status, mail, [this](const QString& text) {
        if (onStatus)
            onStatus(text);
    });
    mail->ServerName = setup.server;
    mail->FromAddress = setup.fromAddress;
    mail->FromName = setup.fromName;
    mail->HtmlFormat = setup.html;
    mail->ValidateAddress = setup.validateAddress ? 1 : 0;
    mail->AttachList = setup.attachList;
    mail->NeedAuth = setup.needAuth;
    if (setup.needAuth) {
        mail->AuthUser = setup.user;
        mail->AuthPassword = setup.password;
    }
}

void SendMailTransport::openSession()
{
    if (SendMail* mail = m_component())
        mail->OpenSession();
}

void SendMailTransport::endSession()
{
    // The status texts keep coming: a pass ends a session every 50 recipients and opens the next.
    if (SendMail* mail = m_component())
        mail->EndSession();
}

MailResult SendMailTransport::send(const QString& to, const QString& subject, const QString& body)
{
    QPointer<SendMail> mail = m_component();
    MailResult result;
    if (!mail)
        return result;
    // Counts as sent unless SendFailed arrives during the call; if it arrives more than once, the
    // last explanation is kept.
    result.ok = true;
    // A failure may be told by any event the component raises during the call.
    const QMetaObject::Connection failed = QObject::connect(mail, &SendMail::SendFailed, mail,
                                                            [&result](const QString& explanation) {
                                                                result.ok = false;
                                                                result.explanation = explanation;
                                                            });
    mail->ToAddress = to;
    mail->SubjectText = subject;
    mail->BodyText = body;
    mail->SendMessage();
    // The lambda writes to the local result by reference, so it must be disconnected before the
    // function returns.
    QObject::disconnect(failed);
    return result;
}

QString SendMailTransport::sessionRefusal() const
{
    SendMail* mail = m_component();
    return mail ? mail->sessionRefusal() : QString();
}

bool SendMailTransport::logonRefused() const
{
    SendMail* mail = m_component();
    return mail && mail->logonRefused();
}
