/*
 * Collects the edited name and type: Save sets rtn to 1 and hides the window, and leaves the
 * writing to the caller.
 */
#include "maillists/frmEditList.h"

frmEditList::frmEditList(QWidget* parent)
    : ListNameDialog(QStringLiteral("Edit Maillist"), QStringLiteral("Save"),
                     {QStringLiteral("Client"), QStringLiteral("Partner"), QStringLiteral("Friends"),
                      QStringLiteral("Internal"), QStringLiteral("Other")},
                     parent)
{
    connect(Command3, &QPushButton::clicked, this, &frmEditList::Command3_Click);
}

void frmEditList::Command3_Click()
{
    // When the check fails the window stays open and rtn keeps its value.
    if (!namesGiven(QStringLiteral("Edit Mailist")))
        return;
    rtn = 1;
    hide();
}
