#ifndef STORETESTSUPPORT_H
#define STORETESTSUPPORT_H

// The window's records on the throw-away server: signing in through the
// window, serials that no other test registers, and the rows and comments
// read back as the superuser.

#include "../database/accounttestsupport.h"
#include "widgetlookup.h"
#include "windowtestsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace StoreTest {

// A serial number that no other test program or case registers.
inline int freshSerial()
{
    static int count = 0;
    return int(QCoreApplication::applicationPid() % 9000 + 1000) * 100 + ++count % 100;
}

inline int lastDocId()
{
    return AccountTest::superValue(QStringLiteral("SELECT coalesce(max(docId), 0) FROM Documents")).toInt();
}

inline int calibrationCount(int serial)
{
    return AccountTest::superValue(QStringLiteral("SELECT count(*) FROM Calibrations WHERE deviceSerial = ?"),
                                   { serial })
        .toInt();
}

// The comments on a record's creation row, in order, each as "author: text".
inline QStringList creationComments(const char* table, const char* idColumn, int id)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT c.commentedBy || ': ' || c.comments FROM AuditComments c "
                                 "JOIN %1 a ON c.auditTable = '%1' AND c.auditId = a.auditId "
                                 "WHERE a.%2 = ? AND a.action = 'Create' ORDER BY c.commentId")
                      .arg(QLatin1String(table), QLatin1String(idColumn)));
    query.addBindValue(id);
    QStringList comments;
    if (query.exec()) {
        while (query.next())
            comments << query.value(0).toString();
    }
    return comments;
}

inline QStringList docComments(int docId)
{
    return creationComments("Documents_audit", "docId", docId);
}

inline QStringList calibrationComments(int calibrationId)
{
    return creationComments("Calibrations_audit", "calibrationId", calibrationId);
}

// A comment as the internal role adds it.
inline QString bySystem(const QString& comment)
{
    return QStringLiteral("vkdsystemuser: ") + comment;
}

// A database-mode window ("kvcfg.ini" as AccountTest::prepare writes it)
// signed in through its sign-in dialog; the
// connection dialog that a user who may operate gets at once gets the action,
// or is closed unused.
inline std::unique_ptr<MainWindow> signedInWindow(ModalHelper& modal, const QString& login, const QString& password,
                                                  Korvalindb* database = nullptr,
                                                  const ModalHelper::Action& connection = ModalHelper::Action())
{
    modal.onNext([login, password](QDialog* dialog) {
        childNamed<QLineEdit>(dialog, "usernameEdit")->setText(login);
        childNamed<QLineEdit>(dialog, "pwdEdit")->setText(password);
        childNamed<QPushButton>(dialog, "okButton")->click();
    });
    if (connection)
        modal.onNext(connection);
    else
        modal.rejectNext();
    auto window = makeWindow(QStringList(), database);
    if (!QTest::qWaitFor([&modal] { return modal.pendingAnswers() == 0
                                           && (MainWindow::userFlags() & MainWindow::SignedInFlag); }, 10000))
        qWarning("Not signed in as %s", qPrintable(login));
    return window;
}

} // namespace StoreTest

#endif // STORETESTSUPPORT_H
