/*
 * Builds message boxes that never block: create makes a self-deleting box whose only button is Ok,
 * show sets the icon and name and opens it, and the named variants only pick the icon. post defers
 * show to the event loop, with the parent as the timer's context. showWithCheckBox adds a check
 * box owned by the box and calls the callback when Ok is clicked, while the box and its check box
 * still exist.
 */
#include "alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

QMessageBox *Alert::create(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(parent);
    // The box deletes itself once closed, so a caller must not keep its pointer after the box is
    // opened.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowTitle(title);
    box->setText(text);
    box->setModal(false);
    return box;
}

void Alert::show(QWidget *parent, const QString &title, const QString &text,
                 const QString &objectName, QMessageBox::Icon icon)
{
    QMessageBox *box = create(parent, title, text);
    box->setIcon(icon);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    // open() returns at once and makes the box window-modal, unlike exec(), which would run a
    // nested event loop.
    box->open();
}

void Alert::information(QWidget *parent, const QString &title, const QString &text,
                        const QString &objectName)
{
    show(parent, title, text, objectName, QMessageBox::Information);
}

void Alert::warning(QWidget *parent, const QString &title, const QString &text,
                    const QString &objectName)
{
    show(parent, title, text, objectName, QMessageBox::Warning);
}

void Alert::critical(QWidget *parent, const QString &title, const QString &text,
                     const QString &objectName)
{
    show(parent, title, text, objectName, QMessageBox::Critical);
}

void Alert::post(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                 const QString &text, const QString &objectName)
{
    // Tied to the parent: a parent gone meanwhile takes the box with it.
    QTimer::singleShot(0, parent ? static_cast<QObject *>(parent) : qApp,
                       [parent, icon, title, text, objectName] {
                           // The captured parent is used only when the timer fires, and a
                           // destroyed context object cancels the call, so the pointer is still
                           // valid here; with no parent the application object is the context and
                           // the box opens without a parent.
                           show(parent, title, text, objectName, icon);
                       });
}

void Alert::showWithCheckBox(QWidget *parent, const QString &title, const QString &text,
                             const QString &objectName, QMessageBox::Icon icon,
                             const QString &checkBoxText, Qt::CheckState checkState,
                             const Callback &callback)
{
    QMessageBox *box = create(parent, title, text);
    box->setIcon(icon);
    box->setObjectName(objectName);
    // Giving the check box the box as its parent makes the box own it; setCheckBox then places it
    // in the box's layout.
    auto *checkBox = new QCheckBox(checkBoxText, box);
    checkBox->setCheckState(checkState);
    box->setCheckBox(checkBox);
    // Ok is the box's only button, so Escape and the close button press it too.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, callback](QAbstractButton *button) {
        // The callback gets the box itself, so it can read the check box's state before the box is
        // deleted on close.
        if (callback && box->standardButton(button) == QMessageBox::Ok)
            callback(box);
    });
    box->open();
}

void Alert::warningWithCheckBox(QWidget *parent, const QString &title, const QString &text,
                                const QString &objectName, const QString &checkBoxText,
                                Qt::CheckState checkState, const Callback &callback)
{
    // Differs from showWithCheckBox only in fixing the icon to Warning.
    showWithCheckBox(parent, title, text, objectName, QMessageBox::Warning, checkBoxText,
                     checkState, callback);
}
