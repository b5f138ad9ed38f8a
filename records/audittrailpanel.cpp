/*
 * Joins the log check boxes, AuditTrailModel, a DataProxyModel and the table view. A toggled box
 * queues a load; a load asks the model for the ticked groups and then reshows the current row's
 * details after a short delay; a row change reads that row's full text, logo and comments from the
 * database. Loads count the wait cursors they set so that each is restored once, either by a
 * failed load at once or by the delayed details step. The filter conditions belong to the panel:
 * they are made on first use of the filter and deleted when the connection goes or the panel ends.
 */
#include "audittrailpanel.h"
#include "ui_audittrailpanel.h"

#include "audittrailmodel.h"
#include "filtercondition.h"
#include "filterdialog.h"
#include "korvalindb.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

namespace {

// How long after a load the current row's details are shown again.
constexpr int detailsDelayMs = 100;
// Pixel height that a stored logo is scaled to.
constexpr int logoHeight = 36;

} // namespace

AuditTrailPanel::AuditTrailPanel(Korvalindb *db, QWidget *parent,
                                 DataProxyModel::DateFormats formats)
    : QFrame(parent)
    , ui(new Ui::AuditTrailPanel)
    , m_db(db)
    , m_model(new AuditTrailModel(db, this))
    , m_proxy(new DataProxyModel(this))
{
    ui->setupUi(this);
    m_proxy->setDateFormats(formats);
    m_proxy->setSourceModel(m_model);
    ui->tableView->setModel(m_proxy);

    // Boxes are set by permission before their signals are connected, so unchecking them here
    // queues no load.
    updateLogCheckBoxes();

    const QList<QCheckBox *> boxes{ui->usersCheckBox, ui->systemCheckBox,
                                   ui->instrumentsCheckBox, ui->measurementsCheckBox,
                                   ui->loginsCheckBox, ui->maintenanceCheckBox};
    for (QCheckBox *box : boxes)
        connect(box, &QCheckBox::toggled, this, &AuditTrailPanel::delayedShowData);
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &AuditTrailPanel::showRowDetails);
    connect(ui->refresh, &QToolButton::clicked, this, &AuditTrailPanel::refreshData);

    // Checking a box after the connections queues the first load, which runs once control returns
    // to the event loop.
    if (m_db && (m_db->currentPermissions() & PermViewAudit))
        ui->measurementsCheckBox->setChecked(true);

    ui->tableView->sortByColumn(AuditTrailModel::EventTimeColumn, Qt::AscendingOrder);
    ui->auditComments->clear();
    ui->addCommentButton->setEnabled(false);
}

AuditTrailPanel::~AuditTrailPanel()
{
    // A load whose details were still to come set a cursor that is ours to restore.
    while (m_waitCursors > 0)
        restoreCursor();
    clearFilterConditions();
    delete ui;
}

void AuditTrailPanel::updateLogCheckBoxes()
{
    const int permissions = m_db ? m_db->currentPermissions() : 0;
    const bool manageUsers = permissions & PermManageUsers;
    const bool viewAudit = permissions & PermViewAudit;
    // Managing users unlocks the users, system and maintenance boxes; viewing the audit unlocks
    // the instruments, measurements and logins boxes. A box that loses its right is unticked,
    // which queues a load when it was ticked.
    for (QCheckBox *box : {ui->usersCheckBox, ui->systemCheckBox, ui->maintenanceCheckBox}) {
        box->setEnabled(manageUsers);
        if (!manageUsers)
            box->setChecked(false);
    }
    for (QCheckBox *box : {ui->instrumentsCheckBox, ui->measurementsCheckBox, ui->loginsCheckBox}) {
        box->setEnabled(viewAudit);
        if (!viewAudit)
            box->setChecked(false);
    }
}

void AuditTrailPanel::delayedShowData()
{
    // Toggles still pending are handled first: every queued load then builds
    // the same statement, and only the first runs it.
    QTimer::singleShot(0, this, &AuditTrailPanel::showData);
}

void AuditTrailPanel::showData()
{
    loadData(false);
}

void AuditTrailPanel::refreshData()
{
    loadData(true);
}

void AuditTrailPanel::loadData(bool force)
{
    // The cursor set here is restored at once when the model fails, and otherwise by
    // reshowCurrentRowDetails after the delay; two quick loads set two cursors, and each timer
    // restores one.
    setWaitCursor();
    // Codes are collected in ascending order, as the model's statement expects; the instruments
    // box stands for CalibrationLogs.
    const QList<QPair<QCheckBox *, int>> groups{
        {ui->usersCheckBox, AuditTrailModel::UserLogs},
        {ui->instrumentsCheckBox, AuditTrailModel::CalibrationLogs},
        {ui->measurementsCheckBox, AuditTrailModel::MeasurementLogs},
        {ui->loginsCheckBox, AuditTrailModel::LoginLogs},
        {ui->systemCheckBox, AuditTrailModel::SystemLogs},
        {ui->maintenanceCheckBox, AuditTrailModel::MaintenanceLogs}};
    QList<int> codes;
    for (const auto &group : groups) {
        if (group.first->isChecked())
            codes << group.second;
    }
    // A true result for an unchanged statement also goes on to hide, resize and reshow.
    if (!m_model->getData(codes, force)) {
        restoreCursor();
        return;
    }
    for (int column : {AuditTrailModel::AuditIdColumn, AuditTrailModel::TableNameColumn,
                       AuditTrailModel::CommentCountColumn})
        ui->tableView->hideColumn(column);
    QHeaderView *header = ui->tableView->horizontalHeader();
    // Stretch is off while resizing so that the last column also gets its content width, then on
    // again so that it fills the view.
    header->setStretchLastSection(false);
    ui->tableView->resizeColumnsToContents();
    header->setStretchLastSection(true);
    QTimer::singleShot(detailsDelayMs, this, &AuditTrailPanel::reshowCurrentRowDetails);
}

