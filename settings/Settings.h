#pragma once
#include <QString>
#include <optional>

// The settings as values: the server, the logon, the operator address, the two
// switches, and the un-subscribed addresses. Loaded from the per-user settings
// store, the keyring and the un-subscribed file; the Options window edits them,
// and the job runner and the test send read them when they need them.
struct Settings {
    QString smtp;
    bool login = false;
    QString username;
    QString password;
    // Why the password could not be read from the keyring; "" when it was.
    QString passwordFailure;
    QString operatorEmail;
    bool log = false;
    bool validateEmail = false;
    // The un-subscribed addresses, every line ending in CR LF.
    QString unsubscribed;

    enum class Password { Read, OnlyForLogon, NotRead };
    // The stored settings. The keyring is asked for the password (a slow keyring
    // shows its wait box) unless `password` says not to, or OnlyForLogon and no
    // logon is wanted.
    static Settings load(Password password = Password::Read);
    // Asks the keyring for the password again.
    void readPassword();

    struct Saved {
        // False when the keyring refused the password; the reason never holds it.
        bool passwordStored = true;
        QString passwordReason;
        // Why the un-subscribed file could not be written.
        std::optional<QString> ulistFailure;
    };
    // Writes every value. A password that could not be read and has not been typed
    // since (empty, with a failure) leaves the keyring's entry as it is.
    Saved save();
};
