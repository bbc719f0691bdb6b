/*
 * Walks, reads and edits rows through a list of ids, m_rows, while the field values are kept
 * elsewhere. A read looks in the pending edits first, then in the snapshot's cells or, for a keyed
 * view, in a cache filled a page at a time. An edit copies the row into m_edited and its read
 * values into m_originals; a deleted row that had been read goes to m_deleted. UpdateBatch writes
 * these in one transaction, CancelBatch puts the read rows back, and both end by emptying the
 * three. Moves go through moveTo, which emits moveComplete.
 */
#include "common/Recordset.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/SqliteValues.h"

#include <algorithm>
#include <unordered_set>

namespace {
const QString kSource = QStringLiteral("Recordset");

// Doubling the inner quotes keeps a name one SQL identifier: a"b becomes "a""b".
QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

AppError noCurrentRecord()
{
    return AppError(ErrorNumber::NoCurrentRecord, kSource,
                    QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::setWriteBack(const QString& connectionString, const QString& table, const QStringList& tableColumns)
{
    m_connectionString = connectionString;
    m_table = table;
    m_tableColumns = tableColumns;
}

int Recordset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Recordset::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw AppError(ErrorNumber::NoSuchField, kSource,
                       QStringLiteral("Item cannot be found in the collection: no field named %1.").arg(name));
    return index;
}

void Recordset::requireCurrent() const
{
    if (bof() || eof())
        throw noCurrentRecord();
}

void Recordset::requireEditable() const
{
    if (!isEditable())
        throw AppError(ErrorNumber::NotUpdatable, kSource, QStringLiteral("The recordset cannot be updated."));
}

// ---------------------------------------------------------------- reading

const QVariant* Recordset::cellsOf(int row) const
{
    const qint64 id = m_rows[static_cast<size_t>(row)];
    // Edits come before the cache, which may still hold the row as it was read.
    if (!m_edited.empty()) {
        const auto edited = m_edited.find(id);
        if (edited != m_edited.end())
            return edited->second.data();
    }
    // A snapshot's id is a place in m_cells: with 5 fields, id 3 starts at cell 15.
    if (!m_pages)
        return m_cells.data() + static_cast<std::ptrdiff_t>(id) * fieldCount();
    if (const Cells* held = m_cache.find(id))
        return held->data();
    // The row is neither edited nor cached here, so readPageOf lists its key and puts an entry for
    // it even when the table no longer has the row. The second find relies on that.
    readPageOf(row);
    return m_cache.find(id)->data();
}

void Recordset::readPageOf(int row) const
{
    const int page = m_pages->pageRows();
    // Pages start at multiples of the page size: with 128 rows a page, row 300 gives 300 - 44 =
    // 256, and the page ends before row 384 or at the last row.
    const int first = row - row % page;
    const int last = std::min(first + page, RecordCount());
    std::vector<qint64> keys;
    keys.reserve(static_cast<size_t>(page));
    for (int r = first; r < last; ++r) {
        const qint64 id = m_rows[static_cast<size_t>(r)];
        // Added rows have no key in the table yet, edited ones are served from m_edited, and
        // cached ones must keep the values they were read with.
        if (!isAdded(id) && !m_edited.count(id) && !m_cache.contains(id))
            keys.push_back(id);
    }
    std::unordered_map<qint64, Cells> read;
    m_pages->read(keys, [&read](qint64 key, Cells&& cells) { read.emplace(key, std::move(cells)); });
    // A row deleted by someone else since the keys were read keeps its place, with no values.
    for (const qint64 key : keys) {
        const auto found = read.find(key);
        m_cache.put(key,
                    found != read.end() ? std::move(found->second)
                                        : Cells(static_cast<size_t>(fieldCount()), SqliteValues::nullText()));
    }
}

QVariant Recordset::value(int column) const
{
    requireCurrent();
    if (column < 0 || column >= fieldCount())
        throw AppError(ErrorNumber::NoSuchField, kSource,
                       QStringLiteral("Item cannot be found in the collection: no field %1.").arg(column));
    return cellsOf(m_current)[column];
}

QVariant Recordset::value(const QString& name) const
{
    return value(requireField(name));
}

QVariant Recordset::valueAt(int row, int column) const
{
    if (row < 0 || row >= RecordCount() || column < 0 || column >= fieldCount())
        return QVariant();
    try {
        return cellsOf(row)[column];
    } catch (const AppError&) {
        // A grid asking for a cell has no one to tell; the next ask reads again.
        return QVariant();
    }
}

std::vector<QVariant> Recordset::rowsAt(int first, int count) const
{
    // The start is clamped before the count, whose limit depends on it: first 90 and count 20 of
    // 100 rows give 10 rows.
    first = std::clamp(first, 0, RecordCount());
    count = std::clamp(count, 0, RecordCount() - first);
    const auto width = static_cast<std::ptrdiff_t>(fieldCount());
    std::vector<QVariant> out(static_cast<size_t>(count * width));
    std::vector<qint64> unread;
    std::unordered_map<qint64, int> unreadAt;
    for (int i = 0; i < count; ++i) {
        const qint64 id = m_rows[static_cast<size_t>(first + i)];
        const QVariant* cells = nullptr;
        // The same order of sources as in cellsOf, but with peek, so the walk does not change
        // which rows count as recently used.
        if (const auto edited = m_edited.find(id); edited != m_edited.end())
            cells = edited->second.data();
        else if (!m_pages)
            cells = m_cells.data() + static_cast<std::ptrdiff_t>(id) * width;
        else if (const Cells* held = m_cache.peek(id))
            cells = held->data();
        if (cells) {
            std::copy(cells, cells + width, out.begin() + i * width);
        } else {
            unread.push_back(id);
            unreadAt.emplace(id, i);
        }
    }
    std::vector<bool> found(static_cast<size_t>(count));
    if (!unread.empty())
        m_pages->read(unread, [&](qint64 key, Cells&& cells) {
            const int i = unreadAt.at(key);
            found[static_cast<size_t>(i)] = true;
            std::move(cells.begin(), cells.end(), out.begin() + i * width);
        });
    for (const auto& [key, i] : unreadAt)
        if (!found[static_cast<size_t>(i)])
            std::fill(out.begin() + i * width, out.begin() + (i + 1) * width, SqliteValues::nullText());
    return out;
}

int Recordset::heldRowCount() const
{
    return m_pages ? static_cast<int>(m_cache.size()) : RecordCount();
}

// ---------------------------------------------------------------- moving

int Recordset::AbsolutePosition() const
{
    // An empty recordset is at BOF and EOF at once; testing BOF first makes it report PositionBOF.
    if (bof())
        return PositionBOF;
    if (eof())
        return PositionEOF;
    return m_current + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    if (position < 1 || position > RecordCount())
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("The position %1 lies outside the %2 records.").arg(position).arg(RecordCount()));
    moveTo(position - 1);
}

// Does no range check, so callers pass a row that fits. It emits even when the index stays the
// same, because after Delete the same index stands for another record.
void Recordset::moveTo(int row)
{
    m_current = row;
    emit moveComplete();
}

void Recordset::MoveFirst()
{
    moveTo(0);
}

void Recordset::MoveLast()
{
    moveTo(m_rows.empty() ? 0 : RecordCount() - 1);
}

void Recordset::MoveNext()
{
    if (eof())
        throw noCurrentRecord();
    moveTo(m_current + 1);
}

void Recordset::MovePrevious()
{
    if (bof())
        throw noCurrentRecord();
    moveTo(m_current - 1);
}

// ---------------------------------------------------------------- editing

void Recordset::AddNew()
{
    requireEditable();
    m_pending = true;
    const int row = RecordCount();
    emit rowAboutToBeInserted(row);
    // Ids run -1, -2 and on down without reuse, so each added row has its own entry in m_edited.
    // The entry is made before rowInserted, because a view may then ask for the new row's cells.
    const qint64 id = m_nextAdded--;
    m_edited.emplace(id, Cells(static_cast<size_t>(fieldCount())));
    m_rows.push_back(id);
    emit rowInserted(row);
    moveTo(row);
}

void Recordset::setValueAt(int row, int column, const QVariant& value)
{
    requireEditable();
    if (row < 0 || row >= RecordCount())
        throw noCurrentRecord();
    if (!isFieldUpdatable(column))
        throw AppError(ErrorNumber::NotUpdatable, kSource,
                       QStringLiteral("The field %1 cannot be updated.").arg(m_fields.value(column)));
    const qint64 id = m_rows[static_cast<size_t>(row)];
    auto edited = m_edited.find(id);
    // The first edit of a read row copies it twice: m_originals keeps the read values for
    // UpdateBatch to compare and CancelBatch to restore, and m_edited takes the changes. Later
    // edits leave the original alone. An added row already has its entry, so it never gets an
    // original.
    if (edited == m_edited.end()) {
        const QVariant* cells = cellsOf(row);
        // Copied at once, as the pointer can lead into storage that the cache owns and may let go.
        Cells read(cells, cells + fieldCount());
        m_originals.emplace(id, read);
        edited = m_edited.emplace(id, std::move(read)).first;
    }
    m_pending = true;
    edited->second[static_cast<size_t>(column)] = value;
    emit rowChanged(row);
}

void Recordset::setValue(int column, const QVariant& value)
{
    requireCurrent();
    setValueAt(m_current, column, value);
}

void Recordset::setValue(const QString& name, const QVariant& value)
{
    setValue(requireField(name), value);
}

bool Recordset::isFieldUpdatable(int column) const
{
    return isEditable() && column >= 0 && column < fieldCount()
        && m_tableColumns.contains(m_fields.at(column), Qt::CaseInsensitive);
}

void Recordset::Delete()
{
    requireEditable();
    requireCurrent();
    m_pending = true;
    const int row = m_current;
    const qint64 id = m_rows[static_cast<size_t>(row)];
    // An added row just goes; a row that was read is kept for CancelBatch.
    if (!isAdded(id)) {
        std::unique_ptr<Cells> original;
        // The read values move out of m_originals, so UpdateBatch does not also try to update a
        // row it deletes. A row deleted without edits needs no copy.
        if (const auto changed = m_originals.find(id); changed != m_originals.end()) {
            original = std::make_unique<Cells>(std::move(changed->second));
            m_originals.erase(changed);
        }
        // The position is the one at this moment, after earlier deletions, which is why
        // CancelBatch must undo them backwards.
        m_deleted.push_back(DeletedRow{row, id, std::move(original)});
    }
    m_edited.erase(id);
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    emit rowRemoved(row);
    // The deleted row's place is taken by the one after it.
    moveTo(row);
}

void Recordset::UpdateBatch()
{
    requireEditable();
    if (!m_pending)
        return;
    const size_t width = static_cast<size_t>(fieldCount());
    // The pending edits are cleared only after the commit, so a throw before it leaves them in
    // place for another UpdateBatch or a CancelBatch.
    Connection connection(m_connectionString);
    Transaction transaction(connection);
    const QString table = quotedIdentifier(m_table);
    // Deletions run first, so a unique value of a deleted row is free for the updates and inserts
    // below.
    for (const DeletedRow& deleted : m_deleted)
        connection.execute(QStringLiteral("delete from %1 where rowid=?").arg(table), {deleted.key});

    // The fields that differ from what was read (of an added row: those with a value, so the
    // column defaults apply to the others).
    const auto changedFields = [&](const Cells& now, const Cells* before, QStringList& names, QVariantList& values) {
        for (size_t c = 0; c < width; ++c) {
            if (!isFieldUpdatable(static_cast<int>(c)))
                continue;
            if (before) {
                const QVariant& was = (*before)[c];
                // Null is compared apart, because a typed null can equal that type's empty or zero
                // value, and the change would be missed.
                if (was == now[c] && was.isNull() == now[c].isNull())
                    continue;
            } else if (now[c].isNull()) {
                continue;
            }
            names << quotedIdentifier(m_fields.at(static_cast<int>(c)));
            values << now[c];
        }
    };
    // Changed rows in the order they stand, so a failure names the first of them.
    std::vector<int> changedRows;
    if (!m_originals.empty())
        for (size_t r = 0; r < m_rows.size(); ++r)
            if (m_originals.count(m_rows[r]))
                changedRows.push_back(static_cast<int>(r));
    for (const int r : changedRows) {
        const qint64 key = m_rows[static_cast<size_t>(r)];
        QStringList names;
        QVariantList values;
        changedFields(m_edited.at(key), &m_originals.at(key), names, values);
        if (names.isEmpty())
            continue;
        // The key goes last to match the final placeholder. Names a and b give set "a"=?,"b"=?
        // where rowid=?, the join supplying the inner =? and the template the one after b.
        values << key;
        const int changed = connection.execute(
            QStringLiteral("update %1 set %2=? where rowid=?").arg(table, names.join(QStringLiteral("=?,"))), values);
        if (changed == 0)
            throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                           QStringLiteral("Row cannot be located for updating: it was deleted since it was read."));
    }
    // Added rows are the last ones, in the order they were added.
    auto added = m_rows.end();
    while (added != m_rows.begin() && isAdded(*(added - 1)))
        --added;
    std::vector<std::pair<size_t, qint64>> newKeys;
    for (auto it = added; it != m_rows.end(); ++it) {
        QStringList names;
        QVariantList values;
        changedFields(m_edited.at(*it), nullptr, names, values);
        if (names.isEmpty())
            connection.execute(QStringLiteral("insert into %1 default values").arg(table));
        else
            connection.execute(QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(table, names.join(QLatin1Char(',')),
                                        QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                               values);
        // New keys wait here until the commit; until then the rows keep the negative ids by which
        // m_edited finds their cells.
        newKeys.emplace_back(static_cast<size_t>(it - m_rows.begin()), connection.lastInsertId());
    }
    transaction.commit();

    // What was written is what the rows now hold.
    for (const auto& [r, key] : newKeys) {
        Cells cells = std::move(m_edited.at(m_rows[r]));
        m_rows[r] = key;
        if (m_pages)
            m_cache.put(key, std::move(cells));
    }
    // Without this the cache could show the values from before the edit once m_edited is cleared.
    for (const int r : changedRows) {
        const qint64 key = m_rows[static_cast<size_t>(r)];
        if (m_pages)
            m_cache.put(key, std::move(m_edited.at(key)));
    }
    m_edited.clear();
    m_originals.clear();
    m_deleted.clear();
    m_pending = false;
}

void Recordset::CancelBatch()
{
    if (!m_pending)
        return;
    emit rowsAboutToBeReset();
    // Added rows come after every row that was read.
    const auto added = std::find_if(m_rows.begin(), m_rows.end(), [this](qint64 id) { return isAdded(id); });
    // The added rows go before any insertion, which would make the iterator invalid.
    m_rows.erase(added, m_rows.end());
    // The deleted rows go back in the reverse order, each to where it stood, with what they held when read.
    for (auto d = m_deleted.rbegin(); d != m_deleted.rend(); ++d) {
        // With rows A, B, C, deleting B and then C records position 1 for both. Undone backwards,
        // C goes in at 1 and then B at 1, which gives A, B, C again.
        m_rows.insert(m_rows.begin() + d->position, d->key);
        if (d->original)
            m_cache.put(d->key, std::move(*d->original));
    }
    // The cache may have let these keys go by now; putting the originals back shows the values
    // first read, not what the table holds today.
    for (auto& [key, original] : m_originals)
        m_cache.put(key, std::move(original));
    m_edited.clear();
    m_originals.clear();
    m_deleted.clear();
    m_pending = false;
    emit rowsReset();
    MoveFirst();
}
