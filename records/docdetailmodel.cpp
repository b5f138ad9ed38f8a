/*
 * Builds the label and value rows of the measurement details pane from two database views,
 * vDocuments for the measurement and vSignedDocuments for its signatures. Each section takes its
 * column list from two tables indexed by section number. showDocument clears the rows, runs the
 * document query and then the signature query, so in Summary the signature line comes last. An
 * empty column list skips its query: Signatures reads no document columns, and the three middle
 * sections read no signatures. A failed query is logged and adds no rows, and the other query
 * still runs.
 */
#include "docdetailmodel.h"

#include "korvalindb.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The view columns that each section reads, by section.
const char *const DocumentColumns[] = {
    "docId, chemical, batch, notes, startTemperature, stopTemperature, heatingRate, "
    "leftClear, centerClear, rightClear",
    "acquiredTime::timestamptz, chemical, batch, calibratedTime, notes, acquiredByFirstName, "
    "acquiredByLastName, deviceName, deviceSerial",
    "startTemperature, stopTemperature, heatingRate, onsetThreshold, singleThreshold, "
    "clearThreshold",
    "leftOnset, centerOnset, rightOnset, leftSingle, centerSingle, rightSingle, leftClear, "
    "centerClear, rightClear",
    "",
};
// Indexed by DetailType like DocumentColumns; only Summary (0) and Signatures (4) read signatures.
const char *const SignatureColumns[] = {
    "signerFirstName, signerLastName, signingReason",
    "",
    "",
    "",
    "signingTime::timestamptz, signerFirstName, signerLastName, signingReason, comments",
};
constexpr int SectionCount = 5;

// An empty entry and an out-of-range type both give an empty string, which the loaders take as
// "skip this query": type 4 with DocumentColumns and type 5 with either table skip it.
QString columnsOf(const char *const lists[], int type)
{
    return type >= 0 && type < SectionCount ? QString::fromLatin1(lists[type]) : QString();
}

} // namespace

// The section starts as NoDetails, so a showDocument call before setDetailType adds no rows and
// only logs the two skipped queries.
DocDetailModel::DocDetailModel(Korvalindb *db, QObject *parent)
    : QStandardItemModel(parent)
    , m_db(db)
{
}

// Does not reload: the caller follows with showDocument for the new section to get rows.
void DocDetailModel::setDetailType(int type)
{
    m_detailType = type;
    removeAllRows();
}

// An id of 0 or below only clears, which blanks the pane when there is no current measurement.
void DocDetailModel::showDocument(int docId)
{
    removeAllRows();
    if (docId <= 0)
        return;
    loadDocumentDetails(docId);
    loadSignatureDetails(docId);
}

void DocDetailModel::removeAllRows()
{
    // Rows only: the column count stays, so a view keeps its column sizes.
    removeRows(0, rowCount());
}

// Adds one read-only item per text, top-aligned so that a multi-line value lines up with its
// label. The widest row sets the column count, which is four in the Signatures section.
void DocDetailModel::appendRow(const QStringList &texts)
{
    QList<QStandardItem *> items;
    for (const QString &text : texts) {
        auto *item = new QStandardItem(text);
        item->setEditable(false);
        item->setTextAlignment(Qt::AlignTop);
        items << item;
    }
    QStandardItemModel::appendRow(items);
}

