/*
 * Copies the recipients of the ticked maillists into one target list and shows the progress. The
 * constructor makes the widgets, layOut places them and fillLists loads the rows to tick.
 * cmdOK_Click checks the choice and starts run, which opens the target, calls CopyEmails for each
 * ticked list and then recounts the target. The copy works on the window's own thread and reports
 * through Observer, whose yield lets the window handle events; that is how a press of Abort gets
 * to set m_abort during a run.
 */
#include "maillists/ListCopyWindow.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/DbUtil.h"
#include "common/ErrorText.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "maillists/RecipientCopy.h"
#include "maillists/RecordRoutines.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

// The window's side of one copy: the row count, the log, repaint and Abort.
class ListCopyWindow::Observer : public ImportObserver {
public:
    // Holds only a reference to the window; CopyEmails makes one on its stack for each source
    // list.
    explicit Observer(ListCopyWindow& window)
        : m_window(window)
    {
    }
    // The rows read so far: those stored and those refused.
    void counts(qint64 success, qint64 fail) override
    {
        // With 40 rows stored and 3 refused the label shows 43. Each source list has its own
        // observer and copy, so the figure is not a sum over the lists.
        m_window.lbMergeCount->setText(QString::number(success + fail));
    }
    void refused(const QString& logLine) override { AddLog(m_window.txtLog, logLine); }
    // Clicks are handled here in the middle of a copy, so slots can be entered while run is still
    // on the stack; cmdOK_Click guards against that with running().
    void yield() override { QCoreApplication::processEvents(); }
    bool aborted() override { return m_window.m_abort; }

private:
    ListCopyWindow& m_window;
};

ListCopyWindow::ListCopyWindow(const QString& caption, const QString& frameCaption, const QString& buttonCaption,
                               Texts texts, QWidget* parent)
    : RunDialog(parent)
    , m_texts(std::move(texts))
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    Frame1 = new QGroupBox(frameCaption, this);
    ListView1 = new QTreeWidget(Frame1);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("List Name")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    // Keeps the rows in the order of fillLists' query, by listid.
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setStretchLastSection(true);
    txtLog = new QPlainTextEdit(Frame1);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list and the log share the frame, one visible at a time. The hidden list keeps its
    // ticks, which run reads after showLog has switched to the log.
    m_frameStack = new QStackedLayout(Frame1);
    m_frameStack->addWidget(ListView1);
    m_frameStack->addWidget(txtLog);
    m_frameStack->setCurrentWidget(ListView1);

    lbStatus = new QLabel(this);
    lbMergeCount = new QLabel(this);
    lbMergeCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdOK = new QPushButton(buttonCaption, this);
    for (QPushButton* b : {cmdAbort, cmdOK}) {
        // Otherwise Enter in a field of the dialog could press one of these buttons.
        b->setAutoDefault(false);
        b->setFixedSize(61, 23);
    }
    connect(cmdOK, &QPushButton::clicked, this, &ListCopyWindow::cmdOK_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &ListCopyWindow::cmdAbort_Click);
}

// To be called once, after the constructor: it installs the window's layout, and Qt does not
// replace a layout already set. `lastField` is the widget after which the tab order goes on to the
// list, the log, Abort and OK.
void ListCopyWindow::layOut(QLayout* fields, int frameHeight, QWidget* lastField)
{
    Frame1->setFixedSize(397, frameHeight);
    lbStatus->setFixedWidth(285);
    lbMergeCount->setFixedWidth(97);

    auto* labels = new QHBoxLayout;
    labels->setContentsMargins(4, 0, 0, 0);
    labels->addWidget(lbStatus);
    labels->addStretch();
    labels->addWidget(lbMergeCount);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAbort);
    buttons->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addLayout(fields);
    layout->addWidget(Frame1);
    layout->addLayout(labels);
    layout->addLayout(buttons);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(lastField, ListView1);
    setTabOrder(ListView1, txtLog);
    setTabOrder(txtLog, cmdAbort);
    setTabOrder(cmdAbort, cmdOK);
}

void ListCopyWindow::addList(qint64 listid, const QString& text)
{
    auto* item = new QTreeWidgetItem(ListView1, {text});
    // run takes the source's id from here; the text is only for display and the log.
    item->setData(0, Qt::UserRole, listid);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Needed even for an unticked row: an item without a check state shows no check box.
    item->setCheckState(0, Qt::Unchecked);
}

