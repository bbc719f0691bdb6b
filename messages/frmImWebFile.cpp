/*
 * Runs a small modal dialog that takes an address, starts a fetch and closes once the page's text
 * has arrived. Import checks the address and hands it to the fetch object, which answers later
 * through its finished signal; a good page is stored and accepts the dialog, while a bad one is
 * explained and the dialog stays open for another try. Cancel and the frame's close button share
 * one path that abandons the fetch. Changes between waiting and idle go through setFetching(), so
 * the buttons, the address box and the busy state move together.
 */
#include "messages/frmImWebFile.h"

#include "common/Ui.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmImWebFile::frmImWebFile(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Web File"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    txtURL = new QLineEdit(this);
    lbURL = new QLabel(QStringLiteral("URL :"), this);
    lbURL->setBuddy(txtURL);
    Command1 = new QPushButton(QStringLiteral("Import"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true);
    Command2->setAutoDefault(false);
    for (QPushButton* b : {Command1, Command2})
        b->setMinimumWidth(81);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 18, 16, 14);
    grid->setVerticalSpacing(18);
    grid->addWidget(lbURL, 0, 0);
    grid->addWidget(txtURL, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    setFixedSize(414, 119);

    connect(Command1, &QPushButton::clicked, this, &frmImWebFile::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmImWebFile::Command2_Click);
    connect(&m_fetch, &WebFetch::finished, this, &frmImWebFile::fetched);
}

void frmImWebFile::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    txtURL->setFocus();
}

void frmImWebFile::Command1_Click()
{
    if (m_fetch.isRunning())
        return;
    // The address as typed: nothing added, nothing trimmed.
    const QString address = txtURL->text();
    if (const QString problem = WebFetch::addressProblem(address); !problem.isEmpty()) {
        tell(address, problem);
        return;
    }
    setFetching(true);
    m_fetch.start(address, limits);
}

void frmImWebFile::fetched(const WebPage& page)
{
    setFetching(false);
    if (!page.ok) {
        tell(txtURL->text(), page.failure);
        return;
    }
    // Both results are stored before accept(), because accept() ends exec() and the caller reads
    // them next.
    pSource = page.text;
    rtn = 1;
    accept();
}

void frmImWebFile::Command2_Click()
{
    // After abort() no finished signal comes, so fetched() will not run and the waiting state has
    // to be ended here.
    m_fetch.abort();
    setFetching(false);
    rtn = 0;
    reject();
}

void frmImWebFile::setFetching(bool fetching)
{
    // setBusy() is called on a real change alone: Cancel with no fetch running passes false again,
    // and m_busy keeps that from ending a busy state this dialog did not begin.
    if (fetching != m_busy) {
        m_busy = fetching;
        ui().setBusy(fetching);
    }
    Command1->setEnabled(!fetching);
    txtURL->setReadOnly(fetching);
    if (fetching)
        Command2->setFocus();
    else
        txtURL->setFocus();
}

void frmImWebFile::tell(const QString& address, const QString& why)
{
    ui().msgBox(QStringLiteral("The page %1 cannot be imported: %2.").arg(address, why), Ui::Ok, windowTitle(),
                Ui::Exclamation);
}

void frmImWebFile::closeEvent(QCloseEvent* event)
{
    // The frame's close button is Cancel; the dialog is only hidden.
    Command2_Click();
    event->accept();
}

void frmImWebFile::keyPressEvent(QKeyEvent* event)
{
    // Esc is no Cancel button here, as in the program's other dialogs.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
