// The system configuration page and its three pages on the test server,
// signed in as an administrator: the security policy's Apply, time-out and
// strength texts; new signing reasons, their names, bits and orders, and the
// refusal once all bits are taken; the report logo and flags; and the page
// following sign-out, sign-in and a session ended on the server.
#include "admintestsupport.h"
#include "picturesupport.h"
#include "reportcfgpanel.h"
#include "securitycfgpanel.h"
#include "signingcfgpanel.h"
#include "systempanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace AdminTest;
using namespace AccountTest;

namespace {

// Login the test signs in with; its server sessions are ended on purpose in sessionEndedOnServer.
const char Manager[] = "scadmin";
const char ManagerPassword[] = "System-pw-1";

// Counts SystemConfig_audit rows. Tests read the count before a second, unchanged Apply and expect
// it to stay the same.
int auditRows()
{
    return superValue(QStringLiteral("SELECT count(*) FROM SystemConfig_audit")).toInt();
}

// Reads one column of the newest SystemConfig row, the one with the highest systemCfgId. The
// column name is pasted into the SQL text, so only literal column names from this file are passed
// in.
QVariant storedConfig(const char* column)
{
    return superValue(QStringLiteral("SELECT %1 FROM SystemConfig ORDER BY systemCfgId DESC LIMIT 1")
                          .arg(QLatin1String(column)));
}

// Writes the value, bound as a parameter, into the same newest row that storedConfig reads, so a
// later read sees it. Returns superExec's success.
bool setStoredConfig(const char* column, const QVariant& value)
{
    return superExec(QStringLiteral("UPDATE SystemConfig SET %1 = ? WHERE systemCfgId = "
                                    "(SELECT max(systemCfgId) FROM SystemConfig)")
                         .arg(QLatin1String(column)),
                     { value });
}

// Turns the pixmap on the page's logoIcon label into an image, so previews can be compared pixel
// by pixel with QCOMPARE.
QImage previewOf(QWidget* page)
{
    return childNamed<QLabel>(page, "logoIcon")->pixmap(Qt::ReturnByValue).toImage();
}

// Expected preview of the bundled sample logo: smoothly scaled to 36 pixels high, the same height
// an uploaded logo gets in reportLogoUpload.
QImage samplePreview()
{
    return QPixmap(QStringLiteral(":/images/logo-sample.png")).scaledToHeight(36, Qt::SmoothTransformation).toImage();
}

} // namespace

// One signed-in connection serves every test. A new SystemPanel is built before each test and
// dropped after it, so widget state does not carry over between tests, but rows written to the
// server do.
class TestSystemPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void pagesAndList();
    void securityApplyUnchanged();
    void securityStoredTimeout();
    void securityStrengthTips();
    void reasonNames_data();
    void reasonNames();
    void newReasonsBitsAndOrders();
    void reasonsBeyondAllBits();
    void reportLogoUpload();
    void reportNotAnImage();
    void signOutAndIn();
    void sessionEndedOnServer();

private:
    template <typename T>
    T* page() const
    {
        // Returns the first child of type T in the current panel, or null if there is none. Each
        // configuration page has its own class, so T picks the page.
        return panel->findChild<T*>();
    }
    // Answers the new reason's question with the text and presses New Reason.
    void typeReason(const QString& text);
    QStringList reasonRows() const;

    std::unique_ptr<PostgreSQLdb> db;
    std::unique_ptr<SystemPanel> panel;
    // Records the message boxes and dialogs the panel opens. It is cleared in init, so each test
    // sees only its own.
    ModalHelper modals;
    // Holds the picture files written by the report tests for as long as the test object lives.
    QTemporaryDir files;
};

void TestSystemPanel::initTestCase()
{
    // prepare returns an error text, empty when the server is ready for the manager login.
    const QString error = prepare(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    db = signedInDatabase(QLatin1String(Manager), QLatin1String(ManagerPassword));
    QVERIFY(db);
}

void TestSystemPanel::init()
{
    modals.clear();
    // Every panel uses the one shared connection. updateConnectionState runs before the test reads
    // any field, so the pages reflect the signed-in administrator.
    panel = std::make_unique<SystemPanel>(db.get());
    panel->updateConnectionState();
    panel->resize(900, 540);
    panel->show();
}

void TestSystemPanel::cleanup()
{
    // Dropping the panel after each test means the next init loads a fresh one from the server.
    panel.reset();
}

void TestSystemPanel::cleanupTestCase()
{
    // finish runs only if initTestCase got as far as a connection.
    if (db)
        finish(*db);
}

void TestSystemPanel::typeReason(const QString& text)
{
    // The answer is registered before the click, because the click opens the input dialog modally
    // and returns only after it closes. A QVERIFY inside the lambda returns from the lambda only,
    // not from the test.
    modals.onNext([text](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), QStringLiteral("New Signing Reason"));
        QCOMPARE(input->labelText(), QStringLiteral("Enter a new signing reason. Click 'Apply' after adding."));
        input->setTextValue(text);
        input->accept();
    });
    childNamed<QPushButton>(page<SigningCfgPanel>(), "newReasonButton")->click();
}

