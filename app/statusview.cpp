#include "statusview.h"

#include "statusmodel.h"

#include <QHeaderView>

StatusView::StatusView(StatusManager* manager, QWidget* parent)
    : QTreeView(parent)
    , model(new StatusModel(manager, this))
{
    setObjectName(QStringLiteral("StatusPane"));
    setModel(model);
    expandToDepth(0);
    setWordWrap(true);
    setAlternatingRowColors(true);
    // The names stay whole; the values take the rest.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setStyleSheet(QStringLiteral("#StatusPane { background: #F0F0F0; }"));
    QPalette colours = palette();
    colours.setBrush(QPalette::All, QPalette::AlternateBase, QColor(249, 249, 249));
    setPalette(colours);
}
