/*
 * Defines the shared action names, connection defaults and display texts; the text values are
 * fixed while static objects are initialised.
 */
#include "dbconstants.h"

#include <QObject>

namespace DbConstants {
// These action names are written to and compared with stored audit rows, so their spelling must
// not change.
const QString LogIn = QStringLiteral("Log-in");
const QString LogOut = QStringLiteral("Log-out");
const QString BackupStart = QStringLiteral("Backup-Start");
const QString BackupEnd = QStringLiteral("Backup-End");
const QString RestoreStart = QStringLiteral("Restore-Start");
const QString RestoreEnd = QStringLiteral("Restore-End");
const QString DefaultHost = QStringLiteral("127.0.0.1");
const QString SystemUser = QStringLiteral("vkdsystemuser");
}

namespace DbTexts {
// Evaluated once at load time in the "QObject" context; a translator installed later does not
// change these values.
const QString Active = QObject::tr("Active");
const QString Inactive = QObject::tr("Inactive");
const QString Locked = QObject::tr("Locked");
const QString Unlocked = QObject::tr("Unlocked");
const QString Enabled = QObject::tr("Enabled");
const QString Disabled = QObject::tr("Disabled");
const QString Yes = QObject::tr("Yes");
const QString No = QObject::tr("No");
const QString NoneText = QObject::tr("None");
const QString Unknown = QObject::tr("Unknown");
//: Short for Not Available
const QString NotAvailable = QObject::tr("N/A");
const QString NewValues = QObject::tr("NEW VALUES");
const QString DeletedValues = QObject::tr("DELETED VALUES");
const QString ChangeRestrictionViolated = QObject::tr("THIS ACTION VIOLATES CHANGE RESTRICTIONS!");
const QString DeleteRestrictionViolated = QObject::tr("THIS ACTION VIOLATES DELETE RESTRICTIONS!");
const QString QueryFailed = QObject::tr("Failed to execute database query.");
}
