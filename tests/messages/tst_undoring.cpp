/*
 * Checks UndoRing, a ring of 100 snapshots of text and caret that must take far less memory than
 * full copies. The early tests walk through small cases with known slots. The random test runs the
 * same edits, undos and redos on PlainRing, a model with one full copy per slot, and compares the
 * two after every step; the last test measures memory. Both rings go by two indexes: the slot now
 * shown and the newest slot, where redo stops.
 */
#include "messages/UndoRing.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QtTest>

// The ring as the rules put it, one full copy a slot: what UndoRing must match.
struct PlainRing {
    QString texts[UndoRing::UndoMax];
    int carets[UndoRing::UndoMax] = {};
    // idx is the slot now shown, top the newest one. Both start at 0, so the first record goes to
    // slot 1 and slot 0 stays the empty start.
    int idx = 0;
    int top = 0;
    // Moving top onto the new slot is what cuts redo off; the slots beyond it keep their old
    // content and can still be reached by undoing all the way round.
    void record(const QString& text, int caret)
    {
        idx = (idx + 1) % UndoRing::UndoMax;
        top = idx;
        texts[idx] = text;
        carets[idx] = caret;
    }
    void undo()
    {
        // Going back from slot 0 leads to the last slot. A step that lands on top is taken back:
        // with top 3 and idx 4 it gives 3 and is corrected to 4, so undo stops there.
        idx = idx - 1 < 0 ? UndoRing::UndoMax - 1 : idx - 1;
        if (idx == top)
            idx = (idx + 1) % UndoRing::UndoMax;
    }
    bool redo()
    {
        if (idx == top)
            return false;
        idx = (idx + 1) % UndoRing::UndoMax;
        return true;
    }
};

class TestUndoRing : public QObject {
    Q_OBJECT
private slots:
    void threeChangesThenUndo();
    void ninetyNineStepsThenNothing();
    void redoOnlyAfterUndo();
    void changeAfterUndoCutsRedo();
    void hundredChangesOverwriteTheOldest();
    void undoWalksIntoOlderSnapshotsAfterAChange();
    void piecesGiveBackEveryBodyExactly_data();
    void piecesGiveBackEveryBodyExactly();
    void hundredEditsOfALongBodyHoldAboutOneCopy();
};

void TestUndoRing::threeChangesThenUndo()
{
    UndoRing ring;
    ring.record(QStringLiteral("a"), 1);
    ring.record(QStringLiteral("ab"), 2);
    ring.record(QStringLiteral("abc"), 3);
    QCOMPARE(ring.UndoTop(), 3);
    const UndoRing::Snapshot one = ring.undo();
    QCOMPARE(one.text, QStringLiteral("ab"));
    QCOMPARE(one.caret, 2);
    QCOMPARE(ring.undo().text, QStringLiteral("a"));
    const UndoRing::Snapshot empty = ring.undo();
    QCOMPARE(empty.text, QString());
    QCOMPARE(empty.caret, 0);
    QCOMPARE(ring.UndoIdx(), 0);
    // Slots never written are empty bodies.
    QCOMPARE(ring.undo().text, QString());
    QCOMPARE(ring.UndoIdx(), 99);
    QCOMPARE(ring.UndoTop(), 3);
}

void TestUndoRing::ninetyNineStepsThenNothing()
{
    UndoRing ring;
    ring.record(QStringLiteral("a"), 1);
    ring.record(QStringLiteral("ab"), 2);
    ring.record(QStringLiteral("abc"), 3);
    // From slot 3 three steps reach slot 0, a fourth slot 99, and 95 more slot 4: 99 steps in all,
    // since undo never ends on the newest slot.
    for (int step = 1; step <= 99; ++step)
        ring.undo();
    // On the slot right after the newest: the oldest that can be reached.
    QCOMPARE(ring.UndoIdx(), 4);
    for (int more = 0; more < 5; ++more) {
        ring.undo();
        QCOMPARE(ring.UndoIdx(), 4);
    }
    // Redo walks all the way forward again.
    int steps = 0;
    while (ring.redo())
        ++steps;
    QCOMPARE(steps, 99);
    QCOMPARE(ring.UndoIdx(), 3);
    QCOMPARE(ring.slot(3).text, QStringLiteral("abc"));
}

