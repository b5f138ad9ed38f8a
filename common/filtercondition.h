#ifndef FILTERCONDITION_H
#define FILTERCONDITION_H

#include <QString>
#include <QVariant>

// One row condition on one source column. The list of conditions and the
// conditions themselves belong to whoever builds them; the filter dialog and
// the proxy only read and write them.
struct FilterCondition
{
    QString label;          // the column's header text (line breaks allowed)
    bool enabled = false;   // whether the condition takes part
    int column = 0;         // source column
    int type = 0;           // QVariant type id: Bool, Int, String, Date, DateTime or Float
    QVariant lowerValue;    // lower bound, the text looked for, or the wanted answer
    QVariant upperValue;    // upper bound
};

#endif // FILTERCONDITION_H
