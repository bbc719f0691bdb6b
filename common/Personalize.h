#pragma once
#include <QString>
#include <array>

class QDate;

// The personalisation tokens of a message body and their replacement.
namespace Personalize {
constexpr int TokenCount = 8;
enum Token { SendDate, Email, FirstName, LastName, Title, Contact, Company, Memo };

// The tokens in the order they are replaced.
const std::array<QString, TokenCount>& tokens();

// One flag per token: true when the body holds it (exact case).
using TokenFlags = std::array<bool, TokenCount>;
TokenFlags ScanTokens(const QString& body);
// Every flag set, for the previews that replace all eight.
TokenFlags allTokens();

// A recipient's values for the tokens after %%SEND_DATE%%.
struct Recipient {
    QString email;
    QString fname;
    QString lname;
    QString title;
    QString contact;
    QString company;
    QString memo;
};

// Today's date as %%SEND_DATE%% gives it: the system's short date form.
QString sendDateText(const QDate& day);

// Replaces the flagged tokens in `body`, token by token in the listed order:
// every occurrence, exact case; a value is not scanned again by its own token,
// but a later token's step sees it. Unflagged tokens stay as written.
QString apply(QString body, const TokenFlags& flags, const Recipient& recipient, const QString& sendDate);
}
