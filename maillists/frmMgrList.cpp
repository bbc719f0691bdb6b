/*
 * Shows the maillists stored in the mlist table and runs the commands on them. The constructor
 * ties each command name to a lambda, then Form_Load sets up the columns and fills them through
 * list_refresh. Most commands take the row from currentRow, turn its id cell into a number with
 * listIdOf, and quietly do nothing without one. Commands that can add a list first note the
 * highest id shown with GetMaxListId, so that SelectNewList can find the new row afterwards.
 */
#include "maillists/frmMgrList.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/ListCommands.h"
#include "maillists/frmAppend.h"
#include "maillists/frmEditList.h"
#include "maillists/frmExport.h"
#include "maillists/frmImport.h"
#include "maillists/frmMerge.h"
#include "maillists/frmNewList.h"
#include "maillists/frmemail.h"
#include "widgets/Owner.h"
#include "widgets/ReportList.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

namespace {
// The order must match the columns set in Form_Load and the cells added in list_refresh, as cells
// are read and written by these numbers.
enum Column { NameColumn = 0, IdColumn = 1, TypeColumn = 2, CreateColumn = 3, CountColumn = 4 };
// Follows the order of the search choices given to the base class in the constructor; combType's
// index is compared with these values.
enum Mode { ByName = 0, ByType = 1, ByAddress = 2 };
constexpr int kListWidth = 673;
const QString kTitle = QStringLiteral("Maillist Manager");

// The second text of a button is the one that appears as a key in setCommands, and it can differ
// from the first: "Dup" goes with "Copy", "Import" with "Open". Change both places together.
const ManagerButton kButtons[] = {
    {"New", "New", "New Maillist", "document-new", QStyle::SP_FileIcon},
    {"Dup", "Copy", "Duplicate Maillist", "edit-copy", QStyle::SP_FileDialogNewFolder},
    {"Edit", "Properties", "Edit Maillist", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"Delete", "Delete", "Delete Maillist", "edit-delete", QStyle::SP_TrashIcon},
    {nullptr, nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"Import", "Open", "Import Email", "document-open", QStyle::SP_DialogOpenButton},
    {"Export", "Export", "Export Maillist", "document-save-as", QStyle::SP_DialogSaveButton},
    {"Merge", "Merge", "Merge Maillists", "list-add", QStyle::SP_FileDialogListView},
    {"Append", "Append", "Append Emails to Maillist", "go-bottom", QStyle::SP_ArrowDown},
    {nullptr, nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"Browse", "View Details", "Browse Email", "x-office-address-book", QStyle::SP_FileDialogContentsView},
    {"Search", "Search", "Search Jobs using the selected maillist", "system-search", QStyle::SP_FileDialogInfoView},
};

// Gives no value for a null row or an id cell that is not an integer, so one test covers both
// cases for the callers.
std::optional<qint64> listIdOf(const QTreeWidgetItem* row)
{
    return row ? StrictInteger(row->text(IdColumn)) : std::nullopt;
}
}

frmMgrList::frmMgrList(QWidget* parent)
    : ManagerWindow(kTitle, kButtons,
                    {QStringLiteral("List Name"), QStringLiteral("Type"), QStringLiteral("Email Address")},
                    themeIcon(QStringLiteral("x-office-address-book"), QStyle::SP_DirIcon), QSize(683, 379), parent)
{
    ListView1->setSortFlags(&SortFlags);
    setCommands({
        {"New",
         [this] {
             // The highest id has to be noted before the list is made. If it is 12 and the new
             // list gets 13, SelectNewList looks for a row above 12.
             GetMaxListId();
             NewList();
             SelectNewList();
         }},
        {"Copy",
         [this] {
             // CopyList does not refill the rows itself, unlike NewList and MergeLists, so the
             // refresh stands here, ahead of the search for the new row.
             GetMaxListId();
             CopyList();
             list_refresh();
             SelectNewList();
         }},
        {"Properties", [this] { EditList(); }},
        {"Delete", [this] { DeleteList(); }},
        {"Open",
         [this] {
             // Refreshed whether or not anything was imported, so the Count column shows what is
             // stored now.
             ImportList();
             list_refresh();
         }},
        {"Export", [this] { ExportList(); }},
        {"Merge",
         [this] {
             GetMaxListId();
             MergeLists();
             SelectNewList();
         }},
        {"Append",
         [this] {
             GetMaxListId();
             AppendList();
             SelectNewList();
         }},
        {"View Details", [this] { ViewDetails(); }},
        {"Search", [this] { SearchJobs(); }},
    });
    // Comes last, since it already fills the list and sorts it.
    Form_Load();
}

