// "Enable Columns": the grid of offered columns and the flags written on OK.

#include "columnselectiondialog.h"
#include "docmodel.h"
#include "modalhelper.h"
#include "picturesupport.h"
#include "signaturemodel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Tests the column-selection dialog, which is built over pointers to a column list and a
// visibility-flag list and shows one check box per offered column inside the group box named
// "groupBox". Helpers build synthetic lists: the second ColumnInfo field is true only for the
// first `offered` entries, and only those get a box. `shape` and `boxesPerColumn` read each item's
// position from that group box's grid layout to check how boxes are spread over grid columns. The
// OK and Cancel tests run `exec` and act on the shown dialog through ModalHelper's `onNext`
// callback, then compare the flag list that was handed in.
QList<ColumnInfo> offeredColumns(int offered, int hidden = 0)
{
    QList<ColumnInfo> columns;
    // Example: offeredColumns(8, 3) gives 11 entries; indexes 0 to 7 are offered and 8 to 10 are
    // not, labelled "Column\n0" to "Column\n10".
    for (int i = 0; i < offered + hidden; ++i)
        columns << ColumnInfo{i, i < offered, QStringLiteral("Column\n%1").arg(i), QMetaType::Int};
    return columns;
}

QList<bool> flags(int count, bool value)
{
    QList<bool> list;
    for (int i = 0; i < count; ++i)
        list << value;
    return list;
}

// Extent of the grid: one more than the largest row and column index of any item, so an empty grid
// reads 0 by 0.
struct GridShape
{
    int rows = 0;
    int columns = 0;
};

// Needs the child group box "groupBox" with a QGridLayout on it. Every layout item counts, and
// only its top-left cell is used, since the spans are ignored.
GridShape shape(ColumnSelectionDialog &dialog)
{
    auto *grid = qobject_cast<QGridLayout *>(
        dialog.findChild<QGroupBox *>(QStringLiteral("groupBox"))->layout());
    GridShape result;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // An item at row 5 raises rows to at least 6, even if rows 0 to 4 held nothing.
        result.rows = qMax(result.rows, row + 1);
        result.columns = qMax(result.columns, column + 1);
    }
    return result;
}

// How many boxes stand in each grid column.
QList<int> boxesPerColumn(ColumnSelectionDialog &dialog)
{
    auto *grid = qobject_cast<QGridLayout *>(
        dialog.findChild<QGroupBox *>(QStringLiteral("groupBox"))->layout());
    QList<int> counts;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // Pads with zeros so counts[column] exists; a grid column with no items keeps 0. Items in
        // columns 0 and 2 only would give {n, 0, m}.
        while (counts.size() <= column)
            counts << 0;
        ++counts[column];
    }
    return counts;
}

} // namespace

// One slot per test case; grid_data supplies the rows that grid runs once each.
class TestColumnSelectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void grid_data();
    void grid();
    void boxesNamedByLabels();
    void okWritesEveryFlag();
    void cancelChangesNothing();
};

// Uses the default column lists of DocModel and SignatureModel, built without a database, and
// takes each start flag from ColumnInfo::visible.
void TestColumnSelectionDialog::form()
{
    DocModel model(nullptr, nullptr);
    QList<bool> visible;
    for (const ColumnInfo &info : model.columns())
        visible << info.visible;
    ColumnSelectionDialog dialog(&model.columns(), &visible, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The picture is taken only after the window is exposed, so it holds the painted form.
    savePicture(&dialog, QStringLiteral("columnselection-documents"));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Enable Columns"));
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(dialog.isSizeGripEnabled());
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.findChild<QGroupBox *>(QStringLiteral("groupBox"))->title(),
             QStringLiteral("Columns"));
    QCOMPARE(dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->standardButtons(),
             QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    SignatureModel signatures(nullptr, nullptr);
    QList<bool> signatureVisible;
    for (const ColumnInfo &info : signatures.columns())
        signatureVisible << info.visible;
    ColumnSelectionDialog signatureDialog(&signatures.columns(), &signatureVisible, nullptr);
    signatureDialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&signatureDialog));
    savePicture(&signatureDialog, QStringLiteral("columnselection-signatures"));
    // The signature model's default list yields ten boxes.
    QCOMPARE(signatureDialog.findChildren<QCheckBox *>().size(), 10);
}