void DocDetailModel::loadDocumentDetails(int docId)
{
    if (!m_db || !m_db->isOpen()) {
        qCritical() << "Database not open. Please check database connection.";
        return;
    }
    const QString columns = columnsOf(DocumentColumns, m_detailType);
    if (columns.isEmpty()) {
        qDebug() << "No query columns in measurement details" << m_detailType;
        return;
    }

    QSqlQuery query(m_db->sqlDb());
    // The column list comes from the fixed tables above and is placed into the query text; the id
    // is passed as a bound value.
    query.prepare(QStringLiteral("SELECT %1 FROM vDocuments WHERE docId = ?").arg(columns));
    query.addBindValue(docId);
    if (!query.exec()) {
        qCritical().noquote() << "ERROR:" << query.lastError().text();
        return;
    }
    // An id with no row in the view logs and adds nothing.
    if (!query.next()) {
        qCritical() << "ERROR: Failed to find detailed info for docId" << docId;
        return;
    }

    const auto text = [&query](const char *column) {
        return query.value(QLatin1String(column)).toString();
    };
    // The value is read as a float and then widened, so it is rounded to float precision before it
    // is formatted to one decimal.
    const auto number = [&query](const char *column) {
        return double(query.value(QLatin1String(column)).toFloat());
    };
    // Values that DbConstants::isResult rejects show the not-available text without the unit. For
    // example, 122.3 with " C" gives "122.3 C" in an English locale and "122,3 C" in a German one.
    const auto resultText = [](double value, const QString &unit) {
        return DbConstants::isResult(value)
            ? QStringLiteral("%L1").arg(value, 0, 'f', 1) + unit
            : DbTexts::NotAvailable;
    };
    const auto orNotAvailable = [](const QString &value) {
        return value.isEmpty() ? DbTexts::NotAvailable : value;
    };

    switch (m_detailType) {
    case Summary: {
        const QString chemical = text("chemical");
        const QString batch = text("batch");
        const QString notes = text("notes");
        appendRow({tr("Measurement ID:"), QString::number(query.value(QStringLiteral("docId")).toInt())});
        // Empty parts get bracketed placeholders: chemical "Urea" with empty batch and notes gives
        // "Urea, [No batch #], [No notes]".
        appendRow({tr("Sample:"),
                   QStringLiteral("%1, %2, %3")
                       .arg(chemical.isEmpty() ? tr("[No chemical name]") : chemical,
                            batch.isEmpty() ? tr("[No batch #]") : batch,
                            notes.isEmpty() ? tr("[No notes]") : notes)});
        // Each arg call fills the lowest remaining marker, labels and numbers in turn: 50, 150 and
        // 1 give "Start Temp: 50.0 C, Stop Temp: 150.0 C, Heating Rate: 1.0 C/min".
        appendRow({tr("Configuration:"),
                   tr("%1: %L2 C, %3: %L4 C, %5: %L6 %7")
                       .arg(tr("Start Temp"))
                       .arg(number("startTemperature"), 0, 'f', 1)
                       .arg(tr("Stop Temp"))
                       .arg(number("stopTemperature"), 0, 'f', 1)
                       .arg(tr("Heating Rate"))
                       .arg(number("heatingRate"), 0, 'f', 1)
                       .arg(tr("C/min"))});
        const QString unit = QStringLiteral(" C");
        appendRow({tr("Results:"),
                   tr("Clear Points")
                       + QStringLiteral(": %1, %2, %3")
                             .arg(resultText(number("leftClear"), unit),
                                  resultText(number("centerClear"), unit),
                                  resultText(number("rightClear"), unit))});
        break;
    }
    case SampleInformation: {
        // An acquisition time or calibration date that is missing or cannot be read becomes
        // invalid and shows as not available.
        const QDateTime acquired = query.value(QStringLiteral("acquiredTime")).toDateTime();
        const QDate calibrated = query.value(QStringLiteral("calibratedTime")).toDate();
        appendRow({tr("Acquired on:"), acquired.isValid()
                                           ? m_db->toText(acquired, ShortDateLongTime)
                                           : DbTexts::NotAvailable});
        // There is no fallback here: when both names are empty the value is a single space.
        appendRow({tr("Acquired by:"),
                   QStringLiteral("%1 %2").arg(text("acquiredByFirstName"),
                                               text("acquiredByLastName"))});
        appendRow({tr("Chemical:"), orNotAvailable(text("chemical"))});
        appendRow({tr("Batch #:"), orNotAvailable(text("batch"))});
        // The serial is read as an integer, so a missing value shows as 0.
        appendRow({tr("Instrument:"),
                   tr("%1 #%2. Calibrated on %3")
                       .arg(text("deviceName"),
                            QString::number(query.value(QStringLiteral("deviceSerial")).toInt()),
                            calibrated.isValid() ? m_db->toText(calibrated, ShortDate)
                                                 : DbTexts::NotAvailable)});
        appendRow({tr("Notes:"), orNotAvailable(text("notes"))});
        break;
    }
    case MeasuringConfiguration: {
        const auto temperature = [&](const char *column, const QString &format) {
            return format.arg(number(column), 0, 'f', 1);
        };
        // Thresholds are shown as whole percentages, for example 10 gives "10%".
        const auto percent = [&query](const char *column) {
            return QStringLiteral("%L1%").arg(query.value(QLatin1String(column)).toInt());
        };
        appendRow({tr("Start Temperature:"), temperature("startTemperature", tr("%L1 C"))});
        appendRow({tr("Stop Temperature:"), temperature("stopTemperature", tr("%L1 C"))});
        appendRow({tr("Heating Rate:"), temperature("heatingRate", tr("%L1 C/min"))});
        appendRow({tr("Onset Point Threshold:"), percent("onsetThreshold")});
        appendRow({tr("Single Point Threshold:"), percent("singleThreshold")});
        appendRow({tr("Clear Point Threshold:"), percent("clearThreshold")});
        break;
    }
    case Results: {
        // The column names take the untranslated point name.
        static const char *const points[] = {QT_TR_NOOP("Onset"), QT_TR_NOOP("Single"),
                                             QT_TR_NOOP("Clear")};
        // Builds one row per point, each with three side values with no unit: side and point make
        // the column name, for example "left" and "Onset" give "leftOnset", which is in the
        // Results column list.
        for (const char *point : points) {
            QStringList values;
            for (const char *side : {"left", "center", "right"}) {
                const QString column = QLatin1String(side) + QLatin1String(point);
                values << resultText(double(query.value(column).toFloat()), QString());
            }
            appendRow({tr("%1 Points (Celcius):").arg(tr(point)),
                       tr("%1 [L],  %2 [C],  %3 [R]").arg(values.at(0), values.at(1),
                                                          values.at(2))});
        }
        break;
    }
    default:
        break;
    }
}

