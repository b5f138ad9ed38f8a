/*
 * Builds the measurement list: one query over vDocuments, newest id first, with per-column display
 * rules on top. The signature column shows a word and an icon only when its id is 1 or more.
 * Result temperatures show one decimal or a not-available text, and times and dates use the short
 * forms. Column 0 carries a warning icon on rows whose hash check fails. isRowIntact keeps one
 * verdict per row in m_integrity, and queryChange empties it, so each new query's rows are hashed
 * again the first time they are asked. hashMatches rebuilds a DocRecord from the row's raw cells
 * and compares its hash with the stored one.
 */
#include "docmodel.h"

#include "crypto.h"
#include "korvalindb.h"
#include "systemlocale.h"

DocModel::DocModel(Korvalindb *db, QObject *parent)
    : DataModel(db, parent)
    , m_signedIcon(QStringLiteral(":/images/signing-green.png"))
    , m_warningIcon(QStringLiteral(":/images/warning-orange.png"))
{
    // The first number of each entry is the column's position in selectStatement's SELECT list,
    // and the Column enum in the header names the same positions. A column added or moved must
    // change all three together, or data() and hashMatches read the wrong cells.
    m_columns = {
        {0, true, tr("Meas. ID"), QMetaType::Int},
        {1, true, tr("Acquired Time"), QMetaType::QDateTime},
        {2, false, tr("[Acquired By]\nUser Id"), QMetaType::Int},
        {3, true, tr("[Acquired By]\nFirst Name"), QMetaType::QString},
        {4, true, tr("[Acquired By]\nLast Name"), QMetaType::QString},
        {5, false, tr("Group"), QMetaType::Int},
        {6, true, tr("Chemical"), QMetaType::QString},
        {7, true, tr("Batch #"), QMetaType::QString},
        {8, true, tr("Instrument\nName"), QMetaType::QString},
        {9, true, tr("Instrument\nSerial #"), QMetaType::Int},
        {10, true, tr("Notes"), QMetaType::QString},
        {11, false, tr("Method Id"), QMetaType::Int},
        {12, true, tr("Start\nTemperature"), QMetaType::Float},
        {13, true, tr("Stop\nTemperature"), QMetaType::Float},
        {14, true, tr("Heating\nRate"), QMetaType::Float},
        {15, true, tr("Onset\nThreshold"), QMetaType::Int},
        {16, true, tr("Single\nThreshold"), QMetaType::Int},
        {17, true, tr("Clear\nThreshold"), QMetaType::Int},
        {18, false, tr("Calibration ID"), QMetaType::Int},
        {19, true, tr("Calibrated\nDate"), QMetaType::QDate},
        {20, true, tr("[Left]\nOnset Temp"), QMetaType::Float},
        {21, true, tr("[Left]\nSingle Temp"), QMetaType::Float},
        {22, true, tr("[Left]\nClear Temp"), QMetaType::Float},
        {23, true, tr("[Center]\nOnset Temp"), QMetaType::Float},
        {24, true, tr("[Center]\nSingle Temp"), QMetaType::Float},
        {25, true, tr("[Center]\nClear Temp"), QMetaType::Float},
        {26, true, tr("[Right]\nOnset Temp"), QMetaType::Float},
        {27, true, tr("[Right]\nSingle Temp"), QMetaType::Float},
        {28, true, tr("[Right]\nClear Temp"), QMetaType::Float},
        {29, true, tr("Signed"), QMetaType::Bool},
        {30, false, tr("Locked"), QMetaType::Bool},
        {31, false, tr("Content ID"), QMetaType::Int},
        {32, false, tr("Hash"), QMetaType::QString},
    };
}

QString DocModel::selectStatement()
{
    // The order of this list is the order the Column enum and m_columns rely on. ORDER BY docId
    // DESC puts the highest id, the newest measurement, in row 0.
    return QStringLiteral(
        "SELECT docId,acquiredTime::timestamptz,acquiredByUserId,acquiredByFirstName,"
        "acquiredByLastName,uGroup,chemical,batch,deviceName,deviceSerial,notes,methodId,"
        "startTemperature,stopTemperature,heatingRate,onsetThreshold,singleThreshold,"
        "clearThreshold,calibrationId,calibratedTime,leftOnset, leftSingle, leftClear,"
        "centerOnset, centerSingle, centerClear,rightOnset, rightSingle, rightClear,"
        "signedDocId,locked,contentId,hash FROM vDocuments ORDER BY docId DESC");
}

