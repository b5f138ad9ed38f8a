#ifndef ADMINTESTSUPPORT_H
#define ADMINTESTSUPPORT_H

// Shared by the management tool's window tests: its window on a settings
// store of the test's own, its database object signed in on the test server
// as a finished sign-in leaves it, the lock dialog, and the login audit.

#include "accounttestsupport.h"
#include "korvalindb.h"
#include "mainwindow.h"
#include "pgtestserver.h"
#include "screenlockdialog.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QApplication>
#include <QSqlQuery>
#include <QStringList>

namespace AdminTest {

// Signs the window's database object in as the sign-in dialog does,
// remembering the server, and tells the window.
inline bool signIn(MainWindow& window, const QString& login, const QString& password,
                   const QString& host = PgTestServer::host())
{
    Korvalindb* db = window.database();
    if (!db->connect(host, PgTestServer::port()) || !db->signin(login, password, QString()))
        return false;
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), host);
    emit window.signedIn();
    return true;
}

// The lock dialog that is open, if any.
inline ScreenLockDialog* lockDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ScreenLockDialog*>(widget))
            return dialog;
    }
    return nullptr;
}

// "action: comments" of the login's audit rows, oldest first.
inline QStringList loginAudit(const QString& login)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT action, comments FROM Logins_audit WHERE loginName = ? ORDER BY auditId"));
    query.addBindValue(login);
    QStringList rows;
    if (query.exec()) {
        while (query.next())
            rows << query.value(0).toString() + QStringLiteral(": ") + query.value(1).toString();
    }
    return rows;
}

// Calls the window's one-second inactivity tick this many times.
inline void tick(MainWindow& window, int times)
{
    for (int i = 0; i < times; ++i)
        QMetaObject::invokeMethod(&window, "checkIdleTime");
}

} // namespace AdminTest

#endif // ADMINTESTSUPPORT_H
