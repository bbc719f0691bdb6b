#include "maillists/frmExportData.h"

#include "common/AppError.h"
#include "common/ErrorText.h"
#include "common/ProgramFolder.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/RecipientExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>
#include <vector>

namespace {
// What "Object variable not set" reads as when no rows were handed over.
constexpr long kNoObject = 91;

enum class Output { File, Workbook, Clipboard };
}

frmExportData::frmExportData(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export/Copy Records"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    frmOption = new QGroupBox(QStringLiteral(" Options "), this);
    Label1 = new QLabel(QStringLiteral("File :"), frmOption);
    txtFile = new QLineEdit(frmOption);
    txtFile->setMinimumWidth(300);
    cmdFile = new QPushButton(QStringLiteral("..."), frmOption);
    cmdFile->setFixedWidth(32);
    chkMem = new QCheckBox(QStringLiteral("Copy to Clipboard"), frmOption);
    chkExcel = new QCheckBox(QStringLiteral("Export to Excel File"), frmOption);
    chkHeader = new QCheckBox(QStringLiteral("Include column headers"), frmOption);
    Label2 = new QLabel(QStringLiteral("Separator : "), frmOption);
    CombSep = new QComboBox(frmOption);
    CombSep->setEditable(true);
    CombSep->setInsertPolicy(QComboBox::NoInsert);
    CombSep->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("TAB")});
    CombSep->setCurrentText(QStringLiteral(","));
    CombSep->setFixedWidth(73);
    Label1->setBuddy(txtFile);
    Label2->setBuddy(CombSep);

    lbStatus = new QLabel(this);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    cmdCancel = new QPushButton(QStringLiteral("Abort"), this);
    cmdExport = new QPushButton(QStringLiteral("Export"), this);
    for (QPushButton* b : {cmdFile, Command1, cmdCancel, cmdExport})
        b->setAutoDefault(false);
    for (QPushButton* b : {Command1, cmdCancel, cmdExport})
        b->setFixedSize(77, 25);

    auto* fields = new QGridLayout(frmOption);
    fields->setContentsMargins(12, 10, 12, 10);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    fields->addWidget(Label1, 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(4);
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(cmdFile);
    fields->addLayout(fileRow, 0, 1);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    boxes->addWidget(chkMem);
    boxes->addWidget(chkExcel);
    boxes->addWidget(chkHeader);
    boxes->addStretch();
    fields->addLayout(boxes, 1, 1);
    fields->addWidget(Label2, 2, 0);
    fields->addWidget(CombSep, 2, 1, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbStatus, 1);
    buttons->addWidget(Command1);
    buttons->addSpacing(6);
    buttons->addWidget(cmdCancel);
    buttons->addSpacing(6);
    buttons->addWidget(cmdExport);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(frmOption);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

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
    w.sqldynaset = std::move(rows);
    w.winId();
    if (QWindow* handle = w.windowHandle())
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    w.exec();
}

// The two boxes exclude each other; the path is for a file only.
void frmExportData::chkExcel_Click()
{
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
    const QString chosen = RecipientExport::chooseFile(ProgramFolder::path());
    if (!chosen.isEmpty())
        txtFile->setText(chosen);
}

void frmExportData::cmdExport_Click()
{
    if (m_running)
        return;
    m_abort = false;
    setRunning(true);
    ExportData();
    setRunning(false);
    lbStatus->clear();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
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

void frmExportData::setRunning(bool running)
{
    m_running = running;
    // A run is never started inside another, nor switched to another output kind.
    for (QWidget* control : {static_cast<QWidget*>(cmdExport), static_cast<QWidget*>(Command1),
                             static_cast<QWidget*>(chkExcel), static_cast<QWidget*>(chkMem)})
        control->setEnabled(!running);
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
        const int columns = qMax(0, rows.fieldCount() - 2);
        const int count = rows.RecordCount();
        lbStatus->setText(QStringLiteral("Exporting Records ..."));
        QCoreApplication::processEvents();
        if (chkHeader->isChecked() && text)
            text->writeLine(rows.fieldNames().mid(0, columns));

        // The rows are read by position, so the grid's current row stays where the user left it.
        std::vector<QByteArray> values(static_cast<size_t>(columns));
        std::vector<QByteArrayView> fields(static_cast<size_t>(columns));
        const auto progress = [count](const char* what, int r) {
            return QLatin1String(what) + QString::number(r) + QLatin1Char('/') + QString::number(count);
        };
        ExportPace pace;
        int r = 0;
        bool aborted = false;
        while (r < count) {
            ++r;
            for (int k = 0; k < columns; ++k) {
                const QVariant value = rows.valueAt(r - 1, k);
                values[size_t(k)] = value.isNull() ? QByteArray() : value.toString().toUtf8();
                fields[size_t(k)] = values[size_t(k)];
            }
            if (book)
                book->writeRow(r, fields);
            else
                text->writeLine(fields);
            if (m_abort) {
                aborted = true;
                lbStatus->setText(progress("Exported Row: ", r));
                ui().msgBox(QStringLiteral("Export Abort, %1/%2 rows exported.").arg(r).arg(count));
                break;
            }
            if (pace.due()) {
                lbStatus->setText(progress("Exporting Row: ", r));
                QCoreApplication::processEvents();
            }
        }
        if (!aborted)
            ui().msgBox(QStringLiteral("Export Completed, %1/%1 rows exported.").arg(count));
        lbStatus->setText(progress("Exported Row: ", r));
        QCoreApplication::processEvents();

        if (output == Output::Clipboard) {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text->text());
        } else if (book) {
            book->show();
        } else {
            text->close();
        }
    } catch (const AppError& e) {
        // The run's workbook and file are let go before the box; nothing reaches the clipboard.
        showExportErrorBox(e);
    }
}

void frmExportData::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // A run in progress is aborted first; the window closes when it has ended.
        m_abort = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted()) {
        sqldynaset.reset();
        discardWindow(this);
    }
}

void frmExportData::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Esc closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
