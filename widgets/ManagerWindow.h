#pragma once
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QSize>
#include <QStringList>
#include <QStyle>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class ReportList;
class SearchBar;

// One command of a manager's toolbar; a separator when `caption` is nullptr.
struct ManagerButton {
    const char* caption;
    const char* key;
    const char* tooltip;
    const char* picture;
    QStyle::StandardPixmap fallback;
};

// What the manager windows have in common: a fixed-size window with a toolbar of
// captioned commands (each carries its key), a thin line, the search bar ("Search :",
// the search modes, the text, the button), another line and the report list. Enter
// and Escape do nothing; the title bar's close button closes it, and closing discards it.
class ManagerWindow : public QDialog {
    Q_OBJECT
public:
    QToolBar* Toolbar1 = nullptr;
    QFrame* frmBar1 = nullptr;
    SearchBar* searchBar = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* combType = nullptr;
    QLineEdit* txtSearch = nullptr;
    QToolButton* cmdSearch = nullptr;
    QFrame* frmBar2 = nullptr;
    ReportList* ListView1 = nullptr;

    // The toolbar's button of that key.
    QAction* ToolbarButton(const QString& key) const;
    // Runs the command of the button's key; a key without one does nothing.
    void Toolbar1_ButtonClick(QAction* Button);

protected:
    ManagerWindow(const QString& caption, std::span<const ManagerButton> buttons, const QStringList& searchModes,
                  const QIcon& rowPicture, QSize size, QWidget* parent);

    using Command = std::function<void()>;
    // The derived window's command for each key of its toolbar.
    void setCommands(std::initializer_list<std::pair<const char*, Command>> commands);
    // Its handlers of the search button and a double click.
    virtual void cmdSearch_Click() = 0;
    virtual void ListView1_DblClick() = 0;
    // Closed by its frame: the derived window lets go of itself (discardWindow).
    virtual void discard() = 0;

    void centreOnScreen();
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildToolbar(std::span<const ManagerButton> buttons);

    QHash<QString, Command> m_commands;
};
