#ifndef FILTERDIALOG_H
#define FILTERDIALOG_H

#include <QDialog>
#include <QList>
#include <QMap>

struct FilterCondition;

class QCheckBox;
class QWidget;

namespace Ui {
class FilterDialog;
}

// The "Row Filter" dialog: one row per condition, a check box that takes it
// part and the editors of its values. OK writes the rows back into the
// caller's conditions; Cancel leaves them as they were.
class FilterDialog : public QDialog
{
    Q_OBJECT

public:
    FilterDialog(QList<FilterCondition *> *conditions, QWidget *parent);
    ~FilterDialog() override;

private slots:
    void on_clearButton_clicked();
    void on_okCancelButtonBox_accepted();

private:
    QWidget *createEditors(const FilterCondition &condition);

    Ui::FilterDialog *ui;
    QList<FilterCondition *> *m_conditions;
    QMap<QCheckBox *, FilterCondition *> m_rows;
};

#endif // FILTERDIALOG_H
