#ifndef DOCDETAILPANEL_H
#define DOCDETAILPANEL_H

#include <QFrame>
#include <QModelIndex>

class DocDetailModel;
class Korvalindb;

namespace Ui {
class DocDetailPanel;
}

// The data browser's detail pane: a list of sections on the left, the rows
// of the chosen section of the shown measurement on the right. Every change
// of section or measurement reads the database afresh.
class DocDetailPanel : public QFrame
{
    Q_OBJECT

public:
    DocDetailPanel(Korvalindb *db, QWidget *parent);
    ~DocDetailPanel() override;

    // The measurement to show; 0 or less shows none. The section stays.
    void setDocId(int docId);
    int docId() const { return m_docId; }

public slots:
    void onRowChanged(const QModelIndex &current, const QModelIndex &previous);

private:
    void resizeTable();

    Ui::DocDetailPanel *ui;
    DocDetailModel *m_model;
    int m_docId = -1;
};

#endif // DOCDETAILPANEL_H
