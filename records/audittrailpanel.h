#ifndef AUDITTRAILPANEL_H
#define AUDITTRAILPANEL_H

#include "dataproxymodel.h"

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QString>

class AuditTrailModel;
class Korvalindb;
struct FilterCondition;

namespace Ui {
class AuditTrailPanel;
}

// The read-only audit trail viewer of both programs: the log groups that the
// user's rights allow, their rows in a sortable, filterable table, the full
// text and the comments of the selected row, new comments, and the export of
// what the table shows to CSV or PDF.
class AuditTrailPanel : public QFrame
{
    Q_OBJECT

public:
    // The main program reads texts as dates with its own settings, the
    // management tool with its stored formats.
    AuditTrailPanel(Korvalindb *db, QWidget *parent,
                    DataProxyModel::DateFormats formats = DataProxyModel::ProgramFormats);
    ~AuditTrailPanel() override;

    // Management tool: after each sign-in, successful or not, the panel
    // follows the connection; each time its page shows, it checks that the
    // connection is still alive.
    void updateConnectionState();
    void checkConnection();

    // The export file the user chooses: kind 0 CSV, 1 PDF, anything else any
    // file; empty when cancelled.
    QString selectExportFile(int kind);
    void showExportResult(bool success, const QString &fileName);

public slots:
    void delayedShowData();
    void showData();
    void refreshData();
    void showRowDetails(const QModelIndex &current, const QModelIndex &previous);

private slots:
    void on_filter_clicked();
    void on_exportCSV_clicked();
    void on_exportPDF_clicked();
    void on_addCommentButton_clicked();

private:
    // One shown row as it is exported.
    struct ExportRow
    {
        QString cells[5];
        QString details;
        QString comments;
    };

    void updateLogCheckBoxes();
    void loadData(bool force);
    void reshowCurrentRowDetails();
    void clearFilterConditions();
    void setWaitCursor();
    void restoreCursor();

    QList<ExportRow> exportRows() const;
    bool writeCsv(const QString &fileName, const QList<ExportRow> &rows) const;
    QString reportHtml(const QString &printedBy, const QList<ExportRow> &rows) const;
    bool writePdf(const QString &fileName, const QString &html) const;

    Ui::AuditTrailPanel *ui;
    Korvalindb *m_db;
    AuditTrailModel *m_model;
    DataProxyModel *m_proxy;
    QList<FilterCondition *> m_conditions;
    // Wait cursors set by loads whose details are still to be shown.
    int m_waitCursors = 0;
};

#endif // AUDITTRAILPANEL_H
