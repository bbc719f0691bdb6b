/*
 * Fills a list with the stored messages that match the search and runs the toolbar's commands on
 * the selected one. A command finds its message by the id in the row's text, calls MailStore or
 * opens the editor or the test window, and then brings the list up to date: created and copied
 * messages cause a reload, while an edit or a deletion changes the one row in place. Creating and
 * copying note the largest id first and use it afterwards to find the added row.
 */
#include "messages/frmMgrMsg.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "messages/MailStore.h"
#include "messages/frmNewMail.h"
#include "messages/frmSend.h"
#include "widgets/Owner.h"
#include "widgets/ReportList.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {
enum Column { SubjectColumn = 0, MailIdColumn = 1, SenderColumn = 2 };
constexpr int kListWidth = 673;

const ManagerButton kButtons[] = {
    {" New ", "New", "New Email", "mail-message-new", QStyle::SP_FileIcon},
    {" Dup", "Copy", "Duplicate Email", "edit-copy", QStyle::SP_FileDialogNewFolder},
    {" Edit ", "Properties", "Edit Email", "document-properties", QStyle::SP_FileDialogDetailedView},
    {" Delete ", "Delete", "Delete Email", "edit-delete", QStyle::SP_TrashIcon},
    {nullptr, nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"Send", "MAILLIST", "Send Testing Mail", "mail-send", QStyle::SP_ArrowRight},
    {"Search", "Search", "Search Jobs using the selected email", "system-search", QStyle::SP_FileDialogContentsView},
};

// Reads the id back from the row's own text; text that is not an integer gives 0.
qint64 mailId(const QTreeWidgetItem* row)
{
    return StrictInteger(row->text(MailIdColumn)).value_or(0);
}
}

frmMgrMsg::frmMgrMsg(QWidget* parent)
    : ManagerWindow(QStringLiteral("Email Manager"), kButtons,
                    {QStringLiteral("Subject"), QStringLiteral("Sender Name")},
                    themeIcon(QStringLiteral("mail-unread"), QStyle::SP_FileIcon), QSize(685, 382), parent)
{
    // The list gets the address of a static array, so the sort directions outlive this window.
    ListView1->setSortFlags(&SortFlags);
    setCommands({
        {"New",
         [this] {
             // The largest id is taken before the message is added, since afterwards the new id
             // would itself be the largest: with 41 noted here, a new message 42 is the one above
             // it.
             GetMaxMsgId();
             NewMsg();
             SelectNewMsg();
         }},
        {"Copy",
         [this] {
             GetMaxMsgId();
             CopyMsg();
             SelectNewMsg();
         }},
        {"Properties", [this] { EditMsg(); }},
        {"Delete", [this] { DeleteMsg(); }},
        {"MAILLIST", [this] { SendTestMsg(); }},
        {"Search", [this] { SearchJobs(); }},
    });
    Form_Load();
}

void frmMgrMsg::discard()
{
    discardWindow(this);
}

void frmMgrMsg::Form_Load()
{
    // LoadMsgList() passes this index to the query, so it is set before the first load.
    combType->setCurrentIndex(0);
    static const ReportColumn columns[] = {
        {"Subject", 2.0 / 3, SortKindText, Qt::AlignLeft, 0},
        {"Mail ID", 0, SortKindNumber, Qt::AlignRight, 67},
        {"Sender Name", 1.0 / 3, SortKindText, Qt::AlignLeft, -93},
    };
    ListView1->setColumns(columns, kListWidth);
    LoadMsgList();
    // The newest message first.
    ListView1->sortDescending(MailIdColumn);
    // Chosen after the sort, so row 0 is the message with the highest id.
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1->setFocus();
    centreOnScreen();
}

void frmMgrMsg::LoadMsgList()
{
    try {
        const std::shared_ptr<Recordset> rs = MailStore::list(ConnStr::sysFile(), combType->currentIndex(),
                                                              txtSearch->text());
        ReportList::Fill fill(*ListView1);
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            const QVariant msgid = rs->value(QStringLiteral("msgid"));
            // The last argument is the row's tag, the id as text such as "42". EditMsg() and
            // DeleteMsg() find the row again by it.
            fill.add({NullToStr(rs->value(QStringLiteral("subject"))), msgid.toString(),
                      NullToStr(rs->value(QStringLiteral("sendername")))},
                     msgid.toString());
        }
        fill.finish();
    } catch (const AppError& e) {
        showErrorBox(e);
    }
}

void frmMgrMsg::cmdSearch_Click()
{
    LoadMsgList();
}

void frmMgrMsg::GetMaxMsgId()
{
    MaxMsgID = ListView1->largestNumber(MailIdColumn);
}

void frmMgrMsg::SelectNewMsg()
{
    ListView1->showRow(ListView1->rowAbove(MailIdColumn, MaxMsgID));
}

