// The message editor's body tools on a 1 MB body, through the real editor window:
// typing 1,000 characters (each key with its ring record and line status), the
// ring's memory after 100 edits, and Replace All of 10,000 occurrences. Each is set
// against its target and against a reference run in the same process: a plain
// QPlainTextEdit with Qt's own undo, 100 full copies of the body, QString::replace.
#include "common/ProgramFolder.h"
#include "messages/FindReplace.h"
#include "messages/frmNewMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Four sections run one after another, each in a block of its own, so that its editor window is
// destroyed before the next one is built. Three of them drive the editor through type() or a click
// on Replace All, and one edits the document directly through text cursors. The body() text is
// made once and shared by all sections. Verdicts are only printed: the program returns 0 even when
// a target is missed or a replacement went wrong.
constexpr int Keys = 1000;
// This is also the number of lines in the body, as each line holds the searched word once; Replace
// All is checked against it.
constexpr int Occurrences = 10000;

// 1,000,000 characters in lines of 100, "cat" once in each line.
QString body()
{
    QString text;
    text.reserve(1000 * 1000);
    for (int line = 0; line < Occurrences; ++line) {
        QString l = QStringLiteral("Line %1: a cat sat on the mat and the message goes on and on")
                        .arg(line, 5, 10, QLatin1Char('0'));
        // Padding to 98 characters plus the line break of two makes exactly 100, so 10,000 lines
        // give 1,000,000 characters.
        l = l.leftJustified(98, QLatin1Char('.'));
        text += l + QStringLiteral("\r\n");
    }
    return text;
}

struct Keystrokes {
    double median = 0;
    double max = 0;
};

// Each key: the key press, what the box's change runs, and the repaint.
Keystrokes type(QPlainTextEdit* box)
{
    QTextCursor c = box->textCursor();
    // Typing starts in the middle of the document, so there is text both before and after each
    // edit.
    c.setPosition(box->document()->characterCount() / 2);
    box->setTextCursor(c);
    std::vector<double> ms;
    const QString letters = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    for (int i = 0; i < Keys; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(box, letters.at(i % letters.size()).toLatin1());
        // Handling the events inside the timed span makes the repaint and other posted work count
        // towards the key that caused them.
        QApplication::processEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // After sorting, the element at size / 2 is the median, here ms[500] of 1,000 and so the upper
    // of the two middle values; the last one is the maximum.
    return {ms[ms.size() / 2], ms.back()};
}

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

const char* verdict(bool ok)
{
    return ok ? "ok" : "OVER TARGET";
}
}

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so the variable has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The windows below work in a temporary program folder, which must be set before the first of
    // them is built.
    ProgramFolder::setPath(dir.path());
    const QString text = body();
    std::printf("body: %lld characters, %d lines\n", static_cast<long long>(text.size()), Occurrences);

    // 1. Typing.
    Keystrokes editor;
    {
        frmNewMail w;
        w.show();
        w.setBody(text);
        w.txtSource->setFocus();
        QApplication::processEvents();
        editor = type(w.txtSource);
    }
    Keystrokes plain;
    {
        QPlainTextEdit box;
        box.resize(660, 280);
        box.show();
        box.setPlainText(text);
        box.setFocus();
        QApplication::processEvents();
        plain = type(&box);
    }
    std::printf("typing %d keys into the editor's body: median %.2f ms (target 16), max %.2f ms (target 50)  %s\n",
                Keys, editor.median, editor.max, verdict(editor.median <= 16 && editor.max <= 50));
    std::printf("  reference, a plain QPlainTextEdit with Qt's undo: median %.2f ms, max %.2f ms; ratio %.1f\n",
                plain.median, plain.max, editor.median / plain.median);

    // 2. The ring's memory after 100 edits.
    {
        frmNewMail w;
        w.show();
        // Taken before the body is set, so the growth printed below covers the document and its
        // layout as well as the ring.
        const long before = rssKb();
        w.setBody(text);
        // The fixed seed repeats the same positions in each run, which keeps the memory figures
        // comparable.
        QRandomGenerator random(20);
        // The loop makes 99 edits, 33 deletions and 66 insertions; setBody above counts as the
        // first of the 100.
        for (int edit = 1; edit < 100; ++edit) {
            QTextCursor c(w.txtSource->document());
            // characterCount includes the final paragraph separator and bounded excludes its upper
            // limit, so the cursor stays before the end and deleteChar always finds a character.
            c.setPosition(random.bounded(w.txtSource->document()->characterCount() - 1));
            if (edit % 3 == 0)
                c.deleteChar();
            else
                c.insertText(QStringLiteral("word "));
        }
        QApplication::processEvents();
        const double ringMb = double(w.undoRing().memoryBytes()) / (1024.0 * 1024.0);
        const double rssMb = double(rssKb() - before) / 1024.0;
        // A QString takes two bytes per character, so 100 copies of 1,000,000 characters come to
        // about 190.7 MB.
        const double copies = 100.0 * double(text.size()) * 2.0 / (1024.0 * 1024.0);
        std::printf("ring after 100 edits of the 1 MB body: %.1f MB (target 64)  %s; the process grew %.1f MB in all\n",
                    ringMb, verdict(ringMb <= 64), rssMb);
        std::printf("  reference, 100 full copies of the body: %.1f MB; ratio %.3f\n", copies, ringMb / copies);
    }

    // 3. Replace All.
    {
        frmNewMail w;
        w.show();
        w.setBody(text);
        QApplication::processEvents();
        frmFindReplace* d = ShowFindReplace(true, &w, w.txtSource);
        d->txtFind->setText(QStringLiteral("cat"));
        d->txtReplace->setText(QStringLiteral("dog"));
        QElapsedTimer t;
        t.start();
        d->cmdReplaceAll->click();
        QApplication::processEvents();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        // The original text has no "dog", so exactly 10,000 of them and no "cat" left proves that
        // each occurrence was replaced once.
        const bool all = w.body().count(QStringLiteral("dog")) == Occurrences
            && !w.body().contains(QStringLiteral("cat"));
        QString copy = text;
        QElapsedTimer r;
        r.start();
        // The copy still shares its data with text, so the reference time includes the deep copy
        // that replace triggers.
        copy.replace(QStringLiteral("cat"), QStringLiteral("dog"), Qt::CaseInsensitive);
        const double reference = double(r.nsecsElapsed()) / 1e9;
        std::printf("Replace All of %d occurrences in the 1 MB body: %.3f s (target 0.2)  %s%s\n", Occurrences, seconds,
                    verdict(seconds <= 0.2), all ? "" : "  WRONG RESULT");
        std::printf("  reference, QString::replace on the text alone: %.4f s; ratio %.0f\n", reference,
                    seconds / reference);
    }
    // 4. Typing into a 5 MB body, where no target is set but typing must stay usable.
    {
        frmNewMail w;
        w.show();
        w.setBody(text + text + text + text + text);
        w.txtSource->setFocus();
        QApplication::processEvents();
        const Keystrokes big = type(w.txtSource);
        std::printf("typing %d keys into a 5 MB body: median %.2f ms, max %.2f ms; ring %.1f MB\n", Keys, big.median,
                    big.max, double(w.undoRing().memoryBytes()) / (1024.0 * 1024.0));
    }

    return 0;
}
