/*
 * Records successive bodies in a ring of slots, sharing unchanged text between them. record()
 * finds the stretch that differs from m_current, takes the pieces on either side from the current
 * slot and adds a new text for the middle. m_idx is the current slot and m_top the newest; undo()
 * and redo() choose an index and moveTo() makes it current. m_current must be replaced whenever
 * m_idx moves, because the next record() compares with it.
 */
#include "messages/UndoRing.h"

#include <algorithm>
#include <unordered_set>

namespace {
// Short pieces typed one after another are joined, so typing does not split a body
// into a piece per key.
constexpr qsizetype kShortPiece = 256;
// A body cut into more pieces than this is taken whole (the text shares the box's
// copy, so this costs no copy; only its pieces are gone).
constexpr size_t kMaxPieces = 400;
}

// Appends the part of `pieces` covering `length` characters from `from`. With pieces of 5 and 4
// characters, from 3 and length 4, it takes the last 2 of the first and the first 2 of the second.
void UndoRing::appendRange(std::vector<Piece>& out, const std::vector<Piece>& pieces, qsizetype from, qsizetype length)
{
    const qsizetype to = from + length;
    qsizetype at = 0;
    for (const Piece& piece : pieces) {
        const qsizetype start = std::max(from, at);
        const qsizetype end = std::min(to, at + piece.length);
        if (start < end) {
            const qsizetype chunkFrom = piece.from + (start - at);
            // Two stretches that follow each other in the same text become one piece again, which
            // keeps the list short after cuts.
            if (!out.empty() && out.back().chunk == piece.chunk && out.back().from + out.back().length == chunkFrom)
                out.back().length += end - start;
            else
                out.push_back({piece.chunk, chunkFrom, end - start});
        }
        at += piece.length;
        if (at >= to)
            break;
    }
}

void UndoRing::record(const QString& text, int caret)
{
    const Slot& before = m_slots[m_idx];
    const qsizetype oldLength = m_current.size();
    const qsizetype newLength = text.size();
    const auto* oldText = reinterpret_cast<const char16_t*>(m_current.constData());
    const auto* newText = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype common = std::min(oldLength, newLength);
    const qsizetype prefix = std::mismatch(oldText, oldText + common, newText).first - oldText;
    const auto oldTail = std::make_reverse_iterator(oldText + oldLength);
    const auto newTail = std::make_reverse_iterator(newText + newLength);
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix is 2 and leaves 0
    // for the suffix, so 1 character changed; unlimited, the suffix would be 2 and the change -1.
    const qsizetype suffix = std::mismatch(oldTail, oldTail + (common - prefix), newTail).first - oldTail;

    Slot next;
    next.length = newLength;
    next.caret = caret;
    appendRange(next.pieces, before.pieces, 0, prefix);
    const qsizetype changed = newLength - prefix - suffix;
    if (changed > 0) {
        QString middle = text.mid(prefix, changed);
        if (changed < kShortPiece && !next.pieces.empty() && next.pieces.back().length < kShortPiece) {
            Piece& left = next.pieces.back();
            const qsizetype joined = left.length + changed;
            // Older slots may share the left text, so it is copied into a new one, never extended
            // in place. Both parts are under 256, so a joined piece has at most 510 characters and
            // is not joined again once it reaches 256.
            middle.prepend(QStringView(*left.chunk).mid(left.from, left.length));
            left = {std::make_shared<const QString>(std::move(middle)), 0, joined};
        } else {
            next.pieces.push_back({std::make_shared<const QString>(std::move(middle)), 0, changed});
        }
    }
    appendRange(next.pieces, before.pieces, oldLength - suffix, suffix);
    if (next.pieces.size() > kMaxPieces)
        next.pieces = {Piece{std::make_shared<const QString>(text), 0, newLength}};

    // After slot 99 comes slot 0, overwriting what was there. Making this slot the newest also
    // leaves redo() nothing to step to.
    m_idx = m_idx + 1 >= UndoMax ? 0 : m_idx + 1;
    m_top = m_idx;
    m_slots[m_idx] = std::move(next);
    m_current = text;
}

UndoRing::Snapshot UndoRing::undo()
{
    // With the newest at 5 and the current slot at 6, the step back gives 5 and is turned into 6
    // again, so the caller gets the same slot once more.
    int index = m_idx - 1 < 0 ? UndoMax - 1 : m_idx - 1;
    // One step more would land on the newest: stay on the oldest.
    if (index == m_top)
        index = index + 1 >= UndoMax ? 0 : index + 1;
    return moveTo(index);
}

std::optional<UndoRing::Snapshot> UndoRing::redo()
{
    if (m_idx == m_top)
        return std::nullopt;
    return moveTo(m_idx + 1 >= UndoMax ? 0 : m_idx + 1);
}

UndoRing::Snapshot UndoRing::moveTo(int index)
{
    m_idx = index;
    m_current = text(m_slots[index]);
    return {m_current, m_slots[index].caret};
}

UndoRing::Snapshot UndoRing::slot(int index) const
{
    return {text(m_slots[index]), m_slots[index].caret};
}

QString UndoRing::text(const Slot& slot)
{
    if (slot.pieces.size() == 1 && slot.pieces.front().from == 0 && slot.pieces.front().length == slot.length)
        return *slot.pieces.front().chunk;
    QString text;
    text.reserve(slot.length);
    for (const Piece& piece : slot.pieces)
        text += QStringView(*piece.chunk).mid(piece.from, piece.length);
    return text;
}

qsizetype UndoRing::memoryBytes() const
{
    std::unordered_set<const void*> texts;
    qsizetype bytes = 0;
    // Strings can share one buffer, so each is known by its data address and counted once, however
    // many pieces or slots use it.
    const auto count = [&](const QString& text) {
        if (texts.insert(text.constData()).second)
            bytes += qsizetype(sizeof(QString)) + text.capacity() * qsizetype(sizeof(QChar));
    };
    for (const Slot& slot : m_slots) {
        bytes += qsizetype(slot.pieces.capacity() * sizeof(Piece));
        for (const Piece& piece : slot.pieces)
            count(*piece.chunk);
    }
    count(m_current);
    return bytes;
}
