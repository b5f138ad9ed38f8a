/*
 * Builds the stored row digests by streaming record fields in a fixed order through QDataStream
 * and taking the MD5 of the bytes as lower-case hex. Times enter the digests as text after
 * conversion into the given zone, each digest with its own format. The document signature is an
 * HMAC-SHA256 over a file, read in chunks and keyed by a stored key joined to the signing time.
 * Random strings, salts and signature keys come from the system's secure generator;
 * generateRandomNumber instead combines the clock with a counter.
 */
#include "crypto.h"
#include "records.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

namespace {
// Raw data files reach hundreds of megabytes: they are fed to the HMAC piece by piece.
constexpr qint64 HmacChunkSize = 1024 * 1024;

// Counter that keeps numbers of the same millisecond apart.
int randomNumberCounter = 0;

QDateTime inZone(const QDateTime &dateTime, const QTimeZone &zone)
{
    // An invalid zone leaves the time in its own zone, so the digest then depends on how the
    // caller built the time.
    return zone.isValid() ? dateTime.toTimeZone(zone) : dateTime;
}

// Digest times leave the hour out, as they always have: stored digests depend on it.
QString timeText(const QDateTime &dateTime, const QTimeZone &zone, const QString &format)
{
    return inZone(dateTime, zone).toString(format);
}

QString md5Hex(const QByteArray &bytes)
{
    // A 32-character lower-case hex string.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}

// Every digest streams its fields with QDataStream's defaults: big-endian,
// floats written as doubles, strings as UTF-16 with a null string distinct
// from an empty one.

QString Crypto::computeDocHash(const DocRecord &record, const QTimeZone &zone)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fields appear in this order in the digest; inserting, removing or reordering any of them
    // changes every digest.
    out << record.leftOnset << record.leftSingle << record.leftClear
        << record.rightOnset << record.rightSingle << record.rightClear
        << record.centerOnset << record.centerSingle << record.centerClear
        << record.chemical << record.batch << record.methodId << record.calibrationId
        << record.notes << record.contentId << record.acquiredBy
        << timeText(record.acquiredTime, zone, QStringLiteral("yyyyMMddmmsszzz"));
    return md5Hex(bytes);
}

QString Crypto::computeMethodHash(const MethodRecord &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record.methodName << record.onsetThreshold << record.clearThreshold
        << record.singleThreshold << record.stopTemperature << record.startTemperature
        << record.active << record.heatingRate;
    return md5Hex(bytes);
}

QString Crypto::computeCalHash(const CalibrationRecord &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record.c_exposure << record.c_offsetX << record.c_offsetY << record.c_width
        << record.c_height << record.c_bottom << record.c_top
        << record.c_lleft << record.c_lright << record.c_cleft << record.c_cright
        << record.c_rleft << record.c_rright
        << record.t_gain << record.t_offset << record.t_a0 << record.t_a1 << record.t_a2
        << record.t_f0 << record.t_f1 << record.t_f2
        << record.c_calDate << record.t_calDate
        << record.deviceSerial << record.deviceName << record.firmwareRev << record.calibratedBy;
    return md5Hex(bytes);
}

QString Crypto::computeLoginsAuditHash(const QString &loginName, const QString &action,
                                       const QDateTime &eventTime, const QTimeZone &zone,
                                       const QString &previousHash)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << loginName << action << previousHash
        << timeText(eventTime, zone, QStringLiteral("yyyyMMddmmsszzz"));
    return md5Hex(bytes);
}

QString Crypto::computeMaintenanceAuditHash(const MaintenanceAuditRecord &record,
                                            const QTimeZone &zone)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // This format keeps the seconds but, like the others, leaves out the hour; here the time also
    // comes first in the stream.
    out << timeText(record.eventTime, zone, QStringLiteral("yyyyMMddmmss"))
        << record.loginName << record.action << record.target << record.flag
        << record.fileLocation << record.notes;
    return md5Hex(bytes);
}

QString Crypto::computeAuditCommentHash(const AuditCommentRecord &record, const QTimeZone &zone)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record.auditId << record.auditTable << record.commentedBy
        << timeText(record.commentedTime, zone, QStringLiteral("yyyyMMdd"))
        << record.comments;
    return md5Hex(bytes);
}

QString Crypto::computeDocHMAC(const QString &filePath, const QString &key,
                               const QDateTime &signingTime, const QTimeZone &zone)
{
    // The signing time, in ISO form with milliseconds, is appended to the key, so the same file
    // signed at another moment gives another HMAC.
    const QString keyText = key + inZone(signingTime, zone).toString(Qt::ISODateWithMs);
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, keyText.toLatin1());

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray chunk;
    // Reading ends at end of file; each chunk holds at most one mebibyte.
    while (!file.atEnd()) {
        chunk = file.read(HmacChunkSize);
        // A read error must not pass as the HMAC of a shorter file.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return QString();
        mac.addData(chunk);
    }
    return QString::fromLatin1(mac.result().toHex());
}

QString Crypto::encodeKey(const QString &key)
{
    QByteArray bytes = key.toUtf8();
    // Reversing the bytes a second time restores them, which is why decodeKey calls encodeKey.
    std::reverse(bytes.begin(), bytes.end());
    return QString::fromUtf8(bytes);
}

QString Crypto::decodeKey(const QString &key)
{
    return encodeKey(key);
}

QString Crypto::generateRandomString(int length)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    // Zero or a negative length yields an empty string.
    if (length < 1)
        return text;
    text.reserve(length);
    // Keys and first passwords are secrets: draw from the system's secure source.
    QRandomGenerator *generator = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(generator->bounded(quint32(alphabet.size()))));
    return text;
}

QString Crypto::generatePwdSalt(int length)
{
    // Each random character becomes two hex digits: length 7 draws 3 characters and gives 6
    // digits.
    return QString::fromLatin1(generateRandomString(length / 2).toLatin1().toHex());
}

QString Crypto::generateSignatureKey(int length)
{
    return generatePwdSalt(length);
}

qint64 Crypto::generateRandomNumber()
{
    ++randomNumberCounter;
    // Two calls in the same millisecond t return t + 1 and t + 2, so results differ while the
    // counter grows.
    return QDateTime::currentMSecsSinceEpoch() + randomNumberCounter;
}
