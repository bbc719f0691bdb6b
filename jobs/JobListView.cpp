/*
 * Shows jobs as rows tagged with their job id and keeps the matching JobRow values in m_jobs.
 * showJobs replaces both together, while showJob and removeJob find the one row through itemOf and
 * do nothing when the list does not show the job. Lookups for a picked row go from the item's tag
 * to m_jobs, so rows and map must be changed together.
 */
#include "jobs/JobListView.h"

#include "jobs/JobList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyleOptionViewItem>

namespace {
qint64 jobOf(const QTreeWidgetItem* item)
{
    return item->data(JobColumn::JobName, Qt::UserRole).toLongLong();
}

// Widens the list's column to show each of `words` whole, in a bold row too, and its caption.
void widenToFit(QTreeWidget* list, int column, const QStringList& words)
{
    // The option carries the list's state and a bold font, so sizeFromContents measures a word as
    // the style would lay out a bold cell.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.font.setBold(true);
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    int width = list->header()->sectionSizeHint(column);
    for (const QString& word : words) {
        option.text = word;
        width = qMax(width, list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list).width());
    }
    // Columns are widened, not narrowed: with 62 pixels needed, a column of 50 becomes 62 and one
    // of 70 stays 70.
    if (list->columnWidth(column) < width)
        list->setColumnWidth(column, width);
}
}

JobListView::JobListView(QWidget* parent)
    : ReportList(parent)
{
}

void JobListView::addJobColumns(int width)
{
    // Widths are shares of the window's outer width.
    static const ReportColumn columns[JobColumn::Count] = {
        {"Job Name", 3.0 / 9, SortKindText},
        {"Job ID", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Progress", 1.0 / 18, SortKindText},
        {"Total", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Unsent", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Success", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Failed", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Start", 3.0 / 22, SortKindText, Qt::AlignRight},
        {"End", 3.0 / 22, SortKindText, Qt::AlignRight},
        {"Maillist", 3.0 / 9, SortKindText},
        {"Maillist ID", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Email Subject", 3.0 / 9, SortKindText},
        {"Email ID", 1.0 / 18, SortKindNumber, Qt::AlignRight},
        {"Last Sent ID", 1.0 / 9, SortKindNumber, Qt::AlignRight},
    };
    // The shares add up to about 1.83, so the columns together are wider than the window.
    setColumns(columns, width);
    // The shares were made for another font: these columns are at least as wide as their words.
    widenToFit(this, JobColumn::Progress,
               {QStringLiteral("Complete"), QStringLiteral("Sending"), QStringLiteral("Paused")});
    for (const int stamp : {JobColumn::Start, JobColumn::End})
        widenToFit(this, stamp, {QStringLiteral("0000/00/00 00:00:00")});
}

void JobListView::showJobs(const std::vector<JobRow>& rows)
{
    m_jobs.clear();
    // The remembered row belongs to the old fill, so it is dropped with it.
    m_found = QPersistentModelIndex();
    Fill fill(*this);
    for (const JobRow& row : rows) {
        fill.add(row.texts(), row.jobid());
        m_jobs[row.jobid()] = row;
    }
    fill.finish();
}

void JobListView::showJob(const JobRow& row)
{
    QTreeWidgetItem* item = itemOf(row.jobid());
    if (!item)
        return;
    m_jobs[row.jobid()] = row;
    // Column 0 is the row's own text, so sub-items start at 1; cells that already match are not
    // written again.
    for (int n = 1; n < JobColumn::Count; ++n)
        if (item->text(n) != row.sub(n))
            item->setText(n, row.sub(n));
}

void JobListView::removeJob(qint64 jobid)
{
    QTreeWidgetItem* item = itemOf(jobid);
    if (!item)
        return;
    showRow(item);
    // Qt would move the selection to the row's neighbour, which nobody picked.
    selectionModel()->clear();
    // Deleting the item takes its row out of the tree, which also makes m_found invalid if it
    // pointed there.
    delete item;
    m_jobs.erase(jobid);
}

std::optional<qint64> JobListView::selectedJobId() const
{
    const QTreeWidgetItem* item = selectedRow();
    if (!item)
        return std::nullopt;
    return jobOf(item);
}

const JobRow* JobListView::job(qint64 jobid) const
{
    const auto found = m_jobs.find(jobid);
    // The pointer leads into m_jobs: it holds until the job is removed or showJobs fills the list
    // again.
    return found == m_jobs.end() ? nullptr : &found->second;
}

const JobRow* JobListView::jobAt(QTreeWidgetItem* item) const
{
    return item ? job(jobOf(item)) : nullptr;
}

QTreeWidgetItem* JobListView::itemOf(qint64 jobid) const
{
    if (m_found.isValid()) {
        // The index follows its row when the list is sorted, but the tag is still compared, as the
        // last search may have been for another job.
        QTreeWidgetItem* item = topLevelItem(m_found.row());
        if (item && jobOf(item) == jobid)
            return item;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (jobOf(item) == jobid) {
            m_found = QPersistentModelIndex(model()->index(i, 0));
            return item;
        }
    }
    return nullptr;
}
