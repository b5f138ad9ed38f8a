// The custom scale dialog: what it shows, which bounds it accepts (the last
// failed check is the one shown, in an "Error" box), and Enter in an edit
// cancelling it.
#include "customscaledialog.h"
#include "modalhelper.h"

#include <QLineEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

namespace {

// The exact texts of the error box, compared letter for letter.
const QString XBoundaries = QStringLiteral(
    "Invalid X-axis boudaries. The lowerbound value must be less than the upperbound value");
const QString YBoundaries = QStringLiteral(
    "Invalid Y-axis boudaries. The lowerbound value must be less than the upperbound value");

QLineEdit* edit(QDialog& dialog, const char* name)
{
    // Looks the edit up by its object name.
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

} // namespace

class TestCustomScaleDialog : public QObject
{
    Q_OBJECT

private slots:
    void filling();
    void bounds_data();
    void bounds();
    void enterCancels();
};

void TestCustomScaleDialog::filling()
{
    CustomScaleDialog mass(CustomScaleDialog::MassMode, 12.7, 99.9, 1e-5, 2.5e-3);
    QCOMPARE(mass.windowTitle(), QString("Custom Scale"));
    // Mass mode cuts the x bounds to whole numbers: 12.7 is shown as 12 and 99.9 as 99.
    QCOMPARE(edit(mass, "xAxisLowerEdit")->text(), QString("12"));
    QCOMPARE(edit(mass, "xAxisUpperEdit")->text(), QString("99"));
    // The y bounds are shown in exponent form with three decimals.
    QCOMPARE(edit(mass, "yAxisLowerEdit")->text(), QString("1.000E-05"));
    QCOMPARE(edit(mass, "yAxisUpperEdit")->text(), QString("2.500E-03"));
    QCOMPARE(mass.findChild<QGroupBox*>("xAxisGroupBox")->title(), QString("X-Axis: Mass (integer)"));
    QCOMPARE(mass.findChild<QGroupBox*>("yAxisGroupBox")->title(), QString("Y-Axis"));
    // Cancel is the default button, which is why Enter in an edit rejects the dialog in
    // enterCancels.
    QVERIFY(mass.findChild<QPushButton*>("cancelButton")->isDefault());

    CustomScaleDialog time(CustomScaleDialog::TimeMode, 12.7, 99.9, 1e-5, 2.5e-3);
    // Time mode leaves both x edits empty.
    QVERIFY(edit(time, "xAxisLowerEdit")->text().isEmpty());
    QVERIFY(edit(time, "xAxisUpperEdit")->text().isEmpty());
    QCOMPARE(time.findChild<QGroupBox*>("xAxisGroupBox")->title(), QString("X-Axis: Time (hh:mm:ss)"));
}

void TestCustomScaleDialog::bounds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<double>>("results");
    const int mass = CustomScaleDialog::MassMode;
    // Equal bounds fail: the lower one must be strictly below the upper one.
    QTest::newRow("x bounds both 10") << mass << QStringList{ "10", "10", "1", "2" } << XBoundaries
                                      << QList<double>();
    QTest::newRow("1.5: integers only") << mass << QStringList{ "1.5", "20", "1", "2" }
                                        << "Invalid X-axis lowerbound value" << QList<double>();
    QTest::newRow("letters in the y lower bound") << mass << QStringList{ "10", "20", "abc", "2" }
                                                  << "Invalid Y-axis lowerbound value" << QList<double>();
    // Both the x upper and the y upper bound fail to read; only the y message, checked later, is
    // shown.
    QTest::newRow("a later failure replaces an earlier")
        << mass << QStringList{ "1", "z", "1", "q" } << "Invalid Y-axis upperbound value" << QList<double>();
    QTest::newRow("y bounds inverted") << mass << QStringList{ "10", "20", "1e-2", "1e-3" } << YBoundaries
                                       << QList<double>();
    QTest::newRow("both inverted: the y message") << mass << QStringList{ "20", "10", "2", "1" } << YBoundaries
                                                  << QList<double>();
    // The exponent marker is read in either case, and the four values come back in the order of
    // the edits.
    QTest::newRow("exponent form accepted") << mass << QStringList{ "10", "20", "1e-3", "1E-2" } << QString()
                                            << QList<double>{ 10.0, 20.0, 1e-3, 1e-2 };
    // No time is read from the x edits: a time-mode dialog never accepts.
    QTest::newRow("time mode") << int(CustomScaleDialog::TimeMode) << QStringList{ "00:00:10", "00:01:00", "1", "2" }
                               << XBoundaries << QList<double>();
}

void TestCustomScaleDialog::bounds()
{
    QFETCH(int, mode);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    QFETCH(QList<double>, results);
    ModalHelper modals;
    // The constructor's bounds are replaced by the row's texts before OK is pressed.
    CustomScaleDialog dialog(mode, 0.0, 100.0, 1e-5, 1e-4);
    // Shown, so that the dialog staying visible after an error can be checked.
    dialog.show();
    const char* edits[4] = { "xAxisLowerEdit", "xAxisUpperEdit", "yAxisLowerEdit", "yAxisUpperEdit" };
    for (int i = 0; i < 4; ++i)
        edit(dialog, edits[i])->setText(texts.at(i));
    dialog.findChild<QPushButton*>("okButton")->click();

    if (message.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE((QList<double>{ dialog.xLower, dialog.xUpper, dialog.yLower, dialog.yUpper }), results);
        QVERIFY(modals.boxes().isEmpty());
        return;
    }
    QVERIFY(modals.waitForBoxes(0));
    QCOMPARE(modals.boxes().size(), 1);
    QCOMPARE(modals.lastBox().title, QString("Error"));
    QCOMPARE(modals.lastBox().text, message);
    // After an error the dialog stays open and the texts entered are left as they were.
    QVERIFY(dialog.isVisible());
    QCOMPARE(edit(dialog, "yAxisLowerEdit")->text(), texts.at(2));
}

void TestCustomScaleDialog::enterCancels()
{
    CustomScaleDialog dialog(CustomScaleDialog::MassMode, 0.0, 100.0, 1e-5, 1e-4);
    dialog.show();
    // Exposed first, so the key press reaches the edit holding the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* lower = edit(dialog, "xAxisLowerEdit");
    lower->setFocus();
    lower->setText("5");
    // Return activates the default Cancel button and closes the dialog as rejected.
    QTest::keyClick(lower, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestCustomScaleDialog)
#include "tst_customscaledialog.moc"
