/*
 * Tests the settings tree model, its delegate and the options dialog against the settings held by
 * the fixture. ShownTree puts the fixture's model into a shown tree view with the delegate, so
 * editors opened by view.edit appear as children of the viewport; other tests call the model or
 * the delegate directly. indexOf finds a value cell by matching a group's display text among the
 * top-level rows, then an item's text among that group's children. initTestCase points the user
 * store at a temporary directory once, and init turns database mode off before each test, so only
 * restoreDefaults, which turns it on, runs with it.
 */
#include "settingstestsupport.h"
#include "baseitem.h"
#include "directoryitem.h"
#include "labelitem.h"
#include "settingdelegate.h"
#include "settingdialog.h"
#include "settingkeys.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

// The settings tree in a shown view, edited through the delegate.
struct ShownTree
{
    // Members are destroyed in reverse order, so the view goes first and never outlives the model
    // and delegate it points at.
    SettingsFixture fixture;
    SettingDelegate delegate;
    QTreeView view;

    // The model is set before expandAll, which acts on the rows the view already has.
    ShownTree()
    {
        view.setModel(&fixture.model);
        view.setItemDelegate(&delegate);
        view.expandAll();
        view.show();
    }
};

class TestSettingTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void headersAndStructure();
    void booleanItemShownAndEdited();
    void colorItemShownAndEdited();
    void directoryItemEditor();
    void unchangedValueEmitsNothing();
    void groupRowsHaveNoEditor();
    void restoreDefaults();

private:
    // Returns an invalid index when the group or the item is not found; column picks the name cell
    // (0) or the value cell (1).
    QModelIndex indexOf(const SettingModel &model, const QString &group, const QString &name,
                        int column) const;

    // Kept for the whole run because the user store is redirected into it; the directory is
    // removed when the test object is destroyed.
    QTemporaryDir m_home;
};

void TestSettingTree::initTestCase()
{
    QVERIFY(m_home.isValid());
    redirectUserStore(m_home);
}

void TestSettingTree::init()
{
    setDatabaseMode(false);
}

void TestSettingTree::cleanupTestCase()
{
    setDatabaseMode(false);
}

QModelIndex TestSettingTree::indexOf(const SettingModel &model, const QString &group,
                                     const QString &name, int column) const
{
    // Without a recursive flag, match searches only the rows that follow its start at the same
    // level, so starting at row 0 covers every group; the hit count of 1 stops at the first match.
    const QModelIndexList groups = model.match(model.index(0, 0), Qt::DisplayRole, group, 1,
                                               Qt::MatchExactly);
    if (groups.isEmpty())
        return QModelIndex();
    // Searches the same way among the group's children, starting from its first child.
    const QModelIndexList items = model.match(model.index(0, 0, groups.first()), Qt::DisplayRole,
                                              name, 1, Qt::MatchExactly);
    return items.isEmpty() ? QModelIndex() : items.first().siblingAtColumn(column);
}

