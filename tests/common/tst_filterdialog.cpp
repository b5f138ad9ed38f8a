// The "Row Filter" dialog: its rows and editors by condition type, and how it
// writes back (OK) or leaves the conditions alone (Cancel).

#include "filtercondition.h"
#include "filterdialog.h"
#include "filtertestsupport.h"
#include "modalhelper.h"
#include "picturesupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

using FilterTest::condition;
using FilterTest::pointers;

namespace {

// One condition of each kind, with nothing stored yet.
QList<FilterCondition> freshConditions()
{
    return {
        condition(QStringLiteral("Signed"), 29, QMetaType::Bool, false),
        condition(QStringLiteral("Meas. ID"), 0, QMetaType::Int, false),
        condition(QStringLiteral("[Left]\nOnset Temp"), 20, QMetaType::Float, false),
        condition(QStringLiteral("Chemical"), 6, QMetaType::QString, false),
        condition(QStringLiteral("Calibrated\nDate"), 19, QMetaType::QDate, false),
        condition(QStringLiteral("Acquired Time"), 1, QMetaType::QDateTime, false),
        condition(QStringLiteral("Picture"), 40, QMetaType::QByteArray, false),
    };
}

// Looks up a descendant of the dialog by object name and type through findChild, so it yields
// nullptr when no widget of type T has that name. startValues checks each result with QVERIFY
// before using it, while the other slots use the result directly. In the names used here, each
// condition's column number comes first, followed by "yes", "lower", "upper" or "value".
template <typename T>
T *editor(QDialog *dialog, const QString &name)
{
    return dialog->findChild<T *>(name);
}

// Returns the row check boxes in findChildren order, and form pairs them by index with the
// conditions. The scroll area has to be named "scrollArea", because the result of that lookup is
// used without a check.
QList<QCheckBox *> rowBoxes(QDialog *dialog)
{
    return dialog->findChild<QScrollArea *>(QStringLiteral("scrollArea"))->findChildren<QCheckBox *>();
}

// Collects the text of every QLabel under the container, at any depth. form uses it to see which
// captions a row's editors carry.
QStringList labelTexts(QWidget *container)
{
    QStringList texts;
    for (const QLabel *label : container->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// Compares all six fields, including both QVariant values. okWritesBack and uncheckAllThenCancel
// use it to prove that a condition came through the dialog with no change at all.
bool operator==(const FilterCondition &a, const FilterCondition &b)
{
    return a.label == b.label && a.enabled == b.enabled && a.column == b.column
        && a.type == b.type && a.lowerValue == b.lowerValue && a.upperValue == b.upperValue;
}

} // namespace

// Each slot builds its own conditions and its own dialog, so no state carries from one slot to the
// next.
class TestFilterDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void startValues();
    void storedValuesShown();
    void okWritesBack();
    void uncheckAllThenCancel();
};

void TestFilterDialog::form()
{
    QList<FilterCondition> conditions = freshConditions();
    // Only the second condition is enabled, so the loop below checks check boxes and containers in
    // both the checked and the unchecked state.
    conditions[1].enabled = true;
    // The dialog gets the address of this pointer list, and okWritesBack shows that what the
    // dialog writes lands in the conditions list itself.
    QList<FilterCondition *> list = pointers(conditions);
    FilterDialog dialog(&list, nullptr);
    // Wide enough for the rows, before the area's contents take its width.
    auto *scrollArea = dialog.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    // The minimum width is the contents' width plus a 20-pixel margin, so contents 300 wide give a
    // minimum of 320. This is checked before show(), while the contents still have the width they
    // were given.
    QCOMPARE(scrollArea->minimumWidth(), scrollArea->widget()->width() + 20);
    // The contents were sized to their own size hint, not to a width taken from the scroll area.
    QCOMPARE(scrollArea->widget()->width(), scrollArea->widget()->sizeHint().width());
    dialog.show();
    // The dialog must be painted before savePicture, or the picture would not show the finished
    // form.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    savePicture(&dialog, QStringLiteral("filterdialog"));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Row Filter"));
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("label"))->wordWrap());
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents")));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("clearButton"))->text(),
             QStringLiteral("Uncheck All"));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("okCancelButtonBox"));
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // One row per condition, a line break read as a space, the editors
    // enabled with their check box.
    const QList<QCheckBox *> boxes = rowBoxes(&dialog);
    // There must be exactly one row per condition, seven here.
    QCOMPARE(boxes.size(), conditions.size());
    const QList<QWidget *> containers =
        scrollArea->findChildren<QWidget *>(QStringLiteral("valueContainer"));
    QCOMPARE(containers.size(), conditions.size());
    QStringList texts;
    // Box i, container i and condition i are taken to be the same row, which relies on the rows
    // being created in list order.
    for (int i = 0; i < boxes.size(); ++i) {
        texts << boxes.at(i)->text();
        QCOMPARE(boxes.at(i)->isChecked(), conditions.at(i).enabled);
        QCOMPARE(containers.at(i)->isEnabled(), conditions.at(i).enabled);
    }
    // The label "[Left]\nOnset Temp" shows with its line break turned into a space.
    QCOMPARE(texts.at(2), QStringLiteral("[Left] Onset Temp"));
    QCOMPARE(texts.at(4), QStringLiteral("Calibrated Date"));
    // Checking or unchecking a box enables or disables its editors at once, without waiting for
    // OK.
    boxes.at(0)->setChecked(true);
    QVERIFY(containers.at(0)->isEnabled());
    boxes.at(1)->setChecked(false);
    QVERIFY(!containers.at(1)->isEnabled());

    // The Int row carries "From" and "To" captions, and the QString row carries a single
    // "Contains" caption.
    QCOMPARE(labelTexts(containers.at(1)), (QStringList{QStringLiteral("From"), QStringLiteral("To")}));
    QCOMPARE(labelTexts(containers.at(3)), QStringList{QStringLiteral("Contains")});
    // An unknown type gets an empty container.
    QVERIFY(containers.at(6)->findChildren<QWidget *>().isEmpty());
}

