/*
 * Runs a Python SMTP server as a child process and talks to it through files in a temporary
 * folder. start() turns the options into arguments and blocks until the child prints its port.
 * After that, setControl() writes a file to change its behaviour, while the counters and received
 * messages are read back from disk on each call, with nothing cached here. The folder lives as
 * long as the object, so results can still be read after stop(). parseMail() is separate: it runs
 * a second script once per call and needs no running server.
 */
#include "TestSmtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <utility>

namespace {

// A missing, unreadable or malformed file, or one whose top level is not an object, gives an empty
// object, so callers see absent values rather than an error.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

TestSmtpServer::~TestSmtpServer()
{
    stop();
}

QString TestSmtpServer::python()
{
    const QString fromEnv = qEnvironmentVariable("PP_SYSTEM_PYTHON");
    return fromEnv.isEmpty() ? QStringLiteral("/usr/bin/python3") : fromEnv;
}

QString TestSmtpServer::supportDir()
{
    const QString fromEnv = qEnvironmentVariable("PP_TEST_SUPPORT_DIR");
    // The fallback is the path the compiler recorded for this source file, so it works only where
    // the source tree is still at that place.
    return fromEnv.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).absolutePath() : fromEnv;
}

bool TestSmtpServer::start()
{
    return start(Options());
}

bool TestSmtpServer::start(const Options& options)
{
    // A second start() replaces the running server. The folder is kept, so files from the earlier
    // run are still there when the new one begins.
    stop();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Its standard input is our pipe: when this process dies, the server goes too.
    QStringList args{QDir(supportDir()).filePath(QStringLiteral("smtp_server.py")), QStringLiteral("--dir"),
                     m_dir.path(), QStringLiteral("--exit-with-stdin")};
    if (options.starttls)
        args << QStringLiteral("--starttls");
    if (options.implicitTls)
        args << QStringLiteral("--implicit-tls");
    // User and password travel as one argument joined by a colon, such as "joe:secret". A password
    // without a user is ignored.
    if (!options.authUser.isEmpty())
        args << QStringLiteral("--auth") << options.authUser + QLatin1Char(':') + options.authPassword;
    if (options.authInClear)
        args << QStringLiteral("--auth-in-clear");
    // These options all take a pattern and are passed only when it is not empty. The table holds
    // pointers into options, which outlives the loop.
    const std::pair<const char*, const QString*> patterns[] = {
        {"--refuse-mail", &options.refuseMail},       {"--refuse-rcpt", &options.refuseRcpt},
        {"--tempfail-rcpt", &options.tempfailRcpt},   {"--refuse-data", &options.refuseData},
        {"--refuse-message", &options.refuseMessage}, {"--close-rcpt", &options.closeRcpt}};
    for (const auto& [option, pattern] : patterns) {
        if (!pattern->isEmpty())
            args << QLatin1String(option) << *pattern;
    }
    if (options.pipelining)
        args << QStringLiteral("--pipelining");
    if (!options.stall.isEmpty())
        args << QStringLiteral("--stall") << options.stall;
    if (options.dropInData)
        args << QStringLiteral("--drop-in-data");
    if (options.refuseAuth)
        args << QStringLiteral("--refuse-auth");
    if (!options.authMechanism.isEmpty())
        args << QStringLiteral("--auth-mechanism") << options.authMechanism;
    if (options.requireFqdnHelo)
        args << QStringLiteral("--require-fqdn-helo");
    if (options.port != 0)
        args << QStringLiteral("--port") << QString::number(options.port);

    // The server's own log goes to a file, so no pipe can fill up.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    m_process.start(python(), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python(), m_process.errorString());
        return false;
    }
    // Anchored to the start of everything read so far, so the port must be the first thing the
    // server prints: "LISTENING 40123" sets m_port to 40123.
    static const QRegularExpression listening(QStringLiteral("^LISTENING (\\d+)"));
    QByteArray output;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // canReadLine() comes first because output already buffered would not trigger another
        // ready signal, and waiting for one could use up the whole deadline.
        if (m_process.canReadLine() || m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            output += m_process.readLine();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(output));
            if (m.hasMatch()) {
                m_port = quint16(m.captured(1).toUInt());
                return true;
            }
        }
        // A child that has exited, for example over a bad argument or a missing module, ends the
        // wait at once instead of after 20 seconds. Its log then goes into the error text.
        if (m_process.state() != QProcess::Running)
            break;
    }
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("the test SMTP server did not start: %1 %2")
                  .arg(QString::fromUtf8(output), QString::fromUtf8(log.readAll()));
    stop();
    return false;
}

