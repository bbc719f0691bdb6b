#pragma once
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class QTextDocument;

// The size the document's own image handler gives the image named `name`, as it
// draws it; -1 x -1 when the document names no such image.
QSizeF drawnImageSize(QTextDocument* document, const QString& name);

// A page naming what no HTML view may read: /dev/zero, a pipe and an image just over
// the views' 32 MB limit; beside them a missing file and a small image that must
// still show. The files live in `folder`. A watch on the pipe notes whether anything
// ever opened it, and lets a reader that did go on (it would wait for ever).
class HostilePage {
public:
    explicit HostilePage(const QString& folder);
    ~HostilePage();
    HostilePage(const HostilePage&) = delete;
    HostilePage& operator=(const HostilePage&) = delete;

    // The page's words, to tell when a view shows it.
    static QString text() { return QStringLiteral("A page naming hostile files"); }
    QString html() const;
    // What is wrong with how `shown` (a view's document holding the page) draws the
    // images and what it read; empty when nothing.
    QStringList problemsIn(QTextDocument* shown) const;

    static constexpr int kWidth = 3, kHeight = 2;

private:
    QString m_folder;
    QString m_pipe;
    QString m_large;
    QString m_small;
    QString m_missing;
    std::atomic<bool> m_pipeOpened{false};
    std::atomic<bool> m_stop{false};
    std::thread m_watch;
};
