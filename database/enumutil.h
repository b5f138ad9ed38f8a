#ifndef ENUMUTIL_H
#define ENUMUTIL_H

#include "korvalindb_global.h"
#include "dbconstants.h"

#include <QObject>

// Display texts of the library's enumerations.
class KORVALINDB_EXPORT EnumUtil : public QObject
{
    Q_OBJECT

public:
    explicit EnumUtil(QObject *parent = nullptr);

    // The name of one permission bit; empty for anything else, combinations included.
    static QString text(PermissionType permission);
    static QString text(PwdStrength strength);
    // The words of the set bits 1 to 64, in bit order, joined by ", ".
    static QString permissionsText(int bits);
};

#endif // ENUMUTIL_H
