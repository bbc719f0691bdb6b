#pragma once
#include <QtGlobal>
#include <functional>

// Whether a job of a maillist is being sent right now. The window that runs the jobs
// answers it; every window that changes a list's recipients asks first.
namespace ListInUse {
using Query = std::function<bool(qint64 listid)>;
// An empty query puts back the answer "no list is being sent".
void setQuery(Query query);
bool isBeingSent(qint64 listid);
}
