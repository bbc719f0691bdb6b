#include "common/Recordset.h"

#include "common/AppError.h"
#include "common/Connection.h"

#include <algorithm>

namespace {
const QString kSource = QStringLiteral("Recordset");

QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}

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
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

void Recordset::requireEditable() const
{
    if (!isEditable())
        throw AppError(ErrorNumber::NotUpdatable, kSource, QStringLiteral("The recordset cannot be updated."));
}

const QVariant& Recordset::cell(int row, int column) const
{
    return m_cells[static_cast<size_t>(row) * static_cast<size_t>(fieldCount()) + static_cast<size_t>(column)];
}

std::vector<QVariant>::iterator Recordset::rowCells(int row)
{
    return m_cells.begin() + static_cast<std::ptrdiff_t>(row) * fieldCount();
}

QVariant Recordset::value(int column) const
{
    requireCurrent();
    if (column < 0 || column >= fieldCount())
        throw AppError(ErrorNumber::NoSuchField, kSource,
                       QStringLiteral("Item cannot be found in the collection: no field %1.").arg(column));
    return cell(m_current, column);
}

QVariant Recordset::value(const QString& name) const
{
    return value(requireField(name));
}

QVariant Recordset::valueAt(int row, int column) const
{
    if (row < 0 || row >= RecordCount() || column < 0 || column >= fieldCount())
        return QVariant();
    return cell(row, column);
}

int Recordset::AbsolutePosition() const
{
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
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    moveTo(m_current + 1);
}

void Recordset::MovePrevious()
{
    if (bof())
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    moveTo(m_current - 1);
}

void Recordset::AddNew()
{
    requireEditable();
    m_pending = true;
    const int row = RecordCount();
    emit rowAboutToBeInserted(row);
    m_cells.resize(m_cells.size() + static_cast<size_t>(fieldCount()));
    m_rows.push_back(Row{0, RowState::New});
    emit rowInserted(row);
    moveTo(row);
}

void Recordset::setValueAt(int row, int column, const QVariant& value)
{
    requireEditable();
    if (row < 0 || row >= RecordCount())
        throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    if (!isFieldUpdatable(column))
        throw AppError(ErrorNumber::NotUpdatable, kSource,
                       QStringLiteral("The field %1 cannot be updated.").arg(m_fields.value(column)));
    Row& r = m_rows[static_cast<size_t>(row)];
    if (r.state == RowState::Unchanged) {
        m_originals.try_emplace(r.key, rowCells(row), rowCells(row) + fieldCount());
        r.state = RowState::Modified;
    }
    m_pending = true;
    m_cells[static_cast<size_t>(row) * static_cast<size_t>(fieldCount()) + static_cast<size_t>(column)] = value;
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
    const Row removed = m_rows[static_cast<size_t>(row)];
    const auto first = rowCells(row);
    const auto last = first + fieldCount();
    // An added row just goes; a row that was read is kept for CancelBatch.
    if (removed.state != RowState::New)
        m_deleted.push_back(DeletedRow{row, removed, std::vector<QVariant>(first, last)});
    emit rowAboutToBeRemoved(row);
    m_cells.erase(first, last);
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
    Connection connection(m_connectionString);
    Transaction transaction(connection);
    const QString table = quotedIdentifier(m_table);
    for (const DeletedRow& deleted : m_deleted)
        connection.execute(QStringLiteral("delete from %1 where rowid=?").arg(table), {deleted.row.key});

    std::vector<std::pair<size_t, qint64>> newKeys;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.state == RowState::Unchanged)
            continue;
        const std::vector<QVariant>* before = row.state == RowState::Modified ? &m_originals.at(row.key) : nullptr;
        QStringList names;
        QVariantList values;
        for (size_t c = 0; c < width; ++c) {
            if (!isFieldUpdatable(static_cast<int>(c)))
                continue;
            const QVariant& now = m_cells[r * width + c];
            if (before) {
                const QVariant& was = (*before)[c];
                if (was == now && was.isNull() == now.isNull())
                    continue;
            } else if (now.isNull()) {
                continue; // let the column default apply
            }
            names << quotedIdentifier(m_fields.at(static_cast<int>(c)));
            values << now;
        }
        if (row.state == RowState::New) {
            if (names.isEmpty())
                connection.execute(QStringLiteral("insert into %1 default values").arg(table));
            else
                connection.execute(QStringLiteral("insert into %1 (%2) values (%3)")
                                       .arg(table, names.join(QLatin1Char(',')),
                                            QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                   values);
            newKeys.emplace_back(r, connection.lastInsertId());
        } else if (!names.isEmpty()) {
            values << row.key;
            const int changed = connection.execute(
                QStringLiteral("update %1 set %2=? where rowid=?").arg(table, names.join(QStringLiteral("=?,"))),
                values);
            if (changed == 0)
                throw AppError(ErrorNumber::NoCurrentRecord, kSource,
                               QStringLiteral("Row cannot be located for updating: it was deleted since it was read."));
        }
    }
    transaction.commit();

    for (const auto& [r, key] : newKeys)
        m_rows[r].key = key;
    for (Row& row : m_rows)
        row.state = RowState::Unchanged;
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
    const auto added = std::find_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.state == RowState::New; });
    m_cells.resize(static_cast<size_t>(added - m_rows.begin()) * static_cast<size_t>(fieldCount()));
    m_rows.erase(added, m_rows.end());
    // The deleted rows go back in the reverse order, each to where it stood.
    for (auto d = m_deleted.rbegin(); d != m_deleted.rend(); ++d) {
        m_cells.insert(rowCells(d->position), std::make_move_iterator(d->cells.begin()),
                       std::make_move_iterator(d->cells.end()));
        m_rows.insert(m_rows.begin() + d->position, d->row);
    }
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        if (row.state == RowState::Modified)
            std::move(m_originals.at(row.key).begin(), m_originals.at(row.key).end(), rowCells(static_cast<int>(r)));
        row.state = RowState::Unchanged;
    }
    m_originals.clear();
    m_deleted.clear();
    m_pending = false;
    emit rowsReset();
    MoveFirst();
}
