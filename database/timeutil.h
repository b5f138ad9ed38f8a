#ifndef TIMEUTIL_H
#define TIMEUTIL_H

#include "korvalindb_global.h"

#include <QObject>

class QDateTime;

class KORVALINDB_EXPORT TimeUtil : public QObject
{
    Q_OBJECT

public:
    explicit TimeUtil(QObject *parent = nullptr);

    // The zone abbreviation of dateTime; one made of several words becomes
    // their initials ("Eastern Standard Time" gives "EST").
    static QString timeZoneAbbreviation(const QDateTime &dateTime);
};

#endif // TIMEUTIL_H
