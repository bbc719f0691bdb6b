#include "maillists/frmNewList.h"

#include "common/ConnStr.h"
#include "common/Connection.h"
#include "common/Recordset.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/ListCreation.h"
#include "maillists/frmImport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("New Mailist");
}

frmNewList::frmNewList(QWidget* parent)
    : QDialog(parent)
{
    rtn = 0;
    setWindowTitle(QStringLiteral("New Maillist"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    List = new QLabel(QStringLiteral("List Name : "), this);
    Text1 = new QLineEdit(this);
    Label1 = new QLabel(QStringLiteral("List Type :"), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems({QStringLiteral("Client"), QStringLiteral("Customer"), QStringLiteral("Friends"),
                      QStringLiteral("Internal"), QStringLiteral("Other"), QStringLiteral("Partner")});
    List->setBuddy(Text1);
    Label1->setBuddy(Combo1);

    cmdImport = new QToolButton(this);
    cmdImport->setText(QStringLiteral("Import Maillist"));
    cmdImport->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdImport->setIconSize(QSize(24, 24));
    cmdImport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cmdImport->setFixedSize(97, 53);
    cmdImport->setFocusPolicy(Qt::StrongFocus);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command3 = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {Command2, Command3}) {
        b->setAutoDefault(false);
        b->setFixedSize(77, 25);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->addWidget(List, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Combo1, 1, 1);
    grid->addWidget(cmdImport, 2, 1, Qt::AlignRight);
    Text1->setFixedWidth(269);
    Combo1->setFixedWidth(273);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addSpacing(10);
    buttons->addWidget(Command3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 14, 12);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Text1, Combo1);
    setTabOrder(Combo1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, cmdImport);

    connect(Command3, &QPushButton::clicked, this, &frmNewList::Command3_Click);
    connect(cmdImport, &QToolButton::clicked, this, &frmNewList::cmdImport_Click);
    connect(Command2, &QPushButton::clicked, this, &frmNewList::Command2_Click);
}

void frmNewList::LoadListType()
{
    Connection sys(ConnStr::sysFile());
    const auto types = sys.select(QStringLiteral("select distinct listtype from mlist order by 1"));
    for (types->MoveFirst(); !types->eof(); types->MoveNext()) {
        const QVariant type = types->value(0);
        // A list stored without a type offers nothing to pick.
        if (type.isNull())
            continue;
        const QString text = type.toString();
        if (Combo1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            Combo1->addItem(text);
    }
}

bool frmNewList::namesGiven()
{
    if (Text1->text().isEmpty() || Combo1->currentText().isEmpty()) {
        ui().msgBox(QStringLiteral("ListName and ListType cannot be empty !"), Ui::Ok, kTitle);
        return false;
    }
    return true;
}

bool frmNewList::CreateList()
{
    try {
        listid = ListCreation::create(Text1->text(), Combo1->currentText());
        return true;
    } catch (const ListCreation::Failure& e) {
        if (e.listid() != 0)
            listid = e.listid();
        const QString outcome =
            e.rowCreated()
                ? QStringLiteral("The maillist was created, but without its database file.")
                : QStringLiteral("No maillist was created.");
        ui().msgBox(e.description() + QStringLiteral("\r") + outcome, Ui::Ok, kTitle);
        return false;
    }
}

void frmNewList::Command3_Click()
{
    if (!namesGiven() || !CreateList())
        return;
    rtn = 1;
    hide();
}

void frmNewList::cmdImport_Click()
{
    if (!namesGiven() || !CreateList())
        return;
    frmImport& import = ::window<frmImport>();
    import.SetAttribute(listid, Text1->text());
    import.exec();
    rtn = 1;
    hide();
}

void frmNewList::Command2_Click()
{
    rtn = 0;
    hide();
}

void frmNewList::closeEvent(QCloseEvent* event)
{
    rtn = 0;
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discardWindow(this);
}

void frmNewList::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Esc does nothing of its own.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
