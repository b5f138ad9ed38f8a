#ifndef COLUMNSELECTIONDIALOG_H
#define COLUMNSELECTIONDIALOG_H

#include "columninfo.h"

#include <QDialog>
#include <QList>

namespace Ui {
class ColumnSelectionDialog;
}

// "Enable Columns": a check box for every column that the table offers. OK
// writes one flag per column into the caller's list; columns without a box
// end up hidden.
class ColumnSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    ColumnSelectionDialog(const QList<ColumnInfo> *columns, QList<bool> *visible,
                          QWidget *parent);
    ~ColumnSelectionDialog() override;

    // The text and object name of a column's check box.
    static QString boxName(const ColumnInfo &column);

private slots:
    void on_buttonBox_accepted();

private:
    Ui::ColumnSelectionDialog *ui;
    const QList<ColumnInfo> *m_columns;
    QList<bool> *m_visible;
};

#endif // COLUMNSELECTIONDIALOG_H
