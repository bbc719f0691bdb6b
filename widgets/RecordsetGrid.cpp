/*
 * Keeps the view's current row and the recordset's current record together in both directions. A
 * move of the recordset comes in through recordset_MoveComplete(), which sets the current index; a
 * move in the view comes in through grid_CurrentRowChanged(), which sets the record's position.
 * They share m_following: while it is true, row changes in the view are not passed to the
 * recordset. setColumns() belongs before setRecordset(), which takes the column widths from it.
 */
#include "widgets/RecordsetGrid.h"

#include "common/AppError.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"

#include <QItemSelectionModel>
#include <utility>

RecordsetGrid::RecordsetGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecordsetModel(this))
{
    // setModel() also creates the selection model, so the connection to currentRowChanged has to
    // come after it.
    setModel(m_model);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of walking its cells; closeEditor() goes by this setting.
    setTabKeyNavigation(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { grid_CurrentRowChanged(current); });
    // While the recordset changes its rows the view moves its current row on its
    // own; the recordset places its record itself when the change is done.
    const auto hold = [this] { m_following = true; };
    const auto release = [this] { m_following = false; };
    // Each pair relies on the model ending what it begins: without the second signal m_following
    // would stay true and the user's moves would no longer reach the recordset.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);
}

RecordsetGrid::~RecordsetGrid()
{
    disconnect(m_moveLink);
}

void RecordsetGrid::setColumns(std::span<const GridColumn> columns)
{
    // Copied, because setRecordset() reads the shares later, when the caller's array may be gone.
    m_columns = QList<GridColumn>(columns.begin(), columns.end());
    QStringList captions;
    for (const GridColumn& column : m_columns)
        captions << QString::fromUtf8(column.caption);
    m_model->setCaptions(captions);
}

const std::shared_ptr<Recordset>& RecordsetGrid::recordset() const
{
    return m_model->recordset();
}

void RecordsetGrid::setRecordset(std::shared_ptr<Recordset> recordset)
{
    // The old recordset is shared and may live on elsewhere; still connected, its moves would
    // drive this grid.
    disconnect(m_moveLink);
    m_model->setRecordset(std::move(recordset));
    const int width = this->width();
    // Shares are of the grid's width at this moment: at 400 pixels a share of 0.25 gives 100. The
    // loop stops at the shorter of the column list and the model's columns.
    for (int c = 0; c < m_columns.size() && c < m_model->columnCount(); ++c)
        setColumnWidth(c, static_cast<int>(width * m_columns.at(c).share));
    if (Recordset* rs = m_model->recordset().get()) {
        m_moveLink = connect(rs, &Recordset::moveComplete, this, &RecordsetGrid::recordset_MoveComplete);
        // Called by hand once, to bring the view and the position text to where the new recordset
        // already stands.
        recordset_MoveComplete();
    }
}

void RecordsetGrid::setEditable(bool editable)
{
    m_editable = editable;
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void RecordsetGrid::setColumnLocked(int column, bool locked)
{
    m_model->setColumnLocked(column, locked);
}

void RecordsetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The cell editor's Tab would open the next cell, and so on round the grid for ever.
    const bool tabbed = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (!tabbed || tabKeyNavigation()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // NoHint closes the editor without opening another cell; the focus then leaves as it would
    // outside an editor, forwards for EditNextItem and back for EditPreviousItem.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

QString RecordsetGrid::recordPositionText(const Recordset& recordset)
{
    if (recordset.RecordCount() == 0)
        return QStringLiteral("Record: 0/0");
    return QStringLiteral("Record: ") + QString::number(recordset.AbsolutePosition()) + QLatin1Char('/')
        + QString::number(recordset.RecordCount());
}

// Needs a recordset, which it uses unchecked; setRecordset() connects and calls it only when there
// is one. When the row is out of range or already current, the view stays put but the position
// text still goes out.
void RecordsetGrid::recordset_MoveComplete()
{
    const Recordset& rs = *m_model->recordset();
    const int row = rs.currentRow();
    if (row >= 0 && row < rs.RecordCount() && currentIndex().row() != row) {
        // The old value is put back rather than false, since this can run inside a row change that
        // already holds the flag.
        const bool following = std::exchange(m_following, true);
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(m_model->index(row, column));
        m_following = following;
    }
    emit recordMoved(recordPositionText(rs));
}

void RecordsetGrid::grid_CurrentRowChanged(const QModelIndex& current)
{
    Recordset* rs = m_model->recordset().get();
    if (m_following || !rs || !current.isValid() || current.row() == rs->currentRow())
        return;
    try {
        // Rows count from 0 and positions from 1, so choosing row 4 asks for position 5.
        rs->setAbsolutePosition(current.row() + 1);
    } catch (const AppError&) {
        // A row the view still shows while the recordset lost it: nothing to follow.
    }
}
