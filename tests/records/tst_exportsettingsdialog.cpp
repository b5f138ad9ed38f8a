// "Export Settings": the three event tabs read from the settings store, OK
// and Cancel, choosing a profile file and the editor's Save As reaching the tab.

#include "exportsettings.h"
#include "eventwait.h"
#include "exportsettingsdialog.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// The stored prefixes of the three tabs, in tab order; each event keeps an Enabled and a
// ProfileFileName key under its prefix, and the loops below pair index i with tab i.
const QStringList groups{QStringLiteral("Export/OnMelting/"), QStringLiteral("Export/OnSigning/"),
                         QStringLiteral("Export/OnDemand/")};

// Looks up a named child inside one page of the dialog's tab widget, where page 0 is melting, 1
// signing and 2 on-demand, the same order as groups.
template <typename T>
T *tabChild(ExportSettingsDialog &dialog, int tab, const char *name)
{
    return childNamed<T>(dialog.findChild<QTabWidget *>()->widget(tab), name);
}

// Presses one standard button of the dialog's button box directly, so OK and Cancel work without
// the dialog being shown.
void clickButton(ExportSettingsDialog &dialog, QDialogButtonBox::StandardButton button)
{
    dialog.findChild<QDialogButtonBox *>()->button(button)->click();
}

} // namespace

class TestExportSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void okStoresTheThreeEvents();
    void cancelStoresNothing();
    void storedSettingsShown();
    void browse();
    void editorSaveAsReachesTheTab();

private:
    // Lives for the whole run; it holds the program data, the user store and every file a test
    // writes.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFixture> m_settings;
    ModalHelper m_modal;
};

// Points ProgramData and the user store into the temporary folder before the settings fixture is
// made, so every read and write of the dialog lands in files this run owns.
void TestExportSettingsDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("ProgramData", QFile::encodeName(m_dir.filePath(QStringLiteral("programdata"))));
    redirectUserStore(m_dir);
    m_settings = std::make_unique<SettingsFixture>();
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), m_dir.path());
}

// Each test starts with no Export group stored, so every tab begins on its defaults, and with no
// answers queued for modal dialogs.
void TestExportSettingsDialog::init()
{
    userStore()->remove(QStringLiteral("Export"));
    m_modal.clear();
}

void TestExportSettingsDialog::cleanup()
{
    // Every answer a test queued for a file dialog or an editor must have been used up by the end
    // of that test.
    QCOMPARE(m_modal.pendingAnswers(), 0);
}

void TestExportSettingsDialog::form()
{
    ExportSettingsDialog dialog(nullptr);
    // The dialog is shown and its queued events handled before the picture is saved, so the
    // picture shows the settled form.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(handleQueuedEvents());
    savePicture(&dialog, QStringLiteral("exportsettingsdialog"));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Settings"));
    QVERIFY(!childNamed<QLabel>(&dialog, "descriptionLabel")->isEnabled());
    auto *tabs = dialog.findChild<QTabWidget *>();
    QCOMPARE(tabs->count(), 3);
    const QStringList tabTitles{"On-Melting Event", "On-Signing Event", "On-Demand (Manual)"};
    const QStringList groupTitles{"Enable Export on Melting Event", "Enable Export on Signing Event",
                                  "Enable On-Demand (Manual) Export"};
    for (int tab = 0; tab < 3; ++tab) {
        QCOMPARE(tabs->tabText(tab), tabTitles.at(tab));
        auto *box = tabChild<QGroupBox>(dialog, tab, "groupBox");
        QCOMPARE(box->title(), groupTitles.at(tab));
        // Nothing stored: disabled, on the default profile.
        QVERIFY(!box->isChecked());
        QCOMPARE(tabChild<QLineEdit>(dialog, tab, "fileNameEdit")->text(),
                 ExportSettings::defaultProfileFileName());
        // With its group unchecked, each tab's Edit button is expected to be disabled.
        QVERIFY(!tabChild<QPushButton>(dialog, tab, "editButton")->isEnabled());
    }
}

