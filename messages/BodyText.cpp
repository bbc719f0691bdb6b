/*
 * Turns imported bytes into a body with CR LF line ends, words the line counters, and moves text
 * into and out of a plain-text box. fromImportedFile decodes without reporting bad bytes, so a
 * caller who must refuse them asks firstLineNotUtf8 first; both break lines at the same three
 * ends. The token table is the only thing kept between calls.
 */
#include "messages/BodyText.h"

#include <QByteArray>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextCursor>

namespace BodyText {
QString fromImportedFile(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    QString body;
    // Room for one added carriage return per 32 characters and for the last line's CR LF; with
    // shorter lines the string just grows further.
    body.reserve(text.size() + text.size() / 32 + 2);
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        body += QStringView(text).mid(lineStart, i - lineStart);
        body += QLatin1String("\r\n");
        if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    // A last line without an end gets one: "a\nb" and "a\nb\n" both give "a\r\nb\r\n". An empty
    // file stays an empty body.
    if (lineStart < n) {
        body += QStringView(text).mid(lineStart);
        body += QLatin1String("\r\n");
    }
    return body;
}

qint64 firstLineNotUtf8(const QByteArray& bytes)
{
    const auto valid = [](QByteArrayView text) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The call alone only prepares the decoding. Making a QString of it runs the decoder, and
        // hasError knows nothing before that.
        const QString decoded = decode(text);
        return !decode.hasError();
    };
    if (valid(bytes))
        return 0;
    // Line ends are ASCII, so no character spans two lines.
    qint64 line = 1;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    // Runs one step past the last byte, so a last line without an end is checked too; i == n is
    // tested first, so no byte is read there.
    for (qsizetype i = 0; i <= n; ++i) {
        const bool end = i == n || bytes.at(i) == '\n' || bytes.at(i) == '\r';
        if (!end)
            continue;
        if (!valid(QByteArrayView(bytes).sliced(start, i - start)))
            return line;
        if (i + 1 < n && bytes.at(i) == '\r' && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
        ++line;
    }
    return 0;
}

QString lineNumber(qint64 number)
{
    QLocale locale;
    // Grouping always, as the classic "###,###,###,###" format does, even in the C locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

QString currentLineText(qint64 caretLine)
{
    return QStringLiteral("Current Line:") + lineNumber(caretLine);
}

QString totalLineText(qint64 lineCount)
{
    return QStringLiteral("Total Line:") + lineNumber(lineCount);
}

const std::array<Token, 8>& tokens()
{
    static const std::array<Token, 8> table{{
        {"Insert Date", "mDate", Personalize::SendDate},
        {"Insert Email", "mEmail", Personalize::Email},
        {"Insert Firstname", "mFirstname", Personalize::FirstName},
        {"Insert Lastname", "mLastname", Personalize::LastName},
        {"Insert Title", "mTitle", Personalize::Title},
        {"Insert Contact", "mContact", Personalize::Contact},
        {"Insert Company", "mCompany", Personalize::Company},
        {"Insert Memo", "mMemo", Personalize::Memo},
    }};
    return table;
}

void insertAtCaret(QPlainTextEdit& box, const QString& text)
{
    // The box hands out a copy of its cursor, so the copy is set back after the insert to put the
    // caret behind the new text.
    QTextCursor cursor = box.textCursor();
    cursor.insertText(text);
    box.setTextCursor(cursor);
    box.setFocus();
}

QString clipboardText(const QPlainTextEdit& box)
{
    QString text = box.textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}
}
