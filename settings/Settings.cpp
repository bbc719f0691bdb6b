/*
 * Moves the program's settings between memory and three places: the settings file, the keyring and
 * the un-subscribed list. load() fills a Settings value and save() writes one back. In between,
 * passwordFailure remembers how the last keyring read went, and save() uses it to decide whether
 * an empty password may remove the stored entry.
 */
#include "settings/Settings.h"

#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "settings/PasswordStore.h"
#include "settings/SetVal.h"
#include "settings/UList.h"

namespace {
const QString Key = QStringLiteral("Software\\Pelicanpost");

QString ulistFile()
{
    return ProgramFolder::file(QStringLiteral("ulist.txt"));
}

bool storedSwitch(const QString& valueName)
{
    // Just the exact text "1" means on; a missing value, "0" or "true" reads as off.
    return SetVal::GetRegValue(Key, valueName) == QLatin1String("1");
}

QString switchText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
}

Settings Settings::load(Password password)
{
    Settings s;
    s.smtp = SetVal::GetRegValue(Key, QStringLiteral("SMTP"));
    s.operatorEmail = SetVal::GetRegValue(Key, QStringLiteral("Operator"));
    s.username = SetVal::GetRegValue(Key, QStringLiteral("Username"));
    s.login = storedSwitch(QStringLiteral("Login"));
    s.log = storedSwitch(QStringLiteral("Log"));
    s.validateEmail = storedSwitch(QStringLiteral("ValidateEmail"));
    {
        // A list of many thousands takes a moment.
        BusyCursor busy;
        s.unsubscribed = UList::load(ulistFile());
    }
    // When the keyring is not asked, password and passwordFailure both stay empty, and save()
    // would take that as a wish to remove the entry. Save only a value whose password was read or
    // set.
    if (password == Password::Read || (password == Password::OnlyForLogon && s.login))
        s.readPassword();
    return s;
}

void Settings::readPassword()
{
    const PasswordStore::ReadOutcome read = PasswordStore::read(Key);
    password = read.password;
    passwordFailure = read.failure;
}

Settings::Saved Settings::save()
{
    Saved saved;
    SetVal::SetRegValue(Key, QStringLiteral("Operator"), operatorEmail);
    SetVal::SetRegValue(Key, QStringLiteral("SMTP"), smtp);
    SetVal::SetRegValue(Key, QStringLiteral("Username"), username);
    // An empty password after a failed read stands for one nobody could see: the
    // keyring keeps whatever it holds.
    if (passwordFailure.isEmpty() || !password.isEmpty()) {
        const PasswordStore::Outcome outcome = PasswordStore::write(Key, password);
        saved.passwordStored = outcome.stored;
        saved.passwordReason = outcome.reason;
        if (outcome.stored)
            passwordFailure.clear();
    }
    SetVal::SetRegValue(Key, QStringLiteral("Login"), switchText(login));
    SetVal::SetRegValue(Key, QStringLiteral("Log"), switchText(log));
    SetVal::SetRegValue(Key, QStringLiteral("ValidateEmail"), switchText(validateEmail));
    // Created after the keyring call, which may show a box the user has to click.
    BusyCursor busy;
    saved.ulistFailure = UList::save(ulistFile(), unsubscribed);
    return saved;
}
