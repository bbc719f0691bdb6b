#pragma once
#include <QPointer>
#include <QString>

#include <functional>

class SendMail;

// How a pass sets up the mail component before its first message.
struct MailSetup {
    QString server;
    QString fromAddress;
    QString fromName;
    bool html = false;
    bool validateAddress = false;
    QString attachList;  // paths joined by ";"
    bool needAuth = false;
    QString user;
    QString password;
};

// One message's outcome: sent, or failed with the component's explanation.
struct MailResult {
    bool ok = false;
    QString explanation;
};

// What a pass needs of a mail component: set up once, a session opened and ended,
// one message at a time. The program's is SendMail; tests may put a fake in its place.
class MailTransport {
public:
    virtual ~MailTransport() = default;
    // False once the component is gone (the window released it).
    virtual bool available() const = 0;
    virtual void setUp(const MailSetup& setup) = 0;
    virtual void openSession() = 0;
    virtual void endSession() = 0;
    // Sends one message; the component's events are handled before it returns.
    virtual MailResult send(const QString& to, const QString& subject, const QString& body) = 0;
    // Why every later attempt with the same settings would fail the same way (a
    // refused logon, a certificate that cannot be verified); empty otherwise.
    virtual QString sessionRefusal() const = 0;
    virtual bool logonRefused() const = 0;

    // The component's progress texts while a pass runs.
    std::function<void(const QString&)> onStatus;
};

// The program's mail component behind the transport. `component` gives the
// component of the moment, nullptr once it has been released.
class SendMailTransport : public MailTransport {
public:
    explicit SendMailTransport(std::function<SendMail*()> component);
    ~SendMailTransport() override;

    bool available() const override;
    void setUp(const MailSetup& setup) override;
    void openSession() override;
    void endSession() override;
    MailResult send(const QString& to, const QString& subject, const QString& body) override;
    QString sessionRefusal() const override;
    bool logonRefused() const override;

private:
    std::function<SendMail*()> m_component;
    QMetaObject::Connection m_status;
};
