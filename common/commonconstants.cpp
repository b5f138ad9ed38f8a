/*
 * Returns the translated titles for message boxes.
 */
#include "commonconstants.h"

QString CommonConstants::errorTitle()
{
    return tr("Error");
}

QString CommonConstants::warningTitle()
{
    return tr("Warning");
}

QString CommonConstants::informationTitle()
{
    return tr("Information");
}

QString CommonConstants::successTitle()
{
    return tr("Success");
}
