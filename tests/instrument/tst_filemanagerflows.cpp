// What happens to a run's file when the run ends, in each mode and for each
// way a run ends; the temporary file's later life (a reconnect, sign-out, the
// database's confirmation); saving, the unsaved-run prompt and replacing a
// file of the same name.
#include "filemanagerrig.h"
#include "messageproxy.h"
#include "simlink.h"
#include "simulator.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Nine results; index 4 is 45, the value a viewed finished run must show.
const float SomeResults[9] = { 41.0f, 42.0f, 43.0f, 44.0f, 45.0f, 46.0f, 47.0f, 48.0f, 49.0f };

// How the device stands after the flow: showing a file, or polling the instrument.
QString pollingState(const Kalvetor& device)
{
    // Any state other than the two viewing states counts as polling, Disconnected included.
    switch (device.state()) {
    case MpaState::ViewingSavedData:
        return QStringLiteral("viewing saved");
    case MpaState::ViewingNewData:
        return QStringLiteral("viewing new");
    default:
        return QStringLiteral("polling");
    }
}

// Suffixes without the dot, in the order of the names given; for example run.tmp gives tmp.
QStringList extensions(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names)
        result << QFileInfo(name).suffix();
    return result;
}

} // namespace

class TestFileManagerFlows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void afterRun_data();
    void afterRun();
    void databaseRunKeptUntilStored_data();
    void databaseRunKeptUntilStored();
    void unsavedRunSurvivesReconnect();
    void saveMeasurement();
    void runningMeasurementIsNotSaved();
    void unsavedMeasurementPrompt_data();
    void unsavedMeasurementPrompt();
    void replacingAFile();

private:
    // Answers the next modal dialog; a slot queues a handler with onNext or rejectNext before the
    // call that opens the dialog.
    ModalHelper modals;
    // One simulator serves every slot through the device's serial link.
    Simulator sim;
    // Shared by all slots; created in initTestCase and reset in cleanupTestCase while the
    // simulator still exists.
    std::unique_ptr<Kalvetor> device;
    QTemporaryDir store;
    // Replaced in init, which runs before every data row as well as every slot, so each row starts
    // from an empty save folder.
    std::unique_ptr<QTemporaryDir> folder;
};

void TestFileManagerFlows::initTestCase()
{
    // ResultStatus arrives as a QSignalSpy argument and is read back with value<ResultStatus>(),
    // which needs it registered.
    qRegisterMetaType<ResultStatus>();
    redirectUserStore(store);
    // A connected device, so that a restarted poll shows as polling.
    device = std::make_unique<Kalvetor>();
    device->setIntervalsForTesting(100, 5);
    QVERIFY(SimLink::connectSerial(sim, *device->link()));
    // Waits up to 10 s for the device to leave Disconnected over the simulated link.
    QTRY_VERIFY_WITH_TIMEOUT(device->state() != MpaState::Disconnected, 10000);
}

void TestFileManagerFlows::cleanupTestCase()
{
    device.reset();
    setDatabaseMode(false);
}

void TestFileManagerFlows::init()
{
    // The previous folder is removed with all its files as its QTemporaryDir is destroyed.
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    device->updatePolling();
}

