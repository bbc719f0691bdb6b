#pragma once
#include "common/Personalize.h"

#include <QPointer>
#include <QSet>
#include <QString>

class Connection;
class Recordset;
class SendMail;
struct MessagePane;

// The un-subscribed addresses: every line of the text is one address. An
// address is on the list when, trimmed of blanks, it equals one whole line,
// ignoring case. Lines are not trimmed. Looking up is a set lookup, so a list
// of many thousands costs nothing per recipient.
class UnsubscribedList {
public:
    UnsubscribedList() : UnsubscribedList(QString()) {}
    explicit UnsubscribedList(const QString& text);
    bool contains(const QString& address) const;

private:
    QSet<QString> m_lines;  // upper-cased
};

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

// Sends the message to the recipient the recordset stands on. True when it was
// handed to the component and no failure was signalled; otherwise false with
// the reason in LastError. The component's SendFailed handler sets LastStatus
// to "F" while the send runs. Yields once to the event loop after the hand-over.
bool SendOne(const QPointer<SendMail>& mail, const Recordset& rs, const QString& strSource, const PassMessage& pass,
             QString& LastStatus, QString& LastError);

// Writes one recipient's status and remark as a statement of its own, outside
// any transaction, so every result is committed as soon as it is known and a
// pass killed at any moment loses none of them. Throws AppError, also when
// the list database was deleted or moved since the connection opened it.
void SetMailStatus(Connection& list, qint64 mid, const QString& status, const QString& remark);

// True when every attachment named in the pane exists; otherwise shows
// "Attachment not found : <path> !" for the first missing one.
bool CheckAttachments(const MessagePane& pane);
// The non-empty attachment paths of the pane joined by ";" ("" for none).
QString AttachPathsOf(const MessagePane& pane);
