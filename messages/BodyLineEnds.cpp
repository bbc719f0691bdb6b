#include "messages/BodyLineEnds.h"

#include <QTextBlock>
#include <QTextDocument>
#include <vector>

namespace {
// Block user states. A block the document makes anew has -1 until it is sorted out.
constexpr int kEndsInCrLf = 0;
constexpr int kEndsInLineFeed = 1;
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
    std::vector<bool> lineFeedEnds;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = body.at(i);
        if (ch == QLatin1Char('\r')) {
            if (i + 1 < n && body.at(i + 1) == QLatin1Char('\n'))
                ++i;
            boxText += QChar::ParagraphSeparator;
            lineFeedEnds.push_back(false);
        } else if (ch == QLatin1Char('\n')) {
            boxText += QChar::ParagraphSeparator;
            lineFeedEnds.push_back(true);
        } else {
            boxText += ch;
        }
    }
    m_setting = true;
    m_document->setPlainText(boxText);
    m_setting = false;
    size_t line = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next(), ++line)
        block.setUserState(line < lineFeedEnds.size() && lineFeedEnds[line] ? kEndsInLineFeed : kEndsInCrLf);
}

QString BodyLineEnds::text() const
{
    QString body;
    body.reserve(m_document->characterCount() + m_document->blockCount());
    for (QTextBlock block = m_document->begin(); block.isValid();) {
        QString line = block.text();
        // A line separator (Shift+Enter) is a typed line break.
        line.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        body += line;
        const QTextBlock next = block.next();
        if (next.isValid())
            body += block.userState() == kEndsInLineFeed ? QLatin1String("\n") : QLatin1String("\r\n");
        block = next;
    }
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