void AuditTrailPanel::reshowCurrentRowDetails()
{
    showRowDetails(ui->tableView->currentIndex(), QModelIndex());
    restoreCursor();
}

void AuditTrailPanel::setWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_waitCursors;
}

void AuditTrailPanel::restoreCursor()
{
    // A restore with nothing counted does nothing, so the application's cursor stack is popped
    // only for cursors this panel pushed.
    if (m_waitCursors <= 0)
        return;
    --m_waitCursors;
    QApplication::restoreOverrideCursor();
}

// The hidden id and table columns are read through the proxy index; a row without both shows the
// placeholder, no comments and a disabled comment button.
void AuditTrailPanel::showRowDetails(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    int auditId = 0;
    QString table;
    if (current.isValid()) {
        auditId = current.siblingAtColumn(AuditTrailModel::AuditIdColumn).data().toInt();
        table = current.siblingAtColumn(AuditTrailModel::TableNameColumn).data().toString();
    }
    ui->imagelabel->clear();
    if (auditId <= 0 || table.isEmpty()) {
        ui->detailsLabel->setText(tr("No detailed information is available"));
        ui->auditComments->clear();
        ui->addCommentButton->setEnabled(false);
        return;
    }
    // Plain text: audit texts hold whatever users typed.
    ui->detailsLabel->setTextFormat(Qt::PlainText);
    ui->detailsLabel->setText(m_db->getAuditText(table, auditId));
    // Only configuration rows are looked up for a logo; bytes that are empty or do not load as an
    // image leave the image label clear.
    if (table == QLatin1String("SystemConfig_audit")) {
        const QByteArray logo = m_db->getAuditBytes(table, QStringLiteral("companyLogo"), auditId);
        QPixmap image;
        if (!logo.isEmpty() && image.loadFromData(logo))
            ui->imagelabel->setPixmap(image.scaledToHeight(logoHeight, Qt::SmoothTransformation));
    }
    const QString comments = m_db->getAuditComments(table, auditId);
    ui->auditComments->setTextFormat(Qt::PlainText);
    // The comments text starts with "COMMENTS:" on its own line, or is empty when there are none.
    ui->auditComments->setText(comments.isEmpty() ? QString() : tr("COMMENTS:\n") + comments);
    ui->addCommentButton->setEnabled(true);
}

void AuditTrailPanel::on_addCommentButton_clicked()
{
    // The audit id and table are read after the dialog closes, from the row that is current then.
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Add Comments"),
                                               tr("Enter comments") + QStringLiteral(":\t\t\t\t\t "),
                                               QLineEdit::Normal, QString(), &ok);
    // Only the empty text is refused: a comment of spaces is the user's to make.
    if (!ok || text.isEmpty())
        return;
    const int auditId = current.siblingAtColumn(AuditTrailModel::AuditIdColumn).data().toInt();
    const QString table
        = current.siblingAtColumn(AuditTrailModel::TableNameColumn).data().toString();
    if (auditId <= 0 || table.isEmpty())
        return;
    // After a successful write only the details are reloaded; the row's comment count, and so its
    // alert text, changes on the next forced load.
    AuditCommentRecord record;
    record.comments = text;
    record.auditTable = table;
    record.auditId = auditId;
    // Written through the user's own connection, in the user's name.
    if (m_db->addAuditComments(record, QString()))
        showRowDetails(ui->tableView->currentIndex(), QModelIndex());
    else
        QMessageBox::critical(this, tr("Error"), m_db->lastError());
}

void AuditTrailPanel::on_filter_clicked()
{
    // Conditions are made once, one per shown column title, with the event time as a date-time and
    // the rest as strings; the dialog edits this same list, which the proxy gets only on Accept.
    if (m_conditions.isEmpty()) {
        const QStringList &titles = m_model->headerTitles();
        for (int column = 0; column < titles.size(); ++column) {
            auto *condition = new FilterCondition;
            condition->label = titles.at(column);
            condition->column = column;
            condition->type = column == AuditTrailModel::EventTimeColumn ? QMetaType::QDateTime
                                                                        : QMetaType::QString;
            m_conditions << condition;
        }
    }
    FilterDialog dialog(&m_conditions, this);
    if (dialog.exec() == QDialog::Accepted)
        m_proxy->setConditions(&m_conditions);
}

void AuditTrailPanel::clearFilterConditions()
{
    qDeleteAll(m_conditions);
    m_conditions.clear();
}

// The load is forced in either state; with the database closed, the panel is disabled, the filters
// are dropped and the query runs anyway.
void AuditTrailPanel::updateConnectionState()
{
    if (m_db && m_db->isOpen()) {
        setEnabled(true);
        updateLogCheckBoxes();
    } else {
        setEnabled(false);
        clearFilterConditions();
    }
    loadData(true);
}

void AuditTrailPanel::checkConnection()
{
    // A live connection changes nothing; otherwise the panel goes to the closed state, as in
    // updateConnectionState.
    if (m_db && m_db->isAlive())
        return;
    setEnabled(false);
    clearFilterConditions();
    loadData(true);
}
