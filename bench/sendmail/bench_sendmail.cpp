// Sends a number of messages over one session through the mail component and
// prints the rate.
//   bench_sendmail <host:port> <count> <body bytes>
//     one line: <messages per second> <bytes per message over DATA> <seconds>
//   bench_sendmail --message <file> <body bytes>
//     writes the message the component composes for that body, with LF line
//     ends, for postfix's smtp-source -F to send the same
#include "sendmail/MimeMessage.h"
#include "sendmail/SendMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Plain text lines that quoted-printable leaves as they are.
QString benchBody(int bytes)
{
    QString body;
    while (body.size() < bytes) {
        body += QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and ")
                    .left(bytes - int(body.size()));
        body += QStringLiteral("\r\n");
    }
    return body;
}

void setUp(SendMail& mail, const QString& body)
{
    mail.FromAddress = QStringLiteral("sender@example.com");
    mail.FromName = QStringLiteral("Bench Sender");
    mail.ValidateAddress = 1;
    mail.ToAddress = QStringLiteral("rcpt@example.com");
    mail.SubjectText = QStringLiteral("Benchmark message");
    mail.BodyText = body;
}

QByteArray composed(const SendMail& mail)
{
    MimeMessage sample;
    sample.fromAddress = mail.FromAddress;
    sample.fromName = mail.FromName;
    sample.toAddress = mail.ToAddress;
    sample.subject = mail.SubjectText;
    sample.body = mail.BodyText;
    QByteArray text;
    QString error;
    sample.compose(&text, &error);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--message") {
        SendMail mail;
        setUp(mail, benchBody(QByteArray(argv[3]).toInt()));
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(composed(mail).replace("\r\n", "\n"));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s host:port count body-bytes\n       %s --message file body-bytes\n", argv[0],
                     argv[0]);
        return 2;
    }
    const int count = QByteArray(argv[2]).toInt();

    SendMail mail;
    mail.ServerName = QString::fromLocal8Bit(argv[1]);
    setUp(mail, benchBody(QByteArray(argv[3]).toInt()));
    int failures = 0;
    QString lastFailure;
    QObject::connect(&mail, &SendMail::SendFailed, [&](const QString& text) {
        ++failures;
        lastFailure = text;
    });

    QElapsedTimer clock;
    clock.start();
    if (!mail.OpenSession()) {
        std::fprintf(stderr, "cannot open a session with %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        mail.SendMessage();
    mail.EndSession();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (failures > 0) {
        std::fprintf(stderr, "%d sends failed, the last: %s\n", failures, qPrintable(lastFailure));
        return 1;
    }
    std::printf("%.1f %lld %.3f\n", count / seconds, static_cast<long long>(composed(mail).size()), seconds);
    return 0;
}