QStringList TestSystemPanel::reasonRows() const
{
    QStringList names;
    // Each reason row has a label whose object name starts with name_. Their texts are collected
    // in findChildren order, which tests compare with the stored rows followed by the new ones.
    for (const QLabel* label : page<SigningCfgPanel>()->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("name_")))
            names << label->text();
    }
    return names;
}

void TestSystemPanel::pagesAndList()
{
    auto* list = childNamed<QListWidget>(panel.get(), "itemList");
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries << list->item(row)->text();
    QCOMPARE(entries, (QStringList{ QStringLiteral("Security Policy"), QStringLiteral("Signing Configuration"),
                                    QStringLiteral("Report Options") }));
    auto* stack = childNamed<QStackedWidget>(panel.get(), "stackedWidget");
    QCOMPARE(stack->count(), 3);
    // The panel opens on row 0, showing the security page.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(stack->currentWidget(), page<SecurityCfgPanel>());
    // A spin box holding the stored minimum login length shows the page was loaded from the
    // server.
    QCOMPARE(childNamed<QSpinBox>(panel.get(), "minUsernameLenBox")->value(), storedConfig("minUsernameLen").toInt());
    savePicture(panel.get(), QStringLiteral("admin-system-security"));
    // Changing the list row switches the stacked page: row 1 shows signing, row 2 shows report.
    list->setCurrentRow(1);
    QCOMPARE(stack->currentWidget(), page<SigningCfgPanel>());
    savePicture(panel.get(), QStringLiteral("admin-system-signing"));
    list->setCurrentRow(2);
    QCOMPARE(stack->currentWidget(), page<ReportCfgPanel>());
    savePicture(panel.get(), QStringLiteral("admin-system-report"));
}

void TestSystemPanel::securityApplyUnchanged()
{
    const int before = auditRows();
    // The spy is on the panel, not the page, so the time-out must reach the panel's own signal
    // when Apply is pressed.
    QSignalSpy timeout(panel.get(), &SystemPanel::inactivityTimeoutAvail);
    childNamed<QPushButton>(page<SecurityCfgPanel>(), "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Security policy is successfully updated"));
    QCOMPARE(timeout.count(), 1);
    QCOMPARE(timeout.at(0).at(0).toInt(), storedConfig("inactivityTimeout").toInt());
    // An Apply with nothing changed still reports success, but it adds no audit row.
    QCOMPARE(auditRows(), before);
}

void TestSystemPanel::securityStoredTimeout()
{
    const QVariant stored = storedConfig("inactivityTimeout");
    // 90 is written to the server directly, bypassing the page.
    QVERIFY(setStoredConfig("inactivityTimeout", 90));
    SecurityCfgPanel* security = page<SecurityCfgPanel>();
    QSignalSpy timeout(security, &SecurityCfgPanel::inactivityTimeoutAvail);
    security->load();
    // For a stored 90 the box shows 60, while the signal still carries the stored 90.
    QCOMPARE(childNamed<QSpinBox>(security, "inactivityTimeoutBox")->value(), 60);
    QCOMPARE(timeout.count(), 1);
    QCOMPARE(timeout.at(0).at(0).toInt(), 90);

    // Apply writes what the page shows.
    childNamed<QPushButton>(security, "applyButton")->click();
    // Apply stores the 60 on screen in place of 90.
    QCOMPARE(storedConfig("inactivityTimeout").toInt(), 60);
    // Restores the original value so later tests find the configuration as it was.
    QVERIFY(setStoredConfig("inactivityTimeout", stored));

    // Nothing signed in: the defaults.
    security->clear();
    QCOMPARE(childNamed<QSpinBox>(security, "minUsernameLenBox")->value(), 3);
    QCOMPARE(childNamed<QComboBox>(security, "pwdStrengthBox")->currentText(), QStringLiteral("Weak"));
    QCOMPARE(childNamed<QSpinBox>(security, "pwdExpiredBox")->value(), 180);
    QCOMPARE(childNamed<QSpinBox>(security, "maxLoginAttemptBox")->value(), 3);
    QCOMPARE(childNamed<QSpinBox>(security, "inactivityTimeoutBox")->value(), 15);
}