bool DocModel::load(bool force)
{
    return loadQuery(selectStatement(), force);
}

QVariant DocModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Alignment is answered for every column before any value is read, so it applies to empty
    // cells too.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);

    const int column = index.column();
    if (column == SignedColumn) {
        const QVariant signatureId = rawValue(index);
        // A NULL or an id below 1 means unsigned, and the cell is then empty for every role other
        // than alignment.
        if (signatureId.isNull() || signatureId.toInt() < 1)
            return QVariant();
        if (role == Qt::DisplayRole)
            return DbTexts::Yes;
        if (role == Qt::DecorationRole)
            return m_signedIcon;
        // Roles other than display and decoration, such as tooltips, fall back to the base model
        // for signed rows.
        return DataModel::data(index, role);
    }
    // Asking for this icon is what triggers the hash check, so the first paint of a row does the
    // hashing.
    if (column == DocIdColumn && role == Qt::DecorationRole)
        return isRowIntact(index.row()) ? QVariant() : QVariant(m_warningIcon);
    if (role != Qt::DisplayRole)
        return DataModel::data(index, role);

    const QVariant value = rawValue(index);
    // Columns 20 to 28 are the nine result temperatures. A NULL or a value isResult rejects shows
    // NotAvailable, while 151.26 shows as "151.3" with the locale's decimal sign.
    if (column >= LeftOnsetColumn && column <= RightClearColumn) {
        if (value.isNull() || !DbConstants::isResult(value.toDouble()))
            return DbTexts::NotAvailable;
        return systemLocale().toString(value.toDouble(), 'f', 1);
    }
    if (column >= StartTemperatureColumn && column <= HeatingRateColumn)
        return value.isNull() ? value : systemLocale().toString(value.toDouble(), 'f', 1);
    if (column == AcquiredTimeColumn)
        return shortDateTimeText(value);
    if (column == CalibratedTimeColumn)
        return shortDateText(value);
    return value;
}

bool DocModel::isRowIntact(int row) const
{
    // A row outside the model reads as not intact and never grows the cache.
    if (row < 0 || row >= rowCount())
        return false;
    // rowCount may have grown since the last check. New entries are value-initialised to zero,
    // which is Unchecked, the first enumerator.
    if (m_integrity.size() < rowCount())
        m_integrity.resize(rowCount());
    // A reference, so the verdict computed below is stored in the cache for later calls.
    Integrity &verdict = m_integrity[row];
    if (verdict == Unchecked)
        verdict = hashMatches(row) ? Intact : Changed;
    return verdict == Intact;
}

void DocModel::queryChange()
{
    // Cleared before the base call, so that no verdict about the old rows can be read for the new
    // ones.
    m_integrity.clear();
    DataModel::queryChange();
}

bool DocModel::hashMatches(int row) const
{
    const auto cell = [this, row](int column) {
        // rawValue gives the stored value, not data()'s formatted text, so the hash sees the same
        // values that were hashed when the row was stored.
        return rawValue(index(row, column));
    };
    // Only these fields enter the hash. Names, instrument, method settings and calibration date
    // are not set from the row.
    DocRecord record;
    record.batch = cell(BatchColumn).toString();
    record.chemical = cell(ChemicalColumn).toString();
    record.methodId = cell(MethodIdColumn).toInt();
    record.calibrationId = cell(CalibrationIdColumn).toInt();
    record.notes = cell(NotesColumn).toString();
    record.contentId = cell(ContentIdColumn).toUInt();
    record.acquiredBy = cell(AcquiredByColumn).toInt();
    record.acquiredTime = cell(AcquiredTimeColumn).toDateTime();
    // The pointers follow columns 20 to 28 in order, so entry i is LeftOnsetColumn + i. A NULL
    // result reads as 0.0 through toFloat.
    float *results[] = {&record.leftOnset, &record.leftSingle, &record.leftClear,
                        &record.centerOnset, &record.centerSingle, &record.centerClear,
                        &record.rightOnset, &record.rightSingle, &record.rightClear};
    for (int i = 0; i < 9; ++i)
        *results[i] = cell(LeftOnsetColumn + i).toFloat();
    // The hash also depends on the server's time zone. The stored hash is compared as text, so a
    // NULL hash column reads as an empty string.
    return Crypto::computeDocHash(record, m_db->serverTimeZone())
        == cell(HashColumn).toString();
}
