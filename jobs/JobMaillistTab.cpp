/*
 * Builds the recipients pane and loads its grid. Clicks on the buttons are passed on as this
 * class's own signals, so the owner decides what they do. Load_db reads the sort and search
 * choices from the controls, runs the select and hands the rows to the grid. m_loadedFile records
 * which database those rows came from, and after a failure it decides whether they may stay.
 */
#include "jobs/JobMaillistTab.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Ui.h"
#include "maillists/RecipientStatements.h"
#include "widgets/RecordsetGrid.h"
#include "widgets/SearchBar.h"
#include "widgets/ThemeIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

namespace {
// The width shares add up to 19/16, a little more than one full width.
constexpr GridColumn kGridColumns[] = {
    {"Email", 1.0 / 4},  {"Firstname", 1.0 / 8}, {"Lastname", 1.0 / 8},
    {"Title", 1.0 / 16}, {"Contact", 1.0 / 16},  {"Company", 1.0 / 8},
    {"Memo", 1.0 / 8},   {"Status", 1.0 / 16},   {"Fail Reason", 1.0 / 4},
};

QToolButton* pictureButton(QWidget* parent, const char* name, const QString& tip, const QString& icon,
                           QStyle::StandardPixmap fallback)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(themeIcon(icon, fallback));
    button->setToolTip(tip);
    // The button shows a picture and no text, so the tip doubles as its name for screen readers.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // A tool button by default takes focus by Tab and not by mouse; this lets a click give it
    // focus too.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}

JobMaillistTab::JobMaillistTab(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fmMaillist"));
    cmdBrowse = pictureButton(this, "cmdBrowse", QStringLiteral("Edit Maillist"),
                              QStringLiteral("x-office-address-book"), QStyle::SP_FileDialogDetailedView);
    cmdCopy = pictureButton(this, "cmdCopy", QStringLiteral("Export/Copy Records"), QStringLiteral("document-save-as"),
                            QStyle::SP_DialogSaveButton);
    lbMailList = new QLabel(QStringLiteral("Maillist :"), this);
    lbMailList->setObjectName(QStringLiteral("lbMailList"));

    fmSearchMaillist = new SearchBar(QStringLiteral("Search :"), this);
    fmSearchMaillist->setObjectName(QStringLiteral("fmSearchMaillist"));
    combSort = fmSearchMaillist->addList();
    combSort->setObjectName(QStringLiteral("combSort"));
    combSort->setAccessibleName(QStringLiteral("Sort by"));
    combSort->addItems(RecipientStatements::sortItems());
    combSearch = fmSearchMaillist->addList();
    combSearch->setObjectName(QStringLiteral("combSearch"));
    combSearch->setAccessibleName(QStringLiteral("Search by"));
    combSearch->addItems(RecipientStatements::searchItems());
    txtSEmail = fmSearchMaillist->textBox();
    txtSEmail->setObjectName(QStringLiteral("txtSEmail"));
    txtSEmail->setAccessibleName(QStringLiteral("Search recipients for"));
    cmdRefList = fmSearchMaillist->button();
    cmdRefList->setObjectName(QStringLiteral("cmdRefList"));
    cmdRefList->setToolTip(QStringLiteral("Search"));
    cmdRefList->setAccessibleName(QStringLiteral("Search recipients"));

    DataGrid1 = new RecordsetGrid(this);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    DataGrid1->setAccessibleName(QStringLiteral("Recipients"));
    DataGrid1->setColumns(kGridColumns);

    auto* top = new QHBoxLayout;
    top->addWidget(cmdBrowse);
    top->addWidget(cmdCopy);
    // The stretch of 1 gives the spare width to the list's label, which keeps the search bar at
    // the far end.
    top->addWidget(lbMailList, 1);
    top->addWidget(fmSearchMaillist);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->addLayout(top);
    column->addWidget(DataGrid1, 1);

    connect(cmdBrowse, &QToolButton::clicked, this, &JobMaillistTab::cmdBrowse_Click);
    connect(cmdCopy, &QToolButton::clicked, this, &JobMaillistTab::cmdCopy_Click);
    connect(fmSearchMaillist, &SearchBar::searchClicked, this, &JobMaillistTab::cmdRefList_Click);
    connect(DataGrid1, &RecordsetGrid::recordMoved, this, &JobMaillistTab::recordPosition);
}

void JobMaillistTab::Load_db(const QString& pdbfile, const QString&, qint32)
{
    // Built from the selectors' positions, so their items must stay in the order that
    // RecipientStatements::grid expects.
    const RecipientStatements::Statement select = RecipientStatements::grid(
        combSearch->currentIndex(), txtSEmail->text(), combSort->currentIndex());
    BusyCursor busy;
    // A pane that has only just been shown lays itself out now, for the widths.
    layout()->activate();
    try {
        Connection connection(pdbfile);
        // A list that opens is read into a grid let go of its old rows first, so a
        // large list is never held twice.
        DataGrid1->setRecordset(nullptr);
        std::shared_ptr<Recordset> rows = connection.selectKeyset(QStringLiteral("email"), select.sql, select.params);
        // The rows are shown after the connection is closed, so the grid relies on the recordset
        // alone.
        connection.close();
        DataGrid1->setRecordset(std::move(rows));
        // Set last, once the grid has the new rows, so a failed load does not claim the file.
        m_loadedFile = pdbfile;
    } catch (const AppError& e) {
        // Rows of another job's list would pass for this one's.
        if (pdbfile != m_loadedFile || !DataGrid1->recordset()) {
            // If list A is shown and loading B fails, A's rows are removed. If reloading A fails
            // while the connection is being opened, its rows stay; if the select fails, the grid
            // had already let them go, and the position is reset.
            DataGrid1->setRecordset(nullptr);
            m_loadedFile.clear();
            emit recordPosition(QStringLiteral("Record: 0/0"));
        }
        ui().msgBox(e.description());
    }
}

void JobMaillistTab::resetSearch()
{
    // No load is started here; the rows follow with the next Load_db.
    combSort->setCurrentIndex(0);
    combSearch->setCurrentIndex(0);
    txtSEmail->clear();
}

void JobMaillistTab::clear()
{
    DataGrid1->setRecordset(nullptr);
    // Forgotten with the rows, so the name does not outlive them.
    m_loadedFile.clear();
}

std::shared_ptr<Recordset> JobMaillistTab::adoEmailRS() const
{
    return DataGrid1->recordset();
}
