#ifndef MULTISIGNINGDIALOG_H
#define MULTISIGNINGDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>

class DataProxyModel;
class Korvalindb;
class ProgressDialog;
class SigningDataModel;
struct SigningReasonRecord;
struct UserRecord;

namespace Ui {
class MultiSigningDialog;
}

// "E-Sign": one electronic signature on each of several measurements. All of
// them must stand at the same point of the signing sequence; the reasons
// offered are those that the signer may use next. Signing asks for the
// signer's password again and stores per measurement a signature with an
// HMAC over its raw data file; the on-signing export follows every run.
// Accepted means that every listed measurement was signed.
class MultiSigningDialog : public QDialog
{
    Q_OBJECT

public:
    MultiSigningDialog(Korvalindb *db, const QString &userName, const QList<int> &docIds,
                       QWidget *parent);
    ~MultiSigningDialog() override;

public slots:
    void postInit();
    void onOkButtonClicked();
    // Ignored while signing: a run is never left half way.
    void reject() override;

private:
    void setSigning(bool signing);
    bool haveSameLastSigning();
    void loadSigningReasons(const QString &lastSigning);
    int nextSigningOrder(const QList<SigningReasonRecord *> &reasons, int lastOrder);
    bool signDocuments();
    bool signDocument(const UserRecord &signer, int docId);

    Ui::MultiSigningDialog *ui;
    ProgressDialog *m_progress = nullptr;
    Korvalindb *m_db;
    SigningDataModel *m_model;
    DataProxyModel *m_proxy;
    QList<int> m_docIds;
    // Why the last signDocument failed when the database has not said it.
    QString m_signingError;
    bool m_signing = false;
};

#endif // MULTISIGNINGDIALOG_H
