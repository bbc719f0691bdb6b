#pragma once
#include "common/Keyset.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <vector>

// The rows a select gave, readable after the connection that read them closes.
// Moves follow the classic cursor: BOF before the first row, EOF after the last,
// both on an empty recordset.
//
// Two kinds, one interface. A snapshot (Connection::select) holds every field of
// every row. A keyed view (Connection::selectKeyset, selectEditable) holds the keys
// of its rows, read once in the select's order, and reads their fields a page at a
// time as they are asked for, keeping a bounded number of rows read: its set of rows
// is fixed when it opens, a row keeps its values while it is held, and a row first
// read later shows what the table holds then. An editable view keeps its edits until
// UpdateBatch writes them back by key, or CancelBatch drops them.
class Recordset : public QObject {
    Q_OBJECT
public:
    static constexpr int PositionBOF = -2;
    static constexpr int PositionEOF = -3;

    Recordset();
    ~Recordset() override;

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    QString fieldName(int column) const { return m_fields.value(column); }
    const QStringList& fieldNames() const { return m_fields; }
    // -1 when there is no such field; letter case is ignored.
    int fieldIndex(const QString& name) const;

    // The current row's field; throws AppError at BOF or EOF, for an unknown name, or
    // when the row cannot be read.
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    // A row's field; a null value off the rows or when the row cannot be read.
    QVariant valueAt(int row, int column) const;
    // The fields of rows first .. first + count - 1, row after row, as they show now. Rows
    // not held are read without being kept, so a walk over every row leaves the rows a
    // grid holds as they are. Throws AppError.
    std::vector<QVariant> rowsAt(int first, int count) const;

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

    bool isKeyed() const { return m_pages != nullptr; }
    // The rows whose fields a keyed view holds read now (a snapshot: all of them).
    int heldRowCount() const;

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
    // so a model over the recordset can keep its views in step.
    void rowsAboutToBeReset();
    void rowsReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    friend class Connection;
    using Cells = RowCache::Cells;
    // A row deleted since the last write, kept for CancelBatch: where it stood, its key,
    // and what it held when read if it had been changed since.
    struct DeletedRow {
        int position;
        qint64 key;
        std::unique_ptr<Cells> original;
    };

    void moveTo(int row);
    void requireCurrent() const;
    void requireEditable() const;
    int requireField(const QString& name) const;
    // The cells of a row, read with its page when not held; throws AppError.
    const QVariant* cellsOf(int row) const;
    void readPageOf(int row) const;
    bool isAdded(qint64 id) const { return id < 0; }

    QStringList m_fields;
    // Per row: its key in a keyed view, its place in m_cells in a snapshot; an added row
    // has a negative id of its own until UpdateBatch gives it its key.
    std::vector<qint64> m_rows;
    int m_current = -1;

    // A snapshot's fields, row by row.
    std::vector<QVariant> m_cells;
    // A keyed view's reader and the rows it holds read.
    std::unique_ptr<KeysetPages> m_pages;
    mutable RowCache m_cache;

    QString m_connectionString;
    QString m_table;
    QStringList m_tableColumns;
    // The pending edits, kept per changed row so an edit costs the same on any size of list:
    // the fields of changed and added rows now, the fields changed rows held when read (both
    // by id), the deleted rows in the order of deletion. Added rows always come after every
    // row that was read.
    bool m_pending = false;
    std::unordered_map<qint64, Cells> m_edited;
    std::unordered_map<qint64, Cells> m_originals;
    std::vector<DeletedRow> m_deleted;
    qint64 m_nextAdded = -1;
};
