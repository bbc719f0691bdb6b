/*
 * Chooses the Ui object in force and packs the public calls into the structs its virtual methods
 * take, filling in the application's title for message and input boxes that have none.
 */
#include "common/Ui.h"

#include "common/DesktopUi.h"

namespace {
Ui* g_replacement = nullptr;
}

Ui& ui()
{
    if (g_replacement)
        return *g_replacement;
    // Made on the first call that finds no replacement, then kept until the program ends.
    static DesktopUi desktop;
    return desktop;
}

void setUi(Ui* replacement)
{
    // Just the pointer is kept: the caller must keep the object alive while it is installed.
    g_replacement = replacement;
}

QString applicationTitle()
{
    return QStringLiteral("Pelicanpost");
}

Ui::Answer Ui::msgBox(const QString& text, Buttons buttons, const QString& title, Icon icon)
{
    return showMessageBox({text, buttons, title.isEmpty() ? applicationTitle() : title, icon});
}

std::optional<QString> Ui::inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                                    bool masked)
{
    return showInputBox({prompt, title.isEmpty() ? applicationTitle() : title, defaultText, masked});
}

QString Ui::openFileName(const QString& title, const QString& directory, const QString& filter)
{
    return showFileDialog({FileDialog::Open, title, directory, filter});
}

QString Ui::saveFileName(const QString& title, const QString& directory, const QString& filter)
{
    return showFileDialog({FileDialog::Save, title, directory, filter});
}
