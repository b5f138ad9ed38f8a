/*
 * Signs a set of measurements in one go. The constructor loads the listed documents into the
 * signing model, which the table shows through a proxy. It wires Sign only if loading succeeded
 * and the user holds the sign permission. postInit, queued to run after construction, checks that
 * every row has the same last signing and fills the reason box from it. Sign runs signDocuments,
 * which authenticates and then signs the ids in ascending order through signDocument. It stops at
 * the first failure and runs the on-signing export with the ids signed so far. m_signing, set by
 * setSigning around the run, turns away a second Sign or a Cancel meanwhile.
 */
#include "multisigningdialog.h"
#include "ui_multisigningdialog.h"

#include "alert.h"
#include "crypto.h"
#include "dataproxymodel.h"
#include "dbconstants.h"
#include "exporteventsettings.h"
#include "exporter.h"
#include "exportsettings.h"
#include "korvalindb.h"
#include "progressdialog.h"
#include "records.h"
#include "signingdatamodel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

MultiSigningDialog::MultiSigningDialog(Korvalindb *db, const QString &userName,
                                       const QList<int> &docIds, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MultiSigningDialog)
    , m_db(db)
    , m_docIds(docIds)
{
    ui->setupUi(this);
    ui->usernameEdit->setText(userName);
    ui->pwdEdit->setFocus();

    m_model = new SigningDataModel(m_db, this);
    m_proxy = new DataProxyModel(this);
    m_proxy->setSourceModel(m_model);
    ui->tableView->setModel(m_proxy);

    // The wait cursor covers only the load and is restored before any error dialog appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = m_model->loadDocuments(m_docIds);
    ui->tableView->resizeColumnsToContents();
    QApplication::restoreOverrideCursor();

    // If loading fails, Sign stays disabled whatever the permissions; the model's error text is
    // shown.
    if (loaded) {
        if (m_db->currentPermissions() & PermSign)
            connect(ui->okButton, &QPushButton::clicked, this,
                    &MultiSigningDialog::onOkButtonClicked);
        else
            ui->okButton->setEnabled(false);
    } else {
        Alert::critical(this, tr("Error"), m_model->lastError().text());
        ui->okButton->setEnabled(false);
    }

    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Queued with a zero timeout, so the check and its alert run from the event loop rather than
    // inside the constructor.
    QTimer::singleShot(0, this, &MultiSigningDialog::postInit);
}

MultiSigningDialog::~MultiSigningDialog()
{
    delete ui;
}

void MultiSigningDialog::postInit()
{
    resize(850, 500);
    // When the rows disagree, no reasons are loaded and Sign is disabled.
    if (haveSameLastSigning()) {
        loadSigningReasons(m_model->lastSigning(0));
    } else {
        ui->okButton->setEnabled(false);
        Alert::critical(this, tr("Items Have Different Signings"),
                        tr("All items must have their last signing order the same (same values "
                           "on the Last Signing column) to proceed to the next signing."));
    }
}

bool MultiSigningDialog::haveSameLastSigning()
{
    // The model's own rows: the order that the table is sorted in plays no part.
    const int rows = m_model->rowCount();
    // Zero or one row cannot disagree.
    if (rows < 2)
        return true;
    const QString first = m_model->lastSigning(0);
    for (int row = 1; row < rows; ++row) {
        if (m_model->lastSigning(row) != first)
            return false;
    }
    return true;
}

