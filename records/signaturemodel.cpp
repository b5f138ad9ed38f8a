/*
 * Lists signed documents from the vSignedDocuments view, one row per signature, largest
 * signedDocId first. m_columns pairs each position of the SELECT list with a label and a type.
 * load() runs that statement through DataModel's loadQuery, and data() passes DataModel's value
 * through signatureData, which SigningDataModel uses as well.
 */
#include "signaturemodel.h"

SignatureModel::SignatureModel(Korvalindb *db, QObject *parent)
    : DataModel(db, parent)
{
    // The entries follow the SELECT order: entry 1 is the signing time and entry 13 the docHMAC
    // value.
    m_columns = {
        {0, true, tr("Signature ID"), QMetaType::Int},
        {1, true, tr("Signing Date/Time"), QMetaType::QDateTime},
        {2, false, tr("Signer's ID"), QMetaType::Int},
        {3, true, tr("Signer's\nFirst Name"), QMetaType::QString},
        {4, true, tr("Signer's\nLast Name"), QMetaType::QString},
        {5, false, tr("Signer's\nMiddle Name"), QMetaType::QString},
        {6, true, tr("Signing Reason"), QMetaType::QString},
        {7, true, tr("Meas. ID"), QMetaType::Int},
        {8, true, tr("Chemical"), QMetaType::QString},
        {9, true, tr("Batch #"), QMetaType::QString},
        {10, true, tr("Meas. Notes"), QMetaType::QString},
        {11, false, tr("Group"), QMetaType::Int},
        {12, true, tr("Signing Comments"), QMetaType::QString},
        {13, false, QStringLiteral("HMAC"), QMetaType::QString},
    };
}

QString SignatureModel::selectStatement()
{
    // signingTime is cast to timestamptz so that it arrives with its time zone.
    return QStringLiteral(
        "SELECT signedDocId,signingTime::timestamptz,signerId,signerFirstName,signerLastName,"
        "signerMiddleName,signingReason,docId,chemical,batch,docNotes,uGroup,comments,docHMAC "
        "FROM vSignedDocuments ORDER BY signedDocId DESC");
}

bool SignatureModel::load(bool force)
{
    return loadQuery(selectStatement(), force);
}

QVariant SignatureModel::data(const QModelIndex &index, int role) const
{
    return signatureData(index, role, DataModel::data(index, role));
}

QVariant SignatureModel::signatureData(const QModelIndex &index, int role, const QVariant &value)
{
    // An invalid index yields an empty variant in every role, alignment included.
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // Only the display role of the signing time is reformatted; every other cell and role keeps
    // the base model's value.
    if (index.column() == SigningTimeColumn && role == Qt::DisplayRole)
        return shortDateTimeText(value);
    return value;
}
