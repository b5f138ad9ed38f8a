#ifndef SIGNATUREPROXYMODEL_H
#define SIGNATUREPROXYMODEL_H

#include "dataproxymodel.h"

// The Signatures tab's proxy: the row filter of every table, and on top of it
// the quick filter by signer. Signers are told apart by their user id, so
// that two people who share a name are never taken for one.
class SignatureProxyModel : public DataProxyModel
{
    Q_OBJECT

public:
    enum SignerFilter {
        AllSigners,         // no quick filter
        SignedByUser,       // the rows the user signed
        SignedByOthers      // the rows anybody else signed
    };

    explicit SignatureProxyModel(QObject *parent);

    // Filters again by the signer id column against the user's id.
    void setSignerFilter(SignerFilter filter, int userId = -1);
    SignerFilter signerFilter() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SignerFilter m_filter = AllSigners;
    int m_userId = -1;
};

#endif // SIGNATUREPROXYMODEL_H
