#pragma once
#include "common/ProgramFolder.h"
#include "common/Windows.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"

#include <QFile>
#include <QTemporaryDir>

// A clean start for every test: no Options window, no settings file, no keyring
// entry of this store, and an empty program folder of the test's own.
class SettingsFixture {
public:
    static QString key() { return QStringLiteral("Software\\Pelicanpost"); }

    void reset()
    {
        Windows::destroyAll();
        m_folder.reset(new QTemporaryDir);
        ProgramFolder::setPath(m_folder->path());
        PasswordStore::write(key(), QString());
        QFile::remove(SetVal::storeFile());
    }

    QString programFile(const QString& name) const { return m_folder->filePath(name); }

    static QByteArray storeFileBytes()
    {
        QFile file(SetVal::storeFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};
