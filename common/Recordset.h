#pragma once
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <unordered_map>
#include <vector>

// A static snapshot of selected rows, held in memory: it stays readable after its
// connection closes. Moves follow the classic cursor: BOF before the first row,
// EOF after the last, both on an empty snapshot. An editable snapshot (from
// Connection::selectEditable) keeps its edits until UpdateBatch writes them back
// by key, or CancelBatch drops them.
class Recordset : public QObject {
    Q_OBJECT
public:
    static constexpr int PositionBOF = -2;
    static constexpr int PositionEOF = -3;

    Recordset() = default;

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    QString fieldName(int column) const { return m_fields.value(column); }
    const QStringList& fieldNames() const { return m_fields; }
    // -1 when there is no such field; letter case is ignored.
    int fieldIndex(const QString& name) const;

    // The current row's field; throws AppError at BOF or EOF or for an unknown name.
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    QVariant valueAt(int row, int column) const;

    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    bool bof() const { return m_rows.empty() || m_current < 0; }
    bool eof() const { return m_rows.empty() || m_current >= RecordCount(); }
    // 1-based; PositionBOF or PositionEOF off the rows.
    int AbsolutePosition() const;
    void setAbsolutePosition(int position);
    // 0-based current row, -1 at BOF, RecordCount() at EOF.
    int currentRow() const { return m_current; }

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    bool isEditable() const { return !m_table.isEmpty(); }
    // True when field `column` is a column of the written-back table.
    bool isFieldUpdatable(int column) const;
    void AddNew();
    void setValue(int column, const QVariant& value);
    void setValue(const QString& name, const QVariant& value);
    void setValueAt(int row, int column, const QVariant& value);
    void Delete();
    bool hasPendingChanges() const { return m_pending; }
    void UpdateBatch();
    void CancelBatch();

    // Used by Connection while it reads the rows.
    void setWriteBack(const QString& connectionString, const QString& table, const QStringList& tableColumns);

signals:
    void moveComplete();
    // Each change of the rows is announced before it happens and reported after,
    // so a model over the snapshot can keep its views in step.
    void rowsAboutToBeReset();
    void rowsReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    friend class Connection;
    enum class RowState { Unchanged, Modified, New };
    struct Row {
        qint64 key = 0;
        RowState state = RowState::Unchanged;
    };
    // A row deleted since the last write, kept for CancelBatch: where it stood and what it held.
    struct DeletedRow {
        int position;
        Row row;
        std::vector<QVariant> cells;
    };

    void moveTo(int row);
    void requireCurrent() const;
    void requireEditable() const;
    int requireField(const QString& name) const;
    const QVariant& cell(int row, int column) const;
    std::vector<QVariant>::iterator rowCells(int row);

    QStringList m_fields;
    std::vector<QVariant> m_cells; // row by row, fieldCount() a row
    std::vector<Row> m_rows;
    int m_current = -1;

    QString m_connectionString;
    QString m_table;
    QStringList m_tableColumns;
    // The pending edits, kept per changed row so an edit costs the same on any size of list:
    // the fields a modified row held when it was read (by key), the deleted rows in the order
    // of deletion. Added rows are the New rows, always after every row that was read.
    bool m_pending = false;
    std::unordered_map<qint64, std::vector<QVariant>> m_originals;
    std::vector<DeletedRow> m_deleted;
};
