// The export profile editor: a new profile and a stored one, picking and
// returning fields, custom names, what a save writes, and saves that fail
// or are cancelled (the editor then stays open with its edits).

#include "export.h"
#include "eventwait.h"
#include "exportprofileeditor.h"
#include "filetestsupport.h"
#include "modalhelper.h"
#include "onetieritemmode.h"
#include "picturesupport.h"
#include "settingkeys.h"
#include "settingstestsupport.h"
#include "widgetlookup.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// The profile holds columns 0, 1 (with the custom name "Sample") and 37. fileFormats 3 is CSV (1)
// plus XML (2), sortOrder 1 is descending, and the version is 4.
const QByteArray chemicalAsSample
    = "{\"columns\":[{\"id\":0,\"name\":\"\"},{\"id\":1,\"name\":\"Sample\"},"
      "{\"id\":37,\"name\":\"\"}],\"csvDelimiter\":\";\",\"exportPath\":\"/exports\","
      "\"fileFormats\":3,\"fileNamePrefix\":\"Lab-\",\"sortOrder\":1,"
      "\"timestampFormat\":\"yyyyMMdd\",\"version\":4}";

QTreeView *view(ExportProfileEditor &editor, const char *name)
{
    return childNamed<QTreeView>(&editor, name);
}

QStandardItemModel *model(ExportProfileEditor &editor, const char *name)
{
    // qobject_cast gives null when the view's model is not a QStandardItemModel.
    return qobject_cast<QStandardItemModel *>(view(editor, name)->model());
}

