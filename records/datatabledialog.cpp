/*
 * Browser window with two tabs, measurements and signatures, each showing a DataModel through a
 * filtering proxy in its own table view. A tab switch points the current model, proxy, condition
 * list, visibility list and view at that tab's objects, and most slots act only on these. Loading
 * a tab applies column visibility, widths and filter conditions. Row changes enable commands by
 * permission and feed the details panel. Open, sign, report and export act on the selected rows.
 * Column choices per login and the geometry are saved on close.
 */
#include "datatabledialog.h"
#include "ui_datatabledialog.h"

#include "columnselectiondialog.h"
#include "docdetailpanel.h"
#include "docmodel.h"
#include "filtercondition.h"
#include "filterdialog.h"
#include "korvalindb.h"
#include "multisigningdialog.h"
#include "runfolder.h"
#include "settingkeys.h"
#include "settings.h"
#include "signaturemodel.h"
#include "signatureproxymodel.h"
#include "utilities.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QRect>
#include <QTableView>

namespace {

// Geometry goes under this single key, whatever the login; column choices are stored per login.
const QString geometryKey = QStringLiteral("Geometry/DataDialogBox");

// The measurement id of a signature row.
constexpr int SignatureDocIdColumn = 7;

} // namespace

DataTableDialog::DataTableDialog(Korvalindb *db, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DataTableDialog)
    , db(db)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window);

    // Models and proxies are children of the dialog; each view reads its tab's proxy, so view rows
    // are proxy rows.
    docModel = new DocModel(db, this);
    signatureModel = new SignatureModel(db, this);
    docProxy = new DataProxyModel(this);
    docProxy->setSourceModel(docModel);
    signatureProxy = new SignatureProxyModel(this);
    signatureProxy->setSourceModel(signatureModel);
    ui->mTableView->setModel(docProxy);
    ui->sTableView->setModel(signatureProxy);

    // Fills the visibility lists with the models' defaults first; saved choices read below may
    // only narrow them.
    buildConditions(docModel, docConditions, docVisibleColumns);
    buildConditions(signatureModel, signatureConditions, signatureVisibleColumns);

    // Without a database or login, nothing is read or saved per user, and both permission flags
    // below stay false.
    loginName = db ? db->currentLoginName() : QString();
    if (!loginName.isEmpty()) {
        readVisibleColumns(QLatin1String(SettingKeys::DocVisibleCols), docVisibleColumns);
        readVisibleColumns(QLatin1String(SettingKeys::SignatureVisibleCols),
                           signatureVisibleColumns);
    }

    ui->tabWidget->setCurrentIndex(MeasurementsTab);
    ui->quickFilterContainer->hide();
    // The stretch after the panel keeps the panel at the top of its frame.
    detailsPanel = new DocDetailPanel(db, ui->detailsFrame);
    ui->detailsLayout->addWidget(detailsPanel);
    ui->detailsLayout->addStretch();
    // Leaving the widget on the signatures tab before the connection below makes the later switch
    // back to measurements emit currentChanged.
    ui->tabWidget->setCurrentIndex(SignaturesTab);

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &DataTableDialog::onTabChanged);
    connect(ui->mTableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DataTableDialog::onDocRowChanged);
    connect(ui->sTableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DataTableDialog::onSignatureRowChanged);
    connect(ui->signButton, &QPushButton::clicked, this, &DataTableDialog::signDocuments);
    connect(ui->openButton, &QPushButton::clicked, this, &DataTableDialog::openDocument);
    connect(ui->exportButton, &QPushButton::clicked, this, &DataTableDialog::exportToFile);
    // The buttons and the context menu share the same slots through these actions.
    createActions();

    // Permissions are read here, when the dialog is built.
    const int permissions = db ? db->currentPermissions() : 0;
    canSign = !loginName.isEmpty() && (permissions & PermSign);
    canView = !loginName.isEmpty() && (permissions & PermViewData);
    // Commands stay disabled until a row becomes current.
    setCommandsEnabled(false, false);

    // This switch runs onTabChanged for the first time, which sets currentModel, currentView and
    // the other current pointers and loads the measurements. Slots dereference these pointers.
    ui->tabWidget->setCurrentIndex(MeasurementsTab);

    const QVariant stored = Settings::storedValue(geometryKey);
    // Without a stored value, the geometry from the form stays.
    if (stored.isValid()) {
        QRect rect = stored.toRect();
        keepRectOnScreen(this, rect);
        setGeometry(rect);
    }
}

