/*
 * Builds the display name by joining the shared maker name and the tool's name with one blank
 * between them.
 */
#include "adminconstants.h"

#include "commonconstants.h"

QString appDisplayName()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(CommonConstants::MakerName),
                                       QLatin1String(AdminConstants::ApplicationName));
}
