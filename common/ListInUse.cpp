/*
 * Keeps one replaceable callback in a function-local static and answers false while none is set.
 */
#include "common/ListInUse.h"

namespace {
ListInUse::Query& current()
{
    static ListInUse::Query query;
    return query;
}
}

namespace ListInUse {
void setQuery(Query query)
{
    current() = std::move(query);
}

bool isBeingSent(qint64 listid)
{
    return current() && current()(listid);
}
}