void TestFileManagerFlows::afterRun_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<bool>("autoSaveRT");
    QTest::addColumn<QString>("end");           // finished, aborted, no frames, not created
    QTest::addColumn<QStringList>("remaining"); // extensions of the files left
    QTest::addColumn<QString>("reports");       // resultAvailable / fileSaved
    QTest::addColumn<QList<int>>("errors");     // codes on the device's error signal
    QTest::addColumn<QString>("state");

    const QList<int> none;
    const QList<int> aborted{ 300 };
    const QList<int> unreadable{ -1 };   // the opening's own code
    const QList<int> uncreated{ 201 };
    // One of four save modes; at most one of the three flags is set in each.
    struct Mode { const char* name; bool database, autoSave, autoSaveRT; };
    const Mode modes[] = { { "database", true, false, false },
                           { "automatic save", false, true, false },
                           { "automatic real-time save", false, false, true },
                           { "no automatic save", false, false, false } };
    for (const Mode& m : modes) {
        // Builds the row name as mode, end and fills the first four columns; each caller appends
        // the other four.
        const auto row = [&](const char* end) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(m.name, end)))
                   << m.database << m.autoSave << m.autoSaveRT << QString(end);
        };
        // Database mode always keeps a tmp and shows the saved run, with a different ResultStatus
        // for finished and aborted; a run without frames reports nothing and returns to polling.
        if (m.database) {
            row("finished") << QStringList{ "tmp" } << "resultAvailable 0" << none << "viewing saved";
            row("aborted") << QStringList{ "tmp" } << "resultAvailable 1" << aborted << "viewing saved";
            row("no frames") << QStringList{ "tmp" } << "" << unreadable << "polling";
        } else if (m.autoSave) {
            row("finished") << QStringList{ "klv" } << "fileSaved" << none << "viewing saved";
            row("aborted") << QStringList{ "klv" } << "fileSaved" << aborted << "viewing saved";
            row("no frames") << QStringList{ "klv" } << "fileSaved" << unreadable << "polling";
        } else if (m.autoSaveRT) {
            row("finished") << QStringList{ "klv" } << "fileSaved" << none << "polling";
            row("aborted") << QStringList{ "klv" } << "fileSaved" << aborted << "polling";
            row("no frames") << QStringList{ "klv" } << "fileSaved" << unreadable << "polling";
        } else {
            row("finished") << QStringList{ "tmp" } << "" << none << "viewing new";
            row("aborted") << QStringList{ "tmp" } << "" << aborted << "viewing new";
            row("no frames") << QStringList{ "tmp" } << "" << unreadable << "polling";
        }
        // In every mode a file that cannot be created leaves nothing and raises 201.
        row("not created") << QStringList() << "" << uncreated << "polling";
    }
}