DataTableDialog::~DataTableDialog()
{
    // The condition objects are allocated in buildConditions and owned through these two lists.
    qDeleteAll(docConditions);
    qDeleteAll(signatureConditions);
    delete ui;
}

void DataTableDialog::setLoadCheck(const LoadCheck &check)
{
    // An empty check means openDocument checks nothing before exporting.
    loadCheck = check;
}

// The visibility list gets one entry per model column, in model order; the condition list gets
// entries only for default-visible columns. Example: defaults [true, false, true] give visible
// [true, false, true] and conditions for columns 0 and 2.
void DataTableDialog::buildConditions(const DataModel *model, QList<FilterCondition *> &conditions,
                                      QList<bool> &visible)
{
    for (const ColumnInfo &info : model->columns()) {
        visible.append(info.visible);
        // Columns hidden by default get no condition: they can never be shown.
        if (!info.visible)
            continue;
        auto *condition = new FilterCondition;
        condition->label = info.label;
        condition->enabled = false;
        condition->column = info.column;
        condition->type = info.type;
        conditions.append(condition);
    }
}

void DataTableDialog::readVisibleColumns(const QString &prefix, QList<bool> &visible)
{
    QList<bool> saved;
    // The key is the prefix plus the login name, so each login keeps its own choices.
    Settings::readBoolList(prefix + loginName, saved);
    // Saved and default flags are ANDed over the shorter length. Example: defaults [true, false,
    // true] and saved [false, true] give [false, false, true].
    const int count = qMin(saved.size(), visible.size());
    for (int i = 0; i < count; ++i)
        visible[i] = visible.at(i) && saved.at(i);
}

void DataTableDialog::createActions()
{
    // A null icon leaves the action without one, as for the PDF and text reports.
    const auto makeAction = [this](const QString &text, const char *icon, const QString &tip) {
        auto *action = new QAction(text, this);
        if (icon)
            action->setIcon(QIcon(QLatin1String(icon)));
        action->setToolTip(tip);
        action->setStatusTip(tip);
        return action;
    };
    openAction = makeAction(tr("Open"), ":/images/view-darkgray.png",
                            tr("Open measurement capturing data"));
    signAction = makeAction(tr("Sign..."), ":/images/signing-darkgray.png",
                            tr("Sign the measurement"));
    pdfReportAction = makeAction(tr("PDF Report..."), nullptr,
                                 tr("Generate a PDF report of the measurements"));
    textReportAction = makeAction(tr("Text Report..."), nullptr,
                                  tr("Generate a text report of the measurements"));
    printReportAction = makeAction(tr("Print Report..."), ":/images/printer.png",
                                   tr("Send the report to a printer"));
    exportAction = makeAction(tr("Export to Files..."), ":/images/export-csv-darkgray.png",
                              tr("Export selected measurements to files"));
    connect(openAction, &QAction::triggered, this, &DataTableDialog::openDocument);
    connect(signAction, &QAction::triggered, this, &DataTableDialog::signDocuments);
    connect(pdfReportAction, &QAction::triggered, this, &DataTableDialog::createPdfReport);
    connect(textReportAction, &QAction::triggered, this, &DataTableDialog::createTextReport);
    connect(printReportAction, &QAction::triggered, this, &DataTableDialog::printReport);
    connect(exportAction, &QAction::triggered, this, &DataTableDialog::exportToFile);

    auto *reportMenu = new QMenu(this);
    reportMenu->setToolTipsVisible(true);
    reportMenu->addAction(pdfReportAction);
    reportMenu->addAction(textReportAction);
    reportMenu->addAction(printReportAction);
    ui->reportButton->setMenu(reportMenu);
    // Both a click and a context-menu request open the report menu.
    connect(ui->reportButton, &QToolButton::clicked, ui->reportButton, &QToolButton::showMenu);
    connect(ui->reportButton, &QToolButton::customContextMenuRequested, ui->reportButton,
            &QToolButton::showMenu);
}