// The texts of the exported list, in order.
QStringList exported(ExportProfileEditor &editor)
{
    QStringList texts;
    QStandardItemModel *list = model(editor, "exportedFieldsTreeView");
    for (int row = 0; row < list->rowCount(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// The field texts under the group node of the available tree.
QStringList available(ExportProfileEditor &editor, const QString &group)
{
    QStringList texts;
    QStandardItemModel *tree = model(editor, "availFieldsTreeView");
    const QList<QStandardItem *> nodes = tree->findItems(group);
    // For a missing group, this returns a readable marker in place of the list, so the comparison
    // fails and shows the group name.
    if (nodes.isEmpty())
        return {QStringLiteral("no group ") + group};
    for (int row = 0; row < nodes.first()->rowCount(); ++row)
        texts << nodes.first()->child(row)->text();
    return texts;
}

int availableCount(ExportProfileEditor &editor)
{
    QStandardItemModel *tree = model(editor, "availFieldsTreeView");
    int count = 0;
    // Top-level rows are group nodes, and their children are the fields still available.
    for (int group = 0; group < tree->rowCount(); ++group)
        count += tree->item(group)->rowCount();
    return count;
}

void select(QTreeView *tree, const QModelIndexList &indexes)
{
    // The old selection is cleared first, so only the given rows end up picked.
    tree->selectionModel()->clearSelection();
    for (const QModelIndex &index : indexes)
        tree->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void clickOk(ExportProfileEditor &editor)
{
    // Clicking OK goes through the editor's own accept path, which is where the save happens.
    editor.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty object, so the value() checks fail instead of reading
    // anything stale.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestExportProfileEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newProfile();
    void storedProfile();
    void addAndRemove();
    void listStaysFlat();
    void customName();
    void csvDelimiterHiddenAndKept();
    void okSavesTheForm();
    void failedSaveKeepsTheEditorOpen();
    void cancelledSaveAsKeepsTheEditorOpen();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFixture> m_settings;
    // m_modal answers the editor's message boxes and dialogs with answers queued in advance.
    // cleanup then checks that every queued answer was used.
    ModalHelper m_modal;
};

void TestExportProfileEditor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    redirectUserStore(m_dir);
    m_settings = std::make_unique<SettingsFixture>();
    // A new profile takes its location from this setting, so it should equal m_dir.path().
    Settings::setValue(QLatin1String(SettingKeys::DataSaveDirectory), m_dir.path());
}

void TestExportProfileEditor::init()
{
    m_modal.clear();
    // Several tests save over sample.json, so it is written fresh before each one.
    QVERIFY(FileTest::writeFile(path(QStringLiteral("sample.json")), chemicalAsSample));
}

void TestExportProfileEditor::cleanup()
{
    QCOMPARE(m_modal.pendingAnswers(), 0);
}

void TestExportProfileEditor::newProfile()
{
    const QString missing = path(QStringLiteral("missing.json"));
    ExportProfileEditor editor(missing, nullptr);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Export Settings Editor - New Profile"));
    // The warning comes later, not while the editor is made.
    QVERIFY(m_modal.boxes().isEmpty());
    // Waits for the first box, which the editor posts only after it has been made.
    QVERIFY(m_modal.waitForBoxes(0, 10000));
    QCOMPARE(m_modal.boxes().first().title, QStringLiteral("Export Settings"));
    QCOMPARE(m_modal.boxes().first().text,
             QStringLiteral("Failed to load export settings from file:\n") + missing);

    // With nothing exported, all 39 columns are offered across the groups.
    QCOMPARE(availableCount(editor), 39);
    QCOMPARE(available(editor, QStringLiteral("Instrument")),
             (QStringList{"InstrumentName", "InstrumentSerial", "OvenCalibratedDate",
                          "CameraCalibratedDate"}));
    QCOMPARE(exported(editor), QStringList());
    QCOMPARE(childNamed<QLineEdit>(&editor, "fileLocationEdit")->text(), m_dir.path());
    QCOMPARE(childNamed<QLineEdit>(&editor, "fileNamePrefixEdit")->text(),
             QStringLiteral("ExportedData-"));
    QCOMPARE(childNamed<QLineEdit>(&editor, "fileNameTimestampEdit")->text(),
             QStringLiteral("yyyyMMdd-hhmmss"));
    QVERIFY(childNamed<QCheckBox>(&editor, "csvCheckBox")->isChecked());
    QVERIFY(!childNamed<QCheckBox>(&editor, "xmlCheckBox")->isChecked());
    QVERIFY(childNamed<QRadioButton>(&editor, "ascendingRadioButton")->isChecked());
    QCOMPARE(childNamed<QLabel>(&editor, "emptyPlaceHolder")->text(), QString());
}

void TestExportProfileEditor::storedProfile()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // A warning would come half a second after the editor was made.
    QVERIFY(handleTimersDueWithin(600));
    QVERIFY(m_modal.boxes().isEmpty());
    savePicture(&editor, QStringLiteral("exportprofileeditor"));

    QCOMPARE(editor.windowTitle(), QStringLiteral("Export Settings Editor - sample.json"));
    // A column with a custom name shows as the field name followed by the name in quotes.
    QCOMPARE(exported(editor),
             (QStringList{"MeasurementId", "Chemical (\"Sample\")", "SigningReason"}));
    QStandardItem *chemical = model(editor, "exportedFieldsTreeView")->item(1);
    QCOMPARE(chemical->data(ExportProfileEditor::ExportIdRole).toInt(), int(Export::Chemical));
    QCOMPARE(chemical->data(ExportProfileEditor::ExportNameRole).toString(), QStringLiteral("Sample"));
    // MeasurementId and Chemical are exported, so they are missing here. 39 - 3 exported leaves 36
    // available.
    QCOMPARE(available(editor, QStringLiteral("Sample Information")),
             (QStringList{"Batch", "MeasurementNotes", "AcquiredDateTime", "AcquirerLoginName",
                          "AcquirerFirstName", "AcquirerMiddleName", "AcquirerLastName"}));
    QCOMPARE(availableCount(editor), 36);
    QCOMPARE(childNamed<QLineEdit>(&editor, "fileLocationEdit")->text(),
             QStringLiteral("/exports"));
    QVERIFY(childNamed<QCheckBox>(&editor, "xmlCheckBox")->isChecked());
    QVERIFY(childNamed<QRadioButton>(&editor, "descendingRadioButton")->isChecked());
    QCOMPARE(childNamed<QLineEdit>(&editor, "csvDelimiterEdit")->text(),
             QStringLiteral(";"));
}

void TestExportProfileEditor::addAndRemove()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    QTreeView *tree = view(editor, "availFieldsTreeView");
    QStandardItemModel *treeModel = model(editor, "availFieldsTreeView");
    auto *add = childNamed<QPushButton>(&editor, "addFieldButton");
    auto *remove = childNamed<QPushButton>(&editor, "removeFieldButton");

    // A group node adds nothing.
    select(tree, {treeModel->index(2, 0)});
    add->click();
    QCOMPARE(exported(editor).size(), 3);

    // Two fields, picked in reverse, are added in the tree's order.
    const QModelIndex melting = treeModel->index(1, 0);
    // Children 2 and 0 of Melting Configuration are HeatingRate and StartTemperature. They are
    // appended in tree order, StartTemperature first, whatever order they were picked in.
    select(tree, {treeModel->index(2, 0, melting), treeModel->index(0, 0, melting)});
    add->click();
    QCOMPARE(exported(editor), (QStringList{"MeasurementId", "Chemical (\"Sample\")", "SigningReason",
                                            "StartTemperature", "HeatingRate"}));
    QCOMPARE(available(editor, QStringLiteral("Melting Configuration")),
             (QStringList{"StopTemperature", "OnsetThreshold", "SingleThreshold", "ClearThreshold"}));

    // Back to the end of their groups, the custom name kept.
    QStandardItemModel *list = model(editor, "exportedFieldsTreeView");
    // Rows 1 and 3 are Chemical and StartTemperature. Each goes back to the end of its group, not
    // to its old place, so StartTemperature now follows ClearThreshold.
    select(view(editor, "exportedFieldsTreeView"), {list->index(1, 0), list->index(3, 0)});
    remove->click();
    QCOMPARE(exported(editor), (QStringList{"MeasurementId", "SigningReason", "HeatingRate"}));
    QCOMPARE(available(editor, QStringLiteral("Melting Configuration")),
             (QStringList{"StopTemperature", "OnsetThreshold", "SingleThreshold", "ClearThreshold",
                          "StartTemperature"}));
    QCOMPARE(available(editor, QStringLiteral("Sample Information")).last(),
             QStringLiteral("Chemical (\"Sample\")"));

    // Added again, it keeps its name.
    const QModelIndex sample = treeModel->index(0, 0);
    // Chemical was put back at the end of Sample Information, so it is that group's last child.
    select(tree, {treeModel->index(treeModel->rowCount(sample) - 1, 0, sample)});
    add->click();
    QCOMPARE(exported(editor).last(), QStringLiteral("Chemical (\"Sample\")"));
    // Row 3 because the list now reads MeasurementId, SigningReason, HeatingRate, Chemical. The
    // name role still holds "Sample".
    QCOMPARE(list->item(3)->data(ExportProfileEditor::ExportNameRole).toString(),
             QStringLiteral("Sample"));
}

void TestExportProfileEditor::listStaysFlat()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    auto *list = qobject_cast<OneTierItemMode *>(view(editor, "exportedFieldsTreeView")->model());
    QVERIFY(list);
    // Only the root accepts drops, never an item, so dragging can reorder the rows but never nest
    // one under another.
    QVERIFY(!(list->flags(list->index(0, 0)) & Qt::ItemIsDropEnabled));
    QVERIFY(list->flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    QVERIFY(list->flags(list->index(0, 0)) & Qt::ItemIsDragEnabled);
    QCOMPARE(view(editor, "exportedFieldsTreeView")->dragDropMode(), QAbstractItemView::InternalMove);
}

void TestExportProfileEditor::customName()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    QTreeView *list = view(editor, "exportedFieldsTreeView");
    // findChild returns the first QAction child, and the checks below confirm it is the customize
    // action.
    QAction *customize = editor.findChild<QAction *>();
    QVERIFY(customize);
    QCOMPARE(customize->text(), QStringLiteral("Customize Field Name..."));

    // Renamed as typed, spaces and all; then cleared; cancelling changes nothing.
    list->setCurrentIndex(list->model()->index(0, 0));
    m_modal.onNext([](QDialog *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QCOMPARE(input->windowTitle(), QStringLiteral("Customize Field Name"));
        QCOMPARE(input->textValue(), QString());
        input->setTextValue(QStringLiteral(" Meas no "));
        input->accept();
    });
    customize->trigger();
    // The typed text is kept as it is, with its spaces.
    QCOMPARE(exported(editor).first(), QStringLiteral("MeasurementId (\" Meas no \")"));

    list->setCurrentIndex(list->model()->index(1, 0));
    m_modal.onNext([](QDialog *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        // The dialog opens with the existing custom name filled in. Clearing it drops the quoted
        // part from the text.
        QCOMPARE(input->textValue(), QStringLiteral("Sample"));
        input->setTextValue(QString());
        input->accept();
    });
    customize->trigger();
    QCOMPARE(exported(editor).at(1), QStringLiteral("Chemical"));

    list->setCurrentIndex(list->model()->index(2, 0));
    // Rejecting the dialog leaves the name unchanged.
    m_modal.rejectNext();
    customize->trigger();
    QCOMPARE(exported(editor).at(2), QStringLiteral("SigningReason"));

    clickOk(editor);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    const QJsonArray columns = readJson(path(QStringLiteral("sample.json")))
                                   .value(QStringLiteral("columns")).toArray();
    QCOMPARE(columns.size(), 3);
    QCOMPARE(columns.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral(" Meas no "));
    // A cleared name is written as an empty string.
    QVERIFY(columns.at(1).toObject().value(QStringLiteral("name")).isString());
    QCOMPARE(columns.at(1).toObject().value(QStringLiteral("name")).toString(), QString());
}