// With no stored values, every editor shows the start value for its type.
void TestFilterDialog::startValues()
{
    QList<FilterCondition> conditions = freshConditions();
    QList<FilterCondition *> list = pointers(conditions);
    FilterDialog dialog(&list, nullptr);

    auto *yes = editor<QRadioButton>(&dialog, QStringLiteral("29yes"));
    QVERIFY(yes && !yes->isChecked());
    // The Yes and No buttons share one parent, and the second of them is No, which is checked by
    // default.
    const QList<QRadioButton *> radios = yes->parentWidget()->findChildren<QRadioButton *>();
    QCOMPARE(radios.size(), 2);
    QVERIFY(radios.at(1)->isChecked());
    QCOMPARE(radios.at(1)->text(), QStringLiteral("No"));

    auto *intLower = editor<QSpinBox>(&dialog, QStringLiteral("0lower"));
    auto *intUpper = editor<QSpinBox>(&dialog, QStringLiteral("0upper"));
    QVERIFY(intLower && intUpper);
    // An Int row starts at 1 to 100, and its editors accept values from 0 up to the largest int.
    QCOMPARE(intLower->value(), 1);
    QCOMPARE(intUpper->value(), 100);
    QCOMPARE(intLower->minimum(), 0);
    QCOMPARE(intUpper->maximum(), 2147483647);

    auto *floatLower = editor<QDoubleSpinBox>(&dialog, QStringLiteral("20lower"));
    auto *floatUpper = editor<QDoubleSpinBox>(&dialog, QStringLiteral("20upper"));
    QVERIFY(floatLower && floatUpper);
    // A Float row also starts at 1 to 100, shows one decimal and accepts the full int range as
    // doubles.
    QCOMPARE(floatLower->value(), 1.0);
    QCOMPARE(floatUpper->value(), 100.0);
    QCOMPARE(floatLower->decimals(), 1);
    QCOMPARE(floatLower->minimum(), -2147483648.0);
    QCOMPARE(floatUpper->maximum(), 2147483647.0);

    auto *text = editor<QLineEdit>(&dialog, QStringLiteral("6value"));
    QVERIFY(text && text->text().isEmpty());

    const QDate today = QDate::currentDate();
    auto *dateLower = editor<QDateEdit>(&dialog, QStringLiteral("19lower"));
    auto *dateUpper = editor<QDateEdit>(&dialog, QStringLiteral("19upper"));
    QVERIFY(dateLower && dateUpper);
    // A Date row starts at the 30 days ending today.
    QCOMPARE(dateLower->date(), today.addDays(-30));
    QCOMPARE(dateUpper->date(), today);

    const QDateTime now = QDateTime::currentDateTime();
    auto *timeLower = editor<QDateTimeEdit>(&dialog, QStringLiteral("1lower"));
    auto *timeUpper = editor<QDateTimeEdit>(&dialog, QStringLiteral("1upper"));
    QVERIFY(timeLower && timeUpper);
    // A DateTime row starts at the 15 days ending now. The dialog was built before now was read,
    // so a gap of under a minute either way is allowed.
    QVERIFY(qAbs(timeLower->dateTime().secsTo(now.addDays(-15))) < 60);
    QVERIFY(qAbs(timeUpper->dateTime().secsTo(now)) < 60);
}

