#ifndef SERIALCONNECTION_H
#define SERIALCONNECTION_H

#include "commandtable.h"

#include <QByteArray>
#include <QDialog>

class MessageProxy;
class SerialSearch;

namespace Ui {
class SerialConnection;
}

// Lists the serial ports on which an instrument answered, connects the
// instrument link to one of them, or disconnects the link.
class SerialConnection : public QDialog
{
    Q_OBJECT

public:
    SerialConnection(MessageProxy* link, QWidget* parent = nullptr);
    ~SerialConnection() override;

    void done(int result) override;

public slots:
    void refresh();
    void close();
    void addDevice(const QString& pName, const QByteArray& idStr);
    void connectToInstrument();
    void onCellChanged(int row, int column);
    void onCellDoubleClicked(int row, int column);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum Column { PortColumn = 0, StatusColumn = 1, IdColumn = 2 };

    void addRow(const QString& port, const QString& status, const QString& idStr);
    // The row's status text; empty when the row has no status cell.
    QString statusOf(int row) const;
    void connectRow(int row);

    Ui::SerialConnection* ui;
    MessageProxy* link;
    SerialSearch* search;
    QByteArray query = "*IDN?";
    QByteArray expected = CommandTable::identificationWord();
    char terminator = '\n';
};

#endif // SERIALCONNECTION_H
