/*
 * Keeps the translated state texts in a function-local static list. text() picks an entry by the
 * integer value of the MpaState.
 */
#include "statustexts.h"

const QStringList& StatusTexts::all()
{
    // The order must follow MpaState's values, since a state's integer is its index; the 19
    // entries match Count.
    static const QStringList texts = {
        tr("None"),
        tr("Viewing Saved Data"),
        tr("Viewing New Data"),
        tr("Disconnected"),
        tr("Connecting"),
        tr("Oven Off"),
        tr("<font color=\"#FF4500\">Heating Up</font>"),
        tr("<font color=\"#00EE00\">Ready</font>"),
        tr("Stabilizing"),
        tr("<font color=\"#FF4500\">Melting</font>"),
        tr("<font color=\"#0A52FA\">Cooling Down</font>"),
        tr("<font color=\"#0A52FA\">Cooling Off</font>"),
        tr("Stabilizing"),
        tr("Busy"),
        tr("Comm. Error"),
        tr("Logged Out"),
        tr("Logged In"),
        tr("Stand-alone"),
        tr("Initialize"),
    };
    return texts;
}

QString StatusTexts::text(MpaState state)
{
    return all().value(int(state));
}
