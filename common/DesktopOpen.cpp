/*
 * Starts xdg-open as a child process and turns a nested event loop until it ends, fails to start
 * or the wait runs out. The process handlers and the waiting function share one Outcome through a
 * shared pointer, because the process may end after the function has returned.
 */
#include "common/DesktopOpen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

bool openWithDesktop(const QUrl& url, int waitMs)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    struct Outcome {
        bool ended = false;
        bool opened = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    // On the heap: an opener that outlives the wait must not be killed with it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, outcome](int code, QProcess::ExitStatus status) {
        outcome->ended = true;
        outcome->opened = status == QProcess::NormalExit && code == 0;
        process->deleteLater();
    });
    // A crash is followed by finished, which does the clean-up; after a failed start finished
    // never comes, so this handler does it.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, outcome](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        outcome->ended = true;
        process->deleteLater();
    });
    process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});

    QEventLoop loop;
    // A failed start can be reported inside start(), before the loop's quit connections exist.
    // This timer fires once the loop turns and ends it then, instead of after the full wait.
    QTimer::singleShot(0, &loop, [&loop, outcome] {
        if (outcome->ended)
            loop.quit();
    });
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome->ended ? outcome->opened : true;
}
