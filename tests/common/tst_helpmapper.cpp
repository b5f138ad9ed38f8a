// Context help against a stand-in viewer (FakeHelpViewer): a script named
// "assistant" beside the test that records its arguments, its starts and
// every line it is sent.
// What the program must not send is checked by sending a marker page after
// it: lines arrive in order, so the marker comes right after what was sent.
#include "commonconstants.h"
#include "eventwait.h"
#include "fakehelpviewer.h"
#include "helpeventfilter.h"
#include "helpmapper.h"
#include "modalhelper.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>

#include <signal.h>

// A second set of help identifiers, as the management tool has.
namespace ToolHelp {
// Q_NAMESPACE with Q_ENUM_NS gives this enum a QMetaEnum, which lets helpIdText find its keys. The
// values have gaps, so 7 has no key.
Q_NAMESPACE
enum class HelpId { MainWindow = 0, UserPanel = 2, MaintenancePanel = 9 };
Q_ENUM_NS(HelpId)
} // namespace ToolHelp

namespace {

// The page name that sentUpToMarker sends after whatever a test has just caused to be sent.
const char MarkerPage[] = "marker.html";

// The line the viewer records for an identifier, for example "activateIdentifier OptionsDialog".
QString identifierLine(const char* key)
{
    return QStringLiteral("activateIdentifier ") + QLatin1String(key);
}

QString pageLine(const char* page)
{
    return QStringLiteral("SetSource qthelp://") + QLatin1String(CommonConstants::HelpNamespace)
        + QStringLiteral("/doc/") + QLatin1String(page);
}

// keyClick sends both the press and the release of F1 to the widget.
void pressF1(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_F1);
}

} // namespace

// init gives each test a new viewer, window, panels and mapper. Line counts and starts therefore
// begin at zero in every test, and linesSeen marks how far sentUpToMarker has read.
class TestHelpMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void helpIdKeys();
    void nothingStartsBeforeHelpIsAsked();
    void dialogHelpRepeatsOnlyAfterAPage();
    void focusFollowsTheSetting();
    void panelsAndOtherIdentifierSets();
    void collectionFollowsTheMode();
    void restartedViewerGetsTheTopicAgain();
    void missingViewerIsReported();
    void filterLeavesTheDialogAsItWas();
    void viewerEndsWithTheMapper();

private:
    void makeMapper();
    // All the lines the current viewer has recorded, and how many times it has been started.
    QStringList sentLines() const { return viewer->sentLines(); }
    int starts() const { return viewer->starts(); }
    // The lines sent since the last look, up to the marker page sent now.
    QStringList sentUpToMarker();
    void focus(QWidget* widget);

    // The folder that holds the redirected user settings for the whole test run.
    QTemporaryDir store;
    std::unique_ptr<SettingsFixture> settings;
    std::unique_ptr<FakeHelpViewer> viewer;
    std::unique_ptr<QWidget> window;
    QLineEdit* panel = nullptr;
    QLineEdit* otherPanel = nullptr;
    HelpMapper* mapper = nullptr;
    // The number of recorded lines already returned or skipped. sentUpToMarker moves it forward.
    int linesSeen = 0;
    // Records the message boxes shown, which missingViewerIsReported then reads.
    ModalHelper modals;
};

void TestHelpMapper::initTestCase()
{
    // The settings store is redirected before SettingsFixture is built, and every test starts in
    // stand-alone mode.
    redirectUserStore(store);
    setDatabaseMode(false);
    settings = std::make_unique<SettingsFixture>();
    QVERIFY(FakeHelpViewer::install());
}

