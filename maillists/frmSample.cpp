/*
 * Shows a fixed example of the import text in a window of fixed size, filled once from sampleText
 * by the constructor. Closing it passes the window to discardWindow, while Esc is swallowed.
 */
#include "maillists/frmSample.h"

#include "common/Windows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

frmSample::frmSample(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sample Import File"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    Text1 = new QPlainTextEdit(this);
    // Without wrapping, each recipient stays on one line, as in a real import file.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setPlainText(sampleText());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->addWidget(Text1);
    setFixedSize(545, 327);
}

QString frmSample::sampleText()
{
    // Fields are separated by commas and trailing ones may be left out. An empty field keeps its
    // comma: the four commas before 11111111 put it in the fifth field, the contact.
    return QStringLiteral(
        "john.smith@example.com,Recipient's Firstname,Recipient's Lirstname, Recipient's Title, Recipient's "
        "Contact,Recipient's Company, Memo\n"
        "mary.jones@example.net,Firstname,Lastname, Consultant, 12345678,ABC Company, The is my first client\n"
        "peter@example.org\n"
        "sales@example.com,,,,11111111\n"
        "info@example.co.uk,,,,22222222\n");
}

void frmSample::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // A refused close must leave the window in use, so it is discarded only once the event is
    // accepted.
    if (event->isAccepted())
        discardWindow(this);
}

void frmSample::keyPressEvent(QKeyEvent* event)
{
    // Only the title bar's close button closes the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
