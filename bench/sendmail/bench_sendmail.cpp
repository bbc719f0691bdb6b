// Sends a number of messages over one session and prints the rate.
//   bench_sendmail <host:port> <count> <body bytes>
// Output, one line: <messages per second> <bytes per message over DATA> <seconds>
#include "sendmail/MimeMessage.h"
#include "sendmail/SendMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s host:port count body-bytes\n", argv[0]);
        return 2;
    }
    const int count = QByteArray(argv[2]).toInt();
    const int bodyBytes = QByteArray(argv[3]).toInt();

    // Plain text lines that quoted-printable leaves as they are.
    QString body;
    while (body.size() < bodyBytes) {
        body += QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and ").left(
                    bodyBytes - int(body.size()));
        body += QStringLiteral("\r\n");
    }

    SendMail mail;
    mail.ServerName = QString::fromLocal8Bit(argv[1]);
    mail.FromAddress = QStringLiteral("sender@example.com");
    mail.FromName = QStringLiteral("Bench Sender");
    mail.ValidateAddress = 1;
    mail.ToAddress = QStringLiteral("rcpt@example.com");
    mail.SubjectText = QStringLiteral("Benchmark message");
    mail.BodyText = body;
    int failures = 0;
    QString lastFailure;
    QObject::connect(&mail, &SendMail::SendFailed, [&](const QString& text) {
        ++failures;
        lastFailure = text;
    });

    MimeMessage sample;
    sample.fromAddress = mail.FromAddress;
    sample.fromName = mail.FromName;
    sample.toAddress = mail.ToAddress;
    sample.subject = mail.SubjectText;
    sample.body = body;
    QByteArray composed;
    QString error;
    sample.compose(&composed, &error);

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
    std::printf("%.1f %lld %.3f\n", count / seconds, static_cast<long long>(composed.size()), seconds);
    return 0;
}
