/*
 * Dialog that lists the instrument on the link, when the link is ready, and every port on which a
 * serial probe got an identification answer, and connects or disconnects the link from that list.
 * refresh clears the table and restarts the search, and found ports arrive through addDevice as
 * Available rows. Each way out of the dialog stops the search, and so does each connect, so no
 * probe thread still holds a port.
 */
#include "serialconnection.h"
#include "ui_serialconnection.h"

#include "messageproxy.h"
#include "serialsearch.h"

#include <QEvent>
#include <QHeaderView>
#include <QSerialPort>
#include <QTableWidgetItem>

SerialConnection::SerialConnection(MessageProxy* link, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::SerialConnection),
      link(link),
      search(new SerialSearch(28800, QSerialPort::Data8, QSerialPort::OneStop,
                              QSerialPort::HardwareControl, 5000, this))
{
    ui->setupUi(this);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(IdColumn, QHeaderView::ResizeToContents);

    connect(search, &SerialSearch::serialDeviceFound, this, &SerialConnection::addDevice);
    connect(ui->refreshButton, &QPushButton::clicked, this, &SerialConnection::refresh);
    connect(ui->connectButton, &QPushButton::clicked, this, &SerialConnection::connectToInstrument);
    connect(ui->closeButton, &QPushButton::clicked, this, &SerialConnection::close);
    connect(ui->tableWidget, &QTableWidget::cellChanged, this, &SerialConnection::onCellChanged);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this,
            &SerialConnection::onCellDoubleClicked);

    // Every search of this dialog probes at the instrument's start-up line settings.
    search->setPortSettings(9600, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::NoFlowControl, 1000);
    // refresh runs only after setPortSettings, so the first search also probes at the start-up
    // settings.
    refresh();
}

SerialConnection::~SerialConnection()
{
    delete ui;
}

// QDialog's accept and reject both end here, so Escape and the dialog's own buttons stop the
// probes too.
void SerialConnection::done(int result)
{
    search->stop();
    QDialog::done(result);
}

void SerialConnection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

void SerialConnection::refresh()
{
    search->stop();
    ui->tableWidget->setRowCount(0);
    ui->tableWidget->clearContents();
    // The connected instrument is listed from the link's stored identification reply and is not
    // probed; it is added right after the table is cleared, so its Connected row comes before any
    // found port.
    if (link->isReady()) {
        const QString idMnemonic = QString::fromLatin1(CommandTable::identificationMnemonic());
        addRow(link->hostName(), CommandTable::connectedText(),
               QString::fromLatin1(link->storedValue(idMnemonic)));
    }
    // The port the link holds open is not probed: the probe would take the
    // link's replies.
    search->setPortInUse(link->linkState() == Communication::LinkIdle ? QString() : link->hostName());
    search->search(query, expected, terminator);
}

void SerialConnection::close()
{
    search->stop();
    QDialog::close();
}

void SerialConnection::addDevice(const QString& pName, const QByteArray& idStr)
{
    addRow(pName, CommandTable::availableText(), QString::fromLatin1(idStr));
}

void SerialConnection::addRow(const QString& port, const QString& status, const QString& idStr)
{
    QTableWidget* table = ui->tableWidget;
    const int row = table->rowCount();
    table->setRowCount(row + 1);
    auto* portItem = new QTableWidgetItem(port);
    portItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, PortColumn, portItem);
    auto* statusItem = new QTableWidgetItem(status);
    statusItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, StatusColumn, statusItem);
    table->setItem(row, IdColumn, new QTableWidgetItem(idStr));
}

QString SerialConnection::statusOf(int row) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, StatusColumn);
    return item ? item->text() : QString();
}

void SerialConnection::onCellChanged(int row, int column)
{
    Q_UNUSED(column)
    const QString status = statusOf(row);
    if (status == CommandTable::availableText())
        ui->connectButton->setText(tr("Connect"));
    else if (status == CommandTable::connectedText())
        ui->connectButton->setText(tr("Disonnect"));
}

void SerialConnection::connectToInstrument()
{
    // While the link is ready the button only disconnects, whatever row is selected.
    if (link->isReady()) {
        link->disconnectFromInstrument();
        return;
    }
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    // Only the row of the first selected item is used; connectRow ignores it unless it is marked
    // Available.
    if (!selected.isEmpty())
        connectRow(selected.first()->row());
}

void SerialConnection::onCellDoubleClicked(int row, int column)
{
    Q_UNUSED(column)
    if (!link->isReady())
        connectRow(row);
}

void SerialConnection::connectRow(int row)
{
    const QTableWidgetItem* portItem = ui->tableWidget->item(row, PortColumn);
    // Only Available rows connect. The Connected row and any row without a port cell are ignored.
    if (!portItem || statusOf(row) != CommandTable::availableText())
        return;
    const QString portName = portItem->text();
    // The probes let go of every port before the link opens one.
    search->stop();
    link->connectToSerialPort(portName);
    // The dialog closes right after asking the link to connect and does not wait for the outcome.
    // Its close stops the search again, which finds no workers left.
    close();
}