void TestUndoRing::redoOnlyAfterUndo()
{
    UndoRing ring;
    ring.record(QStringLiteral("one"), 3);
    ring.record(QStringLiteral("one two"), 7);
    QVERIFY(!ring.redo());
    QCOMPARE(ring.UndoIdx(), 2);
    ring.undo();
    const std::optional<UndoRing::Snapshot> again = ring.redo();
    QVERIFY(again);
    QCOMPARE(again->text, QStringLiteral("one two"));
    QCOMPARE(again->caret, 7);
    QVERIFY(!ring.redo());
}

void TestUndoRing::changeAfterUndoCutsRedo()
{
    UndoRing ring;
    for (const char* text : {"a", "ab", "abc", "abcd"})
        ring.record(QString::fromLatin1(text), int(strlen(text)));
    ring.undo();
    ring.undo();  // on "ab", slot 2
    ring.record(QStringLiteral("abX"), 3);
    QCOMPARE(ring.UndoIdx(), 3);
    QCOMPARE(ring.UndoTop(), 3);
    QVERIFY(!ring.redo());
    QCOMPARE(ring.slot(3).text, QStringLiteral("abX"));
    // The snapshot after it stays in its slot.
    QCOMPARE(ring.slot(4).text, QStringLiteral("abcd"));
    QCOMPARE(ring.undo().text, QStringLiteral("ab"));
}

void TestUndoRing::hundredChangesOverwriteTheOldest()
{
    UndoRing ring;
    for (int i = 1; i <= 100; ++i)
        ring.record(QStringLiteral("t%1").arg(i), i);
    // The hundredth went round into slot 0, the empty start.
    QCOMPARE(ring.UndoIdx(), 0);
    QCOMPARE(ring.slot(0).text, QStringLiteral("t100"));
    QString oldest;
    // Only 99 of the 120 steps move; they go from slot 0 round to slot 1, where t1 still lies.
    for (int step = 0; step < 120; ++step)
        oldest = ring.undo().text;
    QCOMPARE(oldest, QStringLiteral("t1"));
    ring.redo();
    QCOMPARE(ring.slot(ring.UndoIdx()).text, QStringLiteral("t2"));
    ring.record(QStringLiteral("t101"), 4);
    // Slot 3 held t3; it now holds the newest.
    QCOMPARE(ring.UndoIdx(), 3);
    QCOMPARE(ring.slot(3).text, QStringLiteral("t101"));
}

void TestUndoRing::undoWalksIntoOlderSnapshotsAfterAChange()
{
    // Snapshots beyond the newest are reached by going round, whatever they hold.
    UndoRing ring;
    for (int i = 1; i <= 10; ++i)
        ring.record(QStringLiteral("v%1").arg(i), i);
    for (int i = 0; i < 5; ++i)
        ring.undo();  // on v5
    ring.record(QStringLiteral("w"), 1);  // slot 6
    QStringList seen;
    for (int i = 0; i < 99; ++i)
        seen << ring.undo().text;
    QCOMPARE(seen.first(), QStringLiteral("v5"));
    QCOMPARE(seen.mid(0, 5), QStringList({"v5", "v4", "v3", "v2", "v1"}));
    // Steps 95 to 99 visit slots 11 down to 7. Slot 11 was never written, and slot 6 is not
    // reached because it holds the newest text.
    QCOMPARE(seen.mid(94), QStringList({QString(), "v10", "v9", "v8", "v7"}));
    QCOMPARE(ring.UndoIdx(), 7);
    QCOMPARE(ring.slot(7).text, QStringLiteral("v7"));
}