void DataTableDialog::onTabChanged(int tabIndex)
{
    // An unknown index leaves every current pointer as it was.
    switch (tabIndex) {
    case MeasurementsTab:
        currentModel = docModel;
        currentProxy = docProxy;
        currentConditions = &docConditions;
        currentVisibility = &docVisibleColumns;
        currentView = ui->mTableView;
        break;
    case SignaturesTab:
        currentModel = signatureModel;
        currentProxy = signatureProxy;
        currentConditions = &signatureConditions;
        currentVisibility = &signatureVisibleColumns;
        currentView = ui->sTableView;
        break;
    default:
        qWarning() << "Unknown tab view" << tabIndex;
        return;
    }
    // The quick signer filter exists only on the signatures tab.
    ui->quickFilterContainer->setVisible(tabIndex == SignaturesTab);
    // A non-forced load reuses rows already loaded without error.
    loadCurrentModel(false);
    // -1 empties the details panel until a new row is chosen.
    detailsPanel->setDocId(-1);
    currentView->clearSelection();
    ui->detailsHeaderlabel->setText(tr("Selected row details:"));
}

void DataTableDialog::loadCurrentModel(bool force)
{
    // Override cursors stack; no early return lies between this call and the restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = currentModel->load(force);
    showLoadError(currentModel);
    if (loaded && currentModel->columnCount() > 0) {
        ui->customColumn->setEnabled(true);
        ui->customFilter->setEnabled(true);
        // Visibility, widths and conditions are reapplied only when the query actually ran; reused
        // rows keep the user's current widths.
        if (currentModel->isReloaded()) {
            showColumns(currentView, *currentVisibility);
            resizeColumns(currentView);
            currentProxy->setConditions(currentConditions);
        }
    } else {
        ui->customColumn->setEnabled(false);
        ui->customFilter->setEnabled(false);
    }
    QApplication::restoreOverrideCursor();
}

// Forced reload of either tab, whether shown or not, keeping its sort.
void DataTableDialog::reloadTab(int tab)
{
    QTableView *view;
    DataModel *model;
    DataProxyModel *proxy;
    QList<FilterCondition *> *conditions;
    const QList<bool> *visible;
    if (tab == MeasurementsTab) {
        view = ui->mTableView;
        model = docModel;
        proxy = docProxy;
        conditions = &docConditions;
        visible = &docVisibleColumns;
    } else if (tab == SignaturesTab) {
        view = ui->sTableView;
        model = signatureModel;
        proxy = signatureProxy;
        conditions = &signatureConditions;
        visible = &signatureVisibleColumns;
    } else {
        qWarning() << "Reload - Unsupported view option" << tab;
        return;
    }

    const QHeaderView *header = view->horizontalHeader();
    // The sort indicator is read before loading, so the new rows can be sorted the same way.
    const int sortColumn = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    const bool loaded = model->load(true);
    // The error label belongs to the shown tab; a hidden tab's error appears when loadCurrentModel
    // next loads that tab.
    if (ui->tabWidget->currentIndex() == tab)
        showLoadError(model);
    if (!loaded || model->columnCount() == 0) {
        ui->customColumn->setEnabled(false);
        ui->customFilter->setEnabled(false);
        return;
    }
    ui->customColumn->setEnabled(true);
    ui->customFilter->setEnabled(true);
    showColumns(view, *visible);
    view->sortByColumn(sortColumn, sortOrder);
    resizeColumns(view);
    proxy->setConditions(conditions);
}

void DataTableDialog::showLoadError(const DataModel *model)
{
    ui->loadErrorLabel->setText(model->loadError());
    ui->loadErrorLabel->setVisible(!model->loadError().isEmpty());
}

void DataTableDialog::showColumns(QTableView *view, const QList<bool> &visible)
{
    // Index i of the list is view column i. Columns past the list's end keep their state.
    for (int column = 0; column < visible.size(); ++column)
        view->setColumnHidden(column, !visible.at(column));
}

void DataTableDialog::resizeColumns(QTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    // Stretch is off while sizing, so the last column also gets its content width before it is
    // stretched to fill.
    header->setStretchLastSection(false);
    view->resizeColumnsToContents();
    header->setStretchLastSection(true);
}