void frmMgrList::discard()
{
    discardWindow(this);
}

void frmMgrList::Form_Load()
{
    combType->setCurrentIndex(ByName);
    // The first number of each column is its share of the width. The shares add up to 0.95: 0.4
    // for the name, three times 0.15, and 0.1 for the count.
    static const ReportColumn columns[] = {
        {"List Name", 2.0 / 5, SortKindText, Qt::AlignLeft}, {"List ID", 3.0 / 20, SortKindNumber, Qt::AlignRight},
        {"Type", 3.0 / 20, SortKindText, Qt::AlignLeft},     {"Create Time", 3.0 / 20, SortKindText, Qt::AlignRight},
        {"Count", 3.0 / 30, SortKindNumber, Qt::AlignRight},
    };
    ListView1->setColumns(columns, kListWidth);
    list_refresh();
    // The newest list on top.
    ListView1->sortDescending(IdColumn);
    // Done after the sort, so the current row is the newest list; an empty table has no row to
    // make current.
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    centreOnScreen();
}

// ---------------------------------------------------------------- the list

void frmMgrList::list_refresh()
{
    // Refills the rows from mlist and puts the selection back. Name and type searches are done by
    // the query; an address search reads all lists and tests them one by one in the loop. An
    // AppError ends the refresh with a box.
    try {
        Connection sys(ConnStr::sysFile());
        const QString text = txtSearch->text();
        const int mode = combType->currentIndex();
        std::shared_ptr<Recordset> lists;
        if (!text.isEmpty() && (mode == ByName || mode == ByType)) {
            // The column is one of two fixed names, so it can be put into the SQL text; what the
            // user typed is passed as a bound value.
            const QString column = mode == ByName ? QStringLiteral("listname") : QStringLiteral("listtype");
            lists = sys.select(
                QStringLiteral("select * from mlist where %1 order by listid ").arg(ContainsCondition(column)),
                {ContainsPattern(text)});
        } else {
            lists = sys.select(QStringLiteral("select * from mlist order by listid "));
        }
        const QTreeWidgetItem* selected = currentRow();
        // Noted as an id and before the refill, because the row objects do not last through it. If
        // the list is filtered out this time, SelectList finds no match and leaves the selection
        // alone.
        const QString noted = selected ? selected->text(IdColumn) : QStringLiteral("0");
        // Blank text does not count as an address search, so no list is left out then.
        const bool byAddress = mode == ByAddress && !text.trimmed().isEmpty();
        // Field positions are looked up once here instead of for every row.
        const int name = lists->fieldIndex(QStringLiteral("listname"));
        const int id = lists->fieldIndex(QStringLiteral("listid"));
        const int type = lists->fieldIndex(QStringLiteral("listtype"));
        const int created = lists->fieldIndex(QStringLiteral("create_time"));
        const int count = lists->fieldIndex(QStringLiteral("rec_count"));
        {
            // The inner block ends the fill before SelectList walks through the rows.
            ReportList::Fill fill(*ListView1);
            for (lists->MoveFirst(); !lists->eof(); lists->MoveNext()) {
                const QString listid = lists->value(id).toString();
                if (byAddress && !SearchEmailInList(text, listid))
                    continue;
                // The id is given twice: as the visible cell and, last, as the tag by which
                // EditList and DeleteList find the row again.
                fill.add({NullToStr(lists->value(name)), listid, NullToStr(lists->value(type)),
                          DbDateText(lists->value(created)), NullToStr(lists->value(count))},
                         listid);
            }
            fill.finish();
        }
        SelectList(noted);
    } catch (const AppError& e) {
        showErrorBox(e);
    }
}

// A list that cannot be searched is reported and counted as not holding the address. The refresh
// goes on with the next list, so several such lists give several boxes.
bool frmMgrList::SearchEmailInList(const QString& text, const QString& listid)
{
    try {
        return ListCommands::holdsAddress(listid.toLongLong(), text);
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return false;
    }
}

// Takes the highest id among the rows in the window, not from the database. Call it before the
// command that adds a list.
void frmMgrList::GetMaxListId()
{
    MaxListID = qint32(ListView1->largestNumber(IdColumn));
}

// Shows the row with this id. Text that is not an integer, or an id that no row has, changes
// nothing.
void frmMgrList::SelectList(const QString& id)
{
    const std::optional<qint64> wanted = StrictInteger(id);
    if (!wanted)
        return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListView1->topLevelItem(i);
        // wanted holds a value here, so a row without a readable id, which gives an empty
        // optional, never matches.
        if (listIdOf(row) == wanted) {
            ListView1->showRow(row);
            return;
        }
    }
}

