/*
 * Lets the user browse and edit the recipients of one maillist through an editable recordset shown
 * in a grid. Load_db must come first, since the commands use the dbfile and listid it stores; it
 * and the search pass their rows to bind, which replaces the recordset. Edits collect there as
 * pending changes until writeFailure sends them as a batch, and writePending wraps that with a
 * message box. Outside edit mode, moving off a changed row writes it; in edit mode the changes
 * wait for Update or Undo, unless the window is closed first. The window's own record moves run
 * inside quietly so that they do not trigger such a write.
 */
#include "maillists/frmemail.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/ErrorText.h"
#include "common/ListInUse.h"
#include "common/Recordset.h"
#include "common/RecordsetModel.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/RecipientStatements.h"
#include "maillists/RecordRoutines.h"
#include "widgets/RecordKeys.h"
#include "widgets/RecordsetGrid.h"
#include "widgets/SearchBar.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {
const QString kSource = QStringLiteral("frmemail");

// Opens an editor only on the rows `editable` allows.
class LockedColumnDelegate : public QStyledItemDelegate {
public:
    LockedColumnDelegate(std::function<bool(int row)> editable, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_editable(std::move(editable))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Without an editor the view leaves the cell closed, so the row can be selected but not
        // typed into.
        if (!m_editable(index.row()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    std::function<bool(int)> m_editable;
};

// The view's editing state and its commit and close functions are protected, so this subclass is
// what lets the window end a cell edit itself.
class RecipientGrid : public RecordsetGrid {
public:
    using RecordsetGrid::RecordsetGrid;
    // Hands an open cell editor's text to the model and closes it.
    void finishEdit()
    {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            // The commit has to come first, because closing releases the editor together with the
            // text in it.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

QFrame* line(QFrame::Shape shape, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// For commands that need a recordset when none is bound, as after a failed load. They throw it
// inside their own try block, so it ends as a message box.
AppError noRows()
{
    return AppError(91, kSource, QStringLiteral("No maillist is loaded."));
}

// A pass reads its recipients when it starts and writes each one's status by its key:
// a recipient changed, added or deleted meanwhile would get another's mark, or none.
QString beingSentText(const QString& doing)
{
    return QStringLiteral("This maillist is being sent by a running job. Pause the job before you %1 its recipients !")
        .arg(doing);
}

// True when each field of the row reads as an empty string, which includes null values. Blanks
// count as text, so a row holding a single space is kept.
bool holdsNoText(const Recordset& rs, int row)
{
    for (int c = 0; c < rs.fieldCount(); ++c)
        if (!rs.valueAt(row, c).toString().isEmpty())
            return false;
    return true;
}
}

frmemail::frmemail(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmemail"));
    setWindowTitle(QStringLiteral("Browse Email"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(3);
    buildToolbar();
    layout->addWidget(Toolbar1);
    frmBar1 = line(QFrame::HLine, this);
    layout->addWidget(frmBar1);
    buildSearchBar();
    layout->addWidget(picStatBox);
    frmBar2 = line(QFrame::HLine, this);
    layout->addWidget(frmBar2);
    buildGrid();
    layout->addWidget(Frame1, 1);
    buildStatusBar();
    layout->addWidget(StatusBar1);
    resize(900, 560);

    setTabOrder(combSort, combSearch);
    setTabOrder(combSearch, txtSearch);
    setTabOrder(txtSearch, cmdSearch);
    setTabOrder(cmdSearch, grdDataGrid);

    // The window sees every key before the focused control.
    qApp->installEventFilter(this);
    // Runs last because it uses the lists, buttons and grid made by the build functions above.
    Form_Load();
}

frmemail::~frmemail() = default;

void frmemail::buildToolbar()
{
    Toolbar1 = new QToolBar(QStringLiteral("Toolbar1"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    struct Button {
        const char* key;
        const char* picture;
        QStyle::StandardPixmap fallback;
    };
    // An entry with a null key stands for a separator. The key is also the button's caption and
    // the name by which ToolbarButton and Toolbar1_ButtonClick find it, so a new caption must be
    // changed there and in SetButtons too.
    static const Button buttons[] = {
        {"Add", "list-add", QStyle::SP_FileDialogNewFolder},
        {"Edit", "document-edit", QStyle::SP_FileDialogDetailedView},
        {"Delete", "edit-delete", QStyle::SP_TrashIcon},
        {"Update", "document-save", QStyle::SP_DialogSaveButton},
        {"Undo", "edit-undo", QStyle::SP_ArrowBack},
        {nullptr, nullptr, QStyle::SP_CustomBase},
        {"Trunc", "edit-clear-all", QStyle::SP_DialogResetButton},
        {nullptr, nullptr, QStyle::SP_CustomBase},
        {"First", "go-first", QStyle::SP_MediaSkipBackward},
        {"Prior", "go-previous", QStyle::SP_MediaSeekBackward},
        {"Next", "go-next", QStyle::SP_MediaSeekForward},
        {"Last", "go-last", QStyle::SP_MediaSkipForward},
    };
    for (const Button& b : buttons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction* action = Toolbar1->addAction(themeIcon(QLatin1String(b.picture), b.fallback), QLatin1String(b.key));
        // Buttons take the focus by Tab but not by a click. A click therefore leaves an open cell
        // editor open, and the commands have to finish it themselves.
        if (QWidget* w = Toolbar1->widgetForAction(action))
            w->setFocusPolicy(Qt::TabFocus);
        connect(action, &QAction::triggered, this, [this, action] { Toolbar1_ButtonClick(action); });
        m_buttons.append(action);
    }
}

void frmemail::buildSearchBar()
{
    picStatBox = new SearchBar(QString(), this);
    picStatBox->setObjectName(QStringLiteral("picStatBox"));
    combSort = picStatBox->addList();
    // The search passes on only the index of the chosen item, so the order of these items must
    // match what RecipientStatements::search expects. The same holds for the search list below.
    combSort->addItems(RecipientStatements::sortItems());
    combSearch = picStatBox->addList();
    combSearch->addItems(RecipientStatements::searchItems());
    txtSearch = picStatBox->textBox();
    cmdSearch = picStatBox->button();
    cmdSearch->setToolTip(QStringLiteral("Search"));
    connect(picStatBox, &SearchBar::searchClicked, this, &frmemail::cmdSearch_Click);
}

void frmemail::buildGrid()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* box = new QVBoxLayout(Frame1);
    box->setContentsMargins(0, 0, 0, 0);
    grdDataGrid = new RecipientGrid(Frame1);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    QList<GridColumn> columns;
    // Dividing by 16.0 keeps the fraction: 40 sixteenths become 2.5.
    for (const RecipientStatements::Column& c : RecipientStatements::columns)
        columns.append(GridColumn{c.caption, c.sixteenths / 16.0});
    grdDataGrid->setColumns(columns);
    grdDataGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grdDataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One height for all rows, taken from the font: a font 16 pixels high gives rows of 22.
    grdDataGrid->verticalHeader()->setDefaultSectionSize(grdDataGrid->fontMetrics().height() + 6);
    grdDataGrid->setWordWrap(false);
    box->addWidget(grdDataGrid);
    connect(grdDataGrid, &RecordsetGrid::recordMoved, this,
            [this](const QString& text) { StatusPanel(1)->setText(text); });
}

void frmemail::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The numbers are stretch factors: the panel for the last action gets twice the share of the
    // record position's.
    for (int stretch : {1, 2}) {
        auto* panel = new QLabel(StatusBar1);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(3, 0, 3, 0);
        StatusBar1->addWidget(panel, stretch);
        m_panels.append(panel);
    }
}

QAction* frmemail::ToolbarButton(const QString& key) const
{
    // The match is exact and case-sensitive. SetButtons uses the result without a null test, so
    // its keys must exist in the button table.
    for (QAction* a : m_buttons)
        if (a->text() == key)
            return a;
    return nullptr;
}

QLabel* frmemail::StatusPanel(int panel) const
{
    // Panels count from 1 and the list from 0. A number out of range gives nullptr.
    return m_panels.value(panel - 1);
}

// ---------------------------------------------------------------- loading and searching

void frmemail::Form_Load()
{
    combSort->setCurrentIndex(0);
    combSearch->setCurrentIndex(0);
    SetButtons(true);
    // The grid starts read-only; Add and Edit open it.
    setGridEditable(false);
    // Addresses are not retyped in place; a row just added still takes one.
    grdDataGrid->setItemDelegateForColumn(
        0, new LockedColumnDelegate([this](int row) { return isNewRow(row); }, grdDataGrid));
}

void frmemail::Load_db(const QString& pdbfile, const QString& pListname, qint32 pListId)
{
    // Both are stored before the connection is tried, so they name the requested list even when
    // loading fails.
    dbfile = pdbfile;
    listid = pListId;
    BusyCursor busy;
    try {
        Connection connection(dbfile);
        setWindowTitle(pListname);
        const RecipientStatements::Statement s = RecipientStatements::load();
        bind(connection.selectEditable(QStringLiteral("email"), s.sql, s.params));
    } catch (const AppError& e) {
        // A failed load empties the grid, so rows of an earlier list cannot stay under the new id.
        // A failed search, in contrast, keeps the rows it had.
        bind(nullptr);
        showDescriptionBox(e);
    }
}

void frmemail::cmdSearch_Click()
{
    // Rows added or changed are written before the rows are read again.
    if (!writePending())
        return;
    BusyCursor busy;
    try {
        const RecipientStatements::Statement s = RecipientStatements::search(
            combSearch->currentIndex(), txtSearch->text(), combSort->currentIndex());
        Connection connection(dbfile);
        bind(connection.selectEditable(QStringLiteral("email"), s.sql, s.params));
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

// Makes the given recordset the one the grid and the window work on; null empties both. Pending
// changes of the old one are not written here, so cmdSearch_Click writes them before it calls
// this.
void frmemail::bind(std::shared_ptr<Recordset> recordset)
{
    // The old recordset may live on elsewhere, and its moves must no longer reach this window.
    if (adoPrimaryRS)
        disconnect(adoPrimaryRS.get(), nullptr, this, nullptr);
    adoPrimaryRS = std::move(recordset);
    // Once true it stays true, and closing then writes changes and stores the count.
    m_loaded = m_loaded || adoPrimaryRS != nullptr;
    m_firstNewRow = -1;
    if (!isVisible()) {
        // Before the first showing the grid gets its size, and so its column widths, from the layouts now.
        layout()->activate();
        Frame1->layout()->activate();
    }
    grdDataGrid->setRecordset(adoPrimaryRS);
    if (!adoPrimaryRS) {
        StatusPanel(1)->clear();
        return;
    }
    // Taken before the signal is connected, so the first move is compared with the row the user
    // really starts from.
    m_lastRow = adoPrimaryRS->currentRow();
    connect(adoPrimaryRS.get(), &Recordset::moveComplete, this, &frmemail::adoPrimaryRS_MoveComplete);
}

void frmemail::adoPrimaryRS_MoveComplete()
{
    const int row = adoPrimaryRS->currentRow();
    // Updated on quiet moves and in edit mode as well; otherwise the next ordinary move would be
    // compared with a row left long ago.
    const int left = std::exchange(m_lastRow, row);
    // A row left with changes is written, as the recordset's optimistic locking does.
    if (!m_quiet && !m_editing && row != left && adoPrimaryRS->hasPendingChanges())
        writePending();
}

template <class Step>
void frmemail::quietly(Step step)
{
    // The earlier value is put back, not simply false, so a nested call does not end the quiet of
    // the outer one. The catch block does the same when the step throws.
    const bool quiet = std::exchange(m_quiet, true);
    try {
        step();
    } catch (...) {
        m_quiet = quiet;
        throw;
    }
    m_quiet = quiet;
}

// Deletes the added rows that hold no text and then returns to the row that was current. Rows read
// from the list are not touched, even empty ones, because the loop stops at m_firstNewRow.
void frmemail::dropUntypedRows()
{
    if (!adoPrimaryRS || m_firstNewRow < 0)
        return;
    Recordset& rs = *adoPrimaryRS;
    // The row to stand on afterwards: the current one, where it now stands.
    int stay = rs.currentRow();
    bool dropped = false;
    quietly([&] {
        // Going from the last row up keeps the numbers of the rows still to be visited valid after
        // each deletion.
        for (int row = rs.RecordCount() - 1; row >= m_firstNewRow; --row) {
            if (!holdsNoText(rs, row))
                continue;
            // Rows count from 0 and positions from 1, so row 4 is position 5.
            rs.setAbsolutePosition(row + 1);
            rs.Delete();
            dropped = true;
            // A deletion above the current row moves it up by one. With new rows 5 to 7, of which
            // only 6 has text and is current, dropping 7 changes nothing and dropping 5 makes stay
            // 5, where the typed row now stands.
            if (row < stay)
                --stay;
        }
        // With nothing dropped the position has not moved, so there is nothing to restore.
        if (!dropped)
            return;
        if (stay >= 0 && stay < rs.RecordCount())
            rs.setAbsolutePosition(stay + 1);
        else if (rs.RecordCount() > 0)
            rs.MoveLast();
    });
    // No added row is left, so the next Add has to mark a new start.
    if (m_firstNewRow >= rs.RecordCount())
        m_firstNewRow = -1;
}

std::optional<QString> frmemail::writeFailure()
{
    // The open cell comes first: its text decides whether a new row is empty and whether anything
    // is pending. The cast holds because buildGrid always creates a RecipientGrid.
    static_cast<RecipientGrid*>(grdDataGrid)->finishEdit();
    dropUntypedRows();
    if (!adoPrimaryRS || !adoPrimaryRS->hasPendingChanges())
        return std::nullopt;
    // Asked again here because a job may have started since Add or Edit was pressed. It comes
    // after the pending test, so merely browsing a list being sent brings no message.
    if (ListInUse::isBeingSent(listid))
        return beingSentText(QStringLiteral("change"));
    try {
        adoPrimaryRS->UpdateBatch();
    } catch (const AppError& e) {
        // m_firstNewRow is left as it is, so the addresses of added rows can still be corrected
        // before another try.
        return e.description();
    }
    // The added rows are now ordinary recipients, and their addresses are locked like the others.
    m_firstNewRow = -1;
    return std::nullopt;
}

// Also returns true when there was nothing to write, so callers can simply go on.
bool frmemail::writePending()
{
    const std::optional<QString> failure = writeFailure();
    if (failure)
        ui().msgBox(*failure);
    return !failure;
}

bool frmemail::isNewRow(int row) const
{
    // Rows are added at the end, so one number is enough: if 10 rows were loaded, the first Add
    // sets it to 10, and rows 10 and up are new.
    return m_firstNewRow >= 0 && row >= m_firstNewRow;
}

void frmemail::setGridEditable(bool editable)
{
    // Locking the grid does not discard a cell being typed; its text goes into the recordset
    // first.
    if (!editable)
        static_cast<RecipientGrid*>(grdDataGrid)->finishEdit();
    grdDataGrid->setEditable(editable);
}

void frmemail::focusSearchBox()
{
    static_cast<RecipientGrid*>(grdDataGrid)->finishEdit();
    txtSearch->setFocus();
}

void frmemail::SetButtons(bool browsing)
{
    // Searching replaces the recordset, so its button is off while edits wait for Update or Undo.
    // The move buttons and Trunc are left as they are in both states.
    cmdSearch->setEnabled(browsing);
    for (const char* key : {"Add", "Edit", "Delete"})
        ToolbarButton(QLatin1String(key))->setEnabled(browsing);
    for (const char* key : {"Update", "Undo"})
        ToolbarButton(QLatin1String(key))->setEnabled(!browsing);
}

// ---------------------------------------------------------------- the commands

void frmemail::Toolbar1_ButtonClick(QAction* Button)
{
    // The keys are the button captions. A caption missing here yields a null pointer, and the
    // click does nothing.
    static const QHash<QString, void (frmemail::*)()> actions = {
        {QStringLiteral("Add"), &frmemail::cmdAdd_Click},       {QStringLiteral("Edit"), &frmemail::cmdEdit_Click},
        {QStringLiteral("Delete"), &frmemail::cmdDelete_Click}, {QStringLiteral("Update"), &frmemail::cmdUpdate_Click},
        {QStringLiteral("Undo"), &frmemail::cmdCancel_Click},   {QStringLiteral("Trunc"), &frmemail::DeleteAllRecords},
        {QStringLiteral("First"), &frmemail::cmdFirst_Click},   {QStringLiteral("Prior"), &frmemail::cmdPrevious_Click},
        {QStringLiteral("Next"), &frmemail::cmdNext_Click},     {QStringLiteral("Last"), &frmemail::cmdLast_Click},
    };
    if (!Button)
        return;
    if (const auto action = actions.value(Button->text()))
        (this->*action)();
}

// Appends an empty row and opens the grid for typing. It does not switch to edit mode, so Update
// and Undo stay as they were, and outside that mode the new row is written when the user moves off
// it.
void frmemail::cmdAdd_Click()
{
    if (refusedWhileSent(QStringLiteral("change")))
        return;
    try {
        StatusPanel(2)->setText(QStringLiteral("Add Record"));
        setGridEditable(true);
        if (!adoPrimaryRS)
            throw noRows();
        // Leaving a changed row writes it first.
        if (!m_editing && !writePending())
            return;
        Recordset& rs = *adoPrimaryRS;
        // Going to the last row and adding one both move the record, which must not count as the
        // user leaving a changed row.
        quietly([&] {
            if (rs.RecordCount() > 0)
                rs.MoveLast();
            // Only the first row of a series sets the mark. With 10 rows loaded, two Adds in edit
            // mode make rows 10 and 11, and the mark stays 10.
            if (m_firstNewRow < 0)
                m_firstNewRow = rs.RecordCount();
            rs.AddNew();
        });
        grdDataGrid->setFocus();
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::cmdEdit_Click()
{
    if (refusedWhileSent(QStringLiteral("change")))
        return;
    StatusPanel(2)->setText(QStringLiteral("Edit Record"));
    // Ends any cell edit still open from an Add before edit mode begins.
    focusSearchBox();
    setGridEditable(true);
    grdDataGrid->setFocus();
    // From here on, leaving a row no longer writes it, and Form_KeyDown ignores the window's keys.
    m_editing = true;
    SetButtons(false);
}

// Asked before anything is touched, so a refused command leaves the grid, the status panel and the
// pending changes as they were.
bool frmemail::refusedWhileSent(const QString& doing)
{
    if (!ListInUse::isBeingSent(listid))
        return false;
    ui().msgBox(beingSentText(doing));
    return true;
}

void frmemail::cmdDelete_Click()
{
    if (refusedWhileSent(QStringLiteral("delete")))
        return;
    try {
        setGridEditable(false);
        focusSearchBox();
        if (!adoPrimaryRS)
            throw noRows();
        // The deletion changes the current row. Kept quiet, it is written once by the call below
        // instead of in the middle of the step.
        quietly([this] { adoPrimaryRS->Delete(); });
        // The deletion goes to the list at once, with whatever else is pending.
        if (!writePending())
            return;
        QApplication::processEvents();
        grdDataGrid->setFocus();
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

// There is no test for a running job here because writeFailure makes it when something is pending.
// With nothing pending, Update just leaves edit mode.
void frmemail::cmdUpdate_Click()
{
    StatusPanel(2)->setText(QStringLiteral("Update Record"));
    focusSearchBox();
    // A failed write keeps every edit in the grid, still editable, for another try or Undo.
    if (!writePending())
        return;
    setGridEditable(false);
    grdDataGrid->setFocus();
    m_editing = false;
    SetButtons(true);
}

void frmemail::cmdCancel_Click()
{
    StatusPanel(2)->setText(QStringLiteral("Undo/Cancel Update"));
    // The open cell is finished first so that its text becomes a pending change and is undone with
    // the rest; committed later, it would survive the undo.
    focusSearchBox();
    setGridEditable(false);
    SetButtons(true);
    m_editing = false;
    if (adoPrimaryRS) {
        m_firstNewRow = -1;
        // m_editing is already off, so without quietly a move during the undo could write the very
        // changes being dropped.
        quietly([this] { adoPrimaryRS->CancelBatch(); });
    }
    grdDataGrid->setFocus();
}

void frmemail::cmdFirst_Click()
{
    try {
        // An empty recordset has no first record to go to. On a successful move,
        // adoPrimaryRS_MoveComplete writes the row left, unless edit mode is on.
        if (adoPrimaryRS && adoPrimaryRS->RecordCount() > 0)
            adoPrimaryRS->MoveFirst();
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::cmdLast_Click()
{
    try {
        if (adoPrimaryRS && adoPrimaryRS->RecordCount() > 0)
            adoPrimaryRS->MoveLast();
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::cmdNext_Click()
{
    try {
        // Without a recordset the move commands do nothing, unlike Add and Delete, which report
        // it.
        if (!adoPrimaryRS)
            return;
        stepNextClamped(*adoPrimaryRS);
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::cmdPrevious_Click()
{
    try {
        if (!adoPrimaryRS)
            return;
        stepPreviousClamped(*adoPrimaryRS);
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::DeleteAllRecords()
{
    if (refusedWhileSent(QStringLiteral("delete")))
        return;
    // Any answer but Yes leaves the list alone.
    if (ui().msgBox(QStringLiteral("Delete all records ?"), Ui::YesNo) != Ui::AnswerYes)
        return;
    try {
        // Works on the list's database, not on the rows shown, and takes no search condition, so
        // rows outside the current search go too.
        RecipientStatements::deleteAll(dbfile);
        // Whatever was pending belonged to rows that are gone.
        if (adoPrimaryRS)
            quietly([this] { adoPrimaryRS->CancelBatch(); });
        // Emptied so that the search that follows, which also rebinds the grid, is not narrowed by
        // the old text.
        txtSearch->clear();
        cmdSearch_Click();
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

void frmemail::cmdClose_Click()
{
    // The count is stored only after pending changes are written, so that it includes them. If
    // writing fails, the user sees why and the old count stays.
    if (m_loaded && writePending()) {
        try {
            // A list of millions is counted in slices, the window painting between them.
            UpdateRecCount(dbfile, listid, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        } catch (const AppError&) {
            // The count stays as it was; closing goes on.
        }
    }
    // Reached on success and failure alike; after Esc the window stays open with a read-only grid.
    setGridEditable(false);
}

// ---------------------------------------------------------------- keys and closing

bool frmemail::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // In edit mode the keys belong to the control, so Esc can cancel a cell edit and the arrow
    // keys can move within the text.
    if (m_editing)
        return false;
    if (key == Qt::Key_Escape) {
        cmdClose_Click();
        return true;
    }
    return stepRecordByKey(*this, key, modifiers);
}

// Installed on the application, so it sees the events of other windows too and must let them
// through. Returning true stops an event. Esc is passed on even when handled, and keyPressEvent
// swallows it if it reaches the window.
bool frmemail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Only the key's first receiver in this window: the focused control, or the window itself.
    QWidget* focused = focusWidget();
    // A key its receiver ignores goes on to the parents and passes this filter each time. Without
    // the test, one press could step several records.
    if (watched != (focused ? focused : static_cast<QObject*>(this)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!Form_KeyDown(key->key(), key->modifiers()))
        return false;
    // The grid would move its row a second time; other controls keep the key.
    return key->key() != Qt::Key_Escape && focused && (focused == grdDataGrid || grdDataGrid->isAncestorOf(focused));
}

void frmemail::keyPressEvent(QKeyEvent* event)
{
    // Esc runs the close routine; it does not close the window.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog here and so hide it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing also writes edits still waiting for Update, without requiring that button first.
void frmemail::closeEvent(QCloseEvent* event)
{
    // Nothing typed is lost unasked: a change that cannot be written keeps the window
    // open, unless the user gives it up (Undo may be off for it, as for an added row).
    if (m_loaded) {
        // writeFailure is used instead of writePending so that the reason and the question share
        // one box.
        if (const std::optional<QString> failure = writeFailure()) {
            if (ui().msgBox(*failure + QStringLiteral("\r\nClose the window and lose the unwritten changes ?"),
                            Ui::YesNo)
                != Ui::AnswerYes) {
                // The window stays open with its edits intact, and neither the count nor the
                // grid's state is touched.
                event->ignore();
                return;
            }
            m_firstNewRow = -1;
            // With the changes dropped, the write inside cmdClose_Click finds nothing pending and
            // does not report the same failure again. The recordset exists here, because
            // writeFailure gives a reason only when one is bound.
            quietly([this] { adoPrimaryRS->CancelBatch(); });
        }
    }
    cmdClose_Click();
    ui().setBusy(false);
    QDialog::closeEvent(event);
    // The window is given up only after the base class has accepted the close.
    if (event->isAccepted())
        discardWindow(this);
}