void TestUndoRing::piecesGiveBackEveryBodyExactly_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("bodyLength");
    QTest::newRow("short body") << 1u << 40;
    QTest::newRow("long body") << 2u << 20000;
    QTest::newRow("another long body") << 3u << 50000;
}

void TestUndoRing::piecesGiveBackEveryBodyExactly()
{
    QFETCH(quint32, seed);
    QFETCH(int, bodyLength);
    QRandomGenerator random(seed);
    // Line ends, an accented letter and U+2028 are in the mix, since a body must come back
    // unchanged, not normalised.
    const QString alphabet = QStringLiteral("abc xyz\r\n\u00e9\u2028");
    QString body;
    for (int i = 0; i < bodyLength; ++i)
        body += alphabet.at(random.bounded(int(alphabet.size())));
    UndoRing ring;
    PlainRing plain;
    ring.record(body, 0);
    plain.record(body, 0);
    for (int step = 0; step < 3000; ++step) {
        // 0 to 5 change the body, 6 and 7 undo, 8 and 9 try to redo.
        const int what = random.bounded(10);
        if (what < 6) {
            // Typing, deleting, pasting or replacing somewhere.
            const int at = random.bounded(int(body.size()) + 1);
            // bounded() leaves out its upper limit, hence the + 1. In a body of 10 with at 8 and a
            // limit of 2, this gives 0 to 2 and never cuts past the end.
            const int removed = random.bounded(qMin(int(body.size()) - at, what < 3 ? 2 : 300) + 1);
            QString added;
            const int addedLength = what < 4 ? random.bounded(3) : random.bounded(400);
            for (int i = 0; i < addedLength; ++i)
                added += alphabet.at(random.bounded(int(alphabet.size())));
            body.replace(at, removed, added);
            ring.record(body, at);
            plain.record(body, at);
        } else if (what < 8) {
            body = ring.undo().text;
            plain.undo();
        } else if (const std::optional<UndoRing::Snapshot> s = ring.redo()) {
            // The model steps inside the check itself, so both rings move together; if one could
            // redo and the other not, the test stops here.
            QVERIFY(plain.redo());
            body = s->text;
        } else {
            QVERIFY(!plain.redo());
        }
        QCOMPARE(ring.UndoIdx(), plain.idx);
        QCOMPARE(ring.UndoTop(), plain.top);
        QCOMPARE(body, plain.texts[plain.idx]);
    }
    // Also covers slots that redo can no longer reach, which must keep their text and caret.
    for (int slot = 0; slot < UndoRing::UndoMax; ++slot) {
        QCOMPARE(ring.slot(slot).text, plain.texts[slot]);
        QCOMPARE(ring.slot(slot).caret, plain.carets[slot]);
    }
}

void TestUndoRing::hundredEditsOfALongBodyHoldAboutOneCopy()
{
    QString body;
    for (int line = 0; body.size() < 1000 * 1000; ++line)
        body += QStringLiteral("Line %1 of a long message, with some words in it.\r\n").arg(line);
    // A QChar is two bytes, so a million characters make a copy of about 2 MB. With a full copy in
    // each of the 100 slots the ring would hold some 200 MB; the test allows less than three
    // copies.
    const qsizetype copy = body.size() * qsizetype(sizeof(QChar));
    UndoRing ring;
    ring.record(body, 0);
    QRandomGenerator random(7);
    for (int edit = 0; edit < 100; ++edit) {
        const int at = random.bounded(int(body.size()));
        if (edit % 3 == 0)
            body.remove(at, 5);
        else
            body.insert(at, QStringLiteral("word "));
        ring.record(body, at);
    }
    // The first body, the current one to compare with, and the little that changed.
    QVERIFY2(ring.memoryBytes() < 3 * copy, qPrintable(QString::number(ring.memoryBytes())));
    QCOMPARE(ring.slot(ring.UndoIdx()).text, body);
}

PP_TEST_MAIN(TestUndoRing)
#include "tst_undoring.moc"
