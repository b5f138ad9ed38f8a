/*
 * Checks the message boxes that Alert makes without blocking. create only builds a box. warning,
 * critical, information and warningWithCheckBox each show a window-modal box on the given parent
 * and let the test go on. The tests find the boxes as children of the parent, by object name or by
 * text, and several stay open together. Each closed box deletes itself, which QPointer shows by
 * going null. The check-box variant hands its box to a callback when OK is pressed.
 */
#include "alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

class TestAlert : public QObject
{
    Q_OBJECT

private slots:
    void createDoesNotShow();
    void boxesDoNotBlockOrReplaceEachOther();
    void checkBoxCallback();
};

void TestAlert::createDoesNotShow()
{
    QWidget window;
    // The box is not modal, is deleted on close and has OK as its only button.
    QPointer<QMessageBox> box = Alert::create(&window, QStringLiteral("Title"), QStringLiteral("Text"));
    QVERIFY(!box->isVisible());
    QVERIFY(!box->isModal());
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
    QCOMPARE(box->text(), QStringLiteral("Text"));
    // The box was never shown or closed, so the test deletes it itself.
    delete box;
}

void TestAlert::boxesDoNotBlockOrReplaceEachOther()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Alert::warning(&window, QStringLiteral("Data Error"), QStringLiteral("first"), QStringLiteral("firstBox"));
    Alert::critical(&window, QStringLiteral("Error"), QStringLiteral("second"));
    Alert::information(&window, QStringLiteral("Information"), QStringLiteral("third"), QStringLiteral("thirdBox"));

    QPointer<QMessageBox> first = window.findChild<QMessageBox *>(QStringLiteral("firstBox"));
    QPointer<QMessageBox> third = window.findChild<QMessageBox *>(QStringLiteral("thirdBox"));
    // The critical box gets no object name, so it is found by its text.
    QPointer<QMessageBox> second;
    for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
        if (box->text() == QStringLiteral("second"))
            second = box;
    }
    QVERIFY(first && second && third);
    QVERIFY(second->objectName().isEmpty());
    QCOMPARE(first->icon(), QMessageBox::Warning);
    QCOMPARE(second->icon(), QMessageBox::Critical);
    QCOMPARE(third->icon(), QMessageBox::Information);
    for (QMessageBox *box : {first.data(), second.data(), third.data()}) {
        QVERIFY(box->isVisible());
        // Window-modal, so no box waits for another, and all three are open at once.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
    }

    QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
    // Deletion on close is deferred to the event loop, so the check retries until the pointer goes
    // null.
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->isVisible());
    QVERIFY(third->isVisible());

    // Closing without a button also deletes the box, and the third box stays open.
    second->close();
    QTRY_VERIFY(second.isNull());
    QVERIFY(third->isVisible());
}

void TestAlert::checkBoxCallback()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QList<bool> calls;
    Alert::warningWithCheckBox(&window, QStringLiteral("Warning"), QStringLiteral("Calibration expired."),
                               QStringLiteral("calibrationBox"),
                               QStringLiteral("Do not show this message again."), Qt::Unchecked,
                               [&calls](QMessageBox *box) { calls << box->checkBox()->isChecked(); });
    QPointer<QMessageBox> box = window.findChild<QMessageBox *>(QStringLiteral("calibrationBox"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->checkBox()->text(), QStringLiteral("Do not show this message again."));
    QVERIFY(!box->checkBox()->isChecked());
    // The callback does not run when the box is shown.
    QVERIFY(calls.isEmpty());

    box->checkBox()->click();
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // The callback runs once on OK and sees the check box ticked.
    QCOMPARE(calls, QList<bool>{true});
    QTRY_VERIFY(box.isNull());
}

QTEST_MAIN(TestAlert)
#include "tst_alert.moc"
