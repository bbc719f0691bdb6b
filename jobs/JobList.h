#pragma once
#include "jobs/JobRow.h"

#include <QStringList>

// The job list's columns: column 0 is the row's own text (the job name); column k
// is the JobRow's sub-item k.
namespace JobColumn {
constexpr int JobName = 0;
constexpr int JobId = JobRow::JobId;
constexpr int Progress = JobRow::Progress;
constexpr int Total = JobRow::Total;
constexpr int Unsent = JobRow::Unsent;
constexpr int Success = JobRow::Success;
constexpr int Failed = JobRow::Failed;
constexpr int Start = JobRow::Start;
constexpr int End = JobRow::End;
constexpr int Maillist = JobRow::MaillistName;
constexpr int MaillistId = JobRow::MaillistId;
constexpr int Subject = JobRow::Subject;
constexpr int EmailId = JobRow::EmailId;
constexpr int LastSentId = JobRow::LastSentId;
constexpr int Count = JobRow::Count;
}

// The search modes of the job list's search bar, in the order of its selector.
namespace JobSearch {
constexpr int ShowAll = 0;
constexpr int JobNameContains = 1;
constexpr int MaillistNameContains = 2;
constexpr int SubjectContains = 3;
constexpr int MaillistIdEquals = 4;
constexpr int EmailIdEquals = 5;
QStringList modeTexts();
}
