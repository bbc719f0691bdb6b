#pragma once
#include "common/Personalize.h"
#include "settings/UList.h"

#include <QString>

class MailTransport;
struct MailFields;
namespace RecipientStatements {
struct PassRecipient;
}

// What one pass takes from the message when it starts.
struct PassMessage {
    QString MailSubject;
    Personalize::TokenFlags TokenFlags{};
    UnsubscribedList UnsubList;
};

// The stored form of a failure text the mail component gives: without double
// quotes, cut to 124 characters, every CR and LF a blank.
QString SendFailedText(const QString& explanation);
// The stored form of an error's description: every CR and LF a blank, uncut.
QString ErrorRemark(const QString& description);

// Sends the message to the recipient. True when it was
// handed to the component and no failure was signalled; otherwise false with
// the reason in LastError. LastStatus is "S" from the hand-over on and "F" once
// the component told a failure. Yields once to the event loop after the hand-over.
bool SendOne(MailTransport& mail, const RecipientStatements::PassRecipient& rs, const QString& strSource,
             const PassMessage& pass, QString& LastStatus, QString& LastError);

// True when every attachment the message names exists; otherwise shows
// "Attachment not found : <path> !" for the first missing one.
bool CheckAttachments(const MailFields& message);
// The message's non-empty attachment paths joined by ";" ("" for none).
QString AttachPathsOf(const MailFields& message);
