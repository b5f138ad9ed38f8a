#ifndef TERMINALWIDGET_H
#define TERMINALWIDGET_H

#include <QFrame>

class MessageProxy;

namespace Ui {
class TerminalWidget;
}

// A debug terminal: raw commands typed here go through the link's command
// check and queue like any other, and every reply the link delivers is shown.
class TerminalWidget : public QFrame
{
    Q_OBJECT

public:
    TerminalWidget(MessageProxy* link, QWidget* parent = nullptr);
    ~TerminalWidget() override;

public slots:
    void onZmtConnected();
    void onZmtDisconnected();

signals:
    void terminalWidgetClosed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sendTypedCommand();
    void logReply(const QByteArray& cmd, int index, const QByteArray& reply);

    Ui::TerminalWidget* ui;
    MessageProxy* link;
};

#endif // TERMINALWIDGET_H
