#pragma once
// What the maillist benchmarks share: a program folder of their own with the built
// databases, and a seam that answers every box with OK and every file dialog with a
// given path, and opens nothing.
#include "common/ProgramFolder.h"
#include "common/Ui.h"

#include <QFile>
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

inline bool copyPrivate(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// A temporary program folder holding copies of the built sys.mdb and mtemplate.mdb.
class BenchProgram {
public:
    BenchProgram()
    {
        const QString installed = QStringLiteral(PP_PROGRAM_DIR);
        m_ok = copyPrivate(installed + QStringLiteral("/sys.mdb"), dir.filePath(QStringLiteral("sys.mdb")))
            && copyPrivate(installed + QStringLiteral("/mtemplate.mdb"), dir.filePath(QStringLiteral("mtemplate.mdb")));
        if (!m_ok)
            std::fprintf(stderr, "cannot copy the databases of %s\n", qPrintable(installed));
        ProgramFolder::setPath(dir.path());
    }
    bool ok() const { return m_ok; }

    QTemporaryDir dir;

private:
    bool m_ok = false;
};