// Tab 0 is enabled with a path, tab 1 stays off with its name emptied, and tab 2 is enabled with a
// name holding a space; OK must write an Enabled and ProfileFileName pair for all three.
void TestExportSettingsDialog::okStoresTheThreeEvents()
{
    ExportSettingsDialog dialog(nullptr);
    tabChild<QGroupBox>(dialog, 0, "groupBox")->setChecked(true);
    tabChild<QLineEdit>(dialog, 0, "fileNameEdit")->setText(QStringLiteral("/profiles/melting.json"));
    tabChild<QLineEdit>(dialog, 1, "fileNameEdit")->clear();
    tabChild<QGroupBox>(dialog, 2, "groupBox")->setChecked(true);
    tabChild<QLineEdit>(dialog, 2, "fileNameEdit")->setText(QStringLiteral("not checked.json"));
    clickButton(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    auto store = userStore();
    // Row i holds the expected Enabled flag and file name for groups.at(i).
    const QList<QVariantList> expected{{true, "/profiles/melting.json"},
                                       {false, ""},
                                       {true, "not checked.json"}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(store->value(groups.at(i) + "Enabled").toBool(), expected.at(i).at(0).toBool());
        // An emptied name is stored empty, not left out.
        QVERIFY(store->contains(groups.at(i) + "ProfileFileName"));
        QCOMPARE(store->value(groups.at(i) + "ProfileFileName").toString(),
                 expected.at(i).at(1).toString());
    }
}

// Changes the signing tab and then cancels; afterwards no key at all may exist under Export.
void TestExportSettingsDialog::cancelStoresNothing()
{
    ExportSettingsDialog dialog(nullptr);
    tabChild<QGroupBox>(dialog, 1, "groupBox")->setChecked(true);
    tabChild<QLineEdit>(dialog, 1, "fileNameEdit")->setText(QStringLiteral("/x.json"));
    clickButton(dialog, QDialogButtonBox::Cancel);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // childGroups lists the top-level groups, so an index of -1 means nothing under Export was
    // written.
    QVERIFY(userStore()->childGroups().indexOf(QStringLiteral("Export")) < 0);
}

// Stores values for the signing tab only; a new dialog must show them there and leave the melting
// tab unchecked.
void TestExportSettingsDialog::storedSettingsShown()
{
    {
        // The block ends this store handle before the dialog is built and reads the values.
        auto store = userStore();
        store->setValue(groups.at(1) + "Enabled", true);
        store->setValue(groups.at(1) + "ProfileFileName", "/stored/signing.json");
    }
    ExportSettingsDialog dialog(nullptr);
    QVERIFY(!tabChild<QGroupBox>(dialog, 0, "groupBox")->isChecked());
    QVERIFY(tabChild<QGroupBox>(dialog, 1, "groupBox")->isChecked());
    QCOMPARE(tabChild<QLineEdit>(dialog, 1, "fileNameEdit")->text(),
             QStringLiteral("/stored/signing.json"));
}

void TestExportSettingsDialog::browse()
{
    const QString chosen = m_dir.filePath(QStringLiteral("chosen.json"));
    ExportSettingsDialog dialog(nullptr);
    tabChild<QGroupBox>(dialog, 2, "groupBox")->setChecked(true);
    auto *edit = tabChild<QLineEdit>(dialog, 2, "fileNameEdit");
    const QString before = edit->text();
    // An empty choice stands for a cancelled file dialog, which must leave the file name as it
    // was.
    m_modal.chooseNextFile(QString());
    tabChild<QToolButton>(dialog, 2, "selectFileNameButton")->click();
    QCOMPARE(edit->text(), before);

    // The second answer checks the file dialog's title and then chooses an existing file, whose
    // path must end up in the edit.
    m_modal.onNext([chosen](QDialog *files) {
        QCOMPARE(files->windowTitle(), QStringLiteral("Select Export Config File"));
        ModalHelper::chooseFile(files, chosen);
    });
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    tabChild<QToolButton>(dialog, 2, "selectFileNameButton")->click();
    QCOMPARE(edit->text(), chosen);
    // Each of the two clicks opened exactly one QFileDialog.
    QCOMPARE(m_modal.dialogClasses(), (QStringList{"QFileDialog", "QFileDialog"}));
}

void TestExportSettingsDialog::editorSaveAsReachesTheTab()
{
    // The original is a minimal profile with one column; the editor opens it from the tab's name,
    // and Save As writes the copy.
    const QString original = m_dir.filePath(QStringLiteral("original.json"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.json"));
    {
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"columns\":[{\"id\":1,\"name\":\"\"}],\"fileFormats\":1,\"version\":1}");
    }
    ExportSettingsDialog dialog(nullptr);
    tabChild<QGroupBox>(dialog, 0, "groupBox")->setChecked(true);
    auto *edit = tabChild<QLineEdit>(dialog, 0, "fileNameEdit");
    edit->setText(original);

    // In the editor: Save As to the copy, then OK, which saves the copy again.
    m_modal.onNext([](QDialog *editor) {
        childNamed<QPushButton>(editor, "saveAsButton")->click();
        editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The Save As inside the editor opens a file dialog, and this answers it with the copy's path;
    // the editor is recorded first because it opened first.
    m_modal.chooseNextFile(copy);
    tabChild<QPushButton>(dialog, 0, "editButton")->click();
    QCOMPARE(m_modal.dialogClasses(), (QStringList{"ExportProfileEditor", "QFileDialog"}));
    // The tab takes the name the editor last saved to.
    QCOMPARE(edit->text(), copy);
    QVERIFY(QFileInfo::exists(copy));

    // An editor cancelled leaves the name alone.
    m_modal.rejectNext();
    tabChild<QPushButton>(dialog, 0, "editButton")->click();
    QCOMPARE(edit->text(), copy);
}

QTEST_MAIN(TestExportSettingsDialog)
#include "tst_exportsettingsdialog.moc"
