// The audit trail panel and its dialog on the throw-away server: the log
// groups each right allows, deferred loading, the selected row's details and
// comments, the row filter, the management tool's connection members, and
// the dialog's geometry.

#include "audittraildialog.h"
#include "audittrailtestsupport.h"
#include "picturesupport.h"
#include "settingstestsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace AuditTest;
using namespace AuditTrailTest;
using namespace DocumentTest;

namespace {

// Shared by all four logins created in initTestCase; signIn uses it both for the pinned connection
// and for each per-case connection in groupsFollowRights.
const QString password = QStringLiteral("Panel'pw;--");
const QString auditLogin = QStringLiteral("tatp_audit");       // view audit logs
const QString managerLogin = QStringLiteral("tatp_manager");   // manage users
const QString bothLogin = QStringLiteral("tatp_both");         // both
const QString noneLogin = QStringLiteral("tatp_none");         // view data only
// The seeded rows' user, new on each run: audit rows stay on a used server.
const QString marker = QStringLiteral("tatp_%1").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36);

// Object names of the panel's six log-group check boxes, in the order that the enabled and ticked
// lists of groupsFollowRights index them; index 3 is the measurements box, the only one any login
// finds ticked at start.
const char *const boxNames[] = {"usersCheckBox", "systemCheckBox", "instrumentsCheckBox",
                                "measurementsCheckBox", "loginsCheckBox", "maintenanceCheckBox"};

// Encodes a 100 by 50 solid image as PNG bytes so that one SystemConfig_audit row carries a logo;
// logoOfSystemRows expects it shown at 72 by 36, which is the same two-to-one ratio.
QByteArray logoPng()
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Inserts one Maintenance_audit row for login at the given time and returns its auditId through
// RETURNING; initTestCase checks that each id is above zero, so a failed insert stops the run
// there.
int insertMaintenanceRow(const QString &login, const QString &time)
{
    return insertReturning(
        QStringLiteral("INSERT INTO Maintenance_audit (loginName, action, target, eventTime, flag) "
                       "VALUES (?, 'Backup-End', 'Database', ?, 10001) RETURNING auditId"),
        {login, time});
}

} // namespace

// Each slot gets a fresh panel from init on the one pinned connection signed in as bothLogin,
// while the audit rows are seeded once in initTestCase and their ids are shared by all slots.
class TestAuditTrailPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void togglesRunOneStatement();
    void details();
    void logoOfSystemRows();
    void comments();
    void filterConditionsPersist();
    void connectionMembers();
    void dialogKeepsGeometry();
    void groupsFollowRights();

private:
    // Pinned connection for the panel that init builds; a slot that signs it out must sign it back
    // in as bothLogin before it returns, as groupsFollowRights and connectionMembers do.
    std::unique_ptr<PostgreSQLdb> m_db;
    // Temporary directory that redirectUserStore points the user store at, so stored settings such
    // as the dialog geometry stay out of the real store.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<SettingsFixture> m_settings;
    // Parented to this object; cleanup requires that no queued answer is left over, so each slot
    // must use every answer it queues.
    ModalHelper *m_modals = nullptr;
    AuditTrailPanel *m_panel = nullptr;
    // auditIds of the seeded rows, -1 until initTestCase stores them.
    int m_firstRow = -1;
    int m_secondRow = -1;
    int m_logoRow = -1;
    int m_plainConfigRow = -1;
};

