/*
 * Sets up the window that copies recipients into a list picked in a drop-down, on top of what
 * ListCopyWindow does. Each maillist goes both into the drop-down, with its id as the entry's
 * data, and into the base class's own list. mayStart and target read the id from that data, so an
 * entry's text serves only for display and for the exact match in SearchMail.
 */
#include "maillists/frmAppend.h"

#include "common/ListInUse.h"
#include "common/Ui.h"
#include "common/Windows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

frmAppend::frmAppend(QWidget* parent)
    : ListCopyWindow(
        QStringLiteral("Append Maillist"), QStringLiteral(" Select Maillist to be merged/copied :"),
        QStringLiteral("Append"),
        {QStringLiteral("Adding emails from : "), QStringLiteral("Adding emails from : "), QStringLiteral("Append ")},
        parent)
{
    Label1 = new QLabel(QStringLiteral("Append To :"), this);
    combMaillist = new QComboBox(this);
    combMaillist->setFixedWidth(321);
    Label1->setBuddy(combMaillist);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(4, 0, 0, 0);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(combMaillist, 0, 1, Qt::AlignLeft);
    fields->setColumnMinimumWidth(0, 72);
    layOut(fields, 277, combMaillist);

    // Stays last: filling needs combMaillist to exist, and the overrides of this class are reached
    // only once the base constructor is done.
    list_refresh();
}

void frmAppend::list_refresh()
{
    fillLists();
    if (combMaillist->count() > 0)
        combMaillist->setCurrentIndex(0);
}

void frmAppend::listsCleared()
{
    combMaillist->clear();
}

void frmAppend::addList(qint64 listid, const QString& text)
{
    combMaillist->addItem(text, listid);
    ListCopyWindow::addList(listid, text);
}

void frmAppend::SearchMail(const QString& str)
{
    const int at = combMaillist->findText(str, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        combMaillist->setCurrentIndex(at);
}

bool frmAppend::mayStart()
{
    const qint64 listid = combMaillist->currentData().toLongLong();
    // With nothing selected the id reads as 0, so the index is tested first and ListInUse is not
    // asked about a list that was not chosen.
    if (combMaillist->currentIndex() >= 0 && ListInUse::isBeingSent(listid)) {
        ui().msgBox(QStringLiteral("The maillist ") + combMaillist->currentText()
                        + QStringLiteral(" is being sent by a running job. Append to it when the job has ended !"),
                    Ui::Ok, windowTitle());
        return false;
    }
    return true;
}

qint64 frmAppend::target()
{
    return combMaillist->currentData().toLongLong();
}

void frmAppend::discard()
{
    discardWindow(this);
}