QTreeWidgetItem* frmMgrMsg::selectedMsg() const
{
    return ListView1->topLevelItemCount() > 0 ? ListView1->selectedRow() : nullptr;
}

void frmMgrMsg::ListView1_DblClick()
{
    EditMsg();
}

void frmMgrMsg::NewMsg()
{
    try {
        // The guarded pointer turns null if the editor is destroyed while its modal loop runs, so
        // it is tested before rtn is read.
        QPointer<frmNewMail> editor = &::window<frmNewMail>();
        editor->rtn = 0;
        editor->ResetFields();
        // ResetFields() leaves the format box alone, so a new message gets its format here.
        editor->combFormat->setEditText(QStringLiteral("TEXT"));
        editor->SetAttribute(false);
        execWithOwner(*editor, this);
        if (editor && editor->rtn == 1)
            LoadMsgList();
    } catch (const AppError& e) {
        showErrorBox(e);
    }
}

void frmMgrMsg::CopyMsg()
{
    QTreeWidgetItem* row = selectedMsg();
    if (!row)
        return;
    try {
        MailStore::duplicate(ConnStr::sysFile(), mailId(row));
    } catch (const AppError& e) {
        showDescriptionBox(e);
        return;
    }
    LoadMsgList();
}

void frmMgrMsg::EditMsg()
{
    QTreeWidgetItem* row = selectedMsg();
    if (!row)
        return;
    // The id is kept, not the row: once the editor closes, the row is looked up again by its tag,
    // which holds even if the list's items were replaced meanwhile.
    const qint64 n = mailId(row);
    QPointer<frmNewMail> editor = &::window<frmNewMail>();
    editor->rtn = 0;
    editor->SetAttribute(true);
    editor->Get_Msg(static_cast<qint32>(n));
    // Set after SetAttribute(), which writes a plain title of its own.
    editor->setWindowTitle(QStringLiteral("Edit Email [ ") + QString::number(n) + QLatin1Char('-')
                           + row->text(SubjectColumn) + QStringLiteral(" ]"));
    execWithOwner(*editor, this);
    if (!editor)
        return;
    if (editor->rtn == 1) {
        // The row changes in place; the list keeps its order until the next reload.
        if (QTreeWidgetItem* edited = ListView1->rowByTag(QString::number(n))) {
            ListView1->showRow(edited);
            edited->setText(SubjectColumn, editor->txtSubject->text());
            edited->setText(SenderColumn, editor->txtSendername->text());
        }
    }
    // The row's new texts come from the editor's boxes, so the editor is discarded after they are
    // copied. This happens whether the edit was saved or cancelled.
    discardWindow(editor.data());
}

void frmMgrMsg::DeleteMsg()
{
    QTreeWidgetItem* row = selectedMsg();
    if (!row)
        return;
    if (ui().msgBox(QStringLiteral("Delete : ") + row->text(SubjectColumn), Ui::YesNo, QStringLiteral("Delete "))
        != Ui::AnswerYes)
        return;
    const qint64 n = mailId(row);
    try {
        if (MailStore::removeUnlessUsed(ConnStr::sysFile(), n) == MailStore::Removal::InUse) {
            ui().msgBox(QStringLiteral("You cannot delete this email, becase it is being used in other jobs !"), Ui::Ok,
                        QStringLiteral("Email Manager"));
            return;
        }
    } catch (const AppError&) {
        // Nothing was deleted, and the row stays.
        return;
    }
    if (QTreeWidgetItem* deleted = ListView1->rowByTag(QString::number(n))) {
        ListView1->showRow(deleted);
        // Deleting the item also takes it out of the list.
        delete deleted;
    }
}

void frmMgrMsg::SendTestMsg()
{
    QTreeWidgetItem* row = selectedMsg();
    if (!row)
        return;
    QPointer<frmSend> test = &::window<frmSend>();
    test->setWindowTitle(QStringLiteral("Send Testing Email"));
    test->txtEmail->clear();
    test->lbStatus->clear();
    test->lbStatus->setToolTip(QString());
    test->Get_Msg(static_cast<qint32>(mailId(row)));
    test->setPoSendMail2(m_host.poSendMail ? m_host.poSendMail() : nullptr, m_host.jobRunning);
    execWithOwner(*test, this);
    // The borrowed component is taken back once the window closes, so a later use of the same
    // window does not start with it.
    if (test)
        test->setPoSendMail2(nullptr);
}

void frmMgrMsg::SearchJobs()
{
    // An unset std::function tests false; calling it would throw.
    if (!m_host.showJobsOfMessage)
        return;
    QTreeWidgetItem* row = selectedMsg();
    // Without a selection the job list is still asked to show, with no id to search for.
    m_host.showJobsOfMessage(row ? std::optional<QString>(row->text(MailIdColumn)) : std::nullopt);
}