void TestSettingTree::headersAndStructure()
{
    SettingsFixture fixture;
    // The tester checks the model's structure as it is queried and reports any inconsistency as a
    // QtTest failure while it lives.
    QAbstractItemModelTester tester(&fixture.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    SettingModel &model = fixture.model;

    // The header texts carry leading spaces, and only horizontal headers return data.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("   Item"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("  Value"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.setHeaderData(0, Qt::Horizontal, QStringLiteral("x")));
    QCOMPARE(model.columnCount(), 2);

    // Top-level row 4 is the Format group with four children, so row 4 under it is one past the
    // end and invalid.
    const QModelIndex format = model.index(4, 0);
    QCOMPARE(format.data().toString(), QStringLiteral("Format"));
    QCOMPARE(model.rowCount(format), 4);
    // The parent of any child cell, even in the value column, is column 0 of its group.
    QCOMPARE(model.parent(model.index(1, 1, format)), format);
    QVERIFY(!model.parent(format).isValid());
    QVERIFY(!model.index(4, 0, format).isValid());
    // Only column 0 of a group has children; asking under its value column gives an invalid index.
    QVERIFY(!model.index(0, 0, format.siblingAtColumn(1)).isValid());

    // A model made with two header texts has its own root.
    SettingModel headed({QStringLiteral("Name"), QStringLiteral("Value")});
    // The texts given at construction become the headers, and the model has no rows until setRoot
    // is called.
    QCOMPARE(headed.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(headed.rowCount(), 0);
}

void TestSettingTree::booleanItemShownAndEdited()
{
    ShownTree tree;
    QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
    SettingsFixture &fixture = tree.fixture;
    QTreeView &view = tree.view;

    // The value cell shows the boolean as text, and only this column carries the tool tip and is
    // editable.
    const QModelIndex value = indexOf(fixture.model, "Report", "Show Melt Plots", 1);
    QVERIFY(value.isValid());
    QCOMPARE(value.data().toString(), QStringLiteral("true"));
    QCOMPARE(value.data(Qt::ToolTipRole).toString(), QStringLiteral("Show melt plots."));
    QVERIFY(!value.siblingAtColumn(0).data(Qt::ToolTipRole).isValid());
    QVERIFY(fixture.model.flags(value) & Qt::ItemIsEditable);
    QVERIFY(!(fixture.model.flags(value.siblingAtColumn(0)) & Qt::ItemIsEditable));

    // Spy on dataChanged before editing, so only the commit below is counted.
    QSignalSpy changed(&fixture.model, &QAbstractItemModel::dataChanged);
    view.edit(value);
    // The delegate's editor for a boolean is a combo box listing false then true, opened on the
    // current value (index 1 for true).
    auto *combo = view.viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("false"));
    QCOMPARE(combo->itemText(1), QStringLiteral("true"));
    QCOMPARE(combo->currentIndex(), 1);
    combo->setCurrentIndex(0);
    // Return commits through the delegate; the result is awaited with QTRY because the commit may
    // come through the event loop.
    QTest::keyClick(combo, Qt::Key_Return);

    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(value.data().toString(), QStringLiteral("false"));
    // The edit reaches the settings store, not only the model.
    QCOMPARE(Settings::value(QLatin1String(SettingKeys::ShowMeltPlots)), QVariant(false));
}

void TestSettingTree::colorItemShownAndEdited()
{
    ShownTree tree;
    QVERIFY(QTest::qWaitForWindowExposed(&tree.view));
    SettingsFixture &fixture = tree.fixture;
    QTreeView &view = tree.view;

    const QModelIndex value = indexOf(fixture.model, "Plot", "Left Line Color", 1);
    QVERIFY(value.isValid());
    // A colour value shows as its hex name and also as the decoration; an item that is not a
    // colour has no decoration.
    QCOMPARE(value.data().toString(), QStringLiteral("#00ff00"));
    QCOMPARE(value.data(Qt::DecorationRole), QVariant(QColor(Qt::green)));
    QVERIFY(!indexOf(fixture.model, "Plot", "Intensity Normalization", 1).data(Qt::DecorationRole).isValid());

    // OK takes the colour; Cancel leaves the option as it was.
    const QColor picked(0x12, 0x34, 0x56);
    // The accepting pass runs first, so the rejecting pass opens on the colour it stored: green
    // the first time, then #123456.
    for (bool accept : {true, false}) {
        view.edit(value);
        // A guarded pointer turns null once the dialog is deleted, which the wait below relies on.
        QPointer<QColorDialog> dialog = view.viewport()->findChild<QColorDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->currentColor(), accept ? QColor(Qt::green) : picked);
        // Yellow is set on both passes: accepting overwrites it with the picked colour, and
        // rejecting must discard it, so the stored value stays #123456 either way.
        dialog->setCurrentColor(Qt::yellow);
        if (accept) {
            dialog->setCurrentColor(picked);
            dialog->accept();
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(Settings::value(QLatin1String(SettingKeys::LeftLineColor)), QVariant(picked));
        QCOMPARE(value.data().toString(), QStringLiteral("#123456"));
    }
}

void TestSettingTree::directoryItemEditor()
{
    // A fresh folder holding one subfolder gives the file dialog something to select.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("picked")));

    // A model built by hand: a root label with the header texts, one File group, and one directory
    // item whose value is the temporary folder.
    SettingModel model({QStringLiteral("Item"), QStringLiteral("Value")});
    auto *group = new LabelItem(QStringLiteral("File"), QString(), QString());
    group->appendChild(new DirectoryItem(QStringLiteral("Data Save Directory"), folder.path(), QString()));
    BaseItem *root = new LabelItem(QStringLiteral("Item"), QStringLiteral("Value"), QString());
    root->appendChild(group);
    model.setRoot(root);
    SettingDelegate delegate;
    QWidget parent;

    // The value cell of the only item, under the first group.
    const QModelIndex value = model.index(0, 1, model.index(0, 0));
    // Rejecting first means that pass still sees the folder as the value; the accepting pass then
    // changes it.
    for (bool accept : {false, true}) {
        // The scoped pointer deletes each pass's editor when the loop body ends.
        QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), value));
        auto *dialog = qobject_cast<QFileDialog *>(editor.data());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Data Save Directory"));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        delegate.setEditorData(dialog, value);
        // setEditorData opens the dialog on the item's current directory.
        QCOMPARE(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());

        dialog->selectFile(QStringLiteral("picked"));
        // accept is called through QDialog, whose accept is public.
        if (accept)
            static_cast<QDialog *>(dialog)->accept();
        else
            dialog->reject();
        // setModelData is called after the dialog has closed: a rejected dialog leaves the folder
        // path, and an accepted one stores the absolute path of the picked subfolder.
        delegate.setModelData(dialog, &model, value);
        QCOMPARE(value.data().toString(),
                 accept ? QDir(folder.path()).absoluteFilePath(QStringLiteral("picked")) : folder.path());
    }
}