void TestAuditTrailPanel::initTestCase()
{
    // The store is redirected before the SettingsFixture is built, so the fixture works on the
    // temporary directory.
    redirectUserStore(m_settingsDir);
    m_settings = std::make_unique<SettingsFixture>();
    AccountTest::captureLog();
    QString error;
    QVERIFY2(setUpServer(&error), qPrintable(error));
    const QList<QPair<QString, int>> users{{auditLogin, PermViewAudit},
                                           {managerLogin, PermManageUsers},
                                           {bothLogin, PermViewAudit | PermManageUsers},
                                           {noneLogin, PermViewData}};
    for (const auto &user : users)
        QVERIFY2(createUser(user.first, password, user.second, &error) > 0, qPrintable(error));
    // Both maintenance rows use the per-run marker, so filtering by it yields exactly these two
    // rows even on a server that still holds rows from earlier runs.
    m_firstRow = insertMaintenanceRow(marker, QStringLiteral("2026-02-01 08:00:00"));
    m_secondRow = insertMaintenanceRow(marker, QStringLiteral("2026-02-01 08:05:00"));
    m_logoRow = insertAuditRow(QStringLiteral("SystemConfig_audit"),
                               {{QStringLiteral("systemCfgId"), 1},
                                {QStringLiteral("action"), QStringLiteral("update")},
                                {QStringLiteral("modifierLogin"), marker},
                                {QStringLiteral("companyName"), QStringLiteral("Logo Labs")},
                                {QStringLiteral("companyLogo"), logoPng()}});
    // The same kind of config row without companyLogo, used to show that the image label is
    // cleared when the selected row has no logo.
    m_plainConfigRow = insertAuditRow(QStringLiteral("SystemConfig_audit"),
                                      {{QStringLiteral("systemCfgId"), 1},
                                       {QStringLiteral("action"), QStringLiteral("update")},
                                       {QStringLiteral("modifierLogin"), marker},
                                       {QStringLiteral("companyName"), QStringLiteral("No Logo")}});
    QVERIFY(m_firstRow > 0 && m_secondRow > 0 && m_logoRow > 0 && m_plainConfigRow > 0);

    // The panel's connection is opened only after seeding; as bothLogin it has view audit and
    // manage users, so the default panel has every group enabled.
    m_db = pinnedDb();
    QVERIFY2(signIn(*m_db, bothLogin, password), qPrintable(m_db->lastError()));
    m_modals = new ModalHelper(this);
}

void TestAuditTrailPanel::cleanupTestCase()
{
    if (m_db)
        AccountTest::finish(*m_db);
}

void TestAuditTrailPanel::init()
{
    // Drops any answers still queued from an earlier slot before the new panel is built.
    m_modals->clear();
    // No parent: the test owns the panel and cleanup deletes it.
    m_panel = new AuditTrailPanel(m_db.get(), nullptr);
    m_panel->resize(880, 582);
    m_panel->show();
    // Lets the panel's deferred work run before the slot inspects or changes it.
    settle();
}

void TestAuditTrailPanel::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
    // An answer that is still queued means a dialog the slot expected never opened.
    QCOMPARE(m_modals->pendingAnswers(), 0);
    // Every load's wait cursor was restored.
    QVERIFY(!QApplication::overrideCursor());
}

