/*
 * Orders the rows of a flat list by one column. A header click or a reload reads the column's kind
 * from the header and the direction from the caller's flags, then SortListView() turns the cells
 * into sort keys, works out a permutation of row indexes and rebuilds the list in that order. Sort
 * key and order live as dynamic properties on the list, where the header marker reads them too, so
 * a click stores them before it calls ShowSortIcon(). Column arguments are 1-based, while SortKey
 * and Qt's items count from 0.
 */
#include "widgets/modSortListView.h"

#include "widgets/modShowListViewColumnHeaderSortIcon.h"

#include <QCollator>
#include <QCursor>
#include <QDateTime>
#include <QLocale>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {
const char* const SortKeyProperty = "SortKey";
const char* const SortOrderProperty = "SortOrder";

// Reads a cell as a number the way a user wrote it: in the user's own notation
// or in the plain one.
bool readNumber(const QString& text, double* value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    // The user's notation goes first: under a German locale "1.234" is 1234, while "1234.56" fails
    // there and is read by the C locale.
    double v = QLocale::system().toDouble(trimmed, &ok);
    if (!ok)
        v = QLocale::c().toDouble(trimmed, &ok);
    // Words such as "inf" and "nan" can parse as doubles but have no place among fixed-width keys.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QDateTime readDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const char* const formats[] = {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss",  "yyyy/MM/dd HH:mm",
                                          "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm"};
    for (const char* format : formats) {
        const QDateTime moment = QDateTime::fromString(trimmed, QLatin1String(format));
        if (moment.isValid())
            return moment;
    }
    static const char* const dateFormats[] = {"yyyy/MM/dd", "yyyy-MM-dd"};
    for (const char* format : dateFormats) {
        const QDate day = QDate::fromString(trimmed, QLatin1String(format));
        // A bare date counts as midnight, so it sorts before later times of that day.
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    const QLocale locale = QLocale::system();
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime moment = locale.toDateTime(trimmed, type);
        if (moment.isValid())
            return moment;
        const QDate day = locale.toDate(trimmed, type);
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    return {};
}

// Stable, so rows with equal keys keep the order they had.
template <class Less>
std::vector<int> sortedOrder(int count, bool ascending, Less less)
{
    // order[i] is the old index of the row that goes to place i: the keys b, a, c ascending give
    // 1, 0, 2.
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the arguments instead of reversing the result, which would also reverse
    // rows with equal keys.
    if (ascending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(a, b); });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    return order;
}

std::vector<int> orderOfColumn(const QList<QTreeWidgetItem*>& rows, int column, int kind, bool ascending)
{
    const int count = static_cast<int>(rows.size());
    if (kind == SortKindNumber || kind == SortKindDate) {
        // One key per row, made before sorting, so that cells are not parsed again in each
        // comparison.
        std::vector<QString> keys;
        keys.reserve(static_cast<size_t>(count));
        for (const QTreeWidgetItem* row : rows) {
            const QString text = row->text(column);
            keys.push_back(kind == SortKindNumber ? NumberSortKey(text) : DateSortKey(text));
        }
        return sortedOrder(count, ascending, [&](int a, int b) {
            return QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseSensitive) < 0;
        });
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(count));
    for (const QTreeWidgetItem* row : rows)
        keys.push_back(collator.sortKey(row->text(column)));
    return sortedOrder(count, ascending, [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
}
}

int SortKey(const QTreeWidget* lv)
{
    // An unset property reads as 0: the first column here, ascending in SortOrder().
    return lv ? lv->property(SortKeyProperty).toInt() : 0;
}

void SetSortKey(QTreeWidget* lv, int key)
{
    if (lv)
        lv->setProperty(SortKeyProperty, key);
}

int SortOrder(const QTreeWidget* lv)
{
    return lv ? lv->property(SortOrderProperty).toInt() : 0;
}

void SetSortOrder(QTreeWidget* lv, int order)
{
    if (lv)
        lv->setProperty(SortOrderProperty, order);
}

int ColumnTag(const QTreeWidget* lv, int index)
{
    if (!lv || index < 1 || index > lv->columnCount())
        return SortKindText;
    return lv->headerItem()->data(index - 1, Qt::UserRole).toInt();
}

