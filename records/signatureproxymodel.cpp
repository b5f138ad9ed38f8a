/*
 * Narrows the signature rows in two stages: first DataProxyModel's row filter, then, unless
 * AllSigners is set, a match of the signer id against the stored user id.
 */
#include "signatureproxymodel.h"

#include "signaturemodel.h"

SignatureProxyModel::SignatureProxyModel(QObject *parent)
    : DataProxyModel(parent)
{
}

void SignatureProxyModel::setSignerFilter(SignerFilter filter, int userId)
{
    m_filter = filter;
    m_userId = userId;
    // Runs filterAcceptsRow again for every row.
    invalidateFilter();
}

bool SignatureProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!DataProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return false;
    if (m_filter == AllSigners)
        return true;
    const QVariant signer = sourceModel()
                                ->index(sourceRow, SignatureModel::SignerIdColumn, sourceParent)
                                .data(Qt::EditRole);
    // A row without a signer id is never the user's own, so SignedByOthers keeps it.
    const bool ownRow = !signer.isNull() && signer.toInt() == m_userId;
    return (m_filter == SignedByUser) == ownRow;
}
