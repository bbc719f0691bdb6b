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
#include "widgets/SearchBar.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
enum Column { SubjectColumn = 0, MailIdColumn = 1, SenderColumn = 2 };
constexpr int kListWidth = 673;

QFrame* thinLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

qint64 mailId(const QTreeWidgetItem* row)
{
    return StrictInteger(row->text(MailIdColumn)).value_or(0);
}
}

frmMgrMsg::frmMgrMsg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Email Manager"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 8);
    column->setSpacing(4);

    buildToolbar();
    column->addWidget(Toolbar1);
    frmBar1 = thinLine(this);
    column->addWidget(frmBar1);

    searchBar = new SearchBar(QStringLiteral("Search :"), this);
    Label1 = searchBar->label();
    combType = searchBar->addList();
    combType->addItems({QStringLiteral("Subject"), QStringLiteral("Sender Name")});
    combType->setFixedWidth(93);
    txtSearch = searchBar->textBox();
    cmdSearch = searchBar->button();
    cmdSearch->setIcon(themeIcon(QStringLiteral("system-search"), QStyle::SP_FileDialogContentsView));
    cmdSearch->setToolTip(QStringLiteral("Search"));
    cmdSearch->setFixedSize(49, 20);
    connect(searchBar, &SearchBar::searchClicked, this, &frmMgrMsg::cmdSearch_Click);
    column->addWidget(searchBar);
    frmBar2 = thinLine(this);
    column->addWidget(frmBar2);

    ListView1 = new ReportList(this);
    ListView1->setFrameShape(QFrame::Box);
    ListView1->setFrameShadow(QFrame::Plain);
    const QIcon rowPicture = themeIcon(QStringLiteral("mail-unread"), QStyle::SP_FileIcon);
    ListView1->setRowPictures(rowPicture, rowPicture);
    ListView1->setSortFlags(&SortFlags);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &frmMgrMsg::ListView1_DblClick);
    column->addWidget(ListView1, 1);

    setFixedSize(685, 382);
    setTabOrder(m_buttons.constLast(), combType);
    setTabOrder(combType, txtSearch);
    setTabOrder(txtSearch, cmdSearch);
    setTabOrder(cmdSearch, ListView1);

    Form_Load();
}

void frmMgrMsg::buildToolbar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    struct Button {
        const char* caption;
        const char* key;
        const char* tooltip;
        const char* picture;
        QStyle::StandardPixmap fallback;
    };
    static const Button buttons[] = {
        {" New ", "New", "New Email", "mail-message-new", QStyle::SP_FileIcon},
        {" Dup", "Copy", "Duplicate Email", "edit-copy", QStyle::SP_FileDialogNewFolder},
        {" Edit ", "Properties", "Edit Email", "document-properties", QStyle::SP_FileDialogDetailedView},
        {" Delete ", "Delete", "Delete Email", "edit-delete", QStyle::SP_TrashIcon},
        {nullptr, nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
        {"Send", "MAILLIST", "Send Testing Mail", "mail-send", QStyle::SP_ArrowRight},
        {"Search", "Search", "Search Jobs using the selected email", "system-search", QStyle::SP_FileDialogContentsView},
    };
    for (const Button& b : buttons) {
        if (!b.caption) {
            Toolbar1->addSeparator();
            continue;
        }
        auto* action = new QAction(themeIcon(QLatin1String(b.picture), b.fallback), QLatin1String(b.caption), this);
        action->setData(QLatin1String(b.key));
        action->setToolTip(QLatin1String(b.tooltip));
        connect(action, &QAction::triggered, this, [this, action] { Toolbar1_ButtonClick(action); });
        // The commands have no menu: the keyboard reaches them on the toolbar.
        auto* button = new QToolButton(Toolbar1);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        Toolbar1->addWidget(button);
        m_buttons.append(button);
    }
}

QAction* frmMgrMsg::ToolbarButton(const QString& key) const
{
    for (const QToolButton* button : m_buttons)
        if (button->defaultAction()->data().toString() == key)
            return button->defaultAction();
    return nullptr;
}

void frmMgrMsg::Form_Load()
{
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
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1->setFocus();
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmMgrMsg::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discardWindow(this);
}

void frmMgrMsg::keyPressEvent(QKeyEvent* event)
{
    // Only the title bar's close button closes it; Enter presses no button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmMgrMsg::LoadMsgList()
{
    try {
        const std::shared_ptr<Recordset> rs =
            MailStore::list(ConnStr::sysFile(), combType->currentIndex(), txtSearch->text());
        ReportList::Fill fill(*ListView1);
        for (rs->MoveFirst(); !rs->eof(); rs->MoveNext()) {
            const QVariant msgid = rs->value(QStringLiteral("msgid"));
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
    MaxMsgID = 0;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        MaxMsgID = qMax(MaxMsgID, mailId(ListView1->topLevelItem(i)));
}

void frmMgrMsg::SelectNewMsg()
{
    QTreeWidgetItem* newest = nullptr;
    qint64 largest = MaxMsgID;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListView1->topLevelItem(i);
        if (mailId(row) > largest) {
            largest = mailId(row);
            newest = row;
        }
    }
    ListView1->showRow(newest);
}

QTreeWidgetItem* frmMgrMsg::selectedMsg() const
{
    return ListView1->topLevelItemCount() > 0 ? ListView1->selectedRow() : nullptr;
}

void frmMgrMsg::Toolbar1_ButtonClick(QAction* Button)
{
    const QString key = Button ? Button->data().toString() : QString();
    if (key == QLatin1String("New")) {
        GetMaxMsgId();
        NewMsg();
        SelectNewMsg();
    } else if (key == QLatin1String("Copy")) {
        GetMaxMsgId();
        CopyMsg();
        SelectNewMsg();
    } else if (key == QLatin1String("Properties")) {
        EditMsg();
    } else if (key == QLatin1String("Delete")) {
        DeleteMsg();
    } else if (key == QLatin1String("MAILLIST")) {
        SendTestMsg();
    } else if (key == QLatin1String("Search")) {
        SearchJobs();
    }
}

void frmMgrMsg::ListView1_DblClick()
{
    EditMsg();
}

void frmMgrMsg::NewMsg()
{
    try {
        QPointer<frmNewMail> editor = &::window<frmNewMail>();
        editor->rtn = 0;
        editor->ResetFields();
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
    const qint64 n = mailId(row);
    QPointer<frmNewMail> editor = &::window<frmNewMail>();
    editor->rtn = 0;
    editor->SetAttribute(true);
    editor->Get_Msg(static_cast<qint32>(n));
    editor->setWindowTitle(QStringLiteral("Edit Email [ ") + QString::number(n) + QLatin1Char('-') + row->text(SubjectColumn)
                           + QStringLiteral(" ]"));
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
    if (test)
        test->setPoSendMail2(nullptr);
}

void frmMgrMsg::SearchJobs()
{
    if (!m_host.showJobsOfMessage)
        return;
    QTreeWidgetItem* row = selectedMsg();
    m_host.showJobsOfMessage(row ? std::optional<QString>(row->text(MailIdColumn)) : std::nullopt);
}
