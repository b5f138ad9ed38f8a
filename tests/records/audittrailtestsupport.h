#ifndef AUDITTRAILTESTSUPPORT_H
#define AUDITTRAILTESTSUPPORT_H

// Shared by the tests of the audit trail panel and its export: the panel's
// widgets by their object names, its rows, and the row filter set through
// its dialog as a user sets it.

#include "audittestsupport.h"
#include "audittrailmodel.h"
#include "audittrailpanel.h"
#include "eventwait.h"
#include "modalhelper.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace AuditTrailTest {

template <typename Widget>
Widget *child(const QObject *panel, const char *name)
{
    auto *widget = panel->findChild<Widget *>(QLatin1String(name));
    if (!widget)
        qWarning("no %s", name);
    return widget;
}

inline QTableView *table(const QObject *panel)
{
    return child<QTableView>(panel, "tableView");
}

inline AuditTrailModel *model(const QObject *panel)
{
    return panel->findChild<AuditTrailModel *>();
}

// Lets the queued loads and the details after them (a tenth of a second
// later) run, however slow the machine.
inline void settle()
{
    QVERIFY(handleQueuedEvents());
    QVERIFY(handleTimersDueWithin(200));
}

// The shown rows' texts of one column, in the shown order.
inline QStringList column(const QObject *panel, int column)
{
    const QAbstractItemModel *shown = table(panel)->model();
    QStringList texts;
    for (int row = 0; row < shown->rowCount(); ++row)
        texts << shown->index(row, column).data().toString();
    return texts;
}

// Makes the shown row of the audit row current; false when it is not shown.
inline bool selectAuditRow(const QObject *panel, const QString &table, int auditId)
{
    QTableView *view = AuditTrailTest::table(panel);
    const QAbstractItemModel *shown = view->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        if (shown->index(row, AuditTrailModel::AuditIdColumn).data().toInt() == auditId
            && shown->index(row, AuditTrailModel::TableNameColumn).data().toString() == table) {
            view->setCurrentIndex(shown->index(row, 0));
            return true;
        }
    }
    return false;
}

// Shows only the rows whose user contains the text, through the filter dialog.
inline void filterByUser(ModalHelper &modals, QObject *panel, const QString &text)
{
    modals.onNext([text](QDialog *dialog) {
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            if (box->text() == QLatin1String("User"))
                box->setChecked(true);
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("1value"))->setText(text);
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("okCancelButtonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
    });
    child<QToolButton>(panel, "filter")->click();
}

} // namespace AuditTrailTest

#endif // AUDITTRAILTESTSUPPORT_H
