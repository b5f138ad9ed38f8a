#ifndef DBCONSTANTS_H
#define DBCONSTANTS_H

#include "korvalindb_global.h"

#include <QString>

#include <cmath>
#include <limits>

// Permission bits of a user; a user's permissions are their bitwise OR.
enum PermissionType {
    PermNone = 0,
    PermViewData = 1,
    PermOperate = 2,
    PermSign = 4,
    PermCalibrate = 8,
    PermViewAudit = 16,
    PermManageUsers = 32,
    PermBackUp = 64
};

enum PwdStrength {
    PwdWeak = 1,
    PwdMedium = 2,
    PwdStrong = 3
};

// What Korvalindb::toText makes of a date or a date-time.
enum TimeFormat {
    ShortDate = 0,          // a date in the short date format
    LongDate = 1,           // a date in the long date format, a date-time with long date and time
    ShortDateLongTime = 2   // a date-time with short date and long time
};

// Plain texts, never translated.
namespace DbConstants {
KORVALINDB_EXPORT extern const QString LogIn;
KORVALINDB_EXPORT extern const QString LogOut;
KORVALINDB_EXPORT extern const QString BackupStart;
KORVALINDB_EXPORT extern const QString BackupEnd;
KORVALINDB_EXPORT extern const QString RestoreStart;
KORVALINDB_EXPORT extern const QString RestoreEnd;
KORVALINDB_EXPORT extern const QString DefaultHost;
KORVALINDB_EXPORT extern const QString SystemUser;

constexpr int DefaultPort = 5432;

// Marks of "no value given" in records.
constexpr int UnsetInt = std::numeric_limits<int>::min();
constexpr float UnsetFloat = -2147483648.0f;
// A melting temperature at or below this is no result.
constexpr float NoResult = -200.0f;

// Whether a stored melting temperature is a result: a finite number above
// NoResult. A real column can hold NaN and infinities, which are no result.
inline bool isResult(double value)
{
    return std::isfinite(value) && value > double(NoResult);
}
}

// Texts marked for translation in the context "QObject". They are set when the
// library is loaded, before a program can install a translator, so each holds
// its source text.
namespace DbTexts {
KORVALINDB_EXPORT extern const QString Active;
KORVALINDB_EXPORT extern const QString Inactive;
KORVALINDB_EXPORT extern const QString Locked;
KORVALINDB_EXPORT extern const QString Unlocked;
KORVALINDB_EXPORT extern const QString Enabled;
KORVALINDB_EXPORT extern const QString Disabled;
KORVALINDB_EXPORT extern const QString Yes;
KORVALINDB_EXPORT extern const QString No;
KORVALINDB_EXPORT extern const QString NoneText; // "None" (X11 headers define None)
KORVALINDB_EXPORT extern const QString Unknown;
KORVALINDB_EXPORT extern const QString NotAvailable;
KORVALINDB_EXPORT extern const QString NewValues;
KORVALINDB_EXPORT extern const QString DeletedValues;
KORVALINDB_EXPORT extern const QString ChangeRestrictionViolated;
KORVALINDB_EXPORT extern const QString DeleteRestrictionViolated;
KORVALINDB_EXPORT extern const QString QueryFailed;
}

#endif // DBCONSTANTS_H
