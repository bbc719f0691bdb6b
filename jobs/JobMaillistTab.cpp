#include "jobs/JobMaillistTab.h"

#include "common/AppError.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/Ui.h"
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
// Entry k of the search and sort lists is grid column k; 0 is the placeholder.
const std::array<const char*, 10> kEntries = {nullptr,   "Email",   "Firstname", "Lastname", "Title",
                                              "Contact", "Company", "Memo",      "Status",   "Reason"};
const std::array<const char*, 10> kColumns = {nullptr,   "email",   "fname", "lname",  "title",
                                              "contact", "company", "memo",  "status", "remark"};

constexpr GridColumn kGridColumns[] = {
    {"Email", 1.0 / 4},   {"Firstname", 1.0 / 8}, {"Lastname", 1.0 / 8}, {"Title", 1.0 / 16},      {"Contact", 1.0 / 16},
    {"Company", 1.0 / 8}, {"Memo", 1.0 / 8},      {"Status", 1.0 / 16},  {"Fail Reason", 1.0 / 4},
};

QToolButton* pictureButton(QWidget* parent, const char* name, const QString& tip, const QString& icon,
                           QStyle::StandardPixmap fallback)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(themeIcon(icon, fallback));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

void fillEntries(QComboBox* list, const QString& placeholder)
{
    list->addItem(placeholder);
    for (std::size_t k = 1; k < kEntries.size(); ++k)
        list->addItem(QLatin1String(kEntries[k]));
}
}

JobMaillistTab::JobMaillistTab(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fmMaillist"));
    cmdBrowse = pictureButton(this, "cmdBrowse", QStringLiteral("Edit Maillist"), QStringLiteral("x-office-address-book"),
                              QStyle::SP_FileDialogDetailedView);
    cmdCopy = pictureButton(this, "cmdCopy", QStringLiteral("Export/Copy Records"), QStringLiteral("document-save-as"),
                            QStyle::SP_DialogSaveButton);
    lbMailList = new QLabel(QStringLiteral("Maillist :"), this);
    lbMailList->setObjectName(QStringLiteral("lbMailList"));

    fmSearchMaillist = new SearchBar(QStringLiteral("Search :"), this);
    fmSearchMaillist->setObjectName(QStringLiteral("fmSearchMaillist"));
    combSort = fmSearchMaillist->addList();
    combSort->setObjectName(QStringLiteral("combSort"));
    combSort->setAccessibleName(QStringLiteral("Sort by"));
    fillEntries(combSort, QStringLiteral("-- Sort By --"));
    combSearch = fmSearchMaillist->addList();
    combSearch->setObjectName(QStringLiteral("combSearch"));
    combSearch->setAccessibleName(QStringLiteral("Search by"));
    fillEntries(combSearch, QStringLiteral("-- Search By --"));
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

JobMaillistTab::Select JobMaillistTab::gridSelect(int searchEntry, const QString& text, int sortEntry)
{
    Select select;
    select.sql = QStringLiteral(
        "select email.email as [Email] ,email.fname as [Firstname] ,email.lname as [Lastname] ,email.title as "
        "[Title] ,email.contact as [Contact] , email.company as [Company] ,email.memo as [Memo],email.status as "
        "[Status],email.remark as [Fail Reason] from email ");
    const auto entry = [](int k) { return k > 0 && k < static_cast<int>(kColumns.size()); };
    if (entry(searchEntry) && !text.isEmpty()) {
        select.sql += QStringLiteral(" where ") + ContainsCondition(QStringLiteral("email.") + QLatin1String(kColumns[searchEntry]));
        select.params << ContainsPattern(text);
    }
    if (entry(sortEntry))
        select.sql += QStringLiteral(" order by %1").arg(sortEntry);
    return select;
}

void JobMaillistTab::Load_db(const QString& pdbfile, const QString&, qint32)
{
    const Select select = gridSelect(combSearch->currentIndex(), txtSEmail->text(), combSort->currentIndex());
    BusyCursor busy;
    // A pane that has only just been shown lays itself out now, for the widths.
    layout()->activate();
    try {
        Connection connection(pdbfile);
        // A list that opens is read into a grid let go of its old rows first, so a
        // large list is never held twice.
        DataGrid1->setRecordset(nullptr);
        std::shared_ptr<Recordset> rows = connection.selectKeyset(QStringLiteral("email"), select.sql, select.params);
        connection.close();
        DataGrid1->setRecordset(std::move(rows));
        m_loadedFile = pdbfile;
    } catch (const AppError& e) {
        // Rows of another job's list would pass for this one's.
        if (pdbfile != m_loadedFile || !DataGrid1->recordset()) {
            DataGrid1->setRecordset(nullptr);
            m_loadedFile.clear();
            emit recordPosition(QStringLiteral("Record: 0/0"));
        }
        ui().msgBox(e.description());
    }
}

void JobMaillistTab::resetSearch()
{
    combSort->setCurrentIndex(0);
    combSearch->setCurrentIndex(0);
    txtSEmail->clear();
}

void JobMaillistTab::clear()
{
    DataGrid1->setRecordset(nullptr);
    m_loadedFile.clear();
}

std::shared_ptr<Recordset> JobMaillistTab::adoEmailRS() const
{
    return DataGrid1->recordset();
}