void ListCopyWindow::fillLists()
{
    try {
        Connection sys(ConnStr::sysFile());
        // Queried before the clear below, so when the select throws, the rows already shown stay.
        const auto lists = sys.select(QStringLiteral("select listname, listid from mlist order by listid "));
        ListView1->clear();
        listsCleared();
        for (lists->MoveFirst(); !lists->eof(); lists->MoveNext()) {
            const qint64 listid = lists->value(1).toLongLong();
            // A list with id 12 named News appears as "12-News".
            addList(listid, QString::number(listid) + QLatin1Char('-') + NullToStr(lists->value(0)));
        }
    } catch (const AppError& e) {
        showErrorBox(e);
    }
}

void ListCopyWindow::showLog()
{
    // Replaces the log of an earlier run. This puts the cursor at the start, hence the move to the
    // end.
    txtLog->setPlainText(QStringLiteral("Error Log:\n"));
    txtLog->moveCursor(QTextCursor::End);
    m_frameStack->setCurrentWidget(txtLog);
}

void ListCopyWindow::cmdOK_Click()
{
    // The button stays enabled during a run; a second press starts none.
    if (running())
        return;
    // Clears an Abort pressed while idle, which would otherwise stop the new run. It must follow
    // the running() test, or a second press of OK would cancel an Abort still waiting to be
    // noticed.
    m_abort = false;
    if (ListView1->topLevelItemCount() == 0 || !mayStart())
        return;
    bool ticked = false;
    for (int i = 0; i < ListView1->topLevelItemCount() && !ticked; ++i)
        ticked = ListView1->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (!ticked) {
        ui().msgBox(QStringLiteral("You must select a least one maillist from the list!"));
        return;
    }
    runOnce({}, [this] { run(); });
}

// Reaches setRunResult only when the target opened and no Abort was seen. A source list that fails
// is reported in CopyEmails and does not end the loop.
void ListCopyWindow::run()
{
    showLog();
    const qint64 targetId = target();
    // 0 stands for no target; the log is already on show by then.
    if (targetId == 0)
        return;
    // Held in an optional so that the busy cursor can be dropped before a message box opens, not
    // only at the end of the method.
    std::optional<BusyCursor> busy(std::in_place);
    Connection targetList;
    try {
        targetList.open(ConnStr::listFile(targetId));
    } catch (const AppError& e) {
        busy.reset();
        showErrorBox(e, m_texts.errorPrefix);
        return;
    }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            AddLog(txtLog, m_texts.logPrefix + item->text(0));
            lbStatus->setText(m_texts.statusPrefix + item->text(0));
            CopyEmails(targetList, item->data(0, Qt::UserRole).toLongLong());
        }
        // Tested after each row, ticked or not, so an Abort during the last list also ends here
        // and not as a completed run.
        if (m_abort) {
            // The rows copied so far stay, so the list's count must say so.
            targetList.close();
            UpdateRecCount(targetId);
            busy.reset();
            ui().msgBox(QStringLiteral("Abort !"));
            return;
        }
    }
    lbStatus->clear();
    lbMergeCount->clear();
    // Closed before the recount, which is given only the list's id and not this connection.
    targetList.close();
    UpdateRecCount(targetId);
    busy.reset();
    setRunResult();
}

// The target connection stays open from one source to the next. Errors are caught here, so the
// caller's loop goes on; a source that throws gets no totals in the log.
void ListCopyWindow::CopyEmails(Connection& target, qint64 source)
{
    Observer observer(*this);
    try {
        const CopyTotals totals = RecipientCopy::copyEmails(target, source, observer);
        AddLog(txtLog, QStringLiteral("Total : ") + QString::number(totals.read));
        AddLog(txtLog, QStringLiteral("Success : ") + QString::number(totals.success));
        AddLog(txtLog, QStringLiteral("Fail : ") + QString::number(totals.fail));
        AddLog(txtLog, QStringLiteral("\n"));
    } catch (const AppError& e) {
        showErrorBox(e, m_texts.errorPrefix);
    }
}

// Wraps the free function of the same name, which needs the :: because this member hides it. A
// failed count is shown but not passed on, so run still finishes its own steps.
void ListCopyWindow::UpdateRecCount(qint64 listid)
{
    try {
        // A target of millions of rows is counted in slices, the window answering between them.
        ::UpdateRecCount(listid, [] { QCoreApplication::processEvents(); });
    } catch (const AppError& e) {
        showErrorBox(e, m_texts.errorPrefix);
    }
}

void ListCopyWindow::cmdAbort_Click()
{
    // Only leaves a request: the copy can ask for it through Observer::aborted, and run looks at
    // it after each row of the list.
    m_abort = true;
}
