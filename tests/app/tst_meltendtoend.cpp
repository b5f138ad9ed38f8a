// A melt end to end on the throw-away server and the simulator: signed in
// through the window, connected through its connection dialog, run from the
// controls panel and halted before the stop temperature. The run is one
// document whose raw data is the file the file manager wrote and whose hash
// verifies; a run whose database sessions end meanwhile keeps its file, and
// the user is told once and signed out.

#include "controlsframe.h"
#include "crypto.h"
#include "datamanager.h"
#include "filemanager.h"
#include "instrumentregistration.h"
#include "kalvetor.h"
#include "messageproxy.h"
#include "picturesupport.h"
#include "serialsearch.h"
#include "settingkeys.h"
#include "simulator.h"
#include "storetestsupport.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace AccountTest;
using namespace StoreTest;

namespace {

const QString managerLogin = QStringLiteral("e2e_manager");
const QString managerPassword = QStringLiteral("E2e-Manager-Pw1");
const QString login = QStringLiteral("e2e_oper");
const QString password = QStringLiteral("E2e-User-Pw2x");
const QString incompleteNote = QStringLiteral("The run was incomplete. The kalvetor did not reach the Stop Temperature.");

// Picks the simulator's port in the connection dialog as the user does.
ModalHelper::Action connectTo(const QString& pty)
{
    return [pty](QDialog* dialog) {
        auto* table = childNamed<QTableWidget>(dialog, "tableWidget");
        const auto rowOfPty = [&] {
            for (int row = 0; row < table->rowCount(); ++row) {
                if (table->item(row, 0) && table->item(row, 0)->text() == pty)
                    return row;
            }
            return -1;
        };
        if (!QTest::qWaitFor([&] { return rowOfPty() >= 0; }, 10000)) {
            qWarning("The search did not find %s", qPrintable(pty));
            dialog->reject();
            return;
        }
        table->selectRow(rowOfPty());
        childNamed<QPushButton>(dialog, "connectButton")->click();
    };
}

} // namespace

class TestMeltEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void meltStoredAndLost();

private:
    // Starts a melt from the panel, lets a few frames come and halts it
    // (after the action, when there is one); the run's temporary file.
    bool meltAndHalt(MainWindow& window, const QString& batch, const std::function<void()>& meanwhile = {});

    QTemporaryDir work;
    Simulator sim;
    ModalHelper modal;
};

void TestMeltEndToEnd::initTestCase()
{
    QVERIFY(work.isValid());
    redirectUserStore(work);
    const QString error = prepare(managerLogin, managerPassword);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString createError;
    QVERIFY2(PgTestServer::createUser(login, password, PermViewData | PermOperate, &createError) > 0,
             qPrintable(createError));

    userStore()->setValue(QLatin1String(SettingKeys::DataSaveDirectory), work.filePath(QStringLiteral("data")));
    userStore()->setValue(QLatin1String(SettingKeys::NotifyExpiredTempCal), false);
    userStore()->setValue(QLatin1String(SettingKeys::ServerIpAddress), PgTestServer::host());
    userStore()->setValue(QLatin1String(SettingKeys::ServerPortNumber), PgTestServer::port());

    sim.setValue("SNUM", QByteArray::number(freshSerial()));
    sim.setTimeScale(100);
    sim.setValue("INIT", "41");
    sim.setValue("FINT", "51");
    sim.setValue("FRRA", "0.5");
    sim.setTemperature(41.0);
    // No reminder of an expired oven calibration (5 s after connecting)
    // comes between the boxes, however long a run takes.
    sim.setValue("$OCE", QByteArray::number(Korvalindb::fromQDate(QDate::currentDate().addYears(1))));
    QVERIFY(registerInstrument(sim, managerLogin, managerPassword));
}

void TestMeltEndToEnd::cleanupTestCase()
{
    QSqlDatabase::database(QStringLiteral("superuser")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("superuser"));
}

bool TestMeltEndToEnd::meltAndHalt(MainWindow& window, const QString& batch,
                                   const std::function<void()>& meanwhile)
{
    auto* panel = window.findChild<ControlsFrame*>();
    // Oven off at first; ready once the instrument has cooled from a halt.
    if (!QTest::qWaitFor([&] { return childNamed<QPushButton>(panel, "startButton")->isEnabled(); }, 30000))
        return false;
    auto* batchEdit = childNamed<QLineEdit>(panel, "batchNumberLineEdit");
    batchEdit->setText(batch);
    emit batchEdit->editingFinished();
    childNamed<QPushButton>(panel, "startButton")->click();
    if (!QTest::qWaitFor([&] { return window.device()->state() == MpaState::Melting
                                      && window.dataManager()->temperatureSeries.size() > 5; }, 20000))
        return false;
    if (meanwhile)
        meanwhile();
    childNamed<QPushButton>(panel, "haltButton")->click();
    return true;
}