void TestAuditTrailPanel::groupsFollowRights()
{
    // enabled and ticked hold one entry per box in boxNames order; for example auditLogin enables
    // boxes 2 to 4 and ticks only box 3.
    struct Case
    {
        QString login;
        QList<bool> enabled;    // in boxNames order
        QList<bool> ticked;
    };
    const QList<Case> cases{
        {auditLogin, {false, false, true, true, true, false}, {false, false, false, true, false, false}},
        {managerLogin, {true, true, false, false, false, true}, {false, false, false, false, false, false}},
        {bothLogin, {true, true, true, true, true, true}, {false, false, false, true, false, false}},
        {noneLogin, {false, false, false, false, false, false}, {false, false, false, false, false, false}}};
    // The shown rows are read from the connection as they are painted.
    delete m_panel;
    m_panel = nullptr;
    // The pinned connection is signed out and closed for the loop, and it is signed back in after
    // the last case so that later slots find it as init expects.
    m_db->signout(QString());
    m_db->disconnect();
    for (const Case &c : cases) {
        // A fresh connection for each login, so each panel sees only that login's rights.
        PostgreSQLdb db(QStringLiteral("Korvalin"));
        QVERIFY2(signIn(db, c.login, password), qPrintable(db.lastError()));
        {
            AuditTrailPanel panel(&db, nullptr);
            panel.show();
            settle();
            for (int i = 0; i < 6; ++i) {
                const QCheckBox *box = child<QCheckBox>(&panel, boxNames[i]);
                QVERIFY2(box->isEnabled() == c.enabled.at(i), qPrintable(c.login + QLatin1Char(' ') + QLatin1String(boxNames[i])));
                QVERIFY2(box->isChecked() == c.ticked.at(i), qPrintable(c.login + QLatin1Char(' ') + QLatin1String(boxNames[i])));
            }
            // lastQuery is the statement the panel's model ran last, so it shows which groups were
            // loaded at start.
            const QString statement = model(&panel)->query().lastQuery();
            // With View Audit Logs the measurements, methods and signatures load at once.
            QCOMPARE(statement.contains(QLatin1String("FROM SignedDocuments_audit a")),
                     bool(c.ticked.at(3)));
            // The users box never starts ticked, so its table is never part of the first
            // statement.
            QCOMPARE(statement.contains(QLatin1String("Users_audit")), false);
            // Columns 5 to 7 are hidden exactly when measurements load at start: auditLogin ticks
            // box 3, so they are hidden, while managerLogin leaves them shown.
            for (int column : {5, 6, 7})
                QCOMPARE(table(&panel)->isColumnHidden(column), bool(c.ticked.at(3)));
        }
        db.signout(QString());
        db.disconnect();
    }
    QVERIFY2(signIn(*m_db, bothLogin, password), qPrintable(m_db->lastError()));
}

void TestAuditTrailPanel::togglesRunOneStatement()
{
    // Counts model resets; each statement the panel runs resets the model once.
    QSignalSpy resets(model(m_panel), &QAbstractItemModel::modelReset);
    child<QCheckBox>(m_panel, "loginsCheckBox")->setChecked(true);
    child<QCheckBox>(m_panel, "maintenanceCheckBox")->setChecked(true);
    child<QCheckBox>(m_panel, "usersCheckBox")->setChecked(true);
    child<QCheckBox>(m_panel, "usersCheckBox")->setChecked(false);
    // The four toggles made before the loop runs are merged into one statement for the final
    // state: logins and maintenance on, users off.
    settle();
    QCOMPARE(resets.count(), 1);
    QVERIFY(model(m_panel)->query().lastQuery().contains(QLatin1String("FROM Maintenance_audit a")));
    QVERIFY(!model(m_panel)->query().lastQuery().contains(QLatin1String("Users_audit")));

    // Ticked and unticked before the loop runs: nothing runs.
    child<QCheckBox>(m_panel, "systemCheckBox")->setChecked(true);
    child<QCheckBox>(m_panel, "systemCheckBox")->setChecked(false);
    settle();
    // Still one reset: a final state equal to the last statement's state runs nothing.
    QCOMPARE(resets.count(), 1);

    // Refresh runs it again all the same.
    child<QToolButton>(m_panel, "refresh")->click();
    settle();
    QCOMPARE(resets.count(), 2);
}

void TestAuditTrailPanel::details()
{
    auto *details = child<QLabel>(m_panel, "detailsLabel");
    auto *button = child<QPushButton>(m_panel, "addCommentButton");
    // Commenting stays disabled until a row is selected.
    QVERIFY(!button->isEnabled());
    QCOMPARE(child<QLabel>(m_panel, "auditComments")->text(), QString());
    child<QCheckBox>(m_panel, "maintenanceCheckBox")->setChecked(true);
    settle();
    QVERIFY(selectAuditRow(m_panel, QStringLiteral("Maintenance_audit"), m_firstRow));
    // The label shows exactly the audit text that the connection returns for the selected row.
    QCOMPARE(details->text(), m_db->getAuditText(QStringLiteral("Maintenance_audit"), m_firstRow));
    QVERIFY(details->text().contains(marker));
    QVERIFY(button->isEnabled());
    // Maintenance rows carry no logo, so the image label stays empty.
    QVERIFY(child<QLabel>(m_panel, "imagelabel")->pixmap(Qt::ReturnByValue).isNull());

    // A reload keeps showing the current row's details.
    child<QToolButton>(m_panel, "refresh")->click();
    settle();
    QVERIFY(!details->text().isEmpty());

    // Clearing the current index falls back to the placeholder text and disables commenting again.
    table(m_panel)->setCurrentIndex(QModelIndex());
    QCOMPARE(details->text(), QStringLiteral("No detailed information is available"));
    QVERIFY(!button->isEnabled());
}

