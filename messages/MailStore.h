#pragma once
#include <QString>

// One message as the editor's boxes hold it, and the statements that store it in mmsg.
struct MailFields {
    QString subject;
    QString sendername;
    QString senderemail;
    QString replyemail;
    QString format;
    QString attach01;
    QString attach02;
    QString attach03;
    QString source;
};

namespace MailStore {
// The first failing check's message, or "" when the message may be saved.
QString validationMessage(const MailFields& mail);
// "TEXT" stays "TEXT"; every other text is stored as "HTML".
QString savedFormat(const QString& format);
// Adds a row and writes every column; the new msgid. Nothing stays behind when it fails.
qint32 insert(const QString& connStr, const MailFields& mail);
// Writes the nine columns of row `msgid`.
void update(const QString& connStr, qint32 msgid, const MailFields& mail);
}