void TestMeltEndToEnd::meltStoredAndLost()
{
    const QString pty = sim.startPty();
    QVERIFY(!pty.isEmpty());
    qputenv(SerialSearch::ExtraPortsVariable, QFile::encodeName(pty));
    // The window's own database object: the library's connections are
    // named, so a second one in this process would take them over.
    auto* db = new PostgreSQLdb(QStringLiteral("Korvalin"));
    auto window = signedInWindow(modal, login, password, db, connectTo(pty));
    qunsetenv(SerialSearch::ExtraPortsVariable);
    QVERIFY(QTest::qWaitFor([&] { return window->device()->link()->isReady(); }, 10000));
    window->device()->setIntervalsForTesting(200, 5);
    auto* panel = window->findChild<ControlsFrame*>();
    QVERIFY(panel);
    auto* chemical = childNamed<QLineEdit>(panel, "chemicalNameLineEdit");
    QVERIFY(QTest::qWaitFor([&] { return window->device()->state() == MpaState::OvenOff; }, 20000));
    chemical->setText(QStringLiteral("Vanillin"));
    emit chemical->editingFinished();

    // The run's file as the file manager wrote it, read once the window has
    // stored the run and before it is discarded.
    QByteArray written;
    QString writtenName;
    connect(window->fileManager(), &FileManager::resultAvailable, this, [&](const QString& fileName) {
        writtenName = fileName;
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly))
            written = file.readAll();
    });

    const int before = lastDocId();
    QVERIFY(meltAndHalt(*window, QStringLiteral("E2E-1")));
    QVERIFY(QTest::qWaitFor([&] { return lastDocId() > before; }, 30000));
    const int docId = lastDocId();
    QCOMPARE(docId, before + 1);
    QVERIFY(!written.isEmpty());
    QCOMPARE(superValue(QStringLiteral("SELECT count(*) FROM vDocuments WHERE docId = ?"), { docId }).toInt(), 1);
    QCOMPARE(superValue(QStringLiteral("SELECT fileName FROM Documents WHERE docId = ?"), { docId }).toString(),
             writtenName);
    const QByteArray stored = superValue(QStringLiteral("SELECT lo_get(contentId) FROM Documents WHERE docId = ?"),
                                         { docId }).toByteArray();
    QCOMPARE(stored.size(), written.size());
    QVERIFY(stored == written);
    DocRecord doc;
    QVERIFY(db->getDocument(docId, doc));
    QCOMPARE(doc.batch, QStringLiteral("E2E-1"));
    QCOMPARE(Crypto::computeDocHash(doc, db->serverTimeZone()), doc.hash);
    QVERIFY(QTest::qWaitFor([&] { return !docComments(docId).isEmpty(); }, 5000));
    QCOMPARE(docComments(docId), QStringList{ bySystem(incompleteNote) });
    savePicture(window.get(), QStringLiteral("meltendtoend"));

    // The user's sessions end mid-run: the run is not stored, its file stays
    // as a data file beside the others, and once the run is over one box says
    // so and names the file; the user is signed out.
    modal.clear();
    // A new measurement: the stored run goes without a question.
    actionNamed(window.get(), QStringLiteral("actionNew"))->trigger();
    QCOMPARE(modal.boxes().size(), 0);
    QVERIFY(meltAndHalt(*window, QStringLiteral("E2E-2"), [this] {
        QVERIFY(superExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE usename = 'e2e_oper'")));
        // The box, then the sign-in that comes back once it is closed.
        modal.clear();
        modal.answerNext(QMessageBox::Ok);
        modal.rejectNext();
    }));
    QVERIFY(QTest::qWaitFor([&] { return modal.pendingAnswers() == 0; }, 30000));
    QCOMPARE(lastDocId(), docId);
    const QString klv = QFileInfo(writtenName).path() + QLatin1Char('/') + QFileInfo(writtenName).completeBaseName()
        + QStringLiteral(".klv");
    QVERIFY(QFileInfo::exists(klv));
    QCOMPARE(modal.dialogClasses(), (QStringList{ "QMessageBox", "SigninExDialog" }));
    QCOMPARE(modal.lastBox().title, QStringLiteral("Database Connection Closed"));
    QCOMPARE(modal.lastBox().text, Korvalindb::connectionLostText() + QStringLiteral("\n\nThe run was not stored in "
                                                                                 "the database. Its data file is kept as %1.")
                                                                          .arg(QDir::toNativeSeparators(klv)));
    QCOMPARE(MainWindow::userFlags(), 0);
}

QTEST_MAIN(TestMeltEndToEnd)
#include "tst_meltendtoend.moc"