void MultiSigningDialog::loadSigningReasons(const QString &lastSigning)
{
    UserRecord signer;
    QList<SigningReasonRecord *> reasons;
    // On a failed lookup, any reasons already read are freed and the box stays empty.
    if (!m_db->getUser(ui->usernameEdit->text(), signer) || !m_db->getSigningReasons(reasons)) {
        qDeleteAll(reasons);
        return;
    }

    // A reason renamed or deleted since the last signing starts the sequence again.
    int lastOrder = -1;
    // Matched by name. With no match lastOrder stays -1, and nextSigningOrder then picks the
    // smallest positive active order.
    for (const SigningReasonRecord *reason : qAsConst(reasons)) {
        if (reason->name == lastSigning) {
            lastOrder = reason->iOrder;
            break;
        }
    }
    const int nextOrder = nextSigningOrder(reasons, lastOrder);

    for (const SigningReasonRecord *reason : qAsConst(reasons)) {
        // Reasons of order 0 are always in sequence; besides them, the last order can be repeated
        // or the next one taken. Example: active orders 1, 2 and 3 after a signing of order 1
        // offer orders 0, 1 and 2.
        const bool inSequence = reason->iOrder == 0 || reason->iOrder == lastOrder
            || reason->iOrder == nextOrder;
        // The reason's iValue must share at least one bit with the signer's signingPermissions,
        // and the reason must be active.
        if (reason->active > 0 && qint32(reason->iValue & signer.signingPermissions) > 0
            && inSequence) {
            ui->signingReasonCBox->addItem(reason->name);
        }
    }
    qDeleteAll(reasons);

    // With no usable reason there is nothing to sign with, so Sign is disabled.
    if (ui->signingReasonCBox->count() == 0)
        ui->okButton->setEnabled(false);
}

// Returns the smallest active order that is above both 0 and lastOrder.
int MultiSigningDialog::nextSigningOrder(const QList<SigningReasonRecord *> &reasons, int lastOrder)
{
    QList<int> orders;
    for (const SigningReasonRecord *reason : reasons) {
        if (reason->active > 0)
            orders << reason->iOrder;
    }
    // Sorting makes the first order that passes the test the smallest one.
    std::sort(orders.begin(), orders.end());
    // Past the end of the sequence the search stops on its largest order,
    // whose reasons are offered again.
    int next = -1;
    // Example: active orders 0, 1, 2, 3 with lastOrder 3: none passes, and the loop ends with next
    // = 3. With no active reasons, next stays -1.
    for (int order : qAsConst(orders)) {
        next = order;
        if (order > 0 && order > lastOrder)
            break;
    }
    return next;
}

void MultiSigningDialog::onOkButtonClicked()
{
    // The signing loop lets queued input through (a double-click, Enter
    // twice): one run at a time, on the reason and comments it started with.
    if (m_signing)
        return;
    setSigning(true);
    const bool signedAll = signDocuments();
    // The progress dialog exists only once some run got past authentication.
    if (m_progress)
        m_progress->stop();
    setSigning(false);
    // A failed run has already shown its error; the dialog stays open with its inputs enabled
    // again.
    if (signedAll)
        accept();
}

void MultiSigningDialog::reject()
{
    // Both Escape and the Cancel button reach this override; during a run they do nothing.
    if (!m_signing)
        QDialog::reject();
}

void MultiSigningDialog::setSigning(bool signing)
{
    m_signing = signing;
    // Sign can only be pressed in the Ready state, where all of these take
    // input; a failed run returns there.
    for (QWidget *input : {static_cast<QWidget *>(ui->pwdEdit),
                           static_cast<QWidget *>(ui->signingReasonCBox),
                           static_cast<QWidget *>(ui->commentsEdit),
                           static_cast<QWidget *>(ui->okButton),
                           static_cast<QWidget *>(ui->cancelButton)})
        input->setEnabled(!signing);
    // Focus goes back to the password field, which a retry needs first.
    if (!signing)
        ui->pwdEdit->setFocus();
}

