#ifndef ALERT_H
#define ALERT_H

#include <QMessageBox>
#include <QObject>

#include <functional>

// Message boxes that do not block the caller: each box is window-modal over
// its parent's window, has the single button Ok and deletes itself on close.
class Alert : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(QMessageBox *)>;

    static QMessageBox *create(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text,
                            const QString &objectName = QString());
    static void warning(QWidget *parent, const QString &title, const QString &text,
                        const QString &objectName = QString());
    static void critical(QWidget *parent, const QString &title, const QString &text,
                         const QString &objectName = QString());
    // The same box, opened once control is back in the event loop: for the
    // listeners of the instrument link, the device and the data manager,
    // which open no box while a signal is being delivered. Nothing opens
    // when the parent is gone by then.
    static void post(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                     const QString &text, const QString &objectName = QString());
    // The callback runs when the box is accepted and reads the check box from the box.
    static void showWithCheckBox(QWidget *parent, const QString &title, const QString &text,
                                 const QString &objectName, QMessageBox::Icon icon,
                                 const QString &checkBoxText, Qt::CheckState checkState,
                                 const Callback &callback);
    static void warningWithCheckBox(QWidget *parent, const QString &title, const QString &text,
                                    const QString &objectName, const QString &checkBoxText,
                                    Qt::CheckState checkState, const Callback &callback);

private:
    Alert() = delete;
    static void show(QWidget *parent, const QString &title, const QString &text,
                     const QString &objectName, QMessageBox::Icon icon);
};

#endif // ALERT_H
