#pragma once
#include "jobs/JobRow.h"
#include "widgets/ReportList.h"

#include <QPersistentModelIndex>
#include <optional>
#include <unordered_map>
#include <vector>

// The job list: a report list of job rows, each row keyed by its job id (the tag of
// column 0), with the JobRow values it shows kept beside it. Commands take the job
// from here by the id the user picked, never from the row's texts.
class JobListView : public ReportList {
    Q_OBJECT
public:
    explicit JobListView(QWidget* parent = nullptr);

    // The fourteen columns, their widths shares of `width`.
    void addJobColumns(int width);
    // Every row anew, in the list's current sort; nothing is selected.
    void showJobs(const std::vector<JobRow>& rows);
    // One job's new values, in its row when the list shows it.
    void showJob(const JobRow& row);
    // Takes the job's row out without moving the selection to its neighbour.
    void removeJob(qint64 jobid);

    // The job of the selected row; nullopt when none is selected.
    std::optional<qint64> selectedJobId() const;
    // The values of a job the list shows, or nullptr.
    const JobRow* job(qint64 jobid) const;
    const JobRow* jobAt(QTreeWidgetItem* item) const;
    // The row of a job, or nullptr; found once and followed through sorting.
    QTreeWidgetItem* itemOf(qint64 jobid) const;

private:
    std::unordered_map<qint64, JobRow> m_jobs;
    mutable QPersistentModelIndex m_found;
};
