/*
 * Sends one message to one recipient and prepares the attachments a message names. SendOne fills
 * the recipient's values into the body, rules out unsubscribed and missing addresses, hands the
 * mail to the transport and turns an AppError into a false result with a one-line reason. The
 * order of its checks decides which reason is reported.
 */
#include "jobs/SendOne.h"

#include "common/AppError.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Ui.h"
#include "jobs/MailTransport.h"
#include "maillists/RecipientStatements.h"
#include "messages/MailStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("SendOne");
constexpr long kInvalidUseOfNull = 94;
constexpr long kNoComponent = 91;
constexpr qsizetype kFailureTextLength = 124;

QString lineEndsToBlanks(QString text)
{
    // Each character is replaced one for one, so CR LF becomes two blanks and the length stays the
    // same; a text already cut to its limit still fits.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}

QString SendFailedText(const QString& explanation)
{
    return lineEndsToBlanks(ErrorText::failure(explanation, kFailureTextLength));
}

QString ErrorRemark(const QString& description)
{
    return lineEndsToBlanks(description);
}

bool SendOne(MailTransport& mail, const RecipientStatements::PassRecipient& rs, const QString& strSource,
             const PassMessage& pass, QString& LastStatus, QString& LastError)
{
    try {
        QString MailBody = strSource;
        const QVariant& email = rs.email;
        Personalize::Recipient recipient;
        recipient.email = NullToStr(email);
        recipient.fname = NullToStr(rs.fname);
        recipient.lname = NullToStr(rs.lname);
        recipient.title = NullToStr(rs.title);
        recipient.contact = NullToStr(rs.contact);
        recipient.company = NullToStr(rs.company);
        recipient.memo = NullToStr(rs.memo);

        const bool noAddress = email.isNull();
        // A missing address stops the send here when the body asks for it; otherwise it is refused
        // further down, after the unsubscribe check.
        if (noAddress && pass.TokenFlags[Personalize::Email])
            throw AppError(kInvalidUseOfNull, kSource, QStringLiteral("The recipient's email has no value."));
        const QString sendDate = pass.TokenFlags[Personalize::SendDate]
            ? Personalize::sendDateText(QDate::currentDate())
            : QString();
        MailBody = Personalize::apply(MailBody, pass.TokenFlags, recipient, sendDate);

        // This return leaves LastStatus as the caller passed it, because nothing was handed over.
        if (pass.UnsubList.contains(recipient.email)) {
            LastError = QStringLiteral("Un-subscribed Email");
            return false;
        }
        if (noAddress)
            throw AppError(kInvalidUseOfNull, kSource, QStringLiteral("The recipient's email has no value."));
        if (!mail.available())
            throw AppError(kNoComponent, kSource, QStringLiteral("The mail component is not available."));

        // Set before the call, so an AppError thrown from here on leaves "S" standing although the
        // function returns false.
        LastStatus = QStringLiteral("S");
        const MailResult result = mail.send(recipient.email, pass.MailSubject, MailBody);
        if (!result.ok) {
            LastStatus = QStringLiteral("F");
            LastError = SendFailedText(result.explanation);
        }
        // Asked again because the component can go away during the send. The result is then false
        // even if the send reported success, and LastError gets this text.
        if (!mail.available())
            throw AppError(kNoComponent, kSource,
                           QStringLiteral("The mail component was closed before the message was confirmed."));
        // The user's Pause and the search bar are handled here.
        QCoreApplication::processEvents();
        return LastStatus == QLatin1String("S");
    } catch (const AppError& e) {
        LastError = ErrorRemark(e.description());
        return false;
    }
}

bool CheckAttachments(const MailFields& message)
{
    for (const QString* path : {&message.attach01, &message.attach02, &message.attach03}) {
        if (path->isEmpty())
            continue;
        // A folder of that name counts as missing too, since isFile() is true for files only.
        if (!QFileInfo(*path).isFile()) {
            ui().msgBox(QStringLiteral("Attachment not found : ") + *path + QStringLiteral(" !"));
            return false;
        }
    }
    return true;
}

QString AttachPathsOf(const MailFields& message)
{
    QStringList paths;
    // With "a.txt" in the first field, nothing in the second and "c.txt" in the third, the result
    // is "a.txt;c.txt".
    for (const QString* path : {&message.attach01, &message.attach02, &message.attach03}) {
        if (!path->isEmpty())
            paths.append(*path);
    }
    return paths.join(QLatin1Char(';'));
}
