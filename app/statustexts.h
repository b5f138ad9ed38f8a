#ifndef STATUSTEXTS_H
#define STATUSTEXTS_H

#include "mpastate.h"

#include <QCoreApplication>
#include <QStringList>

// The state texts that the main window's state label shows, one per MpaState
// value, some with their colour as HTML.
class StatusTexts
{
    Q_DECLARE_TR_FUNCTIONS(StatusTexts)

public:
    static constexpr int Count = 19;

    // The whole list, translated once, at first use.
    static const QStringList& all();
    // The text of a state; empty for a value outside the list.
    static QString text(MpaState state);

private:
    StatusTexts() = delete;
};

#endif // STATUSTEXTS_H
