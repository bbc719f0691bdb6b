#pragma once
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// A search bar, left to right: an optional caption, the drop-down lists the
// owner adds (search modes, sort choices), the search text box and the picture
// button that runs the search. Only the button searches: Enter in the text box
// does not. The owner fills the lists and sets widths and tooltips.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    // `caption` (for example "Search :") labels the first list, or the text box
    // when there is no list; an empty caption shows no label.
    explicit SearchBar(const QString& caption = QString(), QWidget* parent = nullptr);

    // A list the user picks from (no typing), placed before the text box.
    QComboBox* addList();
    QLabel* label() const { return m_label; }
    QLineEdit* textBox() const { return m_text; }
    QToolButton* button() const { return m_button; }

signals:
    void searchClicked();

private:
    QHBoxLayout* m_row = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_text = nullptr;
    QToolButton* m_button = nullptr;
    int m_lists = 0;
};
