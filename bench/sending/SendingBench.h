#pragma once
// What the benchmarks of a pass share: a program folder of their own, postfix's
// smtp-sink on a free port, boxes answered at once, and the process's memory.
#include "common/ProgramFolder.h"
#include "common/Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace SendingBench {

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when unknown.
inline long statusKilobytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Boxes answered at once, so the run never waits for a user.
class SilentUi : public Ui {
public:
    QStringList texts;

protected:
    Answer showMessageBox(const MessageBox& box) override
    {
        texts << box.text;
        return box.buttons == YesNo ? AnswerNo : AnswerOk;
    }
    std::optional<QString> showInputBox(const InputBox&) override { return std::nullopt; }
    QString showFileDialog(const FileDialog&) override { return QString(); }
    void doBeep() override {}
    bool doOpen(const QUrl&) override { return false; }
    void doSetBusy(bool) override {}
};

// `dir` made the program folder, with the build's installed databases and a data folder.
inline bool makeProgramFolder(const QTemporaryDir& dir)
{
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../../program");
    for (const QString& name : {QStringLiteral("sys.mdb"), QStringLiteral("mtemplate.mdb")}) {
        if (!QFile::copy(installed + QLatin1Char('/') + name, dir.filePath(name))) {
            std::fprintf(stderr, "cannot copy %s from %s\n", qPrintable(name), qPrintable(installed));
            return false;
        }
    }
    ProgramFolder::setPath(dir.path());
    return QDir().mkpath(dir.filePath(QStringLiteral("data")));
}

// Starts smtp-sink on a free port of 127.0.0.1; its "host:port", or "" when it did not start.
inline QString startSink(QProcess& sink)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QStringList args;
    // smtp-sink drops its privileges when started as root.
    if (geteuid() == 0)
        args << QStringLiteral("-u") << QStringLiteral("nobody");
    args << QStringLiteral("127.0.0.1:%1").arg(port) << QStringLiteral("256");
    sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sink.start(QStringLiteral("/usr/sbin/smtp-sink"), args);
    if (!sink.waitForStarted(5000))
        return QString();
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return QStringLiteral("127.0.0.1:%1").arg(port);
        QThread::msleep(25);
    }
    return QString();
}
}
