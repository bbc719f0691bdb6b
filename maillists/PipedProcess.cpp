/*
 * Runs a program with posix_spawn and hands over its standard output through a pipe. After start,
 * read is called until it returns false, then succeeded collects the exit status; kill may cut in
 * at any point and also serves the destructor. The members m_output and m_pid drop to -1 once the
 * pipe is closed and the process reaped, which makes repeated calls harmless.
 */
#include "maillists/PipedProcess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr qsizetype kReadBytes = qsizetype(64) * 1024;
}

bool PipedProcess::start(const QString& program, const QStringList& arguments)
{
    int pipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the started program, which keeps just
    // the duplicate on descriptor 1. The parent closes its write end after the spawn, or read
    // would never see the end of the output.
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words{path};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // posix_spawn returns its error code instead of setting errno. The pid is reset because its
    // value is unspecified after a failure, and kill signals any positive one.
    if (rc != 0) {
        ::close(pipe[0]);
        m_pid = -1;
        m_error = QString::fromLocal8Bit(std::strerror(rc));
        return false;
    }
    m_output = pipe[0];
    return true;
}

PipedProcess::~PipedProcess()
{
    kill();
}

bool PipedProcess::read(QByteArray& into, const std::function<bool()>& pause, int pauseMs)
{
    if (m_output < 0)
        return false;
    QElapsedTimer sincePause;
    sincePause.start();
    for (;;) {
        pollfd ready{m_output, POLLIN, 0};
        // Waits only for what is left of the interval: with pauseMs 40 and 15 ms gone, 25 ms.
        // Without a pause callback, -1 waits for as long as it takes.
        const int waitMs = pause ? int(qMax<qint64>(0, pauseMs - sincePause.elapsed())) : -1;
        const int n = ::poll(&ready, 1, waitMs);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0) {
            const qsizetype start = into.size();
            into.resize(start + kReadBytes);
            const ssize_t got = ::read(m_output, into.data() + start, size_t(kReadBytes));
            // Cuts the buffer back to the bytes that really came; an error adds none.
            into.resize(start + qMax<ssize_t>(got, 0));
            if (got > 0)
                return true;
            if (got == 0 || errno != EINTR) {
                ::close(m_output);
                m_output = -1;
                return false;
            }
        }
        if (pause && sincePause.elapsed() >= pauseMs) {
            if (!pause()) {
                m_stopped = true;
                kill();
                return false;
            }
            sincePause.restart();
        }
    }
}

bool PipedProcess::succeeded()
{
    // What is left of the output is read, not cut off: a program that is still writing
    // would end by SIGPIPE instead of by itself.
    QByteArray rest;
    while (read(rest, {}, 0))
        rest.clear();
    // A process that kill has already reaped is skipped here, and the status of -1 it left makes
    // the result false.
    if (m_pid > 0) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {}
        m_pid = -1;
    }
    return m_status >= 0 && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

void PipedProcess::kill()
{
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Waiting even after SIGKILL reaps the process, so no zombie stays behind.
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {}
        m_pid = -1;
        m_status = -1;
    }
}
