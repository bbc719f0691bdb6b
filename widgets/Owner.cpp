/*
 * Ties a dialog to its owner's top-level window before running it modally.
 */
#include "widgets/Owner.h"

#include <QDialog>
#include <QWindow>

void execWithOwner(QDialog& dialog, QWidget* owner)
{
    // Forces the native window into being; until then windowHandle() may be null and no owner
    // could be set.
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    dialog.exec();
}
