/*
 * Lays the shared window out from top to bottom and routes what the user does to the derived
 * window. A toolbar click goes to Toolbar1_ButtonClick(), which looks the action's key up in
 * m_commands; the search button and a double click in the list go to the virtual handlers. The
 * derived window has to fill m_commands through setCommands() before its toolbar does anything.
 */
#include "widgets/ManagerWindow.h"

#include "widgets/ReportList.h"
#include "widgets/SearchBar.h"
#include "widgets/ThemeIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QFrame* thinLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
}

ManagerWindow::ManagerWindow(const QString& caption, std::span<const ManagerButton> buttons,
                             const QStringList& searchModes, const QIcon& rowPicture, QSize size, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 6);
    column->setSpacing(4);

    buildToolbar(buttons);
    column->addWidget(Toolbar1);
    frmBar1 = thinLine(this);
    column->addWidget(frmBar1);

    searchBar = new SearchBar(QStringLiteral("Search :"), this);
    Label1 = searchBar->label();
    combType = searchBar->addList();
    combType->addItems(searchModes);
    combType->setFixedWidth(93);
    txtSearch = searchBar->textBox();
    cmdSearch = searchBar->button();
    cmdSearch->setToolTip(QStringLiteral("Search"));
    cmdSearch->setFixedSize(49, 20);
    // The lambda makes the virtual call when the signal comes, by which time the derived window is
    // built.
    connect(searchBar, &SearchBar::searchClicked, this, [this] { cmdSearch_Click(); });
    column->addWidget(searchBar);
    frmBar2 = thinLine(this);
    column->addWidget(frmBar2);

    ListView1 = new ReportList(this);
    ListView1->setFrameShape(QFrame::Box);
    ListView1->setFrameShadow(QFrame::Plain);
    ListView1->setRowPictures(rowPicture, rowPicture);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1_DblClick(); });
    column->addWidget(ListView1, 1);

    setFixedSize(size);
    setTabOrder(combType, txtSearch);
    setTabOrder(txtSearch, cmdSearch);
    setTabOrder(cmdSearch, ListView1);
}

void ManagerWindow::buildToolbar(std::span<const ManagerButton> buttons)
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const ManagerButton& b : buttons) {
        if (!b.caption) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction* action = Toolbar1->addAction(themeIcon(QLatin1String(b.picture), b.fallback),
                                              QLatin1String(b.caption));
        // The key travels in the action's data, where ToolbarButton() and Toolbar1_ButtonClick()
        // read it back.
        action->setData(QLatin1String(b.key));
        action->setToolTip(QLatin1String(b.tooltip));
        // The commands have no menu: reachable with Tab, pressed with Space.
        if (QWidget* w = Toolbar1->widgetForAction(action))
            w->setFocusPolicy(Qt::TabFocus);
        connect(action, &QAction::triggered, this, [this, action] { Toolbar1_ButtonClick(action); });
    }
}

// Returns the first action whose data equals the key, or nullptr when there is none, so callers
// must check. Separators are passed over because they carry no key and would match an empty one.
QAction* ManagerWindow::ToolbarButton(const QString& key) const
{
    for (QAction* action : Toolbar1->actions())
        if (!action->isSeparator() && action->data().toString() == key)
            return action;
    return nullptr;
}

void ManagerWindow::setCommands(std::initializer_list<std::pair<const char*, Command>> commands)
{
    // insert() replaces, so a later pair with the same key wins, and a second call adds to the
    // commands of the first.
    for (const auto& [key, command] : commands)
        m_commands.insert(QLatin1String(key), command);
}

// The stored command must hold a function: calling an empty std::function throws
// std::bad_function_call.
void ManagerWindow::Toolbar1_ButtonClick(QAction* Button)
{
    const auto command = m_commands.constFind(Button ? Button->data().toString() : QString());
    if (command != m_commands.constEnd())
        (*command)();
}

void ManagerWindow::centreOnScreen()
{
    // Needs the final size, since half of it is taken off the screen's centre: on a free area of
    // 1920 by 1040 at the origin, a 400 by 300 window goes to (959 - 199, 519 - 149) = (760, 370).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void ManagerWindow::closeEvent(QCloseEvent* event)
{
    // The base class settles first whether the window closes; a refused close must not discard it.
    // discard() comes last because the window may be let go there, so nothing after it should
    // touch a member.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        discard();
}

void ManagerWindow::keyPressEvent(QKeyEvent* event)
{
    // Only the title bar's close button closes it; Enter presses no button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog would answer Escape with reject() and Enter with a click on its default button;
        // accepting the event here prevents both.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
