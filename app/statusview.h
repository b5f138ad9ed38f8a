#ifndef STATUSVIEW_H
#define STATUSVIEW_H

#include <QTreeView>

class StatusManager;
class StatusModel;

// The read-only tree on the main window's "Status" tab, over a status model
// of its own.
class StatusView : public QTreeView
{
    Q_OBJECT

public:
    explicit StatusView(StatusManager* manager, QWidget* parent = nullptr);

    StatusModel* statusModel() const { return model; }

    // Wide enough for the names and, whole, the results and their caption.
    QSize minimumSizeHint() const override;

private:
    StatusModel* model;
};

#endif // STATUSVIEW_H
