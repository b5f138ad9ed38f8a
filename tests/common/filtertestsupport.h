#ifndef FILTERTESTSUPPORT_H
#define FILTERTESTSUPPORT_H

// Shared by the tests of the row filter: conditions as values, and the list of
// pointers to them that the proxy and the dialog take.

#include "filtercondition.h"

#include <QList>

namespace FilterTest {

inline FilterCondition condition(const QString &label, int column, int type, bool enabled,
                                 const QVariant &lower = QVariant(),
                                 const QVariant &upper = QVariant())
{
    FilterCondition c;
    c.label = label;
    c.enabled = enabled;
    c.column = column;
    c.type = type;
    c.lowerValue = lower;
    c.upperValue = upper;
    return c;
}

inline QList<FilterCondition *> pointers(QList<FilterCondition> &conditions)
{
    QList<FilterCondition *> list;
    for (FilterCondition &c : conditions)
        list << &c;
    return list;
}

} // namespace FilterTest

#endif // FILTERTESTSUPPORT_H