void TestFilterDialog::storedValuesShown()
{
    const QDateTime from(QDate(2026, 1, 2), QTime(8, 30));
    // When values are stored, the condition overload takes a lower and an upper value, or just one
    // value for Bool and QString rows.
    QList<FilterCondition> conditions{
        condition(QStringLiteral("Signed"), 29, QMetaType::Bool, true, true),
        condition(QStringLiteral("Meas. ID"), 0, QMetaType::Int, true, 5, 10),
        condition(QStringLiteral("Temp"), 20, QMetaType::Float, true, -200.0, 12.5),
        condition(QStringLiteral("Chemical"), 6, QMetaType::QString, true, QStringLiteral("acid")),
        condition(QStringLiteral("Date"), 19, QMetaType::QDate, true, QDate(2025, 6, 1), QDate()),
        condition(QStringLiteral("Time"), 1, QMetaType::QDateTime, true, from, from.addDays(3)),
    };
    QList<FilterCondition *> list = pointers(conditions);
    FilterDialog dialog(&list, nullptr);

    QVERIFY(editor<QRadioButton>(&dialog, QStringLiteral("29yes"))->isChecked());
    QCOMPARE(editor<QSpinBox>(&dialog, QStringLiteral("0lower"))->value(), 5);
    QCOMPARE(editor<QSpinBox>(&dialog, QStringLiteral("0upper"))->value(), 10);
    // -200 is inside the Float editor's range, so it shows as stored and is not clamped.
    QCOMPARE(editor<QDoubleSpinBox>(&dialog, QStringLiteral("20lower"))->value(), -200.0);
    QCOMPARE(editor<QDoubleSpinBox>(&dialog, QStringLiteral("20upper"))->value(), 12.5);
    QCOMPARE(editor<QLineEdit>(&dialog, QStringLiteral("6value"))->text(), QStringLiteral("acid"));
    QCOMPARE(editor<QDateEdit>(&dialog, QStringLiteral("19lower"))->date(), QDate(2025, 6, 1));
    // An invalid stored value keeps the start value.
    QCOMPARE(editor<QDateEdit>(&dialog, QStringLiteral("19upper"))->date(), QDate::currentDate());
    // Date-times come back exactly, down to the minute.
    QCOMPARE(editor<QDateTimeEdit>(&dialog, QStringLiteral("1lower"))->dateTime(), from);
    QCOMPARE(editor<QDateTimeEdit>(&dialog, QStringLiteral("1upper"))->dateTime(), from.addDays(3));
}

