#ifndef STATUSMANAGER_H
#define STATUSMANAGER_H

#include <QObject>

class DataManager;
class Kalvetor;

// What the status pane shows its values from: the device's full status reads
// and the data manager's files, relayed as signals of its own.
class StatusManager : public QObject
{
    Q_OBJECT

public:
    explicit StatusManager(DataManager* data, QObject* parent = nullptr);

    DataManager* dataManager() const { return data; }
    Kalvetor* device() const { return kalvetor; }

signals:
    void fullStatusAvailable();
    void fileDataAvailable();

private:
    DataManager* const data;
    Kalvetor* const kalvetor;
};

#endif // STATUSMANAGER_H
