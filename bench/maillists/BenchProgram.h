#pragma once
// What the maillist benchmarks share: a program folder of their own with the built
// databases, and a seam that answers every box with OK and every file dialog with a
// given path, and opens nothing.
#include "common/ProgramFolder.h"
#include "common/Ui.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>

class SilentUi : public Ui {
public:
    SilentUi() { setUi(this); }
    ~SilentUi() override { setUi(nullptr); }

    QString file;
    QStringList texts;
    QList<QUrl> opened;

protected:
    Answer showMessageBox(const MessageBox& box) override
    {
        texts << box.text;
        return AnswerOk;
    }
    std::optional<QString> showInputBox(const InputBox&) override { return std::nullopt; }
    QString showFileDialog(const FileDialog&) override { return file; }
    void doBeep() override {}
    bool doOpen(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    void doSetBusy(bool) override {}
};

// The middle value of a benchmark's rounds.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs the sqlite3 shell with `arguments`, `script` (if any) on its input and its output
// into `output`: milliseconds, or -1 after saying why it failed.
inline double runSqlite(const QStringList& arguments, const QString& script = QString(),
                        const QString& output = QProcess::nullDevice())
{
    QProcess sqlite;
    sqlite.setStandardOutputFile(output, QIODevice::Truncate);
    QElapsedTimer timer;
    timer.start();
    sqlite.start(QStringLiteral(PP_SQLITE3), arguments);
    if (!script.isEmpty())
        sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

// A figure of the process's memory in KiB: "VmHWM" its peak resident memory, "VmRSS" the present one.
inline long memoryKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts measuring the peak anew.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline bool copyPrivate(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// A temporary program folder holding copies of the built sys.mdb and mtemplate.mdb, and
// an empty data folder.
class BenchProgram {
public:
    BenchProgram()
    {
        const QString installed = QStringLiteral(PP_PROGRAM_DIR);
        m_ok = copyPrivate(installed + QStringLiteral("/sys.mdb"), dir.filePath(QStringLiteral("sys.mdb")))
            && copyPrivate(installed + QStringLiteral("/mtemplate.mdb"), dir.filePath(QStringLiteral("mtemplate.mdb")))
            && QDir(dir.path()).mkdir(QStringLiteral("data"));
        if (!m_ok)
            std::fprintf(stderr, "cannot copy the databases of %s\n", qPrintable(installed));
        ProgramFolder::setPath(dir.path());
    }
    bool ok() const { return m_ok; }

    QTemporaryDir dir;

private:
    bool m_ok = false;
};