void DataTableDialog::on_refreshButton_clicked()
{
    loadCurrentModel(true);
}

void DataTableDialog::on_customColumn_clicked()
{
    // The dialog edits the current visibility list in place, and only on OK.
    ColumnSelectionDialog dialog(&currentModel->columns(), currentVisibility, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    showColumns(currentView, *currentVisibility);
    resizeColumns(currentView);
}

void DataTableDialog::on_customFilter_clicked()
{
    FilterDialog dialog(currentConditions, this);
    // Conditions are edited in place; the proxy reapplies them after OK.
    if (dialog.exec() == QDialog::Accepted)
        currentProxy->setConditions(currentConditions);
}

int DataTableDialog::currentUserId()
{
    UserRecord user;
    // -1 on failure; the quick filters then keep the filter they had.
    if (!db->getUser(db->currentLoginName(), user)) {
        qWarning() << "Failed to get user info";
        return -1;
    }
    return user.userId;
}

// The quick filters compare signer ids: names are not unique.
void DataTableDialog::on_iSignedRadioButton_toggled(bool checked)
{
    if (!checked) {
        // The filter is reset only if this button's own filter is active. When the selection moves
        // to the other radio button, the new filter stays in place whatever order the two toggled
        // signals arrive in.
        if (signatureProxy->signerFilter() == SignatureProxyModel::SignedByUser)
            signatureProxy->setSignerFilter(SignatureProxyModel::AllSigners);
        return;
    }
    const int userId = currentUserId();
    if (userId >= 0)
        signatureProxy->setSignerFilter(SignatureProxyModel::SignedByUser, userId);
}

void DataTableDialog::on_iNotSignedRadioButton_toggled(bool checked)
{
    if (!checked) {
        if (signatureProxy->signerFilter() == SignatureProxyModel::SignedByOthers)
            signatureProxy->setSignerFilter(SignatureProxyModel::AllSigners);
        return;
    }
    const int userId = currentUserId();
    if (userId >= 0)
        signatureProxy->setSignerFilter(SignatureProxyModel::SignedByOthers, userId);
}

void DataTableDialog::on_closeButton_clicked()
{
    close();
}

void DataTableDialog::onDocRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    onRowChanged(ui->mTableView, current);
}

void DataTableDialog::onSignatureRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    onRowChanged(ui->sTableView, current);
}

void DataTableDialog::onRowChanged(QTableView *view, const QModelIndex &current)
{
    // A change in a view that is not current, or an invalid index, disables the commands.
    const bool valid = currentView == view && current.isValid();
    setCommandsEnabled(valid && canView, valid && canSign);
    if (!valid)
        return;
    // The measurements tab needs a measurement id for the details. The signatures tab also needs
    // the signature id, but the panel still shows the measurement.
    const int docId = currentRowDocumentId();
    if (view == ui->mTableView) {
        if (docId < 0)
            return;
        ui->detailsHeaderlabel->setText(tr("Selected row details: [Measurement ID = %1]").arg(docId));
        detailsPanel->setDocId(docId);
        return;
    }
    const int signatureId = currentRowSignatureId();
    if (docId < 0 || signatureId < 0)
        return;
    ui->detailsHeaderlabel->setText(tr("Selected row details: [Signature ID = %1]").arg(signatureId));
    detailsPanel->setDocId(docId);
}

void DataTableDialog::setCommandsEnabled(bool viewEnabled, bool signEnabled)
{
    // Report, open and export follow View Data; sign follows its own permission.
    ui->reportButton->setEnabled(viewEnabled);
    ui->openButton->setEnabled(viewEnabled);
    ui->exportButton->setEnabled(viewEnabled);
    ui->signButton->setEnabled(signEnabled);
}

