#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

// A program whose standard output is read as it comes, a piece at a time: it
// writes only as fast as it is read, so a long answer never piles up in memory
// (QProcess takes in everything the program writes whenever the event loop turns).
// Its input and its error output are the null device.
class PipedProcess {
public:
    // Starts the program; false (with errorString()) when it cannot be started.
    bool start(const QString& program, const QStringList& arguments);
    // Ends the program if it still runs.
    ~PipedProcess();
    PipedProcess() = default;
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Appends what the program wrote next to `into`, waiting for it; `pause` is called
    // about every `pauseMs` milliseconds meanwhile and stops the waiting when it returns
    // false. False at the end of the output or when `pause` stopped it (see stopped()).
    bool read(QByteArray& into, const std::function<bool()>& pause, int pauseMs);
    // True when the program ended by itself with exit status 0; waits for its end.
    bool succeeded();
    // Ends the program at once.
    void kill();

    bool stopped() const { return m_stopped; }
    const QString& errorString() const { return m_error; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_status = -1;
    bool m_stopped = false;
    QString m_error;
};
