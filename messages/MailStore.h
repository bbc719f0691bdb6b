#pragma once
#include <QObject>
#include <QString>
#include <memory>

// One message as the editor's boxes hold it, and the statements that store it in mmsg.
class Recordset;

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

// Tells who is interested that a message row was written, so a pass under way
// sends what was saved to its later recipients.
class MailStoreEvents : public QObject {
    Q_OBJECT
public:
    static MailStoreEvents& instance();
signals:
    void saved(qint64 msgid);
};

namespace MailStore {
// The first failing check's message, or "" when the message may be saved.
QString validationMessage(const MailFields& mail);
// "TEXT" stays "TEXT"; every other text is stored as "HTML".
QString savedFormat(const QString& format);
// Adds a row and writes every column; the new msgid. Nothing stays behind when it fails.
qint32 insert(const QString& connStr, const MailFields& mail);
// Writes the nine columns of row `msgid`, then tells MailStoreEvents.
void update(const QString& connStr, qint32 msgid, const MailFields& mail);
// Row `msgid` with every field of no value read as ""; throws AppError when there is
// no such row, and then `mail` is left as it was.
void read(const QString& connStr, qint32 msgid, MailFields& mail);

// The message manager's list: every message, or those whose subject (searchType 0)
// or sender name (1) contains `text` as typed, by msgid.
std::shared_ptr<Recordset> list(const QString& connStr, int searchType, const QString& text);
// A new row with every stored column of row `msgid`, its subject prefixed with
// "Copy of "; the new msgid.
qint64 duplicate(const QString& connStr, qint64 msgid);
enum class Removal { Deleted, InUse };
// Deletes row `msgid` unless a job uses it; the check and the delete are one
// transaction, so no job can come to point at the message in between.
Removal removeUnlessUsed(const QString& connStr, qint64 msgid);
}
