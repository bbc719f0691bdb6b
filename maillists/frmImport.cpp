/*
 * Imports recipients from a delimited text file or a workbook into one maillist's database. The
 * caller sets the target with SetAttribute and then shows the window; an Import press runs
 * ImportText or ImportExcel, chosen by the IsExcel flag that cmdOpen_Click sets. Both leave the
 * reading to RecipientImport and hear of its progress through the nested Observer, whose yield
 * lets the event loop run, so Abort and close requests arrive in the middle of a run. Those
 * requests just set flags: isAbort is polled by the run, and m_closeAfterRun is acted on when the
 * press has ended.
 */
#include "maillists/frmImport.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ListInUse.h"
#include "common/ProgramFolder.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/ImportFormatPicture.h"
#include "maillists/RecipientImport.h"
#include "maillists/RecordRoutines.h"
#include "maillists/Workbook.h"
#include "maillists/frmSample.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
const QString kErrorTitle = QStringLiteral("ImportError");
}

// The window's side of a run: panels, log, repaint and the Abort button.
class frmImport::Observer : public ImportObserver {
public:
    // Keeps a reference to the window, so the window has to outlive the observer. The import
    // methods make it on their own stack, and closeEvent refuses to close while such a run is
    // going.
    explicit Observer(frmImport& window)
        : m_window(window)
    {
    }
    void counts(qint64 success, qint64 fail) override { m_window.showCounts(success, fail); }
    void refused(const QString& line) override { AddLog(m_window.txtLog, line); }
    // Handles every kind of pending event, user input included. Any slot of the window can
    // therefore be entered during a run, which is why cmdImport_Click checks m_running.
    void yield() override { QCoreApplication::processEvents(); }
    bool aborted() override { return frmImport::isAbort; }

private:
    frmImport& m_window;
};

frmImport::frmImport(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Maillist"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    Frame1 = new QGroupBox(this);
    Image1 = new ImportFormatPicture(Frame1);
    txtLog = new QPlainTextEdit(Frame1);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // cmdImport_Click casts this frame's layout to QStackedLayout to bring up the log. Another
    // layout type here would make that static_cast invalid.
    auto* frameStack = new QStackedLayout(Frame1);
    frameStack->addWidget(Image1);
    frameStack->addWidget(txtLog);
    frameStack->setCurrentWidget(Image1);
    Frame1->setFixedSize(361, 217);

    Label3 = new QLabel(QStringLiteral("Import File :"), this);
    Text1 = new QLineEdit(this);
    cmdOpen = new QPushButton(QStringLiteral("Open .."), this);
    Label1 = new QLabel(QStringLiteral("Separator : "), this);
    CombSep = new QComboBox(this);
    // The user may type a separator that the list does not offer; NoInsert keeps typed text from
    // being added to the choices.
    CombSep->setEditable(true);
    CombSep->setInsertPolicy(QComboBox::NoInsert);
    CombSep->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("TAB")});
    CombSep->setCurrentText(QStringLiteral(","));
    CombSep->setFixedWidth(73);
    Label3->setBuddy(Text1);
    Label1->setBuddy(CombSep);

    cmdSample = new QPushButton(QStringLiteral("Sample CSV File"), this);
    cmdSampleXLS = new QPushButton(QStringLiteral("Sample Excel File"), this);
    cmdCancel = new QPushButton(QStringLiteral("Abort"), this);
    cmdImport = new QPushButton(QStringLiteral("Import"), this);
    // Push buttons in a QDialog are auto-default, so Enter in the path box would press one of them
    // without this.
    for (QPushButton* b : {cmdOpen, cmdSample, cmdSampleXLS, cmdCancel, cmdImport})
        b->setAutoDefault(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    // The loop variable is a reference to the pointer, so the assignment fills the panels array
    // itself and not a copy.
    for (QLabel*& panel : panels) {
        panel = new QLabel(StatusBar1);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar1->addWidget(panel, 1);
    }

    // Controls keep their places when the window is resized.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(4);
    fields->addWidget(Label3, 0, 0);
    fields->addWidget(Text1, 0, 1);
    fields->addWidget(cmdOpen, 0, 2);
    fields->addWidget(Label1, 1, 0);
    fields->addWidget(CombSep, 1, 1, Qt::AlignLeft);
    // These widths are fixed before the frame's width is worked out below, because the grid's size
    // hint depends on them.
    Text1->setFixedWidth(241);
    cmdOpen->setFixedWidth(53);
    // The frame spans the rows below it, as wide as the path row at least.
    Frame1->setFixedWidth(qMax(Frame1->width(), fields->sizeHint().width()));
    auto* fieldsRow = new QHBoxLayout;
    fieldsRow->addLayout(fields);
    fieldsRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSample);
    buttons->addWidget(cmdSampleXLS);
    buttons->addSpacing(20);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdImport);
    buttons->addStretch();

    auto* frameRow = new QHBoxLayout;
    frameRow->addWidget(Frame1);
    frameRow->addStretch();

    auto* content = new QVBoxLayout;
    content->setContentsMargins(8, 4, 8, 8);
    content->addLayout(frameRow);
    content->addSpacing(6);
    content->addLayout(fieldsRow);
    content->addSpacing(10);
    content->addLayout(buttons);
    content->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(content, 1);
    outer->addWidget(StatusBar1);

    setTabOrder(Text1, cmdOpen);
    setTabOrder(cmdOpen, CombSep);
    setTabOrder(CombSep, cmdSample);
    setTabOrder(cmdSample, cmdSampleXLS);
    setTabOrder(cmdSampleXLS, cmdCancel);
    setTabOrder(cmdCancel, cmdImport);
    setTabOrder(cmdImport, txtLog);

    connect(cmdOpen, &QPushButton::clicked, this, &frmImport::cmdOpen_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImport::cmdCancel_Click);
    connect(cmdSample, &QPushButton::clicked, this, &frmImport::cmdSample_Click);
    connect(cmdSampleXLS, &QPushButton::clicked, this, &frmImport::cmdSampleXLS_Click);

    // listName is static, so a new window shows the name last set until SetAttribute is called.
    setFrameCaption();
    resize(sizeHint());
}

