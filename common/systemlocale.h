#ifndef SYSTEMLOCALE_H
#define SYSTEMLOCALE_H

#include <QLocale>

// The system's locale as it was when the program started; numbers and dates
// keep that form for the life of the process, also if the user changes the
// regional settings meanwhile.
const QLocale& systemLocale();

// Keeps the local time zone the program starts with, as it keeps its locale.
// While TZ is unset the C library looks at its zone file again at every local
// time conversion, so that each date of a large export or table costs a file
// system look-up; TZ naming that same file has it read once. Call first in main.
void pinLocalTimeZone();

#endif // SYSTEMLOCALE_H