void TestSystemPanel::securityStrengthTips()
{
    auto* strength = childNamed<QComboBox>(panel.get(), "pwdStrengthBox");
    auto* info = childNamed<QToolButton>(panel.get(), "pwdStrengthInfo");
    // Tip i belongs to combo index i, that is, to level i + 1.
    const QStringList tips{
        QStringLiteral("Minimum 8 characters long"),
        QStringLiteral("Minimum 8 characters long, and must contain:\n- Uppercase letters,\n- Lowercase letters,\n"
                       "- Numbers"),
        QStringLiteral("Minimum 8 characters long, and must contain:\n- Uppercase letters,\n- Lowercase letters,\n"
                       "- Numbers,\n- Symbols: ~!@#$%^&*.,;_?")
    };
    // Levels run 3, 2, 1 so that the index changes on every step and the tool tip has to follow
    // each change. For level 2, index 1 must show the upper case, lower case and numbers tip.
    for (int level : { 3, 2, 1 }) {
        strength->setCurrentIndex(level - 1);
        QCOMPARE(info->toolTip(), tips.at(level - 1));
    }
}

void TestSystemPanel::reasonNames_data()
{
    // Each typed entry is entered in turn. rows are the rows expected after the stored ones, and
    // refusals is the number of Error boxes.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("refusals");
    // Outer blanks are trimmed and the inner blank becomes an underscore: " two words " gives
    // two_words.
    QTest::newRow("blanks") << QStringList{ " two words " } << QStringList{ "two_words" } << 0;
    // "TWO words" also becomes two_words. It differs only in case, so it is refused and one row
    // remains.
    QTest::newRow("same words, other case") << QStringList{ " two words ", "TWO words" }
                                            << QStringList{ "two_words" } << 1;
    // An apostrophe gets the whole entry refused.
    QTest::newRow("apostrophe") << QStringList{ "a'b" } << QStringList() << 1;
    // Nothing is left after trimming, so the entry is refused.
    QTest::newRow("all blank") << QStringList{ "   " } << QStringList() << 1;
    // The hyphen and digit stay; only the blank becomes an underscore, giving re-test_2.
    QTest::newRow("hyphen and digits") << QStringList{ "re-test 2" } << QStringList{ "re-test_2" } << 0;
}

void TestSystemPanel::reasonNames()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, rows);
    QFETCH(int, refusals);
    // Rows already on the page before typing; the new rows must follow them in this order.
    const QStringList stored = reasonRows();
    for (const QString& text : typed)
        typeReason(text);
    QCOMPARE(reasonRows(), stored + rows);
    // boxes() holds everything shown since init, so every box counted here must be a refusal.
    QCOMPARE(modals.boxes().size(), refusals);
    for (const ModalHelper::Box& box : modals.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.text, QStringLiteral("Invalid signing reason"));
    }
    // A stored name in another case is refused too.
    if (!stored.isEmpty()) {
        // Cleared so that titles() holds only the box for this one entry.
        modals.clear();
        typeReason(stored.first().toUpper());
        QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Error") });
    }
}

