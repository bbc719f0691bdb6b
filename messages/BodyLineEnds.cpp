#include "messages/BodyLineEnds.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace {
// Block user states: how the line ended in the body. A block the document makes
// anew has -1 until it is sorted out.
constexpr int kEndsInCrLf = 0;
constexpr int kEndsInLineFeed = 1;
constexpr int kEndsInCarriageReturn = 2;
constexpr int kEndsInLineSeparator = 3;
constexpr int kEndsInParagraphSeparator = 4;
constexpr int kEndsInFrameStart = 5;
constexpr int kEndsInFrameEnd = 6;
// The text document breaks a line at these two as well.
constexpr char16_t kFrameStart = 0xFDD0;
constexpr char16_t kFrameEnd = 0xFDD1;

QLatin1String lineEnd(int state)
{
    switch (state) {
    case kEndsInLineFeed: return QLatin1String("\n");
    case kEndsInCarriageReturn: return QLatin1String("\r");
    default: return QLatin1String("\r\n");
    }
}
}

BodyLineEnds::BodyLineEnds(QTextDocument* document)
    : QObject(document)
    , m_document(document)
{
    connect(document, &QTextDocument::contentsChange, this, &BodyLineEnds::contentsChange);
}

void BodyLineEnds::setText(const QString& body)
{
    QString boxText;
    boxText.reserve(body.size());
    std::vector<char> ends;
    const QChar* data = body.constData();
    const qsizetype n = body.size();
    qsizetype start = 0;
    const auto endLine = [&](qsizetype at, qsizetype length, int state) {
        boxText.append(data + start, at - start);
        boxText += QChar::ParagraphSeparator;
        ends.push_back(char(state));
        start = at + length;
    };
    for (qsizetype i = 0; i < n; ++i) {
        switch (data[i].unicode()) {
        case u'\r':
            if (i + 1 < n && data[i + 1] == QLatin1Char('\n')) {
                endLine(i, 2, kEndsInCrLf);
                ++i;
            } else {
                endLine(i, 1, kEndsInCarriageReturn);
            }
            break;
        case u'\n': endLine(i, 1, kEndsInLineFeed); break;
        case QChar::LineSeparator: endLine(i, 1, kEndsInLineSeparator); break;
        case QChar::ParagraphSeparator: endLine(i, 1, kEndsInParagraphSeparator); break;
        case kFrameStart: endLine(i, 1, kEndsInFrameStart); break;
        case kFrameEnd: endLine(i, 1, kEndsInFrameEnd); break;
        default: break;
        }
    }
    boxText.append(data + start, n - start);
    m_setting = true;
    // An undo step changes a few characters of a long body: only they are rewritten,
    // so the box lays out only the lines they touch.
    const QString raw = m_document->toRawText();
    const qsizetype common = std::min(raw.size(), boxText.size());
    const QChar* was = raw.constData();
    const QChar* now = boxText.constData();
    const qsizetype prefix = std::mismatch(was, was + common, now).first - was;
    const auto wasTail = std::make_reverse_iterator(was + raw.size());
    const auto nowTail = std::make_reverse_iterator(now + boxText.size());
    const qsizetype suffix = std::mismatch(wasTail, wasTail + (common - prefix), nowTail).first - wasTail;
    const qsizetype changed = boxText.size() - prefix - suffix;
    if (raw.isEmpty() || changed > boxText.size() / 2) {
        m_document->setPlainText(boxText);
    } else {
        QTextCursor cursor(m_document);
        cursor.setPosition(int(prefix));
        cursor.setPosition(int(raw.size() - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(boxText.mid(prefix, changed));
    }
    m_setting = false;
    size_t line = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next(), ++line)
        block.setUserState(line < ends.size() ? ends[line] : kEndsInCrLf);
}

// Runs once per change of a long body, so it walks the raw text rather than the blocks' texts.
QString BodyLineEnds::text() const
{
    const QString raw = m_document->toRawText();
    QString body;
    body.reserve(raw.size() + m_document->blockCount());
    const QChar* data = raw.constData();
    const qsizetype n = raw.size();
    qsizetype start = 0;
    QTextBlock block = m_document->begin();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = data[i].unicode();
        if (ch == QChar::ParagraphSeparator) {
            body.append(data + start, i - start);
            const int state = block.userState();
            if (state == kEndsInLineSeparator)
                body += QChar::LineSeparator;
            else if (state == kEndsInParagraphSeparator)
                body += QChar::ParagraphSeparator;
            else if (state == kEndsInFrameStart)
                body += QChar(kFrameStart);
            else if (state == kEndsInFrameEnd)
                body += QChar(kFrameEnd);
            else
                body += lineEnd(state);
            block = block.next();
            start = i + 1;
        } else if (ch == QChar::LineSeparator) {
            // Inside a line it was typed (Shift+Enter): a line break like any other.
            body.append(data + start, i - start);
            body += QLatin1String("\r\n");
            start = i + 1;
        }
    }
    body.append(data + start, n - start);
    return body;
}

// A block split in two keeps its state in the first part, and the new blocks after
// it start without one. The original line end belongs after the last new block;
// the breaks put in between were typed or pasted.
void BodyLineEnds::contentsChange(int position, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    if (m_setting)
        return;
    QTextBlock block = m_document->findBlock(position);
    const int last = m_document->findBlock(position + charsAdded).blockNumber();
    QTextBlock origin;
    while (block.isValid()) {
        if (block.userState() < 0 && origin.isValid()) {
            QTextBlock runEnd = block;
            while (runEnd.next().isValid() && runEnd.next().userState() < 0)
                runEnd = runEnd.next();
            const int originalEnd = origin.userState() < 0 ? kEndsInCrLf : origin.userState();
            origin.setUserState(kEndsInCrLf);
            for (QTextBlock b = block; b != runEnd; b = b.next())
                b.setUserState(kEndsInCrLf);
            runEnd.setUserState(originalEnd);
            block = runEnd;
        }
        if (block.blockNumber() >= last)
            break;
        origin = block;
        block = block.next();
    }
}
