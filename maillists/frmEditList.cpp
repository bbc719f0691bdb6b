#include "maillists/frmEditList.h"

#include "common/Ui.h"
#include "common/Windows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmEditList::frmEditList(QWidget* parent)
    : QDialog(parent)
{
    rtn = 0;
    setWindowTitle(QStringLiteral("Edit Maillist"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    List = new QLabel(QStringLiteral("List Name : "), this);
    Text1 = new QLineEdit(this);
    Label1 = new QLabel(QStringLiteral("List Type :"), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems({QStringLiteral("Client"), QStringLiteral("Partner"), QStringLiteral("Friends"),
                      QStringLiteral("Internal"), QStringLiteral("Other")});
    List->setBuddy(Text1);
    Label1->setBuddy(Combo1);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command3 = new QPushButton(QStringLiteral("Save"), this);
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
    layout->addSpacing(53);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Text1, Combo1);
    setTabOrder(Combo1, Command2);
    setTabOrder(Command2, Command3);

    connect(Command3, &QPushButton::clicked, this, &frmEditList::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &frmEditList::Command2_Click);
}

void frmEditList::Command3_Click()
{
    if (Text1->text().isEmpty() || Combo1->currentText().isEmpty()) {
        ui().msgBox(QStringLiteral("ListName and ListType cannot be empty !"), Ui::Ok, QStringLiteral("Edit Mailist"));
        return;
    }
    rtn = 1;
    hide();
}

void frmEditList::Command2_Click()
{
    rtn = 0;
    hide();
}

void frmEditList::closeEvent(QCloseEvent* event)
{
    rtn = 0;
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discardWindow(this);
}

void frmEditList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
