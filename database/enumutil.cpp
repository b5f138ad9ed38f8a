/*
 * Turns permission bits and password strengths into display words, translated at the moment each
 * call runs.
 */
#include "enumutil.h"

#include <QStringList>

EnumUtil::EnumUtil(QObject *parent)
    : QObject(parent)
{
}

QString EnumUtil::text(PermissionType permission)
{
    switch (permission) {
    case PermNone:
        return tr("None");
    case PermViewData:
        return tr("View Data");
    case PermOperate:
        return tr("Operate");
    case PermSign:
        return tr("Sign");
    case PermCalibrate:
        return tr("Calibrate");
    case PermViewAudit:
        return tr("View Audit Logs");
    case PermManageUsers:
        return tr("Manage Users");
    case PermBackUp:
        return tr("Back Up");
    }
    // A value outside the enumeration, such as a combination like 3, reaches here and yields an
    // empty string.
    return QString();
}

QString EnumUtil::text(PwdStrength strength)
{
    switch (strength) {
    case PwdWeak:
        return tr("Weak");
    case PwdMedium:
        return tr("Medium");
    case PwdStrong:
        return tr("Strong");
    }
    return QString();
}

QString EnumUtil::permissionsText(int bits)
{
    static const struct {
        int bit;
        const char *word;
    } words[] = {
        { PermViewData, QT_TR_NOOP("View data") },
        { PermOperate, QT_TR_NOOP("Operate") },
        { PermSign, QT_TR_NOOP("Sign") },
        { PermCalibrate, QT_TR_NOOP("Calibrate") },
        { PermViewAudit, QT_TR_NOOP("View audit logs") },
        { PermManageUsers, QT_TR_NOOP("Manage users") },
        { PermBackUp, QT_TR_NOOP("Back up") },
    };

    QStringList list;
    for (const auto &entry : words) {
        // Bits beyond the table are ignored, and 0 yields an empty string; bits 5 give "View data,
        // Sign".
        if (bits & entry.bit)
            list << tr(entry.word);
    }
    return list.join(QStringLiteral(", "));
}
