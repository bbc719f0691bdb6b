#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Checks on the envelope addresses, applied before anything reaches a server.
namespace MailAddress {

// An address that can stand in an SMTP command and a header without changing
// either: not empty, no line breaks or other control characters, no blanks,
// no angle brackets, commas, semicolons, quotes, parentheses or backslashes.
bool isSafe(const QString& address);

// The common form local@domain.tld (dot-atom local part, host name domain).
bool hasValidForm(const QString& address);

// The address as it goes out to a server that offers no SMTPUTF8: the domain
// in its IDNA (xn--) form. False when the local part (before the last "@")
// holds characters outside ASCII, or the domain has no IDNA form.
bool toAscii(const QString& address, QString* ascii);

}  // namespace MailAddress

// One message as it goes over DATA: headers, a text or HTML body, attachments.
// Everything is encoded so that every line is 7-bit and at most 78 characters
// long (an address, a file name or a header word of unusual length may make a
// header line longer, never longer than RFC 5322's 998).
class MimeMessage {
public:
    QString fromAddress;
    QString fromName;
    QString toAddress;
    QString subject;
    QString body;
    bool html = false;
    QStringList attachments;  // file paths
    QDateTime date;  // empty: the current time
    QString messageId;  // empty: a new unique id

    // Builds the message text with CR LF line ends into *out, whose memory it
    // reuses. Returns false and sets *error when an attachment cannot be read
    // (the text names the path); *out is then unchanged.
    bool compose(QByteArray* out, QString* error) const;

    // "a;b;;c" -> {"a","b","c"}; "" -> {}.
    static QStringList splitAttachList(const QString& list);

    // A header field "Name: value" folded at its blanks to the line limit
    // where they allow, without the final CR LF. Only what cannot stand as it
    // is (characters outside printable ASCII, a word a reader would decode as
    // an encoded word, a word too long for any line) makes RFC 2047 encoded
    // words; line breaks in the value become blanks, so a value never starts
    // a new header.
    static QByteArray unstructuredHeader(const QByteArray& name, const QString& value);

    // The mailbox "Display Name" <address> of a From header, folded like it:
    // the name as a quoted string, or as encoded words when it must be.
    static QByteArray mailbox(const QString& name, const QString& address);

    // The body as quoted-printable UTF-8 with CR LF line ends.
    static QByteArray quotedPrintable(const QString& text);
    static void appendQuotedPrintable(QByteArray& out, QStringView text);

    // A MIME parameter such as filename, RFC 2231 encoded when it has to be.
    static QByteArray parameter(const QByteArray& attribute, const QString& value);

    // The content type that a file's name suggests.
    static QString contentTypeFor(const QString& path);
};