void TestAuditTrailPanel::logoOfSystemRows()
{
    child<QCheckBox>(m_panel, "systemCheckBox")->setChecked(true);
    settle();
    auto *image = child<QLabel>(m_panel, "imagelabel");
    QVERIFY(selectAuditRow(m_panel, QStringLiteral("SystemConfig_audit"), m_logoRow));
    // The 100 by 50 logo is shown at 72 by 36, which keeps its two-to-one ratio.
    QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), QSize(72, 36));
    QCOMPARE(child<QLabel>(m_panel, "detailsLabel")->text(),
             m_db->getAuditText(QStringLiteral("SystemConfig_audit"), m_logoRow));
    // Saves an image of the panel with the logo shown, under this name, through picturesupport.
    savePicture(m_panel, QStringLiteral("audittrailpanel-logo"));

    QVERIFY(selectAuditRow(m_panel, QStringLiteral("SystemConfig_audit"), m_plainConfigRow));
    // Selecting a config row without a logo clears the previous pixmap instead of keeping it.
    QVERIFY(image->pixmap(Qt::ReturnByValue).isNull());
}

void TestAuditTrailPanel::comments()
{
    child<QCheckBox>(m_panel, "maintenanceCheckBox")->setChecked(true);
    settle();
    QVERIFY(selectAuditRow(m_panel, QStringLiteral("Maintenance_audit"), m_secondRow));
    auto *comments = child<QLabel>(m_panel, "auditComments");
    QCOMPARE(comments->text(), QString());

    QString label;
    // Two comments go through the input dialog, one with markup and one of spaces only; the count
    // check below shows that both are stored.
    for (const QString &text : {QStringLiteral("Checked <b>by</b> QA"), QStringLiteral("   ")}) {
        m_modals->onNext([text, &label](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            // Records the title and prompt so they can be compared once after the loop.
            label = input->windowTitle() + QLatin1Char('|') + input->labelText();
            input->setTextValue(text);
            input->accept();
        });
        child<QPushButton>(m_panel, "addCommentButton")->click();
    }
    // Cancelled: nothing is stored.
    m_modals->rejectNext();
    child<QPushButton>(m_panel, "addCommentButton")->click();

    // The prompt ends in tabs and a space exactly as the panel sets it.
    QCOMPARE(label, QStringLiteral("Add Comments|Enter comments:\t\t\t\t\t "));
    const QString stored = m_db->getAuditComments(QStringLiteral("Maintenance_audit"), m_secondRow);
    const QStringList lines = stored.split(QLatin1Char('\n'));
    // Two lines: the cancelled dialog added none, and the comment of spaces was kept.
    QCOMPARE(lines.size(), 2);
    // Each stored line ends with ") - " followed by the text as typed, so the markup is stored
    // unchanged.
    QVERIFY2(lines.at(0).endsWith(QLatin1String(") - Checked <b>by</b> QA")), qPrintable(stored));
    QVERIFY2(lines.at(1).endsWith(QLatin1String(") -    ")), qPrintable(stored));
    QCOMPARE(comments->text(), QStringLiteral("COMMENTS:\n") + stored);
    // The label uses plain text, so "<b>" shows literally and is not rendered as bold.
    QCOMPARE(comments->textFormat(), Qt::PlainText);
    // Neither comment raised a message box.
    QVERIFY(m_modals->boxes().isEmpty());

    // The mark shows after a forced reload.
    child<QToolButton>(m_panel, "refresh")->click();
    settle();
    QVERIFY(selectAuditRow(m_panel, QStringLiteral("Maintenance_audit"), m_secondRow));
    QCOMPARE(table(m_panel)->currentIndex().siblingAtColumn(4).data().toString(),
             QStringLiteral("Successful"));
    // Column 7 reads 2, matching the two stored comment lines.
    QCOMPARE(table(m_panel)->currentIndex().siblingAtColumn(7).data().toInt(), 2);
}