void TestExportProfileEditor::csvDelimiterHiddenAndKept()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *container = childNamed<QWidget>(&editor, "csvDelimiterEditContainer");
    auto *label = childNamed<QLabel>(&editor, "csvDelimiterLabel");
    QVERIFY(container->isVisible() && label->isVisible());
    // Unchecking CSV hides the delimiter field and its label. The saved formats become XML only
    // (2), yet the delimiter ";" is still written.
    childNamed<QCheckBox>(&editor, "csvCheckBox")->setChecked(false);
    QVERIFY(!container->isVisible() && !label->isVisible());
    clickOk(editor);
    const QJsonObject saved = readJson(path(QStringLiteral("sample.json")));
    QCOMPARE(saved.value(QStringLiteral("fileFormats")).toInt(), int(Export::XML));
    QCOMPARE(saved.value(QStringLiteral("csvDelimiter")).toString(), QStringLiteral(";"));
}

void TestExportProfileEditor::okSavesTheForm()
{
    ExportProfileEditor editor(path(QStringLiteral("sample.json")), nullptr);
    childNamed<QLineEdit>(&editor, "fileLocationEdit")->setText(QStringLiteral("/elsewhere"));
    childNamed<QLineEdit>(&editor, "fileNamePrefixEdit")->clear();
    childNamed<QLineEdit>(&editor, "fileNameTimestampEdit")->setText(QStringLiteral("hhmm"));
    childNamed<QCheckBox>(&editor, "xmlCheckBox")->setChecked(false);
    childNamed<QLineEdit>(&editor, "csvDelimiterEdit")->setText(QStringLiteral("\\t"));
    childNamed<QRadioButton>(&editor, "ascendingRadioButton")->setChecked(true);
    QStandardItemModel *list = model(editor, "exportedFieldsTreeView");
    // Row 2 (SigningReason, id 37) moves to the top, so the saved ids follow the list order: 37,
    // 0, 1.
    list->insertRow(0, list->takeRow(2));  // as a drag to the top leaves it
    clickOk(editor);
    QCOMPARE(editor.result(), int(QDialog::Accepted));

    const QJsonObject saved = readJson(path(QStringLiteral("sample.json")));
    QCOMPARE(saved.value(QStringLiteral("exportPath")).toString(), QStringLiteral("/elsewhere"));
    QCOMPARE(saved.value(QStringLiteral("fileNamePrefix")).toString(), QString());
    QCOMPARE(saved.value(QStringLiteral("timestampFormat")).toString(), QStringLiteral("hhmm"));
    // With XML unchecked, only the CSV bit (1) is left.
    QCOMPARE(saved.value(QStringLiteral("fileFormats")).toInt(), int(Export::CSV));
    QCOMPARE(saved.value(QStringLiteral("csvDelimiter")).toString(), QStringLiteral("\\t"));
    QCOMPARE(saved.value(QStringLiteral("sortOrder")).toInt(), 0);
    // The version read from the file is kept and written back, not reset to the new-profile value
    // of 1.
    QCOMPARE(saved.value(QStringLiteral("version")).toInt(), 4);
    QList<int> ids;
    for (const QJsonValue &column : saved.value(QStringLiteral("columns")).toArray())
        ids << column.toObject().value(QStringLiteral("id")).toInt();
    QCOMPARE(ids, (QList<int>{37, 0, 1}));
}