// Asks politely first and kills only after 5 seconds, so the call can block for about 10 seconds
// at worst. Calling it with no server running does nothing.
void TestSmtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_port = 0;
}

void TestSmtpServer::setControl(const QJsonObject& control)
{
    // Written whole and renamed into place, so the server never reads half a file.
    QSaveFile file(m_dir.filePath(QStringLiteral("control.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(control).toJson());
        file.commit();
    }
}

// Reads the file anew on each call, so two counters fetched one after the other may come from
// different moments. Before the server has written the file, every counter reads as 0.
QJsonObject TestSmtpServer::stats() const
{
    return readJson(m_dir.filePath(QStringLiteral("stats.json")));
}

int TestSmtpServer::connectionCount() const
{
    return stats().value(QStringLiteral("connections")).toInt();
}

int TestSmtpServer::messageCount() const
{
    return stats().value(QStringLiteral("messages")).toInt();
}

int TestSmtpServer::commandCount(const QString& verb) const
{
    // The lookup is by upper-case verb, so "quit" and "QUIT" give the same count. A verb with no
    // entry counts as 0.
    return stats().value(QStringLiteral("commands")).toObject().value(verb.toUpper()).toInt();
}

QStringList TestSmtpServer::heloNames() const
{
    QStringList names;
    for (const QJsonValue& name : stats().value(QStringLiteral("helo_names")).toArray())
        names << name.toString();
    return names;
}

int TestSmtpServer::authAttempts() const
{
    return stats().value(QStringLiteral("auth_attempts")).toInt();
}

int TestSmtpServer::authSuccesses() const
{
    return stats().value(QStringLiteral("auth_successes")).toInt();
}

QStringList TestSmtpServer::messageFiles() const
{
    QStringList files;
    const QDir dir(m_dir.path());
    // Sorting by name gives arrival order because the names are zero-padded numbers, as
    // messageBase() builds them.
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

QString TestSmtpServer::messageBase(int index) const
{
    // Callers count from 0 and the files from 1, padded to four digits: index 0 is "0001" and
    // index 11 is "0012".
    return m_dir.filePath(QStringLiteral("%1").arg(index + 1, 4, 10, QLatin1Char('0')));
}

QByteArray TestSmtpServer::message(int index) const
{
    QFile file(messageBase(index) + QStringLiteral(".eml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject TestSmtpServer::envelope(int index) const
{
    return readJson(messageBase(index) + QStringLiteral(".json"));
}

// Drops the reason for a failure. A test that needs it can call parseMail() with an error string.
QJsonObject TestSmtpServer::parsedMessage(int index) const
{
    return parseMail(messageBase(index) + QStringLiteral(".eml"));
}

// Blocks for up to 30 seconds while the script runs. On success *error is left untouched, so the
// caller should pass an empty string if it means to test it afterwards.
QJsonObject TestSmtpServer::parseMail(const QString& emlPath, QString* error)
{
    QProcess process;
    process.start(python(), {QDir(supportDir()).filePath(QStringLiteral("parse_mail.py")), emlPath});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError && error)
        *error = parseError.errorString();
    // After a parse error the document is null, and object() on it gives the empty result that
    // signals failure.
    return doc.object();
}