void TestSettingTree::unchangedValueEmitsNothing()
{
    SettingsFixture fixture;
    QSignalSpy changed(&fixture.model, &QAbstractItemModel::dataChanged);

    const QModelIndex color = indexOf(fixture.model, "Image", "Detector Line Color", 1);
    const QModelIndex flag = indexOf(fixture.model, "Help", "Context Sensitive", 1);
    // Setting the value an item already holds returns false and emits nothing, as does an invalid
    // index.
    QVERIFY(!fixture.model.setData(color, QColor(Qt::white)));
    QVERIFY(!fixture.model.setData(flag, true));
    QVERIFY(!fixture.model.setData(QModelIndex(), true));
    QCOMPARE(changed.count(), 0);

    // A real change emits exactly one dataChanged whose first and last index are both the changed
    // cell.
    QVERIFY(fixture.model.setData(flag, false));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), flag);
    QCOMPARE(changed.first().at(1).toModelIndex(), flag);
}

void TestSettingTree::groupRowsHaveNoEditor()
{
    SettingsFixture fixture;
    SettingDelegate delegate;
    QWidget parent;
    // Column 1 of the first top-level row, a group, which has no editor and shows empty text.
    const QModelIndex groupValue = fixture.model.index(0, 1);
    QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), groupValue));
    QCOMPARE(groupValue.data().toString(), QString());
}

void TestSettingTree::restoreDefaults()
{
    using namespace SettingKeys;
    // Database mode is on only for this test; init turns it off again before the next.
    setDatabaseMode(true);
    SettingsFixture fixture;
    SettingDelegate delegate;

    // Four values are moved away from what the button restores, so each check below sees a change.
    QVERIFY(Settings::setValue(QLatin1String(AutomaticSaveRT), true));
    QVERIFY(Settings::setValue(QLatin1String(RightLineColor), QColor(Qt::cyan)));
    QVERIFY(Settings::setValue(QLatin1String(DateFormatShort), QStringLiteral("dd.MM.yyyy")));
    QVERIFY(Settings::setValue(QLatin1String(DataSaveDirectory), QStringLiteral("/tmp/elsewhere")));
    // A fixed row is no part of the tree and keeps what was set.
    QVERIFY(Settings::setValue(QLatin1String(AutomaticSave), true));

    QWidget mainWindow;
    SettingDialog dialog(&fixture.model, &delegate, &mainWindow);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dialog.size(), QSize(600, 400));
    // Child widgets are found by object name; either pointer is null if a name differs, which the
    // check below catches.
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(view && buttons);
    QVERIFY(!buttons->button(QDialogButtonBox::Cancel));
    // The dialog opens with every group expanded.
    for (int row = 0; row < fixture.model.rowCount(); ++row)
        QVERIFY(view->isExpanded(fixture.model.index(row, 0)));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Collapsing before the click shows that restoring defaults expands the groups again.
    view->collapseAll();
    QTest::mouseClick(buttons->button(QDialogButtonBox::RestoreDefaults), Qt::LeftButton);

    // The restored values: false, red, the locale's short date format and a directory path with a
    // fixed last part; AutomaticSave keeps true.
    QCOMPARE(Settings::value(QLatin1String(AutomaticSaveRT)), QVariant(false));
    QCOMPARE(Settings::value(QLatin1String(RightLineColor)), QVariant(QColor(Qt::red)));
    QCOMPARE(Settings::value(QLatin1String(DateFormatShort)),
             QVariant(Settings::defaultDateFormat(QLocale::ShortFormat)));
    QVERIFY(Settings::value(QLatin1String(DataSaveDirectory)).toString().endsWith("/KorvalinTemp"));
    QCOMPARE(Settings::value(QLatin1String(AutomaticSave)), QVariant(true));
    for (int row = 0; row < fixture.model.rowCount(); ++row)
        QVERIFY(view->isExpanded(fixture.model.index(row, 0)));
    // Restoring defaults does not close the dialog.
    QVERIFY(dialog.isVisible());
}

// QTEST_MAIN builds the application and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSettingTree)
#include "tst_settingtree.moc"
