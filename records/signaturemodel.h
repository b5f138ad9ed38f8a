#ifndef SIGNATUREMODEL_H
#define SIGNATUREMODEL_H

#include "datamodel.h"

// The electronic signatures, one row per signature, newest first.
class SignatureModel : public DataModel
{
    Q_OBJECT

public:
    enum Column { SignatureIdColumn = 0, SigningTimeColumn = 1, SignerIdColumn = 2 };

    SignatureModel(Korvalindb *db, QObject *parent);

    static QString selectStatement();

    bool load(bool force) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The display rules of signature rows (centred, the signing time in the
    // short format), for every model that shows them: value is the model's
    // own value of the cell in that role.
    static QVariant signatureData(const QModelIndex &index, int role, const QVariant &value);
};

#endif // SIGNATUREMODEL_H
