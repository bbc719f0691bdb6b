#pragma once
#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>
#include <memory>

class Recordset;

// A grid's view of a Recordset: one column per field, Null fields shown empty.
// Cells of an editable snapshot can be edited; the edits wait for UpdateBatch.
// The snapshot's own row changes (AddNew, Delete, CancelBatch) reach the views
// as Qt's row notifications.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);
    void setRecordset(std::shared_ptr<Recordset> recordset);
    const std::shared_ptr<Recordset>& recordset() const { return m_recordset; }
    // Column captions in place of the field names; fields beyond them keep their names.
    void setCaptions(const QStringList& captions);
    // A locked column is not editable, whatever recordset is bound.
    void setColumnLocked(int column, bool locked);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    std::shared_ptr<Recordset> m_recordset;
    QList<QMetaObject::Connection> m_links;
    QStringList m_captions;
    QSet<int> m_locked;
};