void DataTableDialog::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint inView = currentView->mapFromGlobal(event->globalPos());
    // The menu opens only when the pointer is within the current view's height and the view has a
    // current row.
    if (inView.y() < 0 || inView.y() >= currentView->height()
        || !currentView->currentIndex().isValid())
        return;

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("contextMenu"));
    menu.setToolTipsVisible(true);
    // Enabled states come from the permissions each time the menu opens, not from the row.
    openAction->setEnabled(canView);
    menu.addAction(openAction);
    signAction->setEnabled(canSign);
    menu.addAction(signAction);
    menu.addSeparator();
    QMenu *reports = menu.addMenu(QIcon(QStringLiteral(":/images/docs-darkgray.png")),
                                  tr("Generate Report"));
    reports->setEnabled(canView);
    reports->setToolTipsVisible(true);
    reports->addAction(pdfReportAction);
    reports->addAction(textReportAction);
    printReportAction->setText(tr("Print Report..."));
    menu.addAction(printReportAction);
    menu.addSeparator();
    exportAction->setEnabled(canView);
    menu.addAction(exportAction);
    menu.exec(event->globalPos());
}

int DataTableDialog::documentIdColumn(int tab) const
{
    // Any tab other than measurements maps to the signature column; callers check the tab first.
    return tab == MeasurementsTab ? DocModel::DocIdColumn : SignatureDocIdColumn;
}

// Ids are read as stored (the edit role): the signed column shows a text.
int DataTableDialog::idAt(int row, int column) const
{
    // Row numbers come from view indexes, which are proxy rows, so the proxy is queried.
    const QVariant value = currentProxy->index(row, column).data(Qt::EditRole);
    bool ok = false;
    const int id = value.toInt(&ok);
    // Null or non-integer values give -1. Example: "abc" fails toInt and returns -1.
    return value.isNull() || !ok ? -1 : id;
}

int DataTableDialog::selectedDocumentId()
{
    const QModelIndex current = currentView->currentIndex();
    // Needs a current row and exactly one selected row; each failure shows a message and gives -1.
    if (!current.isValid()) {
        QMessageBox::warning(this, tr("Invalid Row"), tr("Please select a valid row."));
        return -1;
    }
    const int tab = ui->tabWidget->currentIndex();
    if (tab != MeasurementsTab && tab != SignaturesTab) {
        qWarning() << "Select measurement ID - Unsupported view option" << tab;
        return -1;
    }
    if (currentView->selectionModel()->selectedRows().size() != 1) {
        QMessageBox::warning(this, tr("Select a Single Item"), tr("Please select a single item only."));
        return -1;
    }
    const int column = documentIdColumn(tab);
    const int id = idAt(current.row(), column);
    // An error box is shown and -1 is still returned, so callers only check the sign.
    if (id < 0) {
        qWarning() << "Invalid measurement ID on selected row" << current.row() << "column" << column
                   << "tab" << tab;
        QMessageBox::critical(this, tr("Error"), tr("Missing measurement ID on selected row"));
    }
    return id;
}

// A quiet version for row changes: it logs but shows no message box.
int DataTableDialog::currentRowDocumentId()
{
    const QModelIndex current = currentView->currentIndex();
    if (!current.isValid())
        return -1;
    const int tab = ui->tabWidget->currentIndex();
    if (tab != MeasurementsTab && tab != SignaturesTab) {
        qWarning() << "Select measurement ID - Unsupported view option" << tab;
        return -1;
    }
    const int id = idAt(current.row(), documentIdColumn(tab));
    if (id < 0)
        qWarning() << "Invalid measurement ID on selected row" << current.row();
    return id;
}

int DataTableDialog::currentRowSignatureId()
{
    const QModelIndex current = currentView->currentIndex();
    if (!current.isValid())
        return -1;
    const int tab = ui->tabWidget->currentIndex();
    if (tab != MeasurementsTab && tab != SignaturesTab) {
        qWarning() << "Row signature ID - Unsupported view option" << tab;
        return -1;
    }
    // On the measurements tab, the signed column stores a signature id under its display text.
    const int column = tab == MeasurementsTab ? int(DocModel::SignedColumn)
                                              : int(SignatureModel::SignatureIdColumn);
    const int id = idAt(current.row(), column);
    if (id < 0)
        qWarning() << "Invalid signature ID on selected row" << current.row();
    return id;
}

