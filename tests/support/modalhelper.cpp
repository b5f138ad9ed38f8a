/*
 * Catches dialogs through an application-wide event filter. On each Show of a modal dialog or
 * message box not already handled, a zero-delay timer passes it to handle(), which records it and
 * then runs the oldest queued action or, when none is queued, closes a message box with its escape
 * button. The queued actions, the recorded boxes and the handled list connect the calls a test
 * makes in advance with the filter. A Hide takes a dialog off the handled list, so it is answered
 * again when it shows again.
 */
#include "modalhelper.h"

#include "progressdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

ModalHelper::ModalHelper(QObject* parent)
    : QObject(parent)
{
    // Filtering the application object sends every object's events through eventFilter, so dialogs
    // are caught wherever they are created.
    qApp->installEventFilter(this);
}

ModalHelper::~ModalHelper()
{
    qApp->removeEventFilter(this);
}

void ModalHelper::onNext(const Action& action)
{
    // Actions are used first in, first out: the oldest answers the next dialog caught, whatever
    // kind of dialog it is.
    queued.append(action);
}

void ModalHelper::answerNext(QMessageBox::StandardButton button)
{
    onNext([button](QDialog* dialog) { press(dialog, button); });
}

void ModalHelper::chooseNextFile(const QString& path)
{
    onNext([path](QDialog* dialog) { chooseFile(dialog, path); });
}

void ModalHelper::rejectNext()
{
    onNext([](QDialog* dialog) { dialog->reject(); });
}

void ModalHelper::setAutoClose(bool close)
{
    autoClose = close;
}

void ModalHelper::chooseFile(QDialog* dialog, const QString& path)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    // A dialog of the wrong kind is rejected rather than left open, so the test does not stay
    // blocked in its exec().
    if (!files) {
        qWarning("ModalHelper: expected a file dialog, got %s", dialog->metaObject()->className());
        dialog->reject();
        return;
    }
    if (path.isEmpty()) {
        files->reject();
        return;
    }
    // Typed into the name field: selectFile leaves the field alone while it has focus.
    auto* field = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field)
        field->setText(path);
    else
        files->selectFile(path);
    static_cast<QDialog*>(files)->accept();
}

void ModalHelper::press(QDialog* box, QMessageBox::StandardButton button)
{
    auto* message = qobject_cast<QMessageBox*>(box);
    QAbstractButton* target = message ? message->button(button) : nullptr;
    // Covers both a dialog that is not a message box and a box without that button; rejecting it
    // keeps the test from blocking.
    if (!target) {
        qWarning("ModalHelper: no button %d on %s", int(button), box->metaObject()->className());
        box->reject();
        return;
    }
    target->click();
}

QStringList ModalHelper::titles() const
{
    QStringList list;
    for (const Box& box : seen)
        list << box.title;
    return list;
}

bool ModalHelper::waitForBoxes(int count, int timeoutMs)
{
    // Strictly greater: waitForBoxes(0) returns as soon as the first box is recorded.
    return QTest::qWaitFor([&] { return seen.size() > count; }, timeoutMs);
}

bool ModalHelper::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog shown again later (the same object) is answered again.
    if (event->type() == QEvent::Hide && watched->isWidgetType())
        handled.removeAll(qobject_cast<QDialog*>(watched));
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && !qobject_cast<QProgressDialog*>(dialog) && !qobject_cast<ProgressDialog*>(dialog)
            && !handled.contains(dialog)
            && (qobject_cast<QMessageBox*>(dialog) || dialog->isModal()
                || dialog->windowModality() != Qt::NonModal)) {
            handled.append(dialog);
            // Destroyed dialogs have become null pointers in the list; dropping them keeps it from
            // growing over a long test.
            handled.removeAll(nullptr);
            // Answered from the event loop, once the dialog runs its own.
            QPointer<QDialog> guard(dialog);
            // The guard turns the call into a no-op when the dialog is deleted before the timer
            // fires.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard)
                    handle(guard);
            });
        }
    }
    // The base filter returns false, so Show and Hide still reach the dialog.
    return QObject::eventFilter(watched, event);
}

void ModalHelper::handle(QDialog* dialog)
{
    classes.append(QString::fromLatin1(dialog->metaObject()->className()));
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (box)
        seen.append({ box->windowTitle(), box->text(), box->informativeText(), box->icon() });
    if (!queued.isEmpty()) {
        const Action action = queued.takeFirst();
        action(dialog);
    } else if (box && autoClose) {
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
    }
}
