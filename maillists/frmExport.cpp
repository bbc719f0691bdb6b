/*
 * Exports the recipients of one maillist from a window that is reused for each opening. Open names
 * the list and shows the window; Export reads the options, walks the recipients through
 * ListExportRows and hands each row to either a workbook writer or a text writer. The loop runs
 * inside the click handler and lets events through at intervals, which is when a click on Abort
 * can set m_abort. The loop then ends early and what was written so far is kept.
 */
#include "maillists/frmExport.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ErrorText.h"
#include "common/Ui.h"
#include "maillists/RecipientExport.h"
#include "widgets/Owner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QRadioButton>

#include <optional>

using RecipientExport::Filter;

frmExport::frmExport(QWidget* parent)
    : ExportDialog(QStringLiteral("Export Maillist"), QStringLiteral(" Option "), parent)
{
    Frame1 = frame;
    chkExcel = new QCheckBox(QStringLiteral("Export to Excel File"), Frame1);
    Label3 = new QLabel(QStringLiteral("Filter "), Frame1);
    OptionAll = new QRadioButton(QStringLiteral("All"), Frame1);
    OptionSucc = new QRadioButton(QStringLiteral("Success Mail Address"), Frame1);
    OptionFail = new QRadioButton(QStringLiteral("Fail Mail Addresss"), Frame1);
    auto* filters = new QButtonGroup(this);
    for (QRadioButton* option : {OptionAll, OptionSucc, OptionFail})
        filters->addButton(option);
    OptionAll->setChecked(true);
    Label3->setBuddy(OptionAll);
    Command1 = new QPushButton(QStringLiteral("Abort"), this);

    fields->addWidget(Label2, 1, 0);
    auto* separatorRow = new QHBoxLayout;
    separatorRow->addWidget(CombSep);
    separatorRow->addSpacing(24);
    separatorRow->addWidget(chkExcel);
    separatorRow->addStretch();
    fields->addLayout(separatorRow, 1, 1);
    fields->addWidget(Label3, 2, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(16);
    filterRow->addWidget(OptionAll);
    filterRow->addWidget(OptionSucc);
    filterRow->addWidget(OptionFail);
    filterRow->addStretch();
    fields->addLayout(filterRow, 2, 1);
    layOut({Command1});

    // Each call puts its second control right after its first, so the calls form a chain and must
    // stay in this order; a new control needs a link on both sides.
    setTabOrder(txtFile, cmdFile);
    setTabOrder(cmdFile, CombSep);
    setTabOrder(CombSep, chkExcel);
    setTabOrder(chkExcel, OptionAll);
    setTabOrder(OptionAll, OptionSucc);
    setTabOrder(OptionSucc, OptionFail);
    setTabOrder(OptionFail, Command1);
    setTabOrder(Command1, cmdExport);

    connect(chkExcel, &QCheckBox::toggled, this, &frmExport::chkExcel_Click);
    connect(cmdFile, &QPushButton::clicked, this, &frmExport::cmdFile_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    connect(Command1, &QPushButton::clicked, this, &frmExport::Command1_Click);
}

void frmExport::Open(qint32 listid, const QString& listname, QWidget* owner)
{
    // The one window is filled before it is shown, because execWithOwner runs it modally and the
    // export reads m_listid while it is open.
    frmExport& w = ::window<frmExport>();
    w.SetAttribute(listid, listname);
    execWithOwner(w, owner);
}

// List 12 named Friends gives the title " Export maillist : 12-Friends". The filter, the separator
// and the Excel box keep their last state.
void frmExport::SetAttribute(qint32 mListid, const QString& lname)
{
    txtFile->clear();
    m_listid = mListid;
    Frame1->setTitle(QStringLiteral(" Export maillist : ") + QString::number(mListid) + QLatin1Char('-') + lname);
}

void frmExport::chkExcel_Click()
{
    const bool excel = chkExcel->isChecked();
    // Ticking drops the path, so after unticking the user starts from an empty field and has to
    // choose a file again.
    if (excel)
        txtFile->clear();
    txtFile->setEnabled(!excel);
    cmdFile->setEnabled(!excel);
}

void frmExport::cmdFile_Click()
{
    choosePath(QString());
}

void frmExport::cmdExport_Click()
{
    // Hidden after every run, whatever its outcome.
    if (runOnce({cmdExport, chkExcel}, [this] { ExportList(); }))
        hide();
}

void frmExport::Command1_Click()
{
    // Only raises the flag; ExportList does the stopping, after the row it has just written.
    m_abort = true;
}

void frmExport::ExportList()
{
    // The options are read once, before events are let through, so a change made during the run
    // cannot switch the output halfway.
    const bool excel = chkExcel->isChecked();
    if (txtFile->text().isEmpty() && !excel) {
        ui().msgBox(QStringLiteral("Please enter the export file name !"));
        return;
    }
    qint64 exported = 0;
    try {
        BusyCursor busy;
        // Declared before `rows`, which reads from it, so that it is destroyed after `rows` on
        // every way out of the block.
        Connection list(ConnStr::listFile(m_listid));
        const Filter filter = OptionSucc->isChecked() ? Filter::Success
            : OptionFail->isChecked()                 ? Filter::Fail
                                                      : Filter::All;
        ListExportRows rows(list, filter);
        const qint64 total = rows.total();
        // Exactly one of the two gets a value, which is why the loop can test `book` alone and use
        // `text` otherwise.
        std::optional<ExportWorkbookWriter> book;
        std::optional<ExportTextWriter> text;
        if (excel)
            book.emplace();
        else
            text.emplace(txtFile->text(), RecipientExport::separatorOf(CombSep->currentText()));

        // An Abort clicked while no run was going leaves the flag set; without this reset the next
        // run would end after its first row.
        m_abort = false;
        ExportPace pace;
        while (rows.next()) {
            // Counted before the write, so the first recipient goes to workbook row 1 and the
            // count at the end equals the rows written.
            ++exported;
            if (book)
                book->writeRow(int(exported), rows.fields());
            else
                text->writeLine(rows.fields());
            if (pace.due()) {
                lbStatus->setText(QStringLiteral("Exporting record : %1/%2").arg(exported).arg(total));
                QCoreApplication::processEvents();
            }
            // Tested after events were let through, so a click handled in this pass stops the run
            // before another row is read.
            if (m_abort)
                break;
        }
        // Reached after an abort too: the workbook opens, or the file is closed, with the rows so
        // far. Closing inside the try sends a failure there to the error box instead of the
        // message with the count.
        if (book)
            book->show();
        else
            text->close();
    } catch (const AppError& e) {
        // Everything the run held is let go first: an unsaved workbook is dropped, the
        // file is closed with the lines written so far.
        showExportErrorBox(e);
        return;
    }
    lbStatus->clear();
    ui().msgBox(QStringLiteral("Records exported: ") + QString::number(exported));
}
