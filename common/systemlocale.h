#ifndef SYSTEMLOCALE_H
#define SYSTEMLOCALE_H

#include <QLocale>

// The system's locale as it was when the program started; numbers and dates
// keep that form for the life of the process, also if the user changes the
// regional settings meanwhile.
const QLocale& systemLocale();

#endif // SYSTEMLOCALE_H
