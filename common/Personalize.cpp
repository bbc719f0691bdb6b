/*
 * Fills the personalisation tokens of a message body with one recipient's values. The flags from
 * ScanTokens() or allTokens() tell apply() which tokens to replace. The Token enum, tokens() and
 * the values in apply() share one order, so a change to one must be made in all three.
 */
#include "common/Personalize.h"

#include <QDate>
#include <QLocale>

namespace Personalize {
const std::array<QString, TokenCount>& tokens()
{
    static const std::array<QString, TokenCount> list{QStringLiteral("%%SEND_DATE%%"), QStringLiteral("%%EMAIL%%"),
                                                      QStringLiteral("%%FIRSTNAME%%"), QStringLiteral("%%LASTNAME%%"),
                                                      QStringLiteral("%%TITLE%%"),     QStringLiteral("%%CONTACT%%"),
                                                      QStringLiteral("%%COMPANY%%"),   QStringLiteral("%%MEMO%%")};
    return list;
}

TokenFlags ScanTokens(const QString& body)
{
    TokenFlags flags{};
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = body.contains(tokens()[i], Qt::CaseSensitive);
    return flags;
}

TokenFlags allTokens()
{
    TokenFlags flags{};
    flags.fill(true);
    return flags;
}

QString sendDateText(const QDate& day)
{
    // An invalid date gives an empty text.
    return QLocale::system().toString(day, QLocale::ShortFormat);
}

QString apply(QString body, const TokenFlags& flags, const Recipient& recipient, const QString& sendDate)
{
    // Order matters: an fname holding %%MEMO%% is filled in by the later memo step if that flag is
    // set, while a memo holding %%EMAIL%% stays as written.
    const std::array<const QString*, TokenCount> values{&sendDate,          &recipient.email, &recipient.fname,
                                                        &recipient.lname,   &recipient.title, &recipient.contact,
                                                        &recipient.company, &recipient.memo};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i])
            body.replace(tokens()[i], *values[i], Qt::CaseSensitive);
    }
    return body;
}
}
