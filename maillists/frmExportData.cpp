/*
 * Exports the rows of a Recordset handed over by the caller to a text file, a new workbook or the
 * clipboard. Open stores the rows and shows the window; the two check boxes choose the output,
 * with the file as the case when neither is ticked. ExportData then reads the rows in pages, turns
 * each value into UTF-8 and passes the row to one of two writers. As the loop lets events through
 * at intervals, Abort can set m_abort in the middle of a run, and the rows written up to then are
 * kept.
 */
#include "maillists/frmExportData.h"

#include "common/AppError.h"
#include "common/ErrorText.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "maillists/RecipientExport.h"
#include "widgets/Owner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

#include <optional>
#include <vector>

namespace {
// What "Object variable not set" reads as when no rows were handed over.
constexpr long kNoObject = 91;

// File and Clipboard share the text writer: the first ends with close(), the second with text(),
// so the two must be told apart again after the loop.
enum class Output { File, Workbook, Clipboard };
}

frmExportData::frmExportData(QWidget* parent)
    : ExportDialog(QStringLiteral("Export/Copy Records"), QStringLiteral(" Options "), parent)
{
    frmOption = frame;
    chkMem = new QCheckBox(QStringLiteral("Copy to Clipboard"), frmOption);
    chkExcel = new QCheckBox(QStringLiteral("Export to Excel File"), frmOption);
    chkHeader = new QCheckBox(QStringLiteral("Include column headers"), frmOption);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    cmdCancel = new QPushButton(QStringLiteral("Abort"), this);

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    boxes->addWidget(chkMem);
    boxes->addWidget(chkExcel);
    boxes->addWidget(chkHeader);
    boxes->addStretch();
    fields->addLayout(boxes, 1, 1);
    fields->addWidget(Label2, 2, 0);
    fields->addWidget(CombSep, 2, 1, Qt::AlignLeft);
    layOut({Command1, cmdCancel});

    setTabOrder(txtFile, cmdFile);
    setTabOrder(cmdFile, chkMem);
    setTabOrder(chkMem, chkExcel);
    setTabOrder(chkExcel, chkHeader);
    setTabOrder(chkHeader, CombSep);
    setTabOrder(CombSep, Command1);
    setTabOrder(Command1, cmdCancel);
    setTabOrder(cmdCancel, cmdExport);

    connect(chkExcel, &QCheckBox::toggled, this, &frmExportData::chkExcel_Click);
    connect(chkMem, &QCheckBox::toggled, this, &frmExportData::chkMem_Click);
    connect(cmdFile, &QPushButton::clicked, this, &frmExportData::cmdFile_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmExportData::cmdExport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExportData::cmdCancel_Click);
    connect(Command1, &QPushButton::clicked, this, &frmExportData::Command1_Click);
}

void frmExportData::Open(std::shared_ptr<Recordset> rows, QWidget* owner)
{
    frmExportData& w = ::window<frmExportData>();
    // The window shares ownership of the rows from here on, so they stay alive during the export
    // even if the caller lets go of them. Hiding the window in Command1_Click does not release
    // them; the next Open replaces them.
    w.sqldynaset = std::move(rows);
    execWithOwner(w, owner);
}

// The two boxes exclude each other; the path is for a file only.
void frmExportData::chkExcel_Click()
{
    // Unticking the other box fires its own toggled signal and so runs chkMem_Click. That finds
    // its box clear and changes nothing here, so the two handlers cannot keep calling each other.
    if (chkExcel->isChecked())
        chkMem->setChecked(false);
    setPathEnabled();
}

void frmExportData::chkMem_Click()
{
    if (chkMem->isChecked())
        chkExcel->setChecked(false);
    setPathEnabled();
}

void frmExportData::setPathEnabled()
{
    const bool file = !chkExcel->isChecked() && !chkMem->isChecked();
    txtFile->setEnabled(file);
    cmdFile->setEnabled(file);
}

void frmExportData::cmdFile_Click()
{
    choosePath(ProgramFolder::path());
}

void frmExportData::cmdExport_Click()
{
    runOnce({cmdExport, Command1, chkExcel, chkMem}, [this] {
        // Reset at the start of each run, since Abort may have been clicked while nothing was
        // running. The status is cleared after ExportData however it ended, also when the path was
        // missing.
        m_abort = false;
        ExportData();
        lbStatus->clear();
    });
}

void frmExportData::cmdCancel_Click()
{
    m_abort = true;
}

void frmExportData::Command1_Click()
{
    lbStatus->clear();
    hide();
}