// Each row gives the offered count, extra columns that get no box, and the expected number of
// boxes in each grid column, left to right.
void TestColumnSelectionDialog::grid_data()
{
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QList<int>>("perColumn");

    // The three columns without a box change nothing: 8 offered still gives 6 and 2.
    QTest::newRow("8 offered: 6 and 2") << 8 << 3 << QList<int>{6, 2};
    QTest::newRow("20 offered: rows of 6") << 20 << 0 << QList<int>{6, 6, 6, 2};
    QTest::newRow("14 offered: rows of 7") << 14 << 0 << QList<int>{7, 7};
    QTest::newRow("16 offered: rows of 6") << 16 << 2 << QList<int>{6, 6, 4};
    QTest::newRow("3 offered: one column") << 3 << 0 << QList<int>{3};
}

void TestColumnSelectionDialog::grid()
{
    QFETCH(int, offered);
    QFETCH(int, hidden);
    QFETCH(QList<int>, perColumn);
    const QList<ColumnInfo> columns = offeredColumns(offered, hidden);
    QList<bool> visible = flags(columns.size(), true);
    ColumnSelectionDialog dialog(&columns, &visible, nullptr);
    // The count of boxes follows the offered columns, not the length of the list.
    QCOMPARE(dialog.findChildren<QCheckBox *>().size(), offered);
    QCOMPARE(boxesPerColumn(dialog), perColumn);
    // Checks that no empty grid column stands after the last filled one.
    QCOMPARE(shape(dialog).columns, perColumn.size());
}

// Only flag 3 is true, so the box found by that label being checked shows it belongs to index 3.
// Boxes are found by an object name equal to their label.
void TestColumnSelectionDialog::boxesNamedByLabels()
{
    SignatureModel model(nullptr, nullptr);
    QList<bool> visible = flags(model.columns().size(), false);
    visible[3] = true;
    ColumnSelectionDialog dialog(&model.columns(), &visible, nullptr);
    auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("Signer's First Name"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Signer's First Name"));
    QVERIFY(box->isChecked());
    // Columns not offered get no box.
    QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("HMAC")));
    // That box exists but stays unchecked, because its flag is false.
    QVERIFY(!dialog.findChild<QCheckBox *>(QStringLiteral("Signing Date/Time"))->isChecked());
}

// The list starts with 10 flags for 11 columns.
void TestColumnSelectionDialog::okWritesEveryFlag()
{
    const QList<ColumnInfo> columns = offeredColumns(8, 3);
    // Flags set for columns without a box end false; the list grows to the columns.
    QList<bool> visible{true, false, true, false, true, false, true, false, true, true};
    ColumnSelectionDialog dialog(&columns, &visible, nullptr);

    ModalHelper helper;
    // Runs once the dialog is up inside exec, then accepts it.
    helper.onNext([](QDialog *shown) {
        // The box for label "Column\n1" is looked up with a space in place of the line break.
        shown->findChild<QCheckBox *>(QStringLiteral("Column 1"))->setChecked(true);
        shown->findChild<QCheckBox *>(QStringLiteral("Column 2"))->setChecked(false);
        shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Trace: boxes 0 to 7 give their states, with 1 turned on and 2 turned off; indexes 8 and 9
    // were true and end false; index 10 is appended as false, giving 11 flags.
    QCOMPARE(visible, (QList<bool>{true, true, false, false, true, false, true, false,
                                   false, false, false}));
}

// Every box is cleared and then Cancel is pressed, so any write on reject would show up as false
// flags.
void TestColumnSelectionDialog::cancelChangesNothing()
{
    const QList<ColumnInfo> columns = offeredColumns(8, 3);
    QList<bool> visible = flags(columns.size(), true);
    const QList<bool> before = visible;
    ColumnSelectionDialog dialog(&columns, &visible, nullptr);

    ModalHelper helper;
    helper.onNext([](QDialog *shown) {
        for (QCheckBox *box : shown->findChildren<QCheckBox *>())
            box->setChecked(false);
        shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // The list is unchanged: flags are written only on accept.
    QCOMPARE(visible, before);
}

QTEST_MAIN(TestColumnSelectionDialog)
#include "tst_columnselectiondialog.moc"
