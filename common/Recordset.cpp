#include "common/Recordset.h"

#include "common/AppError.h"
#include "common/Connection.h"

#include <unordered_map>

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

void Recordset::keepPristine()
{
    if (!m_pristine)
        m_pristine = Snapshot{m_cells, m_rows};
}

void Recordset::AddNew()
{
    requireEditable();
    keepPristine();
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
    keepPristine();
    m_cells[static_cast<size_t>(row) * static_cast<size_t>(fieldCount()) + static_cast<size_t>(column)] = value;
    Row& r = m_rows[static_cast<size_t>(row)];
    if (r.state == RowState::Unchanged)
        r.state = RowState::Modified;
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
    keepPristine();
    const int row = m_current;
    const Row removed = m_rows[static_cast<size_t>(row)];
    if (removed.state != RowState::New)
        m_deletedKeys.push_back(removed.key);
    emit rowAboutToBeRemoved(row);
    const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(row) * fieldCount();
    m_cells.erase(first, first + fieldCount());
    m_rows.erase(m_rows.begin() + row);
    emit rowRemoved(row);
    // The deleted row's place is taken by the one after it.
    moveTo(row);
}

void Recordset::UpdateBatch()
{
    requireEditable();
    if (!m_pristine)
        return;
    std::unordered_map<qint64, size_t> pristineRow;
    for (size_t i = 0; i < m_pristine->rows.size(); ++i)
        pristineRow.emplace(m_pristine->rows[i].key, i);

    const size_t width = static_cast<size_t>(fieldCount());
    Connection connection(m_connectionString);
    Transaction transaction(connection);
    const QString table = quotedIdentifier(m_table);
    for (qint64 key : m_deletedKeys)
        connection.execute(QStringLiteral("delete from %1 where rowid=?").arg(table), {key});

    std::vector<qint64> newKeys(m_rows.size(), 0);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.state == RowState::Unchanged)
            continue;
        QStringList names;
        QVariantList values;
        for (size_t c = 0; c < width; ++c) {
            const QString& field = m_fields.at(static_cast<int>(c));
            if (!m_tableColumns.contains(field, Qt::CaseInsensitive))
                continue;
            const QVariant& now = m_cells[r * width + c];
            if (row.state == RowState::Modified) {
                const QVariant& before = m_pristine->cells[pristineRow.at(row.key) * width + c];
                if (before == now && before.isNull() == now.isNull())
                    continue;
            } else if (now.isNull()) {
                continue; // let the column default apply
            }
            names << quotedIdentifier(field);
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
            newKeys[r] = connection.lastInsertId();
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

    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].state == RowState::New)
            m_rows[r].key = newKeys[r];
        m_rows[r].state = RowState::Unchanged;
    }
    m_pristine.reset();
    m_deletedKeys.clear();
}

void Recordset::CancelBatch()
{
    if (!m_pristine)
        return;
    emit rowsAboutToBeReset();
    m_cells = std::move(m_pristine->cells);
    m_rows = std::move(m_pristine->rows);
    m_pristine.reset();
    m_deletedKeys.clear();
    emit rowsReset();
    MoveFirst();
}
