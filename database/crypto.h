#ifndef CRYPTO_H
#define CRYPTO_H

#include "korvalindb_global.h"

#include <QString>

struct DocRecord;
struct MethodRecord;
struct CalibrationRecord;
struct MaintenanceAuditRecord;
struct AuditCommentRecord;
class QDateTime;
class QTimeZone;

// Row digests, the signature HMAC and random strings. The digests are stored
// in the database: every detail of their serialisation (field order, stream
// defaults, time texts without the hour) must stay as it is, or existing rows
// no longer verify. Times are converted into the given zone first when it is valid.
class KORVALINDB_EXPORT Crypto
{
public:
    static QString computeDocHash(const DocRecord &record, const QTimeZone &zone);
    static QString computeMethodHash(const MethodRecord &record);
    static QString computeCalHash(const CalibrationRecord &record);
    static QString computeLoginsAuditHash(const QString &loginName, const QString &action,
                                          const QDateTime &eventTime, const QTimeZone &zone,
                                          const QString &previousHash);
    static QString computeMaintenanceAuditHash(const MaintenanceAuditRecord &record,
                                               const QTimeZone &zone);
    static QString computeAuditCommentHash(const AuditCommentRecord &record,
                                           const QTimeZone &zone);
    // HMAC-SHA256 of the file's bytes, keyed by key and the signing time; empty
    // when the file cannot be read.
    static QString computeDocHMAC(const QString &filePath, const QString &key,
                                  const QDateTime &signingTime, const QTimeZone &zone);

    // Keys are stored reversed; both directions are the same operation.
    static QString encodeKey(const QString &key);
    static QString decodeKey(const QString &key);

    // Letters and digits from the system's secure generator.
    static QString generateRandomString(int length);
    // length hex digits (length - 1 for an odd length).
    static QString generatePwdSalt(int length);
    static QString generateSignatureKey(int length);
    static qint64 generateRandomNumber();
};

#endif // CRYPTO_H
