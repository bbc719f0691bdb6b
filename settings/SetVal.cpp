/*
 * Stores text values in one per-user INI file and reads them back by key path and value name. Each
 * public call opens its own QSettings, so this code holds no state between calls. A write prepares
 * the file and its folder, sets the value, syncs and then narrows the permissions again. Callers
 * get no sign of a failed write.
 */
#include "settings/SetVal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {
constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerOnlyFolder = OwnerOnlyFile | QFileDevice::ExeOwner;

std::unique_ptr<QSettings> openStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pelicanpost"),
                                       QStringLiteral("Pelicanpost"));
}

// "Software\Pelicanpost" + "SMTP" -> "Software/Pelicanpost/SMTP": QSettings wants slashes.
QString settingsKey(const QString& keyPath, const QString& valueName)
{
    QString key = keyPath;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key + QLatin1Char('/') + valueName;
}

// The file may come to hold account names and server addresses: it and its folder
// are made readable by the user alone before the first value goes in.
void prepareStoreFile(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        // mkpath() would give the folder the default mode, so it makes just the parents and the
        // last folder gets its own mode from the start.
        QDir().mkpath(parent);
        QDir().mkdir(folder, OwnerOnlyFolder);
    }
    if (!info.exists()) {
        QFile created(file);
        // NewOnly makes open() fail if the file has appeared since the check, so existing content
        // is not truncated.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnlyFile))
            created.close();
    }
    QFile::setPermissions(file, OwnerOnlyFile);
}

void syncOwnerOnly(QSettings& store)
{
    // sync() may replace the file instead of writing into it, so the mode has to be set again
    // afterwards.
    store.sync();
    if (QFileInfo::exists(store.fileName()))
        QFile::setPermissions(store.fileName(), OwnerOnlyFile);
}
}

namespace SetVal {
void SetRegValue(const QString& keyPath, const QString& valueName, const QString& text)
{
    const auto store = openStore();
    prepareStoreFile(store->fileName());
    store->setValue(settingsKey(keyPath, valueName), text);
    syncOwnerOnly(*store);
}

QString GetRegValue(const QString& keyPath, const QString& valueName)
{
    const auto store = openStore();
    const QVariant value = store->value(settingsKey(keyPath, valueName));
    // A missing value is an invalid QVariant, and unquoted INI text such as a,b is read as a
    // string list; both give an empty string.
    if (value.typeId() != QMetaType::QString)
        return QString();
    QString text = value.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

bool RegValueExists(const QString& keyPath, const QString& valueName)
{
    return openStore()->contains(settingsKey(keyPath, valueName));
}

void DeleteRegValue(const QString& keyPath, const QString& valueName)
{
    const auto store = openStore();
    const QString key = settingsKey(keyPath, valueName);
    if (!store->contains(key))
        return;
    store->remove(key);
    syncOwnerOnly(*store);
}

QString storeFile()
{
    return openStore()->fileName();
}
}