void TestHelpMapper::init()
{
    viewer = std::make_unique<FakeHelpViewer>();
    // Context-sensitive help is turned on again, because focusFollowsTheSetting and
    // collectionFollowsTheMode turn it off.
    Settings::setValue(QLatin1String(SettingKeys::ContextSensitiveHelp), true);
    linesSeen = 0;

    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    panel = new QLineEdit;
    otherPanel = new QLineEdit;
    layout->addWidget(panel);
    layout->addWidget(otherPanel);
    makeMapper();
    window->show();
    // Focus and key events reach the panels only when the window is active.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

// Builds the mapper for the main program's collection. collectionFollowsTheMode deletes it,
// changes the mode and calls this again, and the collection file then follows the new mode.
void TestHelpMapper::makeMapper()
{
    mapper = new HelpMapper(window.get(), qApp, HelpMapper::mainProgramCollection());
}

void TestHelpMapper::cleanup()
{
    // The window goes first, then the viewer, and the mode goes back to stand-alone for the next
    // test.
    window.reset();
    viewer.reset();
    setDatabaseMode(false);
}

QStringList TestHelpMapper::sentUpToMarker()
{
    HelpMapper::assistant()->showPage(QLatin1String(MarkerPage));
    const QString marker = pageLine(MarkerPage);
    // The test waits up to 5 s for the marker among the unread lines. On a timeout it returns "<no
    // marker>", so the caller's comparison fails with readable output.
    if (!QTest::qWaitFor([&] { return sentLines().mid(linesSeen).contains(marker); }, 5000))
        return { QStringLiteral("<no marker>") };
    // For example, with linesSeen at 0 and lines [A, marker], linesSeen becomes 2 and [A] is
    // returned. Because lines arrive in order, the marker is always last.
    QStringList lines = sentLines().mid(linesSeen);
    linesSeen += lines.size();
    lines.removeLast();
    return lines;
}

void TestHelpMapper::focus(QWidget* widget)
{
    // The window must be active before setFocus, and QTRY waits for the focus change to arrive.
    widget->activateWindow();
    QApplication::setActiveWindow(widget->window());
    QVERIFY(QTest::qWaitForWindowActive(widget->window()));
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

void TestHelpMapper::helpIdKeys()
{
    const QMetaEnum keys = QMetaEnum::fromType<HelpMapper::HelpId>();
    // There are 27 keys, and Installation at 26 is the last of them, so 27 has no text.
    QCOMPARE(keys.keyCount(), 27);
    QCOMPARE(HelpMapper::helpIdText(HelpMapper::HelpId::MainWindow), QStringLiteral("MainWindow"));
    QCOMPARE(HelpMapper::helpIdText(HelpMapper::HelpId::SampleInfoGB), QStringLiteral("SampleInfoGB"));
    QCOMPARE(HelpMapper::helpIdText(HelpMapper::HelpId::Installation), QStringLiteral("Installation"));
    QCOMPARE(int(HelpMapper::HelpId::Installation), 26);
    QCOMPARE(HelpMapper::helpIdText(HelpMapper::HelpId(27)), QString());
    // helpIdText also takes the enums of other sets, and a gap in such an enum gives an empty
    // string.
    QCOMPARE(HelpMapper::helpIdText(ToolHelp::HelpId::MaintenancePanel), QStringLiteral("MaintenancePanel"));
    QCOMPARE(HelpMapper::helpIdText(ToolHelp::HelpId(7)), QString());
}

void TestHelpMapper::nothingStartsBeforeHelpIsAsked()
{
    HelpMapper::registerWidget(panel, HelpMapper::HelpId::StatusView);
    // Registering a panel gives it ClickFocus.
    QCOMPARE(panel->focusPolicy(), Qt::ClickFocus);
    focus(otherPanel);
    focus(panel);

    QDialog dialog(window.get());
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::OptionsDialog);
    dialog.show();
    focus(&dialog);
    // Timers due within 200 ms are handled, so a viewer start that had been put off would show up
    // here.
    QVERIFY(handleTimersDueWithin(200));
    QVERIFY(!HelpMapper::assistant()->isRunning());
    QCOMPARE(starts(), 0);
}

void TestHelpMapper::dialogHelpRepeatsOnlyAfterAPage()
{
    QDialog dialog(window.get());
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::OptionsDialog);
    // The filter does not add the context-help title bar button.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    dialog.show();
    focus(&dialog);

    pressF1(&dialog);
    // A second F1 with nothing sent in between adds no further identifier line.
    pressF1(&dialog);
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("OptionsDialog") });
    // The viewer is started with the stand-alone collection from the doc folder beside the
    // program, with remote control on.
    const QStringList expectedArgs = {
        QStringLiteral("-collectionFile"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/doc/korvalin-sa.qhc"),
        QStringLiteral("-enableRemoteControl"),
    };
    QCOMPARE(viewer->arguments(), expectedArgs);

    // The marker was a page: the dialog's identifier goes out again.
    pressF1(&dialog);
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("OptionsDialog") });

    // Index with no registered panel in focus shows the index page.
    focus(otherPanel);
    // With no registered panel in focus, context help shows the index page.
    HelpMapper::showContextHelp();
    QCOMPARE(sentUpToMarker(), QStringList{ pageLine("index.html") });
    // All the requests went to one viewer, started once.
    QCOMPARE(starts(), 1);
}

