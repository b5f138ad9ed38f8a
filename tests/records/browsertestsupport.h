#ifndef BROWSERTESTSUPPORT_H
#define BROWSERTESTSUPPORT_H

// Shared by the data browser's tests: finding and selecting a stored record
// in the browser's tables, which also hold what other test programs stored on
// the same server.

#include "datatabledialog.h"
#include "widgetlookup.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>

namespace BrowserTest {

inline QTableView *docTable(const DataTableDialog &dialog)
{
    return childNamed<QTableView>(&dialog, "mTableView");
}

inline QTableView *signatureTable(const DataTableDialog &dialog)
{
    return childNamed<QTableView>(&dialog, "sTableView");
}

// The row of the model whose cell in column holds id; -1 when there is none.
inline int rowOf(QAbstractItemModel *model, int column, int id)
{
    for (int row = 0;; ++row) {
        while (row >= model->rowCount() && model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        if (row >= model->rowCount())
            return -1;
        if (model->index(row, column).data(Qt::EditRole).toInt() == id)
            return row;
    }
}

// Makes the rows of the ids (in column) the selection, the first one current.
inline bool selectIds(QTableView *view, int column, const QList<int> &ids)
{
    QItemSelectionModel *selection = view->selectionModel();
    selection->clear();
    for (int i = 0; i < ids.size(); ++i) {
        const int row = rowOf(view->model(), column, ids.at(i));
        if (row < 0)
            return false;
        const QModelIndex index = view->model()->index(row, 0);
        const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        if (i == 0)
            selection->setCurrentIndex(index, flags);
        else
            selection->select(index, flags);
    }
    return true;
}

// Shows the tab and selects the record of the id: a measurement id on the
// Measurements tab, a signature id on the Signatures tab.
inline bool selectRecord(DataTableDialog &dialog, int tab, int id)
{
    childNamed<QTabWidget>(&dialog, "tabWidget")->setCurrentIndex(tab);
    return selectIds(tab == DataTableDialog::MeasurementsTab ? docTable(dialog)
                                                              : signatureTable(dialog),
                     0, {id});
}

} // namespace BrowserTest

#endif // BROWSERTESTSUPPORT_H
