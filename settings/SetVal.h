#pragma once
#include <QString>

// The per-user settings store: string values under a key path, kept in the
// user's own settings file. Neither routine ever reports a failure.
namespace SetVal {
// Writes the value, creating the key when needed; a failed write keeps the old data.
void SetRegValue(const QString& keyPath, const QString& valueName, const QString& text);
// The stored text up to its first NUL; "" when the key or value is missing or is
// not a plain string.
QString GetRegValue(const QString& keyPath, const QString& valueName);

// Whether a value of that name is present at all, whatever its type.
bool RegValueExists(const QString& keyPath, const QString& valueName);
void DeleteRegValue(const QString& keyPath, const QString& valueName);

// The settings file behind the store.
QString storeFile();
}