void TestSystemPanel::newReasonsBitsAndOrders()
{
    SigningCfgPanel* signing = page<SigningCfgPanel>();
    const QStringList names{ QStringLiteral("sc_first"), QStringLiteral("sc_second"), QStringLiteral("sc_third") };
    // Orders may repeat: the first two reasons both get 2.
    const QList<int> orders{ 2, 2, 5 };
    for (int i = 0; i < names.size(); ++i) {
        typeReason(names.at(i));
        // Each new row's order box is named order_ followed by the reason name.
        signing->findChild<QSpinBox*>(QStringLiteral("order_") + names.at(i))->setValue(orders.at(i));
    }
    // Only the second reason is made active; the other two are expected to be stored as 0.
    signing->findChild<QCheckBox*>(QStringLiteral("active_sc_second"))->setChecked(true);
    // Highest value in use before Apply. The new reasons should take the next bits above it.
    const int before = superValue(QStringLiteral("SELECT max(iValue) FROM SigningReasons")).toInt();
    childNamed<QPushButton>(signing, "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Signing configuration is successfully updated"));

    for (int i = 0; i < names.size(); ++i) {
        const QVariantList values{ names.at(i) };
        QCOMPARE(superValue(QStringLiteral("SELECT iValue FROM SigningReasons WHERE name = ?"), values).toInt(),
                 before << (i + 1));
        QCOMPARE(superValue(QStringLiteral("SELECT iOrder FROM SigningReasons WHERE name = ?"), values).toInt(),
                 orders.at(i));
        QCOMPARE(superValue(QStringLiteral("SELECT active FROM SigningReasons WHERE name = ?"), values).toInt(),
                 i == 1 ? 1 : 0);
    }

    // Applied again unchanged, nothing is written.
    const int audit = superValue(QStringLiteral("SELECT count(*) FROM SigningReasons_audit")).toInt();
    childNamed<QPushButton>(signing, "applyButton")->click();
    // last() is needed because titles() still holds the first Success box.
    QCOMPARE(modals.titles().last(), QStringLiteral("Success"));
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM SigningReasons_audit")).toInt(), audit);
}

void TestSystemPanel::reasonsBeyondAllBits()
{
    // The other bits taken by reasons of this test alone, removed after it.
    int highest = superValue(QStringLiteral("SELECT max(iValue) FROM SigningReasons")).toInt();
    // Doubles the highest value until it reaches 1 << 30, inserting one filler reason per step.
    // Starting from 8, the fillers get 16, 32 and so on up to 1 << 30, taking every bit up to bit
    // 30.
    for (int fill = 0; highest < (1 << 30); ++fill) {
        highest <<= 1;
        QVERIFY(superExec(QStringLiteral("INSERT INTO SigningReasons (name, iValue, iOrder, active) "
                                         "VALUES (?, ?, 0, 0)"),
                          { QStringLiteral("sc_fill_%1").arg(fill), highest }));
    }
    typeReason(QStringLiteral("sc_one_too_many"));
    childNamed<QPushButton>(page<SigningCfgPanel>(), "applyButton")->click();
    // Results are captured before the fillers are deleted, so the clean-up below still runs if one
    // of the checks fails.
    const bool refused = modals.titles() == QStringList{ QStringLiteral("Error") };
    const QString text = modals.lastBox().text;
    const int stored = superValue(QStringLiteral("SELECT count(*) FROM SigningReasons WHERE name = "
                                                 "'sc_one_too_many'"))
                           .toInt();
    // The backslashes escape the underscores, so LIKE matches only names starting with sc_fill_
    // and not any character in those places.
    QVERIFY(superExec(QStringLiteral("DELETE FROM SigningReasons WHERE name LIKE 'sc\\_fill\\_%'")));
    QVERIFY(refused);
    QCOMPARE(text, QStringLiteral("The signing reason sc_one_too_many cannot be added: all 31 reason values are in "
                                  "use."));
    // The refused reason must not be stored.
    QCOMPARE(stored, 0);
}

void TestSystemPanel::reportLogoUpload()
{
    ReportCfgPanel* report = page<ReportCfgPanel>();
    QImage picture(120, 40, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    const QString bmp = files.filePath(QStringLiteral("logo.bmp"));
    // The file is saved as BMP, so finding PNG in storage shows the panel converted it.
    QVERIFY(picture.save(bmp, "BMP"));

    // Supplies the path the file dialog opened by the upload button will return.
    modals.chooseNextFile(bmp);
    childNamed<QPushButton>(report, "uploadButton")->click();
    QVERIFY(modals.dialogClasses().contains(QStringLiteral("QFileDialog")));
    // The 40-pixel-high picture is shown scaled down to 36 pixels.
    QCOMPARE(previewOf(report).height(), 36);
    childNamed<QCheckBox>(report, "countryCheckBox")->setChecked(true);
    childNamed<QPushButton>(report, "applyButton")->click();
    QCOMPARE(modals.titles(), QStringList{ QStringLiteral("Success") });
    QCOMPARE(modals.lastBox().text, QStringLiteral("Report options are successfully updated"));

    const QByteArray logo = storedConfig("companyLogo").toByteArray();
    // The stored logo starts with the PNG signature, whatever format the chosen file had.
    QVERIFY(logo.startsWith("\x89PNG"));
    QImage stored;
    QVERIFY(stored.loadFromData(logo, "PNG"));
    // Converting back to RGB32 and matching the original shows no pixel changed on the way through
    // PNG.
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), picture);
    QCOMPARE(storedConfig("reportShowCountry").toInt(), 1);

    // Nothing pending any more: a second Apply writes nothing.
    const int before = auditRows();
    childNamed<QPushButton>(report, "applyButton")->click();
    QCOMPARE(modals.titles().last(), QStringLiteral("Success"));
    QCOMPARE(auditRows(), before);
    // Clears the country flag so later tests find it off.
    QVERIFY(setStoredConfig("reportShowCountry", 0));
}