// A closed database returns silently here, because the document load has already logged it.
// Signatures come oldest first.
void DocDetailModel::loadSignatureDetails(int docId)
{
    if (!m_db || !m_db->isOpen())
        return;
    const QString columns = columnsOf(SignatureColumns, m_detailType);
    if (columns.isEmpty()) {
        qDebug() << "No query columns in signature details" << m_detailType;
        return;
    }

    QSqlQuery query(m_db->sqlDb());
    query.prepare(QStringLiteral("SELECT %1 FROM vSignedDocuments WHERE docId = ? "
                                 "ORDER BY signingTime ASC")
                      .arg(columns));
    query.addBindValue(docId);
    if (!query.exec()) {
        qCritical().noquote() << "ERROR:" << query.lastError().text();
        return;
    }

    const auto text = [&query](const char *column) {
        return query.value(QLatin1String(column)).toString();
    };
    // Summary always gets exactly one row, joining every signature as "First Last (Reason)". Two
    // signatures give "Ann Lee (Approval), Bo Kim (Review)", and with none the value is empty.
    if (m_detailType == Summary) {
        QString signatures;
        while (query.next()) {
            signatures += QStringLiteral("%1 %2 (%3), ")
                              .arg(text("signerFirstName"), text("signerLastName"),
                                   text("signingReason"));
        }
        // Removes only the trailing separator left by the last signature.
        signatures.remove(QRegularExpression(QStringLiteral(", $")));
        appendRow({QStringLiteral("Signatures:"), signatures});
    } else if (m_detailType == Signatures) {
        // One four-cell row per signature; empty comments show the not-available text.
        while (query.next()) {
            const QString comments = text("comments");
            appendRow({tr("Signer", "The person that provides a signature")
                           + QStringLiteral(": %1 %2, ").arg(text("signerFirstName"),
                                                             text("signerLastName")),
                       tr("Signing time")
                           + QStringLiteral(": %1, ").arg(m_db->toText(
                               query.value(QStringLiteral("signingTime")).toDateTime(),
                               ShortDateLongTime)),
                       tr("Reason") + QStringLiteral(": %1, ").arg(text("signingReason")),
                       tr("Comments")
                           + QStringLiteral(": %1.").arg(comments.isEmpty()
                                                             ? DbTexts::NotAvailable
                                                             : comments)});
        }
    }
}
