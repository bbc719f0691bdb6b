#pragma once
#include <QString>

// The logon password, kept in the desktop's keyring (Secret Service), never in the
// settings file. A plain "Password" value found in the settings file is an older
// form: it is still read, and the next write replaces it with the keyring's entry.
namespace PasswordStore {
struct Outcome {
    bool stored = true;
    QString reason;  // why it could not be stored; never holds the password
};

struct ReadOutcome {
    QString password;  // "" when there is none
    QString failure;  // why the keyring could not be read; empty when it was
    bool ok() const { return failure.isEmpty(); }
};

// The plain value when the settings file has one, else the keyring's entry
// ("" when it has none). A keyring that fails, does not answer or whose wait
// the user cancels gives the reason, never an empty password in its place.
// A slow keyring shows a modal box with Cancel while the windows stay live.
ReadOutcome read(const QString& keyPath);
// An empty password removes the entry; a keyring that does not answer keeps it,
// which is a failure. The plain value leaves the settings file
// only once the keyring holds the password.
Outcome write(const QString& keyPath, const QString& password);
}
