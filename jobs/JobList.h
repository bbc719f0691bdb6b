#pragma once
#include <QStringList>

// The job list's columns: column 0 is the row's own text (the job name); column k
// is sub-item k.
namespace JobColumn {
constexpr int JobName = 0;
constexpr int JobId = 1;
constexpr int Progress = 2;
constexpr int Total = 3;
constexpr int Unsent = 4;
constexpr int Success = 5;
constexpr int Failed = 6;
constexpr int Start = 7;
constexpr int End = 8;
constexpr int Maillist = 9;
constexpr int MaillistId = 10;
constexpr int Subject = 11;
constexpr int EmailId = 12;
constexpr int LastSentId = 13;
constexpr int Count = 14;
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
