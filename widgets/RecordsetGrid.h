#pragma once
#include <QTableView>
#include <memory>
#include <span>

class Recordset;
class RecordsetModel;

// One column of a recordset grid: its caption and its width as a share of the
// grid's width at binding time.
struct GridColumn {
    const char* caption;
    double share;
};

// A data grid over a Recordset. The grid's current row is the recordset's current
// record both ways: a click moves the record, a move of the record (by the owner,
// or by anyone the recordset is handed to) moves the grid. Sorting and searching
// are the owner's statements: each load binds a new Recordset. Read-only until
// the owner makes it editable; typed cells wait in the recordset for UpdateBatch.
// Tab goes on to the window's next control, also from a cell being typed (its
// text kept): the grid is one stop of the Tab order, and the arrows move the cell.
class RecordsetGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordsetGrid(QWidget* parent = nullptr);
    ~RecordsetGrid() override;

    // Captions and widths of the columns, in the recordset's field order; they
    // apply from the next binding on. Fields beyond the table keep their names.
    void setColumns(std::span<const GridColumn> columns);
    // Binds the grid to `recordset` (nullptr: empty); the widths come from the
    // grid's width now, and the record position is reported at once.
    void setRecordset(std::shared_ptr<Recordset> recordset);
    const std::shared_ptr<Recordset>& recordset() const;
    RecordsetModel* recordsetModel() const { return m_model; }

    // Whether the user can type over cells (double click, F2 or typing).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // A column the user cannot type over even in an editable grid; it stays so
    // for every recordset bound later.
    void setColumnLocked(int column, bool locked);

    // "Record: <position>/<count>": the recordset's 1-based position, or its own
    // code for no current row (Recordset::PositionBOF, PositionEOF); "Record: 0/0"
    // when it holds no rows.
    static QString recordPositionText(const Recordset& recordset);

signals:
    // After every move of the current record, and after each binding.
    void recordMoved(const QString& text);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void recordset_MoveComplete();
    void grid_CurrentRowChanged(const QModelIndex& current);

    RecordsetModel* m_model = nullptr;
    QList<GridColumn> m_columns;
    QMetaObject::Connection m_moveLink;
    bool m_editable = false;
    bool m_following = false;
};
