/*
 * Lets the user name a new maillist and creates it as soon as OK or the import button is pressed.
 * Both handlers check the input, then run CreateList, and only on success set rtn to 1 and hide
 * the window; the import button runs the import window on the new list in between. rtn and listid
 * are static, so a caller can read them after the dialog is gone.
 */
#include "maillists/frmNewList.h"

#include "common/AppError.h"
#include "maillists/ListCreation.h"
#include "maillists/frmImport.h"

#include <QStyle>
#include <QToolButton>

namespace {
const QString kTitle = QStringLiteral("New Mailist");
}

frmNewList::frmNewList(QWidget* parent)
    : ListNameDialog(QStringLiteral("New Maillist"), QStringLiteral("OK"),
                     {QStringLiteral("Client"), QStringLiteral("Customer"), QStringLiteral("Friends"),
                      QStringLiteral("Internal"), QStringLiteral("Other"), QStringLiteral("Partner")},
                     parent)
{
    cmdImport = new QToolButton(this);
    cmdImport->setText(QStringLiteral("Import Maillist"));
    cmdImport->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdImport->setIconSize(QSize(24, 24));
    cmdImport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cmdImport->setFixedSize(97, 53);
    cmdImport->setFocusPolicy(Qt::StrongFocus);
    fields->addWidget(cmdImport, 2, 1, Qt::AlignRight);
    setTabOrder(Command3, cmdImport);

    connect(Command3, &QPushButton::clicked, this, &frmNewList::Command3_Click);
    connect(cmdImport, &QToolButton::clicked, this, &frmNewList::cmdImport_Click);
}

void frmNewList::LoadListType()
{
    ListCreation::addStoredTypes(*Combo1);
}

bool frmNewList::CreateList()
{
    try {
        // listid changes only when create returns; after an AppError it still holds the id from
        // before.
        listid = ListCreation::create(Text1->text(), Combo1->currentText());
        return true;
    } catch (const AppError& e) {
        ui().msgBox(e.description() + QStringLiteral("\rNo maillist was created."), Ui::Ok, kTitle);
        return false;
    }
}

void frmNewList::Command3_Click()
{
    if (!namesGiven(kTitle) || !CreateList())
        return;
    rtn = 1;
    hide();
}

void frmNewList::cmdImport_Click()
{
    if (!namesGiven(kTitle) || !CreateList())
        return;
    frmImport& import = ::window<frmImport>();
    import.SetAttribute(listid, Text1->text());
    import.exec();
    // Set whatever happened in the import window, because the list itself exists by now.
    rtn = 1;
    hide();
}