// Relies on GetMaxListId having been called before the command, and on the rows having been
// refilled since.
void frmMgrList::SelectNewList()
{
    ListView1->showRow(ListView1->rowAbove(IdColumn, MaxListID));
}

// Prefers the selected row and falls back on the current one, which may exist without being
// selected. The result is null when there is neither, so callers must test it.
QTreeWidgetItem* frmMgrList::currentRow() const
{
    if (QTreeWidgetItem* row = ListView1->selectedRow())
        return row;
    return ListView1->currentItem();
}

void frmMgrList::cmdSearch_Click()
{
    list_refresh();
}

void frmMgrList::ListView1_DblClick()
{
    // A double click in an empty list is ignored.
    if (ListView1->topLevelItemCount() > 0)
        ViewDetails();
}

// ---------------------------------------------------------------- the commands

void frmMgrList::NewList()
{
    try {
        // The leading :: is needed: QWidget has a member called window() that would hide this
        // function template.
        frmNewList& dialog = ::window<frmNewList>();
        dialog.Text1->clear();
        frmNewList::listid = 0;
        // The stored types are loaded before the dialog is shown. If that throws, the command ends
        // here and the rows are not refilled.
        dialog.LoadListType();
        dialog.Combo1->setCurrentText(QStringLiteral("Customer"));
        execWithOwner(dialog, nullptr);
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("New Maillist "));
        return;
    }
    list_refresh();
}

// Makes a copy with the same type and a prefixed name: "News" becomes "Copy of News". An error is
// shown and not passed on, so the command's refresh runs anyway.
void frmMgrList::CopyList()
{
    QTreeWidgetItem* row = currentRow();
    const std::optional<qint64> source = listIdOf(row);
    if (!source)
        return;
    try {
        ListCommands::duplicate(*source, QStringLiteral("Copy of ") + row->text(NameColumn), row->text(TypeColumn));
    } catch (const AppError& e) {
        showDescriptionBox(e);
    }
}

// Lets the user change name and type, writes them into the row, then stores them. If storing
// fails, the row gets its old texts back.
void frmMgrList::EditList()
{
    QTreeWidgetItem* selected = currentRow();
    const std::optional<qint64> listid = listIdOf(selected);
    if (!listid)
        return;
    frmEditList& dialog = ::window<frmEditList>();
    dialog.Text1->setText(selected->text(NameColumn));
    dialog.Combo1->setCurrentText(selected->text(TypeColumn));
    frmEditList::listid = qint32(*listid);
    execWithOwner(dialog, nullptr);
    // Any result but 1 leaves both the row and the stored list unchanged.
    if (frmEditList::rtn != 1)
        return;
    const QString name = dialog.Text1->text();
    const QString type = dialog.Combo1->currentText();
    // Looked up again by id: had the rows been refilled while the dialog was open, the pointer
    // taken before it would be dangling.
    QTreeWidgetItem* row = ListView1->rowByTag(QString::number(*listid));
    if (!row)
        return;
    ListView1->showRow(row);
    // Taken from the row before it is overwritten, for the handler below.
    const QString oldName = row->text(NameColumn);
    const QString oldType = row->text(TypeColumn);
    row->setText(NameColumn, name);
    row->setText(TypeColumn, type);
    try {
        ListCommands::rename(*listid, name, type);
    } catch (const AppError& e) {
        // The row shows what is stored.
        row->setText(NameColumn, oldName);
        row->setText(TypeColumn, oldType);
        showDescriptionBox(e);
    }
}

// Asks first, then removes the list. There are three endings: an error, a refusal because jobs use
// the list, or a deletion that may leave files behind. The row goes in the last case alone.
void frmMgrList::DeleteList()
{
    QTreeWidgetItem* selected = currentRow();
    const std::optional<qint64> listid = listIdOf(selected);
    if (!listid)
        return;
    if (ui().msgBox(QStringLiteral("Delete : ") + selected->text(NameColumn), Ui::YesNo, QStringLiteral("Delete "))
        != Ui::AnswerYes)
        return;
    ListCommands::DeleteOutcome outcome;
    try {
        outcome = ListCommands::remove(*listid);
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return;
    }
    if (!outcome.deleted) {
        ui().msgBox(QStringLiteral("You cannot delete this maillist, becase it is being used in other jobs !"), Ui::Ok,
                    kTitle);
        return;
    }
    if (QTreeWidgetItem* row = ListView1->rowByTag(QString::number(*listid))) {
        ListView1->showRow(row);
        // Deleting a QTreeWidgetItem also takes it out of its tree, so the rows need no refill.
        delete row;
    }
    // The list is already gone at this point; the user is told which files remain.
    if (!outcome.filesLeft.isEmpty())
        ui().msgBox(QStringLiteral("The maillist is deleted, but its file ")
                        + outcome.filesLeft.join(QStringLiteral(", "))
                        + QStringLiteral(" cannot be deleted. Delete it by hand !"),
                    Ui::Ok, kTitle);
}