void TestHelpMapper::focusFollowsTheSetting()
{
    // The index is shown first, so the viewer is running when the focus changes below.
    HelpMapper::showContextHelp();
    QCOMPARE(sentUpToMarker(), QStringList{ pageLine("index.html") });
    HelpMapper::registerWidget(panel, HelpMapper::HelpId::StatusView);
    HelpMapper::registerWidget(otherPanel, HelpMapper::HelpId::MeltPlot);
    QDialog dialog(window.get());
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::ThresholdDialog);

    focus(otherPanel);
    focus(panel);
    dialog.show();
    focus(&dialog);
    // With the setting on, each focus change to a registered panel or a filtered dialog sends its
    // identifier, in the order of the changes.
    QCOMPARE(sentUpToMarker(), (QStringList{ identifierLine("MeltPlot"), identifierLine("StatusView"),
                                             identifierLine("ThresholdDialog") }));

    // With the setting off, focus changes send nothing and only F1 sends the dialog's identifier.
    Settings::setValue(QLatin1String(SettingKeys::ContextSensitiveHelp), false);
    focus(panel);
    focus(&dialog);
    pressF1(&dialog);
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("ThresholdDialog") });
}

void TestHelpMapper::panelsAndOtherIdentifierSets()
{
    // Help > Index with a registered panel in focus shows the panel's page;
    // a panel may carry an identifier of another registered set.
    HelpMapper::registerWidget(panel, HelpMapper::HelpId::StatusView);
    // The same mapper accepts an identifier from another enum set.
    HelpMapper::registerWidget(otherPanel, ToolHelp::HelpId::UserPanel);
    focus(panel);
    HelpMapper::showContextHelp();
    focus(otherPanel);
    HelpMapper::showContextHelp();
    QCOMPARE(sentUpToMarker(), (QStringList{ identifierLine("StatusView"), identifierLine("UserPanel") }));

    // Registering again replaces the identifier.
    HelpMapper::registerWidget(panel, HelpMapper::HelpId::ImageLabel);
    focus(panel);
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("ImageLabel") });
}

void TestHelpMapper::collectionFollowsTheMode()
{
    delete mapper;
    setDatabaseMode(true);
    makeMapper();
    HelpMapper::showContextHelp();
    QCOMPARE(sentUpToMarker(), QStringList{ pageLine("index.html") });
    // The second argument is the collection file, here the database-mode one.
    QCOMPARE(viewer->arguments().value(1),
             QCoreApplication::applicationDirPath() + QStringLiteral("/doc/korvalin-db.qhc"));

    // A program with its own collection and namespace, which does not consult
    // the setting.
    delete mapper;
    HelpCollection tool;
    tool.fileName = QStringLiteral("korvalin-admin.qhc");
    tool.helpNamespace = QStringLiteral("org.example.tool");
    mapper = new HelpMapper(window.get(), qApp, tool);
    Settings::setValue(QLatin1String(SettingKeys::ContextSensitiveHelp), false);
    HelpMapper::showContextHelp();
    HelpMapper::registerWidget(panel, ToolHelp::HelpId::MaintenancePanel);
    focus(otherPanel);
    focus(panel);
    // Page lines here carry the tool's namespace, which pageLine does not build, so the test waits
    // for the exact lines instead of using the marker.
    QTRY_COMPARE(sentLines().mid(linesSeen),
                 (QStringList{ QStringLiteral("SetSource qthelp://org.example.tool/doc/index.html"),
                               identifierLine("MaintenancePanel") }));
    QCOMPARE(viewer->arguments().value(1),
             QCoreApplication::applicationDirPath() + QStringLiteral("/doc/korvalin-admin.qhc"));
}

