/*
 * Debug terminal frame that sends typed commands through the link and appends each reply the link
 * emits to a text log. The send button follows the link's connected state. The log is cleared on
 * disconnect and whenever the skip box is toggled.
 */
#include "terminalwidget.h"
#include "ui_terminalwidget.h"

#include "messageproxy.h"

#include <QEvent>
#include <QTextCursor>

TerminalWidget::TerminalWidget(MessageProxy* link, QWidget* parent)
    : QFrame(parent),
      ui(new Ui::TerminalWidget),
      link(link)
{
    ui->setupUi(this);
    ui->sendButton->setEnabled(link->isReady());

    connect(link, &Communication::connected, this, &TerminalWidget::onZmtConnected);
    connect(link, &Communication::disconnected, this, &TerminalWidget::onZmtDisconnected);
    connect(ui->skipCheckBox, &QCheckBox::stateChanged, ui->terminalTextBrowser, &QTextBrowser::clear);
    connect(ui->sendButton, &QPushButton::clicked, this, &TerminalWidget::sendTypedCommand);
    // Focus goes back to the line edit after each click, so the next command can be typed at once.
    connect(ui->sendButton, &QPushButton::clicked, ui->commandLineEdit, [this] { ui->commandLineEdit->setFocus(); });
    // Return acts as a click, so both paths go through sendTypedCommand and the refocus.
    connect(ui->commandLineEdit, &QLineEdit::returnPressed, ui->sendButton, &QPushButton::click);
    connect(link, &Communication::replyAvailable, this, &TerminalWidget::logReply);
    connect(link, &Communication::disconnected, ui->terminalTextBrowser, &QTextBrowser::clear);
}

TerminalWidget::~TerminalWidget()
{
    delete ui;
}

void TerminalWidget::onZmtConnected()
{
    ui->sendButton->setEnabled(true);
}

void TerminalWidget::onZmtDisconnected()
{
    ui->sendButton->setEnabled(false);
}

void TerminalWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QFrame::changeEvent(event);
}

void TerminalWidget::sendTypedCommand()
{
    const QString text = ui->commandLineEdit->text();
    // Text of two characters or fewer is not sent and stays in the line edit.
    if (!link->isReady() || text.size() <= 2)
        return;
    link->sendCommand(text.toLocal8Bit());
    ui->commandLineEdit->clear();
}

void TerminalWidget::logReply(const QByteArray& cmd, int index, const QByteArray& reply)
{
    // A hidden terminal logs nothing, so replies that arrive while it is hidden never appear
    // later.
    if (!isVisible())
        return;
    // With skip checked, replies to MPST and to the image command are left out of the log.
    if (ui->skipCheckBox->isChecked() && (cmd == "MPST" || cmd == CommandTable::imageMnemonic()))
        return;
    // E.g. a reply for command X with index 1 reads "Cmd: X 1  Reply: ...". An index below zero
    // leaves out the number but keeps the space.
    const QString line = tr("Cmd: ", "short for Command") + QString::fromUtf8(cmd) + QLatin1Char(' ')
                         + (index >= 0 ? QString::number(index) : QString()) + tr("  Reply: ")
                         + QString::fromUtf8(reply);
    // Whatever the instrument sends is shown as plain text, never as markup.
    QTextBrowser* log = ui->terminalTextBrowser;
    log->moveCursor(QTextCursor::End);
    QTextCursor cursor = log->textCursor();
    // A new block is started only after existing text, so the log never begins with an empty line.
    if (!log->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}