void SetColumnTag(QTreeWidget* lv, int index, int kind)
{
    if (lv && index >= 1 && index <= lv->columnCount())
        lv->headerItem()->setData(index - 1, Qt::UserRole, kind);
}

QString InvertDigits(const QString& s)
{
    QString inverted = s;
    for (QChar& c : inverted) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(u'9' - (c.unicode() - u'0'));
        else if (c == QLatin1Char('-'))
            c = QLatin1Char(' ');
    }
    return inverted;
}

QString NumberSortKey(const QString& text)
{
    double v = 0;
    if (!readNumber(text, &v))
        return QString();
    // 20 integer digits, the separator and 10 decimals: fixed width, so the keys
    // compare character by character as the values do.
    QString digits = QString::asprintf("%031.10f", std::fabs(v));
    const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        digits.replace(QLatin1Char('.'), point);
    // Among negatives the larger magnitude must come first, hence the inverted digits: after
    // leading nines, -120.5 ends in 879.4999999999 and -5 in 994.9999999999. The "&" sorts before
    // the digits, so negatives precede zero.
    if (v < 0)
        return QLatin1Char('&') + InvertDigits(digits);
    return digits;
}

QString DateSortKey(const QString& text)
{
    const QDateTime moment = readDateTime(text);
    // For example, "2024-03-05 14:30" gives 20240305143000.
    return moment.isValid() ? moment.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

void SortListView(QTreeWidget* lv, int col, int kind, bool ascending)
{
    if (!lv)
        return;
    // Remembers whether the list has a cursor of its own; if not, unsetCursor() at the end lets it
    // inherit its parent's again.
    const bool ownCursor = lv->testAttribute(Qt::WA_SetCursor);
    const QCursor savedCursor = lv->cursor();
    lv->setCursor(Qt::WaitCursor);
    lv->setUpdatesEnabled(false);

    SetSortOrder(lv, ascending ? 0 : 1);
    SetSortKey(lv, col - 1);

    const int column = col - 1;
    if (column >= 0 && column < lv->columnCount() && lv->topLevelItemCount() > 1) {
        // Current row and selection are noted first, because taking the rows out of the tree loses
        // both. The items themselves stay alive, held by the local lists until addTopLevelItems().
        QTreeWidgetItem* current = lv->currentItem();
        const QList<QTreeWidgetItem*> selected = lv->selectedItems();
        QList<QTreeWidgetItem*> rows = lv->invisibleRootItem()->takeChildren();
        const std::vector<int> order = orderOfColumn(rows, column, kind, ascending);
        QList<QTreeWidgetItem*> sorted;
        sorted.reserve(rows.size());
        for (const int i : order)
            sorted.append(rows[i]);
        lv->addTopLevelItems(sorted);
        // NoUpdate moves the current row without selecting it; the selection is restored
        // separately.
        if (current)
            lv->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem* item : selected)
            item->setSelected(true);
    }

    lv->setUpdatesEnabled(true);
    if (ownCursor)
        lv->setCursor(savedCursor);
    else
        lv->unsetCursor();
}

void ListViewColumnClick(QTreeWidget* lv, SortFlagArray& flags, int index)
{
    const int key = index - 1;
    if (!lv || key < 0 || key >= SortFlagCount)
        return;
    auto& flag = flags[static_cast<size_t>(key)];
    SetSortKey(lv, key);
    // The flag still holds the last direction here: true gives order 1, descending, and after the
    // flip below the rows are sorted with false, descending too.
    SetSortOrder(lv, flag ? 1 : 0);
    ShowSortIcon(lv);
    flag = !flag;
    SortListView(lv, key + 1, ColumnTag(lv, index), flag);
}

void ListViewResort(QTreeWidget* lv, const SortFlagArray& flags)
{
    const int key = SortKey(lv);
    // A key beyond the flags has no direction to sort by, so the rows stay as they were loaded.
    if (!lv || key < 0 || key >= SortFlagCount)
        return;
    ShowSortIcon(lv);
    SortListView(lv, key + 1, ColumnTag(lv, key + 1), flags[static_cast<size_t>(key)]);
}