void TestHelpMapper::restartedViewerGetsTheTopicAgain()
{
    QDialog dialog(window.get());
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::SampleInfoDialog);
    dialog.show();
    focus(&dialog);
    pressF1(&dialog);
    QTRY_COMPARE(sentLines(), QStringList{ identifierLine("SampleInfoDialog") });
    // The identifier line is counted as read without sending a marker.
    linesSeen = 1;

    // The user closes the viewer; the next F1 starts it and shows the topic.
    const qint64 pid = viewer->processId();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY(!HelpMapper::assistant()->isRunning());
    pressF1(&dialog);
    // The restarted viewer gets the dialog's identifier again, and the count shows a second start.
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("SampleInfoDialog") });
    QCOMPARE(starts(), 2);
}

void TestHelpMapper::missingViewerIsReported()
{
    const QString viewer = QCoreApplication::applicationDirPath() + QStringLiteral("/assistant");
    const QString hidden = viewer + QStringLiteral(".hidden");
    // The script is moved away, so the viewer cannot start.
    QVERIFY(QFile::rename(viewer, hidden));
    QDialog dialog(window.get());
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::ExposureDialog);
    dialog.show();
    focus(&dialog);
    pressF1(&dialog);
    HelpMapper::showContextHelp();
    // The script is restored before the checks, so a failed check cannot leave the other tests
    // without a viewer.
    QVERIFY(QFile::rename(hidden, viewer));

    // Both F1 and the Help menu call failed, and each reported with its own critical box.
    QCOMPARE(modals.boxes().size(), 2);
    QCOMPARE(modals.lastBox().title, QStringLiteral("Korvalin Documentation"));
    QCOMPARE(modals.lastBox().text, QStringLiteral("Unable to launch Assistant (%1)").arg(viewer));
    QCOMPARE(modals.lastBox().icon, QMessageBox::Critical);
    modals.clear();

    // Once it is back, the next F1 starts it.
    pressF1(&dialog);
    QCOMPARE(sentUpToMarker(), QStringList{ identifierLine("ExposureDialog") });
}

void TestHelpMapper::filterLeavesTheDialogAsItWas()
{
    QDialog dialog(window.get());
    // NoFocus is set first, so the test can see the filter change the policy and then restore it.
    dialog.setFocusPolicy(Qt::NoFocus);
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::OvenSettingDialog);
    QCOMPARE(dialog.focusPolicy(), Qt::ClickFocus);
    // Run again, the dialog has one filter, and F1 goes to the help only.
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::OvenSettingDialog);
    QCOMPARE(dialog.findChildren<HelpEventFilter*>().size(), 1);
    QCOMPARE(dialog.focusPolicy(), Qt::ClickFocus);
    // Deleting the filter gives the dialog back the focus policy it had before.
    delete dialog.findChild<HelpEventFilter*>();
    QCOMPARE(dialog.focusPolicy(), Qt::NoFocus);

    QWidget strong;
    strong.setFocusPolicy(Qt::StrongFocus);
    HelpMapper::installHelpFilter(&strong, HelpMapper::HelpId::OvenSettingDialog);
    // A policy already stronger than ClickFocus is left as it is.
    QCOMPARE(strong.focusPolicy(), Qt::StrongFocus);

    // A dialog that goes with its filter, and no filter without a widget.
    auto* shortLived = new QDialog(window.get());
    HelpMapper::installHelpFilter(shortLived, HelpMapper::HelpId::OvenSettingDialog);
    delete shortLived;
    // Neither a widget deleted with its filter nor a null widget may end the test.
    HelpMapper::installHelpFilter(nullptr, HelpMapper::HelpId::OvenSettingDialog);
}

void TestHelpMapper::viewerEndsWithTheMapper()
{
    HelpMapper::showContextHelp();
    QCOMPARE(sentUpToMarker(), QStringList{ pageLine("index.html") });
    const qint64 pid = viewer->processId();
    QVERIFY(pid > 0);
    // kill with signal 0 only probes whether the process exists, and 0 means it does.
    QCOMPARE(::kill(pid_t(pid), 0), 0);

    delete mapper;
    mapper = nullptr;
    QVERIFY(!HelpMapper::assistant());
    // Once the mapper is deleted, the probe fails with ESRCH, so the viewer process has ended.
    QCOMPARE(::kill(pid_t(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
    // Without a viewer, help asks nothing.
    HelpMapper::showContextHelp();
    // With no mapper, context help shows no message box.
    QVERIFY(modals.boxes().isEmpty());
}

QTEST_MAIN(TestHelpMapper)
#include "tst_helpmapper.moc"
