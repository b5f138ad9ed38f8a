#ifndef STATUSMODEL_H
#define STATUSMODEL_H

#include "mpastate.h"

#include <QList>
#include <QStandardItemModel>

class StatusManager;

// The status pane's tree: per group, what the connected instrument reports,
// or what a viewed measurement file holds, with the file's nine results.
class StatusModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit StatusModel(StatusManager* manager, QObject* parent = nullptr);

    // The Results row: its caption and the results of the viewed file, each
    // row's three side by side in its value.
    QStandardItem* resultsGroup() const { return results; }

public slots:
    void rebuildFromInstrument();
    void rebuildFromFile();

private slots:
    void handleReplyAvailable(const QByteArray& cmd, int index, const QByteArray& reply);
    void onMpaStateChanged(MpaState state);

private:
    QList<QStandardItem*> makeRow(const QString& name, const QString& value) const;
    QList<QStandardItem*> makeValueRow(const QByteArray& mnemonic, int index, const QString& name) const;
    QByteArray storedValue(const char* mnemonic) const;
    static QString temperatureText(double value, const QString& unit);
    static QString thresholdText(int percent);
    void fillConnection();
    void fillSample();
    void fillOven();
    void fillThresholds();
    void setOvenRows(double start, double stop, double rate);
    void setThresholdRows(int onset, int single, int clear);
    void setReadOnly(QStandardItem* item);

    static void clearGroup(QStandardItem* group);

    const QString unit;
    const QString rateUnit;
    StatusManager* const manager;
    QStandardItem* connection;
    QStandardItem* sample;
    QStandardItem* oven;
    QStandardItem* thresholds;
    QStandardItem* results;
};

#endif // STATUSMODEL_H
