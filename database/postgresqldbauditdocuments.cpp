// Audit texts of calibrations, measurements and signatures.

#include "postgresqldb.h"
#include "auditrow.h"

#include <QDebug>
#include <QSqlQuery>

// Turns one audit row of a calibration, measurement or signature into readable text, one fact per
// line, joined by newlines. Each method fetches the row by auditId on m_db through execOneRowQuery
// and copies its columns by name into the matching record through AuditRow. It then takes
// eventTime, modifierLogin and action from row.header(). A "create" row lists the stored values. A
// "modify" row lists the flagged values under DbTexts::NewValues and ends with
// AuditRow::appendChangeRestriction. A "delete" row gives one summary line followed by
// DbTexts::DeleteRestrictionViolated. Any other action, and any failed query, yields an empty
// string.
QString PostgreSQLdb::getCalibrationAuditText(int auditId)
{
    QSqlQuery query;
    // The cast eventTime comes before *, so a lookup by name that takes the first matching field
    // meets the timestamptz copy rather than the raw column. DbTexts::QueryFailed is the message
    // used when the SQL fails.
    if (!execOneRowQuery(m_db, query,
                         QStringLiteral("SELECT eventTime::timestamptz, * FROM Calibrations_audit "
                                        "WHERE auditId = :auditId"),
                         AuditRow::key(auditId), DbTexts::QueryFailed,
                         tr("Failed to find the calibration audit record."),
                         "PostgreSQLdb::getCalibrationAuditText"))
        return QString();

    // Every column below is read by name, so a renamed table column silently reads as the
    // accessor's empty value instead of failing.
    const AuditRow row(query);
    CalibrationRecord cal;
    cal.calibrationId = row.integer("calibrationId");
    cal.deviceSerial = row.integer("deviceSerial");
    cal.deviceName = row.text("deviceName");
    cal.firmwareRev = row.integer("firmwareRev");
    cal.firmwareBuiltDate = row.text("firmwareBuiltDate");
    cal.c_exposure = row.integer("c_exposure");
    cal.c_offsetY = row.integer("c_offsetY");
    cal.c_offsetX = row.integer("c_offsetX");
    cal.c_height = row.integer("c_height");
    cal.c_width = row.integer("c_width");
    cal.c_top = row.integer("c_top");
    cal.c_bottom = row.integer("c_bottom");
    cal.c_lleft = row.integer("c_lleft");
    cal.c_lright = row.integer("c_lright");
    cal.c_cleft = row.integer("c_cleft");
    cal.c_cright = row.integer("c_cright");
    cal.c_rleft = row.integer("c_rleft");
    cal.c_rright = row.integer("c_rright");
    cal.c_calDate = row.integer("c_calDate");
    cal.t_offset = row.integer("t_offset");
    cal.t_gain = row.integer("t_gain");
    // The three coefficients are the only real-valued columns; they are printed with four decimals
    // further down.
    cal.t_a0 = row.real("t_a0");
    cal.t_a1 = row.real("t_a1");
    cal.t_a2 = row.real("t_a2");
    cal.t_f0 = row.integer("t_f0");
    cal.t_f1 = row.integer("t_f1");
    cal.t_f2 = row.integer("t_f2");
    cal.t_calDate = row.integer("t_calDate");
    cal.calibratedBy = row.integer("calibratedBy");
    // calibratedTime is read as a date only and is not printed by any branch below.
    cal.calibratedTime = row.date("calibratedTime");
    // The header carries the event time, the modifier's login and the action that choose the
    // branch below.
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    // c_calDate and t_calDate are stored as integers and turned into dates by toQDate. Both texts
    // are built even when a date is absent, and the flag in the list decides whether they are
    // shown.
    const QString cameraDate = toText(toQDate(cal.c_calDate), LongDate);
    const QString ovenDate = toText(toQDate(cal.t_calDate), LongDate);

    // Pairs the value's presence, as AuditRow::present judges it, with its formatted line, so the
    // modify branch can drop absent values.
    const auto integerLine = [](const QString &format, int value) {
        return qMakePair(AuditRow::present(value), format.arg(value));
    };
    // Four fixed decimals in m_locale: 0.5 becomes "0.5000", with the locale choosing the decimal
    // separator.
    const auto coefficientLine = [this](const QString &format, float value) {
        return qMakePair(AuditRow::present(value),
                         format.arg(m_locale.toString(double(value), 'f', 4)));
    };
    // Each entry is a (shown, text) pair, and the list order is the output order. The offset,
    // gain, a and f lines use plain literals rather than tr.
    const AuditRow::ValueLines values{
        { !cal.deviceName.isEmpty(),
          tr("Instrument name: %1.").arg(AuditRow::orNotAvailable(cal.deviceName)) },
        integerLine(tr("Serial #: %1."), cal.deviceSerial),
        integerLine(tr("Firmware revision: %1."), cal.firmwareRev),
        { !cal.firmwareBuiltDate.isEmpty(),
          tr("Firmware built date: %1.").arg(cal.firmwareBuiltDate) },
        integerLine(tr("Camera exposure: %1."), cal.c_exposure),
        integerLine(tr("Camera offset Y: %1."), cal.c_offsetY),
        integerLine(tr("Camera offset X: %1."), cal.c_offsetX),
        integerLine(tr("Camera height: %1."), cal.c_height),
        integerLine(tr("Camera width: %1."), cal.c_width),
        integerLine(tr("Camera top: %1."), cal.c_top),
        integerLine(tr("Camera bottom: %1."), cal.c_bottom),
        integerLine(tr("Camera [left] left: %1."), cal.c_lleft),
        integerLine(tr("Camera [left] right: %1."), cal.c_lright),
        integerLine(tr("Camera [center] left: %1."), cal.c_cleft),
        integerLine(tr("Camera [center] right: %1."), cal.c_cright),
        integerLine(tr("Camera [right] left: %1."), cal.c_rleft),
        integerLine(tr("Camera [right] right: %1."), cal.c_rright),
        { AuditRow::present(cal.c_calDate), tr("Camera calibration date: %1.").arg(cameraDate) },
        integerLine(QStringLiteral("Offset: %1."), cal.t_offset),
        integerLine(QStringLiteral("Gain: %1."), cal.t_gain),
        coefficientLine(QStringLiteral("a0: %1."), cal.t_a0),
        coefficientLine(QStringLiteral("a1: %1."), cal.t_a1),
        coefficientLine(QStringLiteral("a2: %1."), cal.t_a2),
        integerLine(QStringLiteral("f0: %1."), cal.t_f0),
        integerLine(QStringLiteral("f1: %1."), cal.t_f1),
        integerLine(QStringLiteral("f2: %1."), cal.t_f2),
        { AuditRow::present(cal.t_calDate), tr("Oven calibration date: %1.").arg(ovenDate) },
    };
    // Looked up only when printed.
    const auto calibratedByLine = [this, &cal]() {
        // Shows the numeric id together with the loginName that getUserValue returns for it.
        return tr("Calibrated by user ID: %1 (%2).")
            .arg(QString::number(cal.calibratedBy),
                 getUserValue(cal.calibratedBy, QStringLiteral("loginName")).toString());
    };

    QStringList lines;
    // The actions are compared exactly and in lower case. A row with any other action leaves lines
    // empty and returns an empty string.
    if (header.action == QLatin1String("create")) {
        // A creation lists the whole value list through allLines, then the calibrating user.
        lines << tr("New calibration data was added by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("Calibration record ID: %1.").arg(cal.calibrationId)
              << AuditRow::allLines(values) << calibratedByLine();
    } else if (header.action == QLatin1String("modify")) {
        // A modification lists the value list through presentLines under the NewValues heading.
        lines << tr("Calibration record # %1 was modified by '%2' on %3.")
                     .arg(QString::number(cal.calibrationId), header.modifierLogin, when)
              << DbTexts::NewValues << AuditRow::presentLines(values);
        // The user line, with its extra lookup, is added only when calibratedBy holds a present
        // value.
        if (AuditRow::present(cal.calibratedBy))
            lines << calibratedByLine();
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A deletion is summed up in one sentence: id, name, serial and both calibration dates,
        // then who deleted it and when.
        lines << tr("Calibration record # %1: %2, serial # %3, camera cal date %4, "
                    "oven cal date %5 was deleted by '%6' on %7.")
                     .arg(QString::number(cal.calibrationId), cal.deviceName,
                          QString::number(cal.deviceSerial), cameraDate, ovenDate,
                          header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getDocumentAuditText(int auditId)
{
    QSqlQuery query;
    // Both timestamps are cast ahead of *, in the same way and for the same reason as the
    // calibration query.
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral("SELECT acquiredTime::timestamptz, eventTime::timestamptz, * "
                           "FROM Documents_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId), tr("Failed to execute SQL to get document audit record."),
            tr("Failed to find document audit record %1.").arg(auditId),
            "PostgreSQLdb::getDocumentAuditText"))
        return QString();

    const AuditRow row(query);
    DocRecord doc;
    doc.docId = row.integer("docId");
    doc.uGroup = row.integer("ugroup");
    doc.dataId = row.integer("dataId");
    doc.batch = row.text("batch");
    doc.chemical = row.text("chemical");
    doc.methodId = row.integer("methodId");
    doc.calibrationId = row.integer("calibrationId");
    doc.notes = row.text("notes");
    doc.fileName = row.text("fileName");
    // contentId is read unsigned; 0 is treated below as "no raw data".
    doc.contentId = row.value("contentId").toUInt();
    doc.acquiredBy = row.integer("acquiredBy");
    doc.acquiredTime = row.dateTime("acquiredTime");
    // locked is kept as an integer and printed as yes when it is 1 or more.
    doc.locked = row.integer("locked");
    doc.leftOnset = row.real("leftOnset");
    doc.leftSingle = row.real("leftSingle");
    doc.leftClear = row.real("leftClear");
    doc.centerOnset = row.real("centerOnset");
    doc.centerSingle = row.real("centerSingle");
    doc.centerClear = row.real("centerClear");
    doc.rightOnset = row.real("rightOnset");
    doc.rightSingle = row.real("rightSingle");
    doc.rightClear = row.real("rightClear");
    // Image columns come back as bytes; the modify branch prints them as hash text.
    doc.leftPlotImg = row.bytes("leftPlotImg");
    doc.centerPlotImg = row.bytes("centerPlotImg");
    doc.rightPlotImg = row.bytes("rightPlotImg");
    doc.leftOnsetImg = row.bytes("leftOnsetImg");
    doc.leftSingleImg = row.bytes("leftSingleImg");
    doc.leftClearImg = row.bytes("leftClearImg");
    doc.centerOnsetImg = row.bytes("centerOnsetImg");
    doc.centerSingleImg = row.bytes("centerSingleImg");
    doc.centerClearImg = row.bytes("centerClearImg");
    doc.rightOnsetImg = row.bytes("rightOnsetImg");
    doc.rightSingleImg = row.bytes("rightSingleImg");
    doc.rightClearImg = row.bytes("rightClearImg");
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    // The id is formatted once and shared by all three branches.
    const QString id = QString::number(doc.docId);

    QStringList lines;
    if (header.action == QLatin1String("create")) {
        // Four fixed decimals: 123.45678 shows as "123.4568". Every temperature is printed,
        // whether or not it was set.
        const auto fixed = [this](float value) { return m_locale.toString(double(value), 'f', 4); };
        lines << tr("New measurement was added by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("Measurement ID: %1.").arg(id)
              << tr("Batch: %1.").arg(AuditRow::orNotAvailable(doc.batch))
              << tr("Chemical: %1.").arg(AuditRow::orNotAvailable(doc.chemical))
              << tr("Notes: %1.").arg(AuditRow::orNotAvailable(doc.notes))
              << tr("Onset temperatures:\t[left] %1 C, [center] %2 C, [right] %3 C.")
                     .arg(fixed(doc.leftOnset), fixed(doc.centerOnset), fixed(doc.rightOnset))
              << tr("Single temperatures:\t[left] %1 C, [center] %2 C, [right] %3 C.")
                     .arg(fixed(doc.leftSingle), fixed(doc.centerSingle), fixed(doc.rightSingle))
              << tr("Clear temperatures:\t[left] %1 C, [center] %2 C, [right] %3 C.")
                     .arg(fixed(doc.leftClear), fixed(doc.centerClear), fixed(doc.rightClear));
    } else if (header.action == QLatin1String("modify")) {
        // 'g' with 6 keeps six significant digits, so 123.45678 shows as "123.457" here, unlike
        // the create text.
        const auto temperatureLine = [this](const QString &format, float value) {
            return qMakePair(AuditRow::present(value),
                             format.arg(m_locale.toString(double(value), 'g', 6)));
        };
        // The stored bytes are read as UTF-8 text, and the line is shown only when they are not
        // empty.
        const auto imageLine = [](const QString &format, const QByteArray &hash) {
            return qMakePair(!hash.isEmpty(), format.arg(QString::fromUtf8(hash)));
        };
        // The multi-argument arg fills placeholders lowest first, so %1, %3 and %4 take the id,
        // the login and the time in turn.
        lines << tr("Measurement record # %1, was modified by '%3' on %4.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::NewValues
              << AuditRow::presentLines({
                     { AuditRow::present(doc.uGroup), tr("Group: %1.").arg(doc.uGroup) },
                     { AuditRow::present(doc.dataId),
                       tr("Instrument's report Id: %1.").arg(doc.dataId) },
                     { !doc.batch.isEmpty(), tr("Batch: %1.").arg(doc.batch) },
                     { !doc.chemical.isEmpty(), tr("Chemical: %1.").arg(doc.chemical) },
                     { !doc.notes.isEmpty(), tr("Notes: %1.").arg(doc.notes) },
                     { AuditRow::present(doc.methodId),
                       tr("Measuring configuration Id: %1.").arg(doc.methodId) },
                     { AuditRow::present(doc.calibrationId),
                       tr("Calibration Id: %1.").arg(doc.calibrationId) },
                     { !doc.fileName.isEmpty(), tr("File name: %1.").arg(doc.fileName) },
                     { doc.contentId != 0, tr("Raw data Id: %1.").arg(doc.contentId) },
                     { AuditRow::present(doc.acquiredBy),
                       tr("Acquired by user Id: %1.").arg(doc.acquiredBy) },
                     { doc.acquiredTime.isValid(),
                       tr("Acquired time: %1.").arg(toText(doc.acquiredTime, ShortDateLongTime)) },
                     { AuditRow::present(doc.locked),
                       tr("Locked: %1.").arg(AuditRow::yesNo(doc.locked >= 1)) },
                     temperatureLine(tr("Left onset temperature: %1."), doc.leftOnset),
                     temperatureLine(tr("Left single temperature: %1."), doc.leftSingle),
                     temperatureLine(tr("Left clear temperature: %1."), doc.leftClear),
                     temperatureLine(tr("Center onset temperature: %1."), doc.centerOnset),
                     temperatureLine(tr("Center single temperature: %1."), doc.centerSingle),
                     temperatureLine(tr("Center clear temperature: %1."), doc.centerClear),
                     temperatureLine(tr("Right onset temperature: %1."), doc.rightOnset),
                     temperatureLine(tr("Right single temperature: %1."), doc.rightSingle),
                     temperatureLine(tr("Right clear temperature: %1."), doc.rightClear),
                     imageLine(tr("Left plot image hash: %1."), doc.leftPlotImg),
                     imageLine(tr("Center plot image hash: %1."), doc.centerPlotImg),
                     imageLine(tr("Right plot image hash: %1."), doc.rightPlotImg),
                     imageLine(tr("Left onset image hash: %1."), doc.leftOnsetImg),
                     imageLine(tr("Left single image hash: %1."), doc.leftSingleImg),
                     imageLine(tr("Left clear image hash: %1."), doc.leftClearImg),
                     imageLine(tr("Center onset image hash: %1."), doc.centerOnsetImg),
                     imageLine(tr("Center single image hash: %1."), doc.centerSingleImg),
                     imageLine(tr("Center clear image hash: %1."), doc.centerClearImg),
                     imageLine(tr("Right onset image hash: %1."), doc.rightOnsetImg),
                     imageLine(tr("Right single image hash: %1."), doc.rightSingleImg),
                     imageLine(tr("Right clear image hash: %1."), doc.rightClearImg),
                 });
        // The change-restriction text from AuditRow follows the new values and depends on the
        // header.
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A deleted measurement gets only its id, who deleted it and when.
        lines << tr("Measurement record # %1 was deleted by '%2' on %3.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    return lines.join(QLatin1Char('\n'));
}

QString PostgreSQLdb::getSignedDocumentAuditText(int auditId)
{
    QSqlQuery query;
    // signingTime and eventTime are cast ahead of *, as in the other two queries.
    if (!execOneRowQuery(
            m_db, query,
            QStringLiteral("SELECT signingTime::timestamptz, eventTime::timestamptz, * "
                           "FROM SignedDocuments_audit WHERE auditId = :auditId"),
            AuditRow::key(auditId),
            tr("Failed to execute SQL to get signed document audit record."),
            tr("Failed to find signed document audit record %1.").arg(auditId),
            "PostgreSQLdb::getSignedDocumentAuditText"))
        return QString();

    const AuditRow row(query);
    SignedDocRecord signature;
    signature.signedDocId = row.integer("signedDocId");
    signature.docId = row.integer("docId");
    signature.signerId = row.integer("signerId");
    signature.signerFirstName = row.text("signerFirstName");
    signature.signerLastName = row.text("signerLastName");
    signature.signerMiddleName = row.text("signerMiddleName");
    signature.signingTime = row.dateTime("signingTime");
    signature.signingReason = row.text("signingReason");
    signature.comments = row.text("comments");
    // The column is named docHMAC; the name lookup must use that spelling.
    signature.docHmac = row.text("docHMAC");
    const AuditRecord header = row.header();
    const QString when = toText(header.eventTime, LongDate);
    const QString id = QString::number(signature.signedDocId);
    // Formatted once here and used by both the create and the modify lines.
    const QString signingTime = toText(signature.signingTime, ShortDateLongTime);

    QStringList lines;
    if (header.action == QLatin1String("create")) {
        // With first name A, an empty middle name and last name B, the signer line reads "Signer:
        // A  B.", with two spaces, because empty names are not skipped.
        lines << tr("New signature was added by '%1' on %2.").arg(header.modifierLogin, when)
              << tr("Signature ID: %1.").arg(id) << tr("Measurement ID: %1.").arg(signature.docId)
              << tr("Signer: %1 %2 %3.")
                     .arg(signature.signerFirstName, signature.signerMiddleName,
                          signature.signerLastName)
              << tr("Signing reason: %1.").arg(signature.signingReason)
              << tr("Signing time: %1.").arg(signingTime)
              << tr("Comments: %1.").arg(AuditRow::orNotAvailable(signature.comments));
    } else if (header.action == QLatin1String("modify")) {
        // The placeholders are filled lowest first, as for measurements: %1 takes the id, %3 the
        // login and %4 the time.
        lines << tr("Signature record # %1, was modified by '%3' on %4.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::NewValues
              << AuditRow::presentLines({
                     { AuditRow::present(signature.docId),
                       tr("Measurement Id: %1.").arg(signature.docId) },
                     { AuditRow::present(signature.signerId),
                       tr("Signer Id: %1.").arg(signature.signerId) },
                     { !signature.signerFirstName.isEmpty(),
                       tr("Signer's first name: %1.").arg(signature.signerFirstName) },
                     { !signature.signerMiddleName.isEmpty(),
                       tr("Signer's middle name: %1.").arg(signature.signerMiddleName) },
                     { !signature.signerLastName.isEmpty(),
                       tr("Signer's last name: %1.").arg(signature.signerLastName) },
                     { !signature.signingReason.isEmpty(),
                       tr("Signing reason: %1.").arg(signature.signingReason) },
                     { signature.signingTime.isValid(), tr("Signing time: %1.").arg(signingTime) },
                     { !signature.comments.isEmpty(), tr("Comments: %1.").arg(signature.comments) },
                     { !signature.docHmac.isEmpty(),
                       tr("Document hash: %1.").arg(signature.docHmac) },
                 });
        // The restriction text is added after the changed values.
        AuditRow::appendChangeRestriction(lines, header);
    } else if (header.action == QLatin1String("delete")) {
        // A deleted signature gets only its id, who deleted it and when, followed by the
        // restriction text.
        lines << tr("Signature record # %1 was deleted by '%2' on %3.")
                     .arg(id, header.modifierLogin, when)
              << DbTexts::DeleteRestrictionViolated;
    }
    return lines.join(QLatin1Char('\n'));
}