void TestAuditTrailPanel::filterConditionsPersist()
{
    child<QCheckBox>(m_panel, "maintenanceCheckBox")->setChecked(true);
    settle();
    // filterByUser sets a User condition with the marker, so only the two seeded maintenance rows
    // match.
    filterByUser(*m_modals, m_panel, marker);
    QCOMPARE(column(m_panel, 1), (QStringList{marker, marker}));

    QStringList seen;
    // Inspects the filter dialog as it reopens: it collects the labels of the ticked conditions,
    // then the first value field, and then rejects the dialog.
    m_modals->onNext([&seen](QDialog *dialog) {
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            if (box->isChecked())
                seen << box->text();
        }
        seen << dialog->findChild<QLineEdit *>(QStringLiteral("1value"))->text();
        dialog->reject();
    });
    child<QToolButton>(m_panel, "filter")->click();
    // The reopened dialog still has User ticked and the marker filled in.
    QCOMPARE(seen, (QStringList{QStringLiteral("User"), marker}));
    // Rejecting the dialog leaves the applied filter in place.
    QCOMPARE(column(m_panel, 1), (QStringList{marker, marker}));
}

void TestAuditTrailPanel::connectionMembers()
{
    child<QCheckBox>(m_panel, "maintenanceCheckBox")->setChecked(true);
    settle();
    filterByUser(*m_modals, m_panel, marker);
    // While the connection is up, checkConnection changes neither the enabled state nor the
    // filtered rows.
    m_panel->checkConnection();
    QVERIFY(m_panel->isEnabled());
    QCOMPARE(column(m_panel, 1).size(), 2);

    m_db->disconnect();
    // With the connection closed, checkConnection disables the panel and empties the view.
    m_panel->checkConnection();
    settle();
    QVERIFY(!m_panel->isEnabled());
    QCOMPARE(table(m_panel)->model()->rowCount(), 0);

    QVERIFY2(signIn(*m_db, bothLogin, password), qPrintable(m_db->lastError()));
    // After signing back in, updateConnectionState enables the panel again.
    m_panel->updateConnectionState();
    settle();
    QVERIFY(m_panel->isEnabled());
    // The filter went with the connection.
    QCOMPARE(table(m_panel)->model()->rowCount(), model(m_panel)->rowCount());
    // At least the two seeded rows; other audit rows on a used server can add more.
    QVERIFY(model(m_panel)->rowCount() >= 2);
    QVERIFY(child<QCheckBox>(m_panel, "usersCheckBox")->isEnabled());
}

void TestAuditTrailPanel::dialogKeepsGeometry()
{
    // Differs from the default 800 by 600, so the second dialog proves that the stored value is
    // used.
    const QRect chosen(20, 30, 770, 540);
    {
        AuditTrailDialog dialog(m_db.get(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Audit Trail"));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(dialog.size(), QSize(800, 600));
        dialog.show();
        settle();
        savePicture(&dialog, QStringLiteral("audittraildialog"));
        dialog.setGeometry(chosen);
        // Closing hides the dialog and stores its geometry under Geometry/AuditDialogBox, which is
        // checked below.
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
        QVERIFY(!dialog.isVisible());
    }
    // A new dialog starts at the stored geometry instead of the default size.
    AuditTrailDialog again(m_db.get(), nullptr);
    QCOMPARE(again.geometry(), chosen);
    QCOMPARE(Settings::storedValue(QStringLiteral("Geometry/AuditDialogBox")).toRect(), chosen);
}

QTEST_MAIN(TestAuditTrailPanel)
#include "tst_audittrailpanel.moc"