void TestSystemPanel::reportNotAnImage()
{
    ReportCfgPanel* report = page<ReportCfgPanel>();
    // The file has a .png name but holds only text.
    const QString junk = files.filePath(QStringLiteral("junk.png"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();

    // Nothing pending: the preview turns to the sample, with no message.
    modals.chooseNextFile(junk);
    childNamed<QPushButton>(report, "uploadButton")->click();
    // With no logo pending, a file that is not a picture puts the sample back in the preview.
    QCOMPARE(previewOf(report), samplePreview());
    QVERIFY(modals.boxes().isEmpty());

    // A pending logo stays pending.
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 90, 200));
    const QString png = files.filePath(QStringLiteral("blue.png"));
    QVERIFY(picture.save(png, "PNG"));
    modals.chooseNextFile(png);
    childNamed<QPushButton>(report, "uploadButton")->click();
    // Preview of the pending blue logo, kept to compare after the failed upload.
    const QImage pending = previewOf(report);
    modals.chooseNextFile(junk);
    childNamed<QPushButton>(report, "uploadButton")->click();
    QCOMPARE(previewOf(report), pending);
    childNamed<QPushButton>(report, "applyButton")->click();
    QImage stored;
    QVERIFY(stored.loadFromData(storedConfig("companyLogo").toByteArray(), "PNG"));
    // Apply stores the pending blue logo, not the sample.
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), picture);
}

void TestSystemPanel::signOutAndIn()
{
    // Rows shown while signed in; the same rows must return after signing in again.
    const QStringList rows = reasonRows();
    QVERIFY(!rows.isEmpty());
    QVERIFY(db->signout(QString()));
    // The panel learns of the sign-out only when updateConnectionState is called.
    panel->updateConnectionState();
    QVERIFY(!panel->isEnabled());
    QVERIFY(reasonRows().isEmpty());
    // 15 is the default time-out shown when nobody is signed in, as securityStoredTimeout also
    // checks.
    QCOMPARE(childNamed<QSpinBox>(panel.get(), "inactivityTimeoutBox")->value(), 15);

    QVERIFY(db->signin(QLatin1String(Manager), QLatin1String(ManagerPassword), QString()));
    panel->updateConnectionState();
    QVERIFY(panel->isEnabled());
    QCOMPARE(reasonRows(), rows);
}

void TestSystemPanel::sessionEndedOnServer()
{
    // Shown on the report page with everything checked and a logo.
    childNamed<QListWidget>(panel.get(), "itemList")->setCurrentRow(2);
    // Every check box on the report page is set first, so clearing each one is visible afterwards.
    ReportCfgPanel* report = page<ReportCfgPanel>();
    for (QCheckBox* box : report->findChildren<QCheckBox*>())
        box->setChecked(true);
    // Ends every server session of the manager login. The count is above 0 only if at least one
    // session was found.
    QVERIFY(superValue(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                      "WHERE usename = ?"),
                       { QLatin1String(Manager) })
                .toInt()
            > 0);
    // checkConnection has to notice the ended session by itself; no updateConnectionState call is
    // made.
    panel->checkConnection();
    QVERIFY(!panel->isEnabled());
    for (QCheckBox* box : report->findChildren<QCheckBox*>())
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    QCOMPARE(previewOf(report), samplePreview());
    QVERIFY(reasonRows().isEmpty());
    // The list keeps its row even though the pages are cleared.
    QCOMPARE(childNamed<QListWidget>(panel.get(), "itemList")->currentRow(), 2);

    // The sign-out's result is ignored because the session is already gone. The sign-in restores a
    // connection for the tests that follow.
    db->signout(QString());
    QVERIFY(db->signin(QLatin1String(Manager), QLatin1String(ManagerPassword), QString()));
}

QTEST_MAIN(TestSystemPanel)
#include "tst_systempanel.moc"
