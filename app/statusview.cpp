#include "statusview.h"

#include "statusmodel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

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
    // New names or results may need more room.
    connect(model, &QAbstractItemModel::rowsInserted, this, &QWidget::updateGeometry);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QWidget::updateGeometry);
    connect(model, &QAbstractItemModel::dataChanged, this, &QWidget::updateGeometry);
}

QSize StatusView::minimumSizeHint() const
{
    // The three results of a row are one text: cut short, the right
    // capillary's would be lost to "...".
    const QStandardItem* results = model->resultsGroup();
    QStringList values{ model->index(results->row(), 1).data().toString() };
    for (int row = 0; row < results->rowCount(); ++row)
        values << results->child(row, 1)->text();
    int widest = 0;
    for (const QString& value : qAsConst(values))
        widest = qMax(widest, fontMetrics().horizontalAdvance(value));
    // As the item view lays a cell out: its text between two margins.
    const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int names = qMax(sizeHintForColumn(0), header()->sectionSizeHint(0));
    const int needed = names + widest + textMargins + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    QSize size = QTreeView::minimumSizeHint();
    size.setWidth(qMax(size.width(), needed));
    return size;
}
