#ifndef PROGRESSDIALOG_H
#define PROGRESSDIALOG_H

#include <QDialog>

QT_BEGIN_NAMESPACE
class QProgressBar;
class QTimer;
QT_END_NAMESPACE

// A frameless, modal progress window that the user cannot close. It counts
// steps, or runs a time bar against a time-out in seconds. It appears only when
// the operation still runs after a second.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProgressDialog(QWidget *parent = nullptr);

    void start(const QString &text, int minimum, int maximum, bool countSteps);
    void setValue(int value);
    void stop();

    void setTimeoutMessage(const QString &message);
    void setShowTimeoutMessage(bool show);

public slots:
    void reject() override;

private slots:
    void onTimer();

private:
    QProgressBar *m_bar;
    QTimer *m_tickTimer;
    QTimer *m_showTimer;
    bool m_showTimeoutMessage = true;
    QString m_timeoutMessage;
};

#endif // PROGRESSDIALOG_H