void TestExportProfileEditor::failedSaveKeepsTheEditorOpen()
{
    const QString file = path(QStringLiteral("blocked.json"));
    QVERIFY(FileTest::writeFile(file, chemicalAsSample));
    ExportProfileEditor editor(file, nullptr);
    editor.show();
    // The file turns into a folder: it can no longer be written.
    QVERIFY(QFile::remove(file) && QDir().mkdir(file));
    childNamed<QLineEdit>(&editor, "fileNamePrefixEdit")->setText(QStringLiteral("Kept-"));
    clickOk(editor);
    // The failure shows a box, and the editor stays open, not accepted, with the typed prefix
    // intact.
    QVERIFY(m_modal.waitForBoxes(0));
    QCOMPARE(m_modal.boxes().first().title, QStringLiteral("Export Settings"));
    QCOMPARE(m_modal.boxes().first().text,
             QStringLiteral("Failed to save export settings to file:\n") + file);
    QVERIFY(editor.isVisible());
    QVERIFY(editor.result() != QDialog::Accepted);
    QCOMPARE(childNamed<QLineEdit>(&editor, "fileNamePrefixEdit")->text(),
             QStringLiteral("Kept-"));

    // Once the file can be written again, OK saves the edits and ends.
    QVERIFY(QDir().rmdir(file));
    clickOk(editor);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(readJson(file).value(QStringLiteral("fileNamePrefix")).toString(), QStringLiteral("Kept-"));
}

