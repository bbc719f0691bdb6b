/*
 * Adds a name box and a type box to ListCopyWindow, so that the ticked lists are copied into a
 * newly made list. The overrides supply what is special to merging: mayStart checks the name, and
 * target creates the list and gives its id. A failed creation is reported here and comes back as
 * 0.
 */
#include "maillists/frmMerge.h"

#include "common/AppError.h"
#include "common/ErrorText.h"
#include "common/Ui.h"
#include "common/Windows.h"
#include "maillists/ListCreation.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

frmMerge::frmMerge(QWidget* parent)
    : ListCopyWindow(QStringLiteral("Merge/Copy Maillist"), QStringLiteral(" Select Maillist to be merged/copied :"),
                     QStringLiteral("Merge"),
                     {QStringLiteral("Import : "), QStringLiteral("Merging: "), QStringLiteral("Merge ")}, parent)
{
    Label1 = new QLabel(QStringLiteral("Maillist name :"), this);
    txtListname = new QLineEdit(this);
    Label2 = new QLabel(QStringLiteral("List Type :"), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems({QStringLiteral("Client"), QStringLiteral("Customer"), QStringLiteral("Friends"),
                      QStringLiteral("Internal"), QStringLiteral("Other"), QStringLiteral("Partner")});
    Label1->setBuddy(txtListname);
    Label2->setBuddy(Combo1);
    // The casts give the braced list a single element type; two different pointer types would not
    // compile here.
    for (QWidget* box : {static_cast<QWidget*>(txtListname), static_cast<QWidget*>(Combo1)})
        box->setFixedWidth(321);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(4, 0, 0, 0);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(txtListname, 0, 1, Qt::AlignLeft);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Combo1, 1, 1, Qt::AlignLeft);
    fields->setColumnMinimumWidth(0, 72);
    layOut(fields, 253, Combo1);

    setTabOrder(txtListname, Combo1);
    list_refresh();
}

void frmMerge::list_refresh()
{
    fillLists();
}

void frmMerge::LoadListType()
{
    // An AppError passes through to the caller, which decides whether the window is shown at all.
    ListCreation::addStoredTypes(*Combo1);
}

// Refuses just an empty name; the type is not checked.
bool frmMerge::mayStart()
{
    if (txtListname->text().isEmpty()) {
        ui().msgBox(QStringLiteral("Please enter the listname !"));
        return false;
    }
    return true;
}

// Not a plain getter: each call creates another list.
qint64 frmMerge::target()
{
    return CreateList();
}

qint64 frmMerge::CreateList()
{
    try {
        // The type is the box's current text, so it may be one the user typed.
        return ListCreation::create(txtListname->text(), Combo1->currentText());
    } catch (const AppError& e) {
        showErrorBox(e, QStringLiteral("Merge "));
        return 0;
    }
}

void frmMerge::discard()
{
    discardWindow(this);
}
