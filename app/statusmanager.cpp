/*
 * Re-emits the link's full-status signal and the data manager's file-data signal as its own, so
 * the status pane listens to one object.
 */
#include "statusmanager.h"

#include "datamanager.h"
#include "kalvetor.h"
#include "messageproxy.h"

StatusManager::StatusManager(DataManager* data, QObject* parent)
    : QObject(parent)
    , data(data)
    , kalvetor(data->device)
{
    connect(kalvetor->link(), &MessageProxy::fullStatusAvailable, this, &StatusManager::fullStatusAvailable);
    connect(data, &DataManager::fileDataAvailable, this, &StatusManager::fileDataAvailable);
}
