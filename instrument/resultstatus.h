#ifndef RESULTSTATUS_H
#define RESULTSTATUS_H

#include <QMetaType>

// How a run ended, carried with its result file.
enum class ResultStatus : int {
    Finished = 0,   // run finished with results
    Aborted = 1     // run aborted
};

Q_DECLARE_METATYPE(ResultStatus)

#endif // RESULTSTATUS_H
