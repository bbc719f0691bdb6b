#pragma once
#include <QObject>
#include <QString>

class QTextDocument;

// Keeps a body's line ends exact while it is edited in a plain-text box.
//
// A stored body ends its lines with CR LF, but a body may also hold line feeds
// alone (files and pages from Unix systems), a carriage return alone, or the line
// and paragraph separators U+2028 and U+2029. The box shows each as a line break,
// one block per line, and remembers in each block's user state how the line ended,
// so a body comes back out with the very line ends it went in with. Breaks typed
// or pasted in the box are CR LF.
class BodyLineEnds : public QObject {
    Q_OBJECT
public:
    explicit BodyLineEnds(QTextDocument* document);

    void setText(const QString& body);
    QString text() const;

private:
    void contentsChange(int position, int charsRemoved, int charsAdded);

    QTextDocument* m_document;
    bool m_setting = false;
};
