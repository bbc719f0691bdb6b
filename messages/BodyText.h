#pragma once
#include "common/Personalize.h"

#include <QString>
#include <array>

class QByteArray;
class QPlainTextEdit;

// The texts the body box takes in and gives out, and its small tools.
namespace BodyText {
// The body an imported file gives: UTF-8 text (see firstLineNotUtf8), lines ending
// at CR LF, LF or CR (a text file from Linux ends its lines at LF), every line
// followed by CR LF.
QString fromImportedFile(const QByteArray& bytes);
// The number of the first line (ended by CR LF, LF or CR) that is not UTF-8 text, or
// 0 when all of it is.
qint64 firstLineNotUtf8(const QByteArray& bytes);

// Digits grouped in thousands with the locale's separator.
QString lineNumber(qint64 number);
QString currentLineText(qint64 caretLine);
QString totalLineText(qint64 lineCount);

struct Token {
    const char* caption;
    const char* key;
    Personalize::Token token;
    // The token as it stands in a body, "%%EMAIL%%".
    const QString& text() const { return Personalize::tokens()[token]; }
};
// The insertable personalisation tokens, in the order of the "Insert" menu.
const std::array<Token, 8>& tokens();

// Replaces the box's selection (or inserts at the caret) and gives the box the focus.
void insertAtCaret(QPlainTextEdit& box, const QString& text);
// The box's selection as the clipboard takes it: lines end in a line feed.
QString clipboardText(const QPlainTextEdit& box);
}