void frmMgrList::ImportList()
{
    QTreeWidgetItem* row = currentRow();
    const std::optional<qint64> listid = listIdOf(row);
    if (!listid)
        return;
    try {
        frmImport& import = ::window<frmImport>();
        import.SetAttribute(qint32(*listid), row->text(NameColumn));
        // The target has to be set before this call, since the window works on whatever list
        // SetAttribute named last.
        execWithOwner(import, this);
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("Import "));
    }
}

// Changes nothing in the list, so no refresh follows.
void frmMgrList::ExportList()
{
    QTreeWidgetItem* row = currentRow();
    const std::optional<qint64> listid = listIdOf(row);
    if (!listid)
        return;
    try {
        frmExport::Open(qint32(*listid), row->text(NameColumn), nullptr);
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("Export "));
    }
}

void frmMgrList::MergeLists()
{
    // rtn is static and keeps the value of an earlier merge, so it is cleared before the window
    // runs.
    frmMerge::rtn = 0;
    frmMerge& merge = ::window<frmMerge>();
    merge.txtListname->clear();
    merge.setWindowTitle(QStringLiteral("Merge Maillists"));
    merge.Frame1->setTitle(QStringLiteral(" Select Maillists to be merged: "));
    merge.cmdOK->setText(QStringLiteral("Merge"));
    merge.list_refresh();
    try {
        // A failure here leaves before the window is shown, without a box and without a refresh.
        merge.LoadListType();
    } catch (const AppError&) {
        // A step that fails ends the command.
        return;
    }
    merge.Combo1->setCurrentText(QStringLiteral("Customer"));
    execWithOwner(merge, nullptr);
    // Needed before SelectNewList, which the command calls next and which can pick just rows that
    // are already shown.
    list_refresh();
}

void frmMgrList::AppendList()
{
    frmAppend::rtn = 0;
    frmAppend& append = ::window<frmAppend>();
    append.setWindowTitle(QStringLiteral("Append Maillists"));
    append.Frame1->setTitle(QStringLiteral(" Select Maillists: "));
    append.cmdOK->setText(QStringLiteral("Append"));
    append.list_refresh();
    // Hands over the chosen list as id and name in one text, such as "12-News". With no row the
    // window opens without it.
    if (QTreeWidgetItem* row = currentRow(); row && ListView1->topLevelItemCount() > 0)
        append.SearchMail(row->text(IdColumn) + QLatin1Char('-') + row->text(NameColumn));
    execWithOwner(append, nullptr);
    list_refresh();
}

// Opens the recipients of the chosen list. A search by address made in this window is repeated in
// the browser, so the user lands on the matching recipients.
void frmMgrList::ViewDetails()
{
    QTreeWidgetItem* row = currentRow();
    const std::optional<qint64> listid = listIdOf(row);
    if (!listid)
        return;
    // Copied out of the row, since it is used again after the browser has loaded.
    const QString name = row->text(NameColumn);
    frmemail& browser = ::window<frmemail>();
    browser.Load_db(ConnStr::listFile(*listid), name, qint32(*listid));
    browser.setWindowTitle(QStringLiteral("Maillist [ ") + QString::number(*listid) + QLatin1Char('-') + name
                           + QStringLiteral(" ]"));
    const QString text = txtSearch->text().trimmed();
    // Comes after Load_db, because the search needs the list's recipients loaded.
    if (combType->currentIndex() == ByAddress && !text.isEmpty()) {
        browser.combSearch->setCurrentIndex(1);
        browser.txtSearch->setText(text);
        browser.cmdSearch_Click();
    }
    execWithOwner(browser, nullptr);
    // The recipients may have been changed in the browser, so the rows are read again.
    list_refresh();
}

void frmMgrList::SearchJobs()
{
    // The host may leave this callback unset; the command then does nothing.
    if (!m_host.showJobsOfList)
        return;
    const QTreeWidgetItem* row = currentRow();
    // The id goes over as the cell's text, without the integer check of the other commands; having
    // no row is passed on as an empty optional.
    m_host.showJobsOfList(row ? std::optional<QString>(row->text(IdColumn)) : std::nullopt);
}
