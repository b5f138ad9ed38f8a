#ifndef MODALHELPER_H
#define MODALHELPER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QDialog;
QT_END_NAMESPACE

// Answers the dialogs a test makes the program show, and records every
// message box. Message boxes (blocking or not), file dialogs, input dialogs
// and the program's own modal dialogs are caught as they show. Each queued
// answer takes the next such dialog; a message box with no queued answer is
// recorded and then closed with its escape button (for a question that is the
// cautious answer), unless setAutoClose(false). Progress dialogs are ignored.
class ModalHelper : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    using Action = std::function<void(QDialog*)>;

    explicit ModalHelper(QObject* parent = nullptr);
    ~ModalHelper() override;

    // The next dialog to show gets the action (run from the event loop, once
    // the dialog is up, so also inside its own exec()).
    void onNext(const Action& action);
    // The next message box is answered with the button.
    void answerNext(QMessageBox::StandardButton button);
    // The next file dialog is answered with the path (typed into its name
    // field), or cancelled when the path is empty.
    void chooseNextFile(const QString& path);
    void rejectNext();
    void setAutoClose(bool close);

    // Answers a file dialog that is showing with the path.
    static void chooseFile(QDialog* dialog, const QString& path);
    // Presses the button of a message box that is showing.
    static void press(QDialog* box, QMessageBox::StandardButton button);

    const QList<Box>& boxes() const { return seen; }
    // The class of every dialog caught, message boxes included, in order.
    const QStringList& dialogClasses() const { return classes; }
    Box lastBox() const { return seen.isEmpty() ? Box() : seen.last(); }
    QStringList titles() const;
    int pendingAnswers() const { return int(queued.size()); }
    void clear()
    {
        seen.clear();
        classes.clear();
    }
    // Runs the event loop until the number of recorded boxes exceeds count,
    // or the time is up; true when it did.
    bool waitForBoxes(int count, int timeoutMs = 5000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(QDialog* dialog);

    QList<Action> queued;
    QList<Box> seen;
    QStringList classes;
    QList<QPointer<QDialog>> handled;
    bool autoClose = true;
};

#endif // MODALHELPER_H
