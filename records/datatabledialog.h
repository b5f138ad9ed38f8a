#ifndef DATATABLEDIALOG_H
#define DATATABLEDIALOG_H

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QTableView;
QT_END_NAMESPACE

class DataModel;
class DataProxyModel;
class DocDetailPanel;
class DocModel;
class Korvalindb;
class SignatureModel;
class SignatureProxyModel;
struct FilterCondition;
struct ReportData;

namespace Ui {
class DataTableDialog;
}

// "Data": the stored measurements and signatures of the database, each tab a
// sortable, filterable table, with the details of the current row below. From
// here a measurement is opened in the main window, reported, exported or
// signed. The window is modeless and deletes itself when closed.
//
// Its source is split in two: the tables and commands (datatabledialog.cpp)
// and the reports and the export (datatablereports.cpp).
class DataTableDialog : public QDialog
{
    Q_OBJECT

public:
    enum Tab { MeasurementsTab = 0, SignaturesTab = 1 };
    enum ReportKind { PdfReport = 0, TextReport = 1 };

    // Asked before a stored run is written for the main window: whether the
    // window can take the named file now (it tells the user why not).
    using LoadCheck = std::function<bool(const QString &fileName)>;

    DataTableDialog(Korvalindb *db, QWidget *parent);
    ~DataTableDialog() override;

    // Without a check the browser writes the file and hands it on at once.
    void setLoadCheck(const LoadCheck &check);

    // The selected measurement, from the current tab: -1 (after a box) when
    // there is no single selected row, a negative value when its id is
    // missing.
    int selectedDocumentId();
    // The current row's measurement or signature id without boxes; -1 when
    // there is none.
    int currentRowDocumentId();
    int currentRowSignatureId();
    // The ids above 0 of the selected rows, in selection order; false (after
    // a box) when there are none.
    bool getSelectedRowDocIds(QList<int> &ids);
    bool getSelectedRowSignatureIds(QList<int> &ids);

    // Fills data from the stored measurement; false when the document cannot
    // be read. What else is missing stays as constructed.
    bool loadReportData(int docId, ReportData *data);
    void createReport(int kind);

signals:
    void rawFileExported(QString fileName);

public slots:
    void openDocument();
    void signDocuments();
    void createPdfReport();
    void createTextReport();
    void printReport();
    void exportToFile();

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void onTabChanged(int tabIndex);
    void on_refreshButton_clicked();
    void on_customColumn_clicked();
    void on_customFilter_clicked();
    void on_iSignedRadioButton_toggled(bool checked);
    void on_iNotSignedRadioButton_toggled(bool checked);
    void on_closeButton_clicked();
    void onDocRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onSignatureRowChanged(const QModelIndex &current, const QModelIndex &previous);

private:
    void buildConditions(const DataModel *model, QList<FilterCondition *> &conditions,
                         QList<bool> &visible);
    void readVisibleColumns(const QString &prefix, QList<bool> &visible);
    void createActions();
    void loadCurrentModel(bool force);
    void reloadTab(int tab);
    // The current tab's failed load, in place of a table that would read as
    // empty or current; nothing after a load that ran.
    void showLoadError(const DataModel *model);
    void showColumns(QTableView *view, const QList<bool> &visible);
    void resizeColumns(QTableView *view);
    void onRowChanged(QTableView *view, const QModelIndex &current);
    void setCommandsEnabled(bool viewEnabled, bool signEnabled);
    // The id in the column of the row, as stored; -1 when it is missing.
    int idAt(int row, int column) const;
    int documentIdColumn(int tab) const;
    // The signed-in user's id; -1 (logged) when it cannot be read.
    int currentUserId();
    void showSavedFile(const QString &title, const QString &text, const QString &fileName);

    Ui::DataTableDialog *ui;
    Korvalindb *db;
    DataModel *currentModel = nullptr;
    DocModel *docModel;
    SignatureModel *signatureModel;
    DataProxyModel *docProxy;
    SignatureProxyModel *signatureProxy;
    DataProxyModel *currentProxy = nullptr;
    QTableView *currentView = nullptr;
    DocDetailPanel *detailsPanel = nullptr;
    QString loginName;
    bool canSign = false;
    bool canView = false;
    QAction *openAction = nullptr;
    QAction *signAction = nullptr;
    QAction *pdfReportAction = nullptr;
    QAction *textReportAction = nullptr;
    QAction *printReportAction = nullptr;
    QAction *exportAction = nullptr;
    QList<FilterCondition *> docConditions;
    QList<FilterCondition *> signatureConditions;
    QList<FilterCondition *> *currentConditions = nullptr;
    QList<bool> docVisibleColumns;
    QList<bool> signatureVisibleColumns;
    QList<bool> *currentVisibility = nullptr;
    LoadCheck loadCheck;
};

#endif // DATATABLEDIALOG_H