bool DataTableDialog::getSelectedRowDocIds(QList<int> &ids)
{
    const int tab = ui->tabWidget->currentIndex();
    if (tab != MeasurementsTab && tab != SignaturesTab) {
        qWarning() << "DataTableDialog::getSelectedRowDocIds" << "Unsupported view option" << tab;
        return false;
    }
    const QModelIndexList rows = currentView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid Row"), tr("Please select a valid row."));
        return false;
    }
    const int column = documentIdColumn(tab);
    // Only ids above 0 are kept; null, zero or non-integer rows are skipped without a message.
    // Example: rows with 12, null and 0 give [12]. Ids are appended to the caller's list without
    // clearing it.
    for (const QModelIndex &row : rows) {
        const int id = idAt(row.row(), column);
        if (id > 0)
            ids.append(id);
    }
    if (ids.isEmpty()) {
        qWarning() << "No valid measurement IDs on selected rows." << "Col" << column << "Indexes"
                   << rows.size() << "View" << tab;
        QMessageBox::critical(this, tr("Error"), tr("Missing measurement ID on selected row(s)."));
        return false;
    }
    return true;
}

bool DataTableDialog::getSelectedRowSignatureIds(QList<int> &ids)
{
    const int tab = ui->tabWidget->currentIndex();
    if (tab != MeasurementsTab && tab != SignaturesTab) {
        qWarning() << "DataTableDialog::getSelectedRowSignatureIds" << "Unsupported view option"
                   << tab;
        return false;
    }
    const QModelIndexList rows = currentView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid Row"), tr("Please select a valid row."));
        return false;
    }
    const int column = tab == MeasurementsTab ? int(DocModel::SignedColumn)
                                              : int(SignatureModel::SignatureIdColumn);
    for (const QModelIndex &row : rows) {
        const int id = idAt(row.row(), column);
        if (id > 0)
            ids.append(id);
    }
    // Fails only when no selected row gave an id.
    if (ids.isEmpty()) {
        qWarning() << "No valid signature IDs on selected rows." << "Col" << column << "Indexes"
                   << rows.size() << "View" << tab;
        QMessageBox::critical(this, tr("Error"), tr("Missing signature ID on selected row(s)."));
        return false;
    }
    return true;
}

void DataTableDialog::openDocument()
{
    const int docId = selectedDocumentId();
    // selectedDocumentId has already told the user why it gave no id.
    if (docId <= 0)
        return;
    const QString storedName = db->getFileName(docId);
    if (storedName.isEmpty()) {
        qWarning() << "Invalid FileName on selected row" << currentView->currentIndex().row();
        QMessageBox::critical(this, tr("Error"), tr("Missing data file name on selected item."));
        return;
    }
    // The stored name only tells the kind of run: the file is the program's
    // own, named by the measurement, so that it replaces nothing of the user's.
    QString target = RunFolder::filePath(docId, storedName);
    // An empty path means no folder could be made for the measurement.
    if (target.isEmpty()) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Failed to create a folder for the measurement data file."));
        return;
    }
    // The load check may refuse the target before anything is written there.
    if (loadCheck && !loadCheck(target))
        return;
    if (!db->exportDocRawData(docId, target)) {
        QMessageBox::critical(this, tr("Error"), db->lastError());
        return;
    }
    // Listeners get the path of the exported file.
    emit rawFileExported(target);
}

void DataTableDialog::signDocuments()
{
    QList<int> ids;
    if (!getSelectedRowDocIds(ids))
        return;
    MultiSigningDialog dialog(db, loginName, ids, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Signing changes rows on both tabs, so both are forced to reload, including the hidden one.
    reloadTab(MeasurementsTab);
    reloadTab(SignaturesTab);
}

void DataTableDialog::closeEvent(QCloseEvent *event)
{
    // Column choices are saved only for a known login, under the same keys that the constructor
    // read.
    if (!loginName.isEmpty()) {
        Settings::writeBoolList(QLatin1String(SettingKeys::DocVisibleCols) + loginName,
                                docVisibleColumns);
        Settings::writeBoolList(QLatin1String(SettingKeys::SignatureVisibleCols) + loginName,
                                signatureVisibleColumns);
    }
    Settings::setStoredValue(geometryKey, geometry());
    // Open child dialogs such as the column or filter dialog are rejected, so their exec returns
    // before this window closes.
    const QList<QDialog *> children = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *child : children)
        child->reject();
    event->accept();
}
