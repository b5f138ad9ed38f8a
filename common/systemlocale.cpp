/*
 * Holds the locale read during start-up and pins the local time zone through TZ on systems other
 * than Windows.
 */
#include "systemlocale.h"

#include <QFileInfo>

namespace {

// Taken during static initialisation, before main runs.
const QLocale capturedLocale = QLocale::system();

} // namespace

const QLocale& systemLocale()
{
    return capturedLocale;
}

void pinLocalTimeZone()
{
#ifndef Q_OS_WIN
    const char zoneFile[] = "/etc/localtime";
    // A TZ that is already set is left alone; the leading colon makes the value name a zone file.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QLatin1String(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
#endif
}
