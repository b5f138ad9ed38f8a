#ifndef COLUMNINFO_H
#define COLUMNINFO_H

#include <QString>

// One column of a browser table, in the model's column order.
struct ColumnInfo
{
    int column = 0;         // index in the query result
    bool visible = false;   // shown unless the user changes it; offered for choosing
    QString label;          // header text ("\n" breaks the line)
    int type = 0;           // QVariant type id: Bool, Int, String, Date, DateTime or Float
};

#endif // COLUMNINFO_H
