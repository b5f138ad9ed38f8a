#ifndef LABELITEM_H
#define LABELITEM_H

#include "baseitem.h"

// A group row or the root of the options tree: shown, never edited.
class LabelItem : public BaseItem
{
public:
    LabelItem(const QString &name, const QString &text, const QString &description);
};

#endif // LABELITEM_H
