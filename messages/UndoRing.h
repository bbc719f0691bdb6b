#pragma once
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// The message editor's undo ring: UndoMax slots, each a whole body and its caret.
// Every change records into the slot after the current one and makes it the newest;
// Undo steps back round the ring up to the slot right after the newest, whatever the
// slots hold; Redo steps forward up to the newest.
//
// A slot does not hold a copy of its body: it lists pieces of shared, never-changed
// texts, so a change costs the length of what it changed (plus a comparison with the
// body before), and a hundred changes of a long body hold about one copy of it.
class UndoRing {
public:
    static constexpr int UndoMax = 100;

    struct Snapshot {
        QString text;
        int caret = 0;
    };

    void record(const QString& text, int caret);
    // The slot to write back into the box.
    Snapshot undo();
    // Nothing when the current slot is the newest.
    std::optional<Snapshot> redo();

    int UndoIdx() const { return m_idx; }
    int UndoTop() const { return m_top; }
    Snapshot slot(int index) const;
    // What the ring holds in memory: the texts its slots point into, and the lists.
    qsizetype memoryBytes() const;

private:
    struct Piece {
        std::shared_ptr<const QString> chunk;
        qsizetype from = 0;
        qsizetype length = 0;
    };
    struct Slot {
        std::vector<Piece> pieces;
        qsizetype length = 0;
        int caret = 0;
    };

    static QString text(const Slot& slot);
    static void appendRange(std::vector<Piece>& out, const std::vector<Piece>& pieces, qsizetype from,
                            qsizetype length);
    Snapshot moveTo(int index);

    std::array<Slot, UndoMax> m_slots;
    int m_idx = 0;
    int m_top = 0;
    // The body of the current slot, to compare the next change with.
    QString m_current;
};
