#ifndef DOCMODEL_H
#define DOCMODEL_H

#include "datamodel.h"

#include <QIcon>

// The stored measurements, one row per document, newest first. Column 0
// shows a warning on every row whose stored hash does not match its values.
class DocModel : public DataModel
{
    Q_OBJECT

public:
    enum Column {
        DocIdColumn = 0,
        AcquiredTimeColumn = 1,
        AcquiredByColumn = 2,
        ChemicalColumn = 6,
        BatchColumn = 7,
        NotesColumn = 10,
        MethodIdColumn = 11,
        StartTemperatureColumn = 12,
        HeatingRateColumn = 14,
        CalibrationIdColumn = 18,
        CalibratedTimeColumn = 19,
        LeftOnsetColumn = 20,
        RightClearColumn = 28,
        SignedColumn = 29,
        ContentIdColumn = 31,
        HashColumn = 32
    };

    DocModel(Korvalindb *db, QObject *parent);

    static QString selectStatement();

    bool load(bool force) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Whether the row's stored hash matches the hash of its values, as
    // found the first time it was asked since the last query.
    bool isRowIntact(int row) const;

protected:
    void queryChange() override;

private:
    enum Integrity : quint8 { Unchecked, Intact, Changed };

    bool hashMatches(int row) const;

    QIcon m_signedIcon;
    QIcon m_warningIcon;
    // Per row, the verdict of its hash: a view asks for the icon of each row
    // it paints or measures, many times, and each check hashes the row anew.
    mutable QVector<Integrity> m_integrity;
};

#endif // DOCMODEL_H
