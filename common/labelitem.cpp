/*
 * Only passes its name, text and description on to BaseItem.
 */
#include "labelitem.h"

LabelItem::LabelItem(const QString &name, const QString &text, const QString &description)
    : BaseItem(name, text, description)
{
}