bool MultiSigningDialog::signDocuments()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString userName = ui->usernameEdit->text();
    const QString password = ui->pwdEdit->text();
    QString errorTitle;
    QString errorText;
    QList<int> signedIds;

    UserRecord signer;
    if (!m_db->authenticate(userName, password)) {
        errorTitle = tr("Authentication Error");
    } else if (!m_db->getUser(userName, signer)) {
        errorTitle = tr("Error");
    } else {
        // A sorted copy, so measurements are signed in id order while m_docIds keeps the caller's
        // order.
        QList<int> ids = m_docIds;
        std::sort(ids.begin(), ids.end());
        // Created once and reused by later runs of this dialog.
        if (!m_progress)
            m_progress = new ProgressDialog(this);
        m_progress->start(tr("Signing..."), 0, ids.size(), true);
        for (int i = 0; i < ids.size(); ++i) {
            m_progress->setValue(i + 1);
            // Keeps the progress dialog painting. Queued clicks also reach onOkButtonClicked and
            // reject here, and m_signing turns them away.
            QCoreApplication::processEvents();
            // Stops at the first failure; ids signed before it stay signed and are still exported
            // below.
            if (!signDocument(signer, ids.at(i))) {
                errorTitle = tr("Error");
                errorText = m_signingError;
                break;
            }
            signedIds << ids.at(i);
        }
    }
    QApplication::restoreOverrideCursor();

    // After every run, with what it signed: possibly nothing.
    ExportSettings exportSettings;
    ExportEventSettings *onSigning = exportSettings.onSigning();
    onSigning->load();
    if (onSigning->enabled) {
        Exporter exporter(m_db, onSigning, this);
        exporter.exportData(signedIds);
    }

    if (!errorTitle.isEmpty()) {
        // signDocument leaves m_signingError empty when a database call failed, so the database's
        // own error is shown instead.
        if (errorText.isEmpty())
            errorText = m_db->lastError();
        Alert::critical(this, errorTitle, errorText);
        return false;
    }
    return true;
}

bool MultiSigningDialog::signDocument(const UserRecord &signer, int docId)
{
    // Cleared so that a database failure is not reported with a previous document's message.
    m_signingError.clear();
    DocRecord document;
    if (!m_db->getDocument(docId, document))
        return false;

    // The raw data file goes into a folder of its own that only this user
    // can read, never beside the user's files, and is gone with the folder.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        m_signingError = tr("Failed to create a temporary folder for the raw data file of "
                            "measurement %1.\n%2").arg(docId).arg(folder.errorString());
        return false;
    }
    // Only the last path component of the stored name is kept, so the file lands inside the
    // temporary folder; with no name, the id (e.g. "42") names it.
    QString fileName = QFileInfo(document.fileName).fileName();
    if (fileName.isEmpty())
        fileName = QString::number(docId);
    QString exportPath = QDir(folder.path()).filePath(fileName);
    // A failure here leaves m_signingError empty, so the database's error is reported.
    if (!m_db->exportDocRawData(document.contentId, exportPath))
        return false;

    SignedDocRecord record;
    record.docId = docId;
    record.signerId = signer.userId;
    record.signerFirstName = signer.firstName;
    record.signerLastName = signer.lastName;
    record.signerMiddleName = signer.middleName;
    // The server's time, taken just before signing: the server refuses any
    // other, and the HMAC covers it.
    record.signingTime = m_db->currentDateTime();
    // An invalid time stops the signing before anything is stored.
    if (!record.signingTime.isValid())
        return false;
    record.signingReason = ui->signingReasonCBox->currentText();
    record.comments = ui->commentsEdit->toPlainText();
    // The HMAC is computed from the exported file, the signer's decoded key, the signing time and
    // the server's time zone.
    record.docHmac = Crypto::computeDocHMAC(exportPath, Crypto::decodeKey(signer.signatureKey),
                                            record.signingTime, m_db->serverTimeZone());
    if (record.docHmac.isEmpty()) {
        // No signature without the integrity of its data.
        m_signingError = tr("Failed to read the raw data file of measurement %1.").arg(docId);
        return false;
    }
    // The temporary folder and its file are removed when folder goes out of scope, after the
    // record is stored.
    return m_db->addSignedDocument(record);
}
