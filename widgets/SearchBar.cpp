/*
 * Lays out an optional label, drop-down lists, a text box and a button in one row, passes the
 * button's click on as searchClicked, and counts the added lists in m_lists to find the place of
 * the next one.
 */
#include "widgets/SearchBar.h"

#include "widgets/ThemeIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

SearchBar::SearchBar(const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(3);
    if (!caption.isEmpty()) {
        m_label = new QLabel(caption, this);
        m_row->addWidget(m_label);
    }
    m_text = new QLineEdit(this);
    m_button = new QToolButton(this);
    m_button->setIcon(themeIcon(QStringLiteral("system-search"), QStyle::SP_BrowserReload));
    m_button->setFixedSize(29, 22);
    m_button->setFocusPolicy(Qt::StrongFocus);
    m_button->setAccessibleName(QStringLiteral("Search"));
    connect(m_button, &QToolButton::clicked, this, &SearchBar::searchClicked);
    m_row->addWidget(m_text, 1);
    m_row->addWidget(m_button);
    if (m_label)
        m_label->setBuddy(m_text);
    setTabOrder(m_text, m_button);
}

QComboBox* SearchBar::addList()
{
    auto* list = new QComboBox(this);
    // With a caption and two lists already there the place is 1 + 2 = 3, just before the text box.
    const int place = (m_label ? 1 : 0) + m_lists;
    m_row->insertWidget(place, list);
    if (m_label && m_lists == 0)
        m_label->setBuddy(list);
    ++m_lists;
    // Left to right for the keyboard too.
    QWidget* previous = nullptr;
    // A new widget joins the end of the window's focus chain, so the pairs are linked again in
    // layout order, leaving out the label.
    for (int i = m_label ? 1 : 0; i < m_row->count(); ++i) {
        QWidget* w = m_row->itemAt(i)->widget();
        if (previous && w)
            setTabOrder(previous, w);
        previous = w;
    }
    return list;
}
