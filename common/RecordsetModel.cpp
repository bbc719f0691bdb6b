/*
 * Lets Qt views show and edit a Recordset without copying its cells: each read goes to the
 * recordset at the time of the call. The recordset's signals are turned into the begin and end
 * calls that Qt requires around a change of rows. An edit goes through setData into the recordset;
 * setData emits nothing itself, and dataChanged is sent when the recordset signals rowChanged.
 * With no recordset bound the model is an empty table.
 */
#include "common/RecordsetModel.h"

#include "common/AppError.h"
#include "common/DbUtil.h"
#include "common/Recordset.h"

RecordsetModel::RecordsetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void RecordsetModel::setRecordset(std::shared_ptr<Recordset> recordset)
{
    beginResetModel();
    // The old links go before the pointer does, so a recordset still held elsewhere cannot drive
    // this model any more.
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    m_recordset = std::move(recordset);
    if (m_recordset) {
        Recordset* rs = m_recordset.get();
        m_links << connect(rs, &Recordset::rowsAboutToBeReset, this, [this] { beginResetModel(); });
        m_links << connect(rs, &Recordset::rowsReset, this, [this] { endResetModel(); });
        m_links << connect(rs, &Recordset::rowAboutToBeInserted, this,
                           [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        m_links << connect(rs, &Recordset::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this,
                           [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        m_links << connect(rs, &Recordset::rowRemoved, this, [this] { endRemoveRows(); });
        m_links << connect(rs, &Recordset::rowChanged, this,
                           [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    }
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    // A table cell has no children, so a valid parent has to give 0.
    return parent.isValid() || !m_recordset ? 0 : m_recordset->RecordCount();
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_recordset ? 0 : m_recordset->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    if (!m_recordset || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return NullToStr(m_recordset->valueAt(index.row(), index.column()));
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_recordset)
        return QVariant();
    // With 2 captions and 5 fields, sections 0 and 1 show captions and sections 2 to 4 show field
    // names.
    if (orientation == Qt::Horizontal)
        return section < m_captions.size() ? m_captions.at(section) : m_recordset->fieldName(section);
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_recordset && m_recordset->isFieldUpdatable(index.column())
        && !m_locked.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void RecordsetModel::setCaptions(const QStringList& captions)
{
    m_captions = captions;
    // Without columns the last section would be -1, so no signal is sent.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordsetModel::setColumnLocked(int column, bool locked)
{
    if (locked)
        m_locked.insert(column);
    else
        m_locked.remove(column);
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_recordset || !index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        m_recordset->setValueAt(index.row(), index.column(), value);
    } catch (const AppError&) {
        // A refused value is reported as false, so that the AppError does not pass up into Qt's
        // view code.
        return false;
    }
    return true;
}
