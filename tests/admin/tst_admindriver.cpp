// The management tool's headless demo driver, as scripts/run.sh admin runs
// it, on the test server: a user manager whose password is temporary gets
// through the sign-in and the forced change, and a picture of each page is
// left and named; the passwords are never printed.
#include "accounttestsupport.h"
#include "pgtestserver.h"
#include "settingkeys.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString Login = QStringLiteral("drvadmin");
const QString TemporaryPassword = QStringLiteral("Drv-Temporary4");

} // namespace

class TestAdminDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picturesOfThePagesAfterTheFirstSignIn();
};

void TestAdminDriver::initTestCase()
{
    QString error;
    QVERIFY2(PgTestServer::load(&error), qPrintable(error));
    QSqlDatabase super = PgTestServer::openAsSuperuser(QStringLiteral("superuser"));
    QVERIFY2(super.isOpen(), qPrintable(super.lastError().text()));
    QVERIFY2(PgTestServer::createUser(Login, TemporaryPassword, PermManageUsers, &error) > 0, qPrintable(error));
    QVERIFY(AccountTest::superExec(QStringLiteral("UPDATE UserAccounts SET tempPassword = 1 WHERE loginName = ?"),
                                   { Login }));
}

void TestAdminDriver::picturesOfThePagesAfterTheFirstSignIn()
{
    // The driver in this test's folder, reading the internal role's password
    // from the "kvcfg.ini" there.
    AccountTest::configureSystemPassword();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/admindriver");
    QFile::remove(program);
    QVERIFY(::link(ADMINDRIVER_PATH, QFile::encodeName(program).constData()) == 0
            || QFile::copy(QStringLiteral(ADMINDRIVER_PATH), program));

    // A settings store of its own naming the server, as the script makes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QSettings store(dir.filePath(QStringLiteral("config/Vaskerundorlemquistabylon/Korvalin2.conf")),
                        QSettings::IniFormat);
        store.setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
        store.setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());
    }
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    environment.insert(QStringLiteral("KORVALIN_PG_ADMINLOGIN"), Login);
    environment.insert(QStringLiteral("KORVALIN_PG_ADMINPASSWORD"), TemporaryPassword);
    driver.setProcessEnvironment(environment);
    driver.setProcessChannelMode(QProcess::MergedChannels);
    const QString output = dir.filePath(QStringLiteral("demo"));
    driver.start(program, { QStringLiteral("--output"), output, QStringLiteral("--timeout"), QStringLiteral("90") });
    const bool ended = driver.waitForFinished(120000);
    if (!ended)
        driver.kill();
    const QString out = QString::fromLocal8Bit(driver.readAll());
    QVERIFY2(ended && driver.exitStatus() == QProcess::NormalExit, qPrintable(out));
    QVERIFY2(driver.exitCode() == 0, qPrintable(out));

    for (const char* name : { "admin-users.png", "admin-system.png", "admin-audit.png", "admin-maintenance.png" }) {
        const QString path = QDir(output).filePath(QLatin1String(name));
        QVERIFY2(out.contains(path), qPrintable(out));
        QVERIFY2(!QImage(path).isNull(), name);
    }
    QVERIFY(!out.contains(TemporaryPassword));
    // The first sign-in's change went through: the password is no longer temporary.
    QCOMPARE(AccountTest::superValue(QStringLiteral("SELECT tempPassword FROM UserAccounts WHERE loginName = ?"),
                                     { Login })
                 .toInt(),
             0);
}

QTEST_MAIN(TestAdminDriver)
#include "tst_admindriver.moc"