void TestFileManagerFlows::afterRun()
{
    QFETCH(bool, database);
    QFETCH(bool, autoSave);
    QFETCH(bool, autoSaveRT);
    QFETCH(QString, end);
    QFETCH(QStringList, remaining);
    QFETCH(QString, reports);
    QFETCH(QList<int>, errors);
    QFETCH(QString, state);

    // A save folder that is a plain file cannot take the temporary file.
    QString saveDirectory = folder->path();
    // A plain file named not-a-folder is put where the rig expects the save folder.
    if (end == "not created") {
        saveDirectory = folder->filePath("not-a-folder");
        QFile blocker(saveDirectory);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    FileManagerRig rig(*device, saveDirectory, database, autoSave, autoSaveRT);
    QSignalSpy results(rig.files.get(), &FileManager::resultAvailable);
    QSignalSpy saved(rig.files.get(), &FileManager::fileSaved);
    QSignalSpy failures(device.get(), &Kalvetor::error);

    // Three frames, or none for the no frames rows.
    rig.record(end == "no frames" ? 0 : 3);
    if (end == "aborted")
        rig.abort();
    else
        rig.finish(SomeResults);

    QStringList left = filesIn(folder->path());
    // The blocking file is not a run file and is left out of the comparison.
    left.removeAll("not-a-folder");
    QCOMPARE(extensions(left), remaining);
    if (!left.isEmpty())
        QVERIFY(left.first().startsWith("Vanillin-B7-"));

    QStringList seen;
    // Every report must name the one remaining file; all resultAvailable reports come before all
    // fileSaved ones in the joined string, whatever order they were emitted in, and an empty
    // string means no report.
    for (const QList<QVariant>& r : results) {
        QCOMPARE(r.at(0).toString(), folder->filePath(left.value(0)));
        seen << QStringLiteral("resultAvailable %1").arg(int(r.at(1).value<ResultStatus>()));
    }
    for (const QList<QVariant>& s : saved) {
        QCOMPARE(s.at(0).toString(), folder->filePath(left.value(0)));
        seen << QStringLiteral("fileSaved");
    }
    QCOMPARE(seen.join(' '), reports);

    // Errors are matched in emission order; a -1 entry accepts 206 or 208, provided the message is
    // the file-view one.
    QCOMPARE(failures.count(), errors.size());
    for (int i = 0; i < errors.size(); ++i) {
        const int code = int(failures.at(i).at(0).value<MsgCode>());
        if (errors.at(i) == -1) {
            QVERIFY2(code == 206 || code == 208, qPrintable(QString::number(code)));
            QCOMPARE(failures.at(i).at(1).toString(), QString("Error in entering file view mode"));
        } else {
            QCOMPARE(code, errors.at(i));
        }
    }
    // An abort's message is checked on the last error raised.
    if (errors.contains(300))
        QCOMPARE(failures.last().at(1).toString(), QString("Data acquisition aborted"));
    QCOMPARE(pollingState(*device), state);

    // The run on view is the one just recorded.
    if (state.startsWith("viewing")) {
        // The rig records 40.0, 40.5 and 41.0; a finished run shows result 4 as 45 from
        // SomeResults, an aborted run -200.
        QCOMPARE(rig.data.temperatureSeries, (QVector<double>{ 40.0, 40.5, 41.0 }));
        if (end == "finished")
            QCOMPARE(rig.data.parameters.results[4], 45.0f);
        else
            QCOMPARE(rig.data.parameters.results[4], -200.0f);
    }
}

// In database mode the run's file goes only once the database has it; the
// main window confirms from its resultAvailable handler.
void TestFileManagerFlows::databaseRunKeptUntilStored_data()
{
    QTest::addColumn<bool>("autoSaveRT");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("settle");        // what settles the file later
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("stored, reconnect") << false << true << "full status" << QStringList();
    QTest::newRow("stored, sign-out") << false << true << "sign-out" << QStringList();
    QTest::newRow("stored, new measurement") << false << true << "maybe save" << QStringList();
    QTest::newRow("not stored, reconnect") << false << false << "full status" << QStringList{ "klv" };
    QTest::newRow("not stored, sign-out") << false << false << "sign-out" << QStringList{ "klv" };
    QTest::newRow("not stored, new measurement") << false << false << "maybe save" << QStringList{ "klv" };
    QTest::newRow("real-time, stored") << true << true << "" << QStringList();
    QTest::newRow("real-time, not stored") << true << false << "" << QStringList{ "klv" };
}

void TestFileManagerFlows::databaseRunKeptUntilStored()
{
    QFETCH(bool, autoSaveRT);
    QFETCH(bool, stored);
    QFETCH(QString, settle);
    QFETCH(QStringList, remaining);

    FileManagerRig rig(*device, folder->path(), true, false, autoSaveRT);
    FileManager* files = rig.files.get();
    // The handler confirms only in stored rows, standing in for the main window; a confirmed file
    // is removed once settled, an unconfirmed one is kept as klv.
    connect(files, &FileManager::resultAvailable, files, [files, stored](const QString& name) {
        if (stored)
            files->confirmResultStored(name);
    });
    rig.record(3);
    rig.finish(SomeResults);

    // Without real-time save the tmp is kept and viewed until a full status, resolveTempFile or
    // maybeSaveMeasurement, which must return true, settles it.
    if (!autoSaveRT) {
        // Viewed until something settles it.
        QCOMPARE(extensions(filesIn(folder->path())), QStringList{ "tmp" });
        QCOMPARE(pollingState(*device), QString("viewing saved"));
        if (settle == "full status")
            emit rig.data.fullStatusAvailable();
        else if (settle == "sign-out")
            files->resolveTempFile();
        else
            QVERIFY(files->maybeSaveMeasurement());
    } else {
        // With real-time save the file is settled during finish, and the device is back to polling
        // at once.
        QCOMPARE(pollingState(*device), QString("polling"));
    }
    QCOMPARE(extensions(filesIn(folder->path())), remaining);
    // Whichever way it was settled, no temporary file remains.
    QVERIFY(!files->hasTempFile());
}

// Without automatic save a finished run waits for the user; a reconnect
// keeps it under its automatic save name.
void TestFileManagerFlows::unsavedRunSurvivesReconnect()
{
    FileManagerRig rig(*device, folder->path(), false);
    QSignalSpy saved(rig.files.get(), &FileManager::fileSaved);
    rig.record(3);
    rig.finish(SomeResults);
    // The folder holds only the tmp; its automatic save name swaps the tmp suffix for klv,
    // chopped(3) keeping the dot.
    const QString temp = folder->filePath(filesIn(folder->path()).value(0));
    QCOMPARE(rig.files->autoSaveName(), temp.chopped(3) + "klv");

    // A full status, as after a reconnect, renames the tmp to that klv name, reports fileSaved
    // once and clears the automatic save name.
    emit rig.data.fullStatusAvailable();
    QCOMPARE(filesIn(folder->path()), QStringList{ QFileInfo(temp).completeBaseName() + ".klv" });
    QCOMPARE(saved.count(), 1);
    QVERIFY(!rig.files->hasTempFile());
    QCOMPARE(rig.files->autoSaveName(), QString());
}

void TestFileManagerFlows::saveMeasurement()
{
    FileManagerRig rig(*device, folder->path(), false);
    QVERIFY(!rig.files->saveMeasurement());   // no run yet

    rig.record(3);
    rig.finish(SomeResults);
    const QString chosen = folder->filePath("chosen.klv");
    QString title;
    QString filter;
    // Records the dialog's title and filter, then picks chosen.klv in it.
    modals.onNext([&](QDialog* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filter = dialog->nameFilters().join(';');
        ModalHelper::chooseFile(dialog, chosen);
    });
    QSignalSpy saved(rig.files.get(), &FileManager::fileSaved);
    QVERIFY(rig.files->saveMeasurement());
    QCOMPARE(title, QString("Save Measurement"));
    QCOMPARE(filter, QString("*.klv"));
    QCOMPARE(filesIn(folder->path()), QStringList{ "chosen.klv" });
    QCOMPARE(saved.count(), 1);
    // Saving switches the device to view the saved file, which holds the three recorded samples.
    QCOMPARE(pollingState(*device), QString("viewing saved"));
    QCOMPARE(rig.data.temperatureSeries.size(), 3);

    // Nothing left to save; a cancelled dialog saves nothing either.
    QVERIFY(!rig.files->saveMeasurement());
    rig.record(2, "Second");
    rig.finish(SomeResults);
    // The second run's dialog is cancelled, so its tmp stays beside chosen.klv.
    modals.rejectNext();
    QVERIFY(!rig.files->saveMeasurement());
    QCOMPARE(extensions(filesIn(folder->path())), (QStringList{ "tmp", "klv" }));
}

void TestFileManagerFlows::runningMeasurementIsNotSaved()
{
    FileManagerRig rig(*device, folder->path(), false);
    rig.record(2);
    // Acquiring makes both saveMeasurement and maybeSaveMeasurement refuse; each shows a warning
    // box that is closed with Ok.
    rig.data.acquisitionState = DataManager::Acquiring;
    for (bool prompt : { false, true }) {
        QString title;
        QString text;
        modals.onNext([&](QDialog* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(!(prompt ? rig.files->maybeSaveMeasurement() : rig.files->saveMeasurement()));
        QCOMPARE(title, QString("Warning"));
        QCOMPARE(text, QString("Measurement is currently running."));
    }
    // Still recording.
    rig.data.acquisitionState = DataManager::DataComplete;
    // Once the state is DataComplete, finish goes through and, without automatic save, leaves the
    // run as tmp.
    rig.finish(SomeResults);
    QCOMPARE(extensions(filesIn(folder->path())), QStringList{ "tmp" });
}

void TestFileManagerFlows::unsavedMeasurementPrompt_data()
{
    // button holds a QMessageBox::StandardButton as an int; answer is what maybeSaveMeasurement
    // must return.
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("remaining");
    // Save and Discard both return true, Discard leaving no file; Cancel returns false and keeps
    // the tmp.
    QTest::newRow("save") << int(QMessageBox::Save) << true << QStringList{ "chosen.klv" };
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << QStringList();
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << QStringList{ "tmp" };
}

void TestFileManagerFlows::unsavedMeasurementPrompt()
{
    QFETCH(int, button);
    QFETCH(bool, answer);
    QFETCH(QStringList, remaining);

    FileManagerRig rig(*device, folder->path(), false);
    // With nothing recorded yet it returns true without asking.
    QVERIFY(rig.files->maybeSaveMeasurement());   // nothing to save
    rig.record(3);
    rig.finish(SomeResults);

    QStringList texts;
    modals.onNext([&](QDialog* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        texts << box->windowTitle() << box->text() << box->informativeText();
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Save));
        if (button == QMessageBox::Save) {
            // Save opens a file dialog next; this handler is queued from inside the first one so
            // that it answers that second modal.
            modals.onNext([&](QDialog* next) { ModalHelper::chooseFile(next, folder->filePath("chosen.klv")); });
        }
        box->button(QMessageBox::StandardButton(button))->click();
    });
    QCOMPARE(rig.files->maybeSaveMeasurement(), answer);
    QCOMPARE(texts, (QStringList{ "Unsaved Measurement", "The measurement has not been saved.",
                                  "Do you want to save the current measurement?" }));
    QStringList left = filesIn(folder->path());
    // Only the tmp row compares suffixes, as the tmp's full name changes from run to run.
    if (remaining == QStringList{ "tmp" })
        left = extensions(left);
    QCOMPARE(left, remaining);
}

void TestFileManagerFlows::replacingAFile()
{
    FileManagerRig rig(*device, folder->path(), false);
    rig.record(3);
    rig.finish(SomeResults);
    const QString temp = folder->filePath(filesIn(folder->path()).value(0));
    // Keeps the tmp's bytes so the renamed file can be compared with them afterwards.
    const QByteArray run = [&] { QFile f(temp); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    // On a case-sensitive file system a name differing in case is another
    // file, and it is replaced like any other.
    const QString other = folder->path() + "/" + QFileInfo(temp).fileName().toLower();
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an older measurement");
    }
    // Renaming onto the existing file replaces its content with the run's bytes and leaves only
    // the target name in the folder.
    QVERIFY(rig.files->renameTempFile(other));
    QCOMPARE(filesIn(folder->path()), QStringList{ QFileInfo(other).fileName() });
    QFile f(other);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), run);
    f.close();

    // The temporary file's own name: nothing is removed, the run keeps it.
    rig.record(2, "Second");
    rig.finish(SomeResults);
    // The tmp's own name, rebuilt from the automatic save name by swapping klv for tmp; renaming
    // onto it succeeds and the file stays.
    const QString second = rig.files->autoSaveName().chopped(3) + "tmp";
    QVERIFY(rig.files->renameTempFile(second));
    QVERIFY(QFileInfo::exists(second));
    QVERIFY(!rig.files->hasTempFile());

    // Without a temporary file, or into a folder that is not there, nothing happens.
    QVERIFY(!rig.files->renameTempFile(folder->filePath("x.klv")));
    rig.record(2, "Third");
    rig.finish(SomeResults);
    // A target inside a missing folder fails, and the tmp is still held.
    QVERIFY(!rig.files->renameTempFile(folder->filePath("missing/x.klv")));
    QVERIFY(rig.files->hasTempFile());
}

QTEST_MAIN(TestFileManagerFlows)
#include "tst_filemanagerflows.moc"
