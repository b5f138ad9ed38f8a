/*
 * Describes where the tool's help lies: the collection file name and the namespace from the
 * constants, with the third field false.
 */
#include "adminhelp.h"

#include "adminconstants.h"

HelpCollection AdminHelp::collection()
{
    return HelpCollection{ QLatin1String(AdminConstants::HelpCollectionFile),
                           QLatin1String(AdminConstants::HelpNamespace), false };
}