frmImport::~frmImport() = default;

void frmImport::setFrameCaption()
{
    Frame1->setTitle(QStringLiteral(" List : ") + listName + QStringLiteral(" "));
}

// Points the window at a maillist and clears the results of the last use. Call it before the
// window is shown, not during a run: UpdateRecCount reads listid after the import, so a change in
// between would recount a different list from the one that was filled.
void frmImport::SetAttribute(qint32 pListId, const QString& pListname)
{
    rtn = 0;
    mCount = 0;
    listid = pListId;
    listName = pListname;
    listdb = ConnStr::listFile(pListId);
    setFrameCaption();
}

void frmImport::cmdOpen_Click()
{
    // Upper-case names too: some desktops' file dialogs match patterns by case.
    const QString chosen = ui().openFileName(QStringLiteral("File"), QString(),
                                             QStringLiteral("TXT/CSV/XLS (*.txt *.csv *.xls *.TXT *.CSV *.XLS)"));
    // Cancelling gives an empty name; the path and IsExcel then keep their values.
    if (chosen.isEmpty())
        return;
    IsExcel = RecipientImport::isWorkbookName(chosen);
    Text1->setText(chosen);
}

// Runs one import from start to finish on the calling thread. The order is: refuse if busy or if
// the list is being sent, show the log, import, recount, set rtn, and last carry out a close that
// was asked for meanwhile.
void frmImport::cmdImport_Click()
{
    // A second click can be delivered while the first is still running, through the event
    // processing in Observer::yield.
    if (m_running)
        return;
    // A pass reads its recipients when it starts: rows added under it would stay unsent
    // while the job says it is complete.
    if (ListInUse::isBeingSent(listid)) {
        ui().msgBox(QStringLiteral("The maillist ") + listName
                        + QStringLiteral(" is being sent by a running job. Import into it when the job has ended !"),
                    Ui::Ok, windowTitle());
        return;
    }
    // Stays true until after UpdateRecCount, since that step processes events too and a click or a
    // close could come in there.
    m_running = true;
    {
        // The inner block limits the life of the busy cursor to the import; it is gone before the
        // recount starts.
        BusyCursor busy;
        // Each press starts a fresh log. The log then stays in front of the format picture for as
        // long as the window lives.
        txtLog->setPlainText(QStringLiteral("Error Log:\n"));
        txtLog->moveCursor(QTextCursor::End);
        static_cast<QStackedLayout*>(Frame1->layout())->setCurrentWidget(txtLog);
        // Forgets the error of an earlier press, so that UpdateRecCount compares its own error
        // with this run's alone.
        m_runError.clear();
        if (IsExcel)
            ImportExcel();
        else
            ImportText();
    }
    // Done after an aborted or failed import as well, because rows may have been added before it
    // stopped.
    UpdateRecCount();
    // Says that a press ran its course, not that it succeeded: the import methods report their
    // errors themselves and return normally.
    rtn = 1;
    m_running = false;
    // m_running has to be false by now, or closeEvent would put off this close() as well.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

void frmImport::cmdCancel_Click()
{
    // Asks the run to stop; nothing stops here. The import sees the flag when it next calls
    // Observer::aborted. With no run going the press has no effect, as the flag is cleared before
    // the next import begins.
    isAbort = true;
}

void frmImport::cmdSample_Click()
{
    ::window<frmSample>().exec();
}

void frmImport::cmdSampleXLS_Click()
{
    try {
        Workbook::showOnDesktop(ProgramFolder::file(QStringLiteral("email_sample.xls")));
    } catch (const AppError& e) {
        ui().msgBox(e.description() + QStringLiteral("\r\nYou must install Microsoft Excel !"));
    }
}

// The total is derived, not counted separately: 40 successes and 2 failures show as Total:42, S:40
// and F:2.
void frmImport::showCounts(qint64 success, qint64 fail)
{
    panels[0]->setText(QStringLiteral("Total:%1").arg(success + fail));
    panels[1]->setText(QStringLiteral("S:%1").arg(success));
    panels[2]->setText(QStringLiteral("F:%1").arg(fail));
}

void frmImport::summary(qint64 success, qint64 fail)
{
    ui().msgBox(QStringLiteral("Total Number of Records Imported : %1\r\nNumber of Success : %2\r\nNumber of Fail : %3")
                    .arg(success + fail)
                    .arg(success)
                    .arg(fail));
}

// Imports a delimited file into listdb. The database is opened first, so a failure there is
// reported before a missing file name. An AppError from any step ends in the one handler below,
// and no summary is shown then.
void frmImport::ImportText()
{
    try {
        Connection list(listdb);
        const QString separator = RecipientImport::separatorOf(CombSep->currentText());
        if (Text1->text().isEmpty()) {
            ui().msgBox(QStringLiteral("Please select a import file."), Ui::Ok, QStringLiteral("Import"));
            return;
        }
        // Drops an Abort pressed earlier; otherwise the new run would find itself aborted from the
        // start.
        isAbort = false;
        Observer observer(*this);
        const ImportTotals totals = RecipientImport::importText(list, Text1->text(), separator, observer);
        // Closed before the summary, so the database is not held open while the box waits for an
        // answer.
        list.close();
        summary(totals.success, totals.fail);
    } catch (const AppError& e) {
        // Kept for UpdateRecCount, which stays silent if it fails with this same text.
        m_runError = e.description();
        ui().msgBox(e.description(), Ui::Ok, kErrorTitle);
    }
}

// Takes the same steps as ImportText for a workbook, where no separator is needed.
void frmImport::ImportExcel()
{
    try {
        Connection list(listdb);
        if (Text1->text().isEmpty()) {
            ui().msgBox(QStringLiteral("Please select a import file."), Ui::Ok, QStringLiteral("Import"));
            return;
        }
        isAbort = false;
        Observer observer(*this);
        const ImportTotals totals = RecipientImport::importWorkbook(list, Text1->text(), observer);
        list.close();
        summary(totals.success, totals.fail);
    } catch (const AppError& e) {
        m_runError = e.description();
        ui().msgBox(e.description(), Ui::Ok, kErrorTitle);
    }
}

void frmImport::UpdateRecCount()
{
    try {
        // The leading :: picks the free function, since the member of the same name hides it here.
        // The callback keeps the window responsive during the count. If the call throws, mCount
        // keeps its former value.
        mCount = ::UpdateRecCount(listid, [] { QCoreApplication::processEvents(); });
    } catch (const AppError& e) {
        // A run that failed on the same database has said so already.
        if (e.description() != m_runError)
            ui().msgBox(e.description(), Ui::Ok, kErrorTitle);
    }
}

// During a run the close is turned into an abort plus a note to close later. The run still uses
// the window through Observer and its own stack frames, so discarding it at that point would leave
// them with a dead object.
void frmImport::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // A run in progress is aborted first; the window closes when it has ended.
        isAbort = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted()) {
        // Closing discards the controls: the next use makes the window anew.
        discardWindow(this);
    }
}

void frmImport::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Esc closes nothing.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Esc by rejecting the dialog, even in the middle of a run, so the
        // key is consumed here.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
