#include "maillists/frmExport.h"

#include "common/AppError.h"
#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/ErrorText.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/RecipientExport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

using RecipientExport::Filter;

frmExport::frmExport(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export Maillist"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    Frame1 = new QGroupBox(QStringLiteral(" Option "), this);
    Label1 = new QLabel(QStringLiteral("File :"), Frame1);
    txtFile = new QLineEdit(Frame1);
    txtFile->setMinimumWidth(300);
    cmdFile = new QPushButton(QStringLiteral("..."), Frame1);
    cmdFile->setFixedWidth(32);
    Label2 = new QLabel(QStringLiteral("Separator : "), Frame1);
    CombSep = new QComboBox(Frame1);
    CombSep->setEditable(true);
    CombSep->setInsertPolicy(QComboBox::NoInsert);
    CombSep->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"), QStringLiteral("TAB")});
    CombSep->setCurrentText(QStringLiteral(","));
    CombSep->setFixedWidth(73);
    chkExcel = new QCheckBox(QStringLiteral("Export to Excel File"), Frame1);
    Label3 = new QLabel(QStringLiteral("Filter "), Frame1);
    OptionAll = new QRadioButton(QStringLiteral("All"), Frame1);
    OptionSucc = new QRadioButton(QStringLiteral("Success Mail Address"), Frame1);
    OptionFail = new QRadioButton(QStringLiteral("Fail Mail Addresss"), Frame1);
    auto* filters = new QButtonGroup(this);
    for (QRadioButton* option : {OptionAll, OptionSucc, OptionFail})
        filters->addButton(option);
    OptionAll->setChecked(true);
    Label1->setBuddy(txtFile);
    Label2->setBuddy(CombSep);
    Label3->setBuddy(OptionAll);

    lbStatus = new QLabel(this);
    Command1 = new QPushButton(QStringLiteral("Abort"), this);
    cmdExport = new QPushButton(QStringLiteral("Export"), this);
    for (QPushButton* b : {cmdFile, Command1, cmdExport})
        b->setAutoDefault(false);
    for (QPushButton* b : {Command1, cmdExport})
        b->setFixedSize(77, 25);

    auto* fields = new QGridLayout(Frame1);
    fields->setContentsMargins(12, 10, 12, 10);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    fields->addWidget(Label1, 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(4);
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(cmdFile);
    fields->addLayout(fileRow, 0, 1);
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

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbStatus, 1);
    buttons->addWidget(Command1);
    buttons->addSpacing(6);
    buttons->addWidget(cmdExport);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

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
    frmExport& w = ::window<frmExport>();
    w.SetAttribute(listid, listname);
    w.winId();
    if (QWindow* handle = w.windowHandle())
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    w.exec();
}

void frmExport::SetAttribute(qint32 mListid, const QString& lname)
{
    txtFile->clear();
    m_listid = mListid;
    Frame1->setTitle(QStringLiteral(" Export maillist : ") + QString::number(mListid) + QLatin1Char('-') + lname);
}

void frmExport::chkExcel_Click()
{
    const bool excel = chkExcel->isChecked();
    if (excel)
        txtFile->clear();
    txtFile->setEnabled(!excel);
    cmdFile->setEnabled(!excel);
}

void frmExport::cmdFile_Click()
{
    const QString chosen = RecipientExport::chooseFile(QString());
    if (!chosen.isEmpty())
        txtFile->setText(chosen);
}

void frmExport::cmdExport_Click()
{
    // One run at a time: the run yields to the event loop, and a second one must not start inside it.
    if (m_running)
        return;
    setRunning(true);
    ExportList();
    setRunning(false);
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
        return;
    }
    hide();
}

void frmExport::Command1_Click()
{
    m_abort = true;
}

void frmExport::setRunning(bool running)
{
    m_running = running;
    // Neither a second run nor another output kind can be chosen while one is written.
    cmdExport->setEnabled(!running);
    chkExcel->setEnabled(!running);
}

void frmExport::ExportList()
{
    const bool excel = chkExcel->isChecked();
    if (txtFile->text().isEmpty() && !excel) {
        ui().msgBox(QStringLiteral("Please enter the export file name !"));
        return;
    }
    qint64 exported = 0;
    try {
        BusyCursor busy;
        Connection list(ConnStr::listFile(m_listid));
        const Filter filter = OptionSucc->isChecked() ? Filter::Success
            : OptionFail->isChecked()                 ? Filter::Fail
                                                      : Filter::All;
        ListExportRows rows(list, filter);
        const qint64 total = rows.total();
        std::optional<ExportWorkbookWriter> book;
        std::optional<ExportTextWriter> text;
        if (excel)
            book.emplace();
        else
            text.emplace(txtFile->text(), RecipientExport::separatorOf(CombSep->currentText()));

        m_abort = false;
        ExportPace pace;
        while (rows.next()) {
            ++exported;
            if (book)
                book->writeRow(int(exported), rows.fields());
            else
                text->writeLine(rows.fields());
            if (pace.due()) {
                lbStatus->setText(QStringLiteral("Exporting record : %1/%2").arg(exported).arg(total));
                QCoreApplication::processEvents();
            }
            if (m_abort)
                break;
        }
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

void frmExport::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // A run in progress is aborted first; the window closes when it has ended.
        m_abort = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discardWindow(this);
}

void frmExport::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Esc closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