void frmExportData::ExportData()
{
    const Output output = chkMem->isChecked() ? Output::Clipboard
        : chkExcel->isChecked()               ? Output::Workbook
                                              : Output::File;
    if (output == Output::File && txtFile->text().isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter the export file name !"));
        return;
    }
    try {
        // Thrown inside the try so that a window opened without rows ends in the same error box as
        // a failed write.
        if (!sqldynaset)
            throw AppError(kNoObject, applicationTitle(),
                           QStringLiteral("Object variable or With block variable not set (no rows were handed over)"));
        const Recordset& rows = *sqldynaset;
        const QByteArray separator = RecipientExport::separatorOf(CombSep->currentText());
        std::optional<ExportTextWriter> text;
        std::optional<ExportWorkbookWriter> book;
        if (output == Output::Workbook)
            book.emplace();
        else if (output == Output::Clipboard)
            text.emplace(separator);
        else
            text.emplace(txtFile->text(), separator);

        BusyCursor busy;
        // The last two fields of the recordset are left out: 9 fields give 7 columns. With two
        // fields or fewer the count is 0 rather than negative, which the vectors sized by it below
        // could not take.
        const int columns = qMax(0, rows.fieldCount() - 2);
        const int count = rows.RecordCount();
        lbStatus->setText(QStringLiteral("Exporting Records ..."));
        QCoreApplication::processEvents();
        // Cut to the same columns as the rows, so names and values line up. The workbook gets no
        // header line here.
        if (chkHeader->isChecked() && text)
            text->writeLine(rows.fieldNames().mid(0, columns));

        // The rows are read by position, a page at a time, so the grid's current row stays
        // where the user left it and the rows it holds stay as it shows them.
        std::vector<QByteArray> values(static_cast<size_t>(columns));
        // These are views into `values` and own no bytes. `values` must outlive them and is never
        // resized, and each view is set again after its value, because the assignment may replace
        // the buffer.
        std::vector<QByteArrayView> row(static_cast<size_t>(columns));
        const auto progress = [count](const char* what, int r) {
            return QLatin1String(what) + QString::number(r) + QLatin1Char('/') + QString::number(count);
        };
        constexpr int pageRows = 512;
        std::vector<QVariant> page;
        ExportPace pace;
        int r = 0;
        bool aborted = false;
        while (r < count) {
            // A page is fetched at rows 0, 512, 1024 and so on, and replaces the one before, so at
            // most 512 rows are held here at a time.
            if (r % pageRows == 0)
                page = rows.rowsAt(r, pageRows);
            // The page is one flat run of cells, so a row is found by stepping over whole rows,
            // with all fields counted and not just the exported columns. Row 700 with 9 fields is
            // row 188 of its page and starts at cell 1692.
            const QVariant* cells = page.data() + static_cast<std::ptrdiff_t>(r % pageRows) * rows.fieldCount();
            // Advanced after the cell lookup, which counts from 0, and before the write, which
            // counts from 1; from here `r` is also the number of rows done.
            ++r;
            for (int k = 0; k < columns; ++k) {
                const QVariant& value = cells[k];
                values[size_t(k)] = value.isNull() ? QByteArray() : value.toString().toUtf8();
                row[size_t(k)] = values[size_t(k)];
            }
            if (book)
                book->writeRow(r, row);
            else
                text->writeLine(row);
            // Tested before events are let through, so a click handled after row 100 is noticed
            // once row 101 is written, and the message then counts 101.
            if (m_abort) {
                aborted = true;
                lbStatus->setText(progress("Exported Row: ", r));
                break;
            }
            if (pace.due()) {
                lbStatus->setText(progress("Exporting Row: ", r));
                QCoreApplication::processEvents();
            }
        }
        // The file is written out before a message says its rows are exported: a disk
        // that refuses the last of them gives the error box alone.
        if (output == Output::File)
            text->close();
        if (aborted)
            ui().msgBox(QStringLiteral("Export Abort, %1/%2 rows exported.").arg(r).arg(count));
        else
            ui().msgBox(QStringLiteral("Export Completed, %1/%1 rows exported.").arg(count));
        lbStatus->setText(progress("Exported Row: ", r));
        QCoreApplication::processEvents();

        // Filled only after the loop, so an error on the way leaves the user's clipboard as it
        // was. An aborted run still copies the rows it had gathered.
        if (output == Output::Clipboard) {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text->text());
        } else if (book) {
            book->show();
        }
    } catch (const AppError& e) {
        // The run's workbook and file are let go before the box; nothing reaches the clipboard.
        showExportErrorBox(e);
    }
}