void TestFilterDialog::okWritesBack()
{
    QList<FilterCondition> conditions = freshConditions();
    // The QString row has a stored value but stays unchecked through the edit below, so
    // okWritesBack can check that the value survives.
    conditions[3].lowerValue = QStringLiteral("old text");
    const QList<FilterCondition> before = conditions;
    QList<FilterCondition *> list = pointers(conditions);
    FilterDialog dialog(&list, nullptr);

    // exec() blocks, so the edits are made in the callback that ModalHelper runs on the dialog
    // once it is shown.
    ModalHelper helper;
    const QDateTime from(QDate(2026, 2, 3), QTime(4, 5));
    helper.onNext([&](QDialog *shown) {
        const QList<QCheckBox *> boxes = rowBoxes(shown);
        // Every row is checked except the QString row and the picture row.
        for (int i : {0, 1, 2, 4, 5})
            boxes.at(i)->setChecked(true);
        editor<QRadioButton>(shown, QStringLiteral("29yes"))->setChecked(true);
        // The lower value of 30 is above the upper value of 20. The checks after exec show that
        // both are written as entered, not swapped and not refused.
        editor<QSpinBox>(shown, QStringLiteral("0lower"))->setValue(30);
        editor<QSpinBox>(shown, QStringLiteral("0upper"))->setValue(20);
        editor<QDoubleSpinBox>(shown, QStringLiteral("20lower"))->setValue(-200.0);
        // The editor shows one decimal, so 150.27 is held and written as 150.3.
        editor<QDoubleSpinBox>(shown, QStringLiteral("20upper"))->setValue(150.27);
        // Typed into a row that stays unchecked: not written.
        editor<QLineEdit>(shown, QStringLiteral("6value"))->setText(QStringLiteral("new text"));
        editor<QDateEdit>(shown, QStringLiteral("19lower"))->setDate(QDate(2026, 1, 1));
        editor<QDateEdit>(shown, QStringLiteral("19upper"))->setDate(QDate(2026, 1, 31));
        editor<QDateTimeEdit>(shown, QStringLiteral("1lower"))->setDateTime(from);
        editor<QDateTimeEdit>(shown, QStringLiteral("1upper"))->setDateTime(from.addSecs(60));
        shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // Clicking OK inside the callback ends exec() with Accepted, and the values are written back.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QVERIFY(conditions[0].enabled);
    QCOMPARE(conditions[0].lowerValue, QVariant(true));
    QCOMPARE(conditions[1].lowerValue.toInt(), 30);
    QCOMPARE(conditions[1].upperValue.toInt(), 20);
    QCOMPARE(conditions[2].lowerValue.toDouble(), -200.0);
    QCOMPARE(conditions[2].upperValue.toDouble(), 150.3);   // one decimal
    // A row left unchecked keeps both its enabled flag and its old value, whatever was typed into
    // it.
    QVERIFY(!conditions[3].enabled);
    QCOMPARE(conditions[3].lowerValue.toString(), QStringLiteral("old text"));
    QCOMPARE(conditions[4].lowerValue.toDate(), QDate(2026, 1, 1));
    QCOMPARE(conditions[4].upperValue.toDate(), QDate(2026, 1, 31));
    QCOMPARE(conditions[5].lowerValue.toDateTime(), from);
    QCOMPARE(conditions[5].upperValue.toDateTime(), from.addSecs(60));
    // The picture row has no editors, so all of its fields must be exactly as before.
    QVERIFY(conditions[6] == before[6]);
}

void TestFilterDialog::uncheckAllThenCancel()
{
    QList<FilterCondition> conditions = freshConditions();
    // Every row is enabled and holds a value, a string or the number 3, so any write on Cancel
    // would show in the comparison below.
    for (FilterCondition &c : conditions) {
        c.enabled = true;
        c.lowerValue = c.type == QMetaType::QString ? QVariant(QStringLiteral("x")) : QVariant(3);
    }
    const QList<FilterCondition> before = conditions;
    QList<FilterCondition *> list = pointers(conditions);
    FilterDialog dialog(&list, nullptr);

    ModalHelper helper;
    // The count starts at -1 and is only set inside the callback. If the callback never ran, the
    // check against 0 after exec fails.
    int enabledContainers = -1;
    helper.onNext([&](QDialog *shown) {
        // Uncheck All clears every box and so disables every value container.
        shown->findChild<QPushButton *>(QStringLiteral("clearButton"))->click();
        enabledContainers = 0;
        for (QWidget *container : shown->findChildren<QWidget *>(QStringLiteral("valueContainer")))
            enabledContainers += container->isEnabled() ? 1 : 0;
        for (QCheckBox *box : rowBoxes(shown))
            QVERIFY(!box->isChecked());
        shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(enabledContainers, 0);
    for (int i = 0; i < conditions.size(); ++i)
        QVERIFY2(conditions[i] == before[i], qPrintable(conditions[i].label));
}

QTEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