void TestExportProfileEditor::cancelledSaveAsKeepsTheEditorOpen()
{
    const QString missing = path(QStringLiteral("new.json"));
    ExportProfileEditor editor(missing, nullptr);
    editor.show();
    QVERIFY(m_modal.waitForBoxes(0));  // the load warning

    // On a new profile OK asks for a name; cancelled, the editor stays.
    m_modal.chooseNextFile(QString());
    clickOk(editor);
    QVERIFY(editor.isVisible());
    QVERIFY(editor.result() != QDialog::Accepted);
    QVERIFY(!QFileInfo::exists(missing));

    // Chosen, it is saved there and the title and file name follow.
    const QString chosen = path(QStringLiteral("chosen.json"));
    m_modal.onNext([chosen](QDialog *files) {
        QCOMPARE(files->windowTitle(), QStringLiteral("Save File As"));
        ModalHelper::chooseFile(files, chosen);
    });
    clickOk(editor);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.fileName(), chosen);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Export Settings Editor - chosen.json"));
    // A new profile is saved with version 1.
    QCOMPARE(readJson(chosen).value(QStringLiteral("version")).toInt(), 1);
    // One load warning box, then one file dialog for each of the two OK clicks.
    QCOMPARE(m_modal.dialogClasses(), (QStringList{"QMessageBox", "QFileDialog", "QFileDialog"}));
}

QTEST_MAIN(TestExportProfileEditor)
#include "tst_exportprofileeditor.moc"
