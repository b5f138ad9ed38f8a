#ifndef RECORDS_H
#define RECORDS_H

#include "korvalindb_global.h"
#include "dbconstants.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Plain value records, one per table. The special members are defined in the
// library so that both programs create, copy and destroy records the same way.
// An int field below 0 in a record handed in for writing means "not given".

// One measurement: a row of Documents.
struct KORVALINDB_EXPORT DocRecord
{
    DocRecord();
    DocRecord(const DocRecord &other);
    DocRecord(DocRecord &&other) noexcept;
    DocRecord &operator=(const DocRecord &other);
    DocRecord &operator=(DocRecord &&other) noexcept;
    ~DocRecord();

    // Discards (sets to NoResult) every result outside [minimum, maximum] and
    // returns one line per discarded value. A value that is not a finite
    // number becomes NoResult without a line: it never was a result.
    QStringList validateMeasurements(float minimum, float maximum);

    int docId = -1;
    int dataId = -1;
    QString batch;
    QString chemical;
    int methodId = -1;
    int calibrationId = -1;
    QString notes;
    QString fileName;
    uint contentId = 0;
    int acquiredBy = -1;
    QDateTime acquiredTime;
    int locked = 0;
    float leftOnset = DbConstants::UnsetFloat;
    float leftSingle = DbConstants::UnsetFloat;
    float leftClear = DbConstants::UnsetFloat;
    float centerOnset = DbConstants::UnsetFloat;
    float centerSingle = DbConstants::UnsetFloat;
    float centerClear = DbConstants::UnsetFloat;
    float rightOnset = DbConstants::UnsetFloat;
    float rightSingle = DbConstants::UnsetFloat;
    float rightClear = DbConstants::UnsetFloat;
    QByteArray leftPlotImg;
    QByteArray centerPlotImg;
    QByteArray rightPlotImg;
    QByteArray leftOnsetImg;
    QByteArray leftSingleImg;
    QByteArray leftClearImg;
    QByteArray centerOnsetImg;
    QByteArray centerSingleImg;
    QByteArray centerClearImg;
    QByteArray rightOnsetImg;
    QByteArray rightSingleImg;
    QByteArray rightClearImg;
    int uGroup = DbConstants::UnsetInt;
    QString hash;
};

// One user: a row of Users.
struct KORVALINDB_EXPORT UserRecord
{
    UserRecord();
    UserRecord(const UserRecord &other);
    UserRecord(UserRecord &&other) noexcept;
    UserRecord &operator=(const UserRecord &other);
    UserRecord &operator=(UserRecord &&other) noexcept;
    ~UserRecord();

    int userId = -1;
    QString employeeId;
    QString firstName;
    QString lastName;
    QString middleName;
    QString email;
    QString loginName;
    QString jobTitle;
    QString notes;
    QString signatureKey;       // stored (encoded) form
    int active = -1;
    int locked = -1;
    int tempPassword = -1;
    QDate passwordExpiredDate;
    int permissions = -1;       // PermissionType bits
    int signingPermissions = -1; // iValue bits of the allowed signing reasons
};

// A measuring method: a row of Methods.
struct KORVALINDB_EXPORT MethodRecord
{
    MethodRecord();
    MethodRecord(const MethodRecord &other);
    MethodRecord(MethodRecord &&other) noexcept;
    MethodRecord &operator=(const MethodRecord &other);
    MethodRecord &operator=(MethodRecord &&other) noexcept;
    ~MethodRecord();

    int methodId = -1;
    QString methodName;
    int onsetThreshold = -1;
    int singleThreshold = -1;
    int clearThreshold = -1;
    float startTemperature = DbConstants::UnsetFloat;
    float stopTemperature = DbConstants::UnsetFloat;
    float heatingRate = DbConstants::UnsetFloat;
    int active = 1;
};

// An instrument calibration: a row of Calibrations.
struct KORVALINDB_EXPORT CalibrationRecord
{
    CalibrationRecord();
    CalibrationRecord(const CalibrationRecord &other);
    CalibrationRecord(CalibrationRecord &&other) noexcept;
    CalibrationRecord &operator=(const CalibrationRecord &other);
    CalibrationRecord &operator=(CalibrationRecord &&other) noexcept;
    ~CalibrationRecord();

    int calibrationId = -1;
    int deviceSerial = 0;
    QString deviceName;
    int firmwareRev = 0;
    QString firmwareBuiltDate;
    int c_exposure = 0;
    int c_offsetY = 0;
    int c_offsetX = 0;
    int c_height = 0;
    int c_width = 0;
    int c_top = 0;
    int c_bottom = 0;
    int c_lleft = 0;
    int c_lright = 0;
    int c_cleft = 0;
    int c_cright = 0;
    int c_rleft = 0;
    int c_rright = 0;
    int c_calDate = 0;          // day number, see Korvalindb::toQDate
    int t_offset = 0;
    int t_gain = 0;
    float t_a0 = 0.0f;
    float t_a1 = 0.0f;
    float t_a2 = 0.0f;
    int t_f0 = 0;
    int t_f1 = 0;
    int t_f2 = 0;
    int t_calDate = 0;          // day number
    QDate calibratedTime;
    int calibratedBy = -1;
};

// One electronic signature: a row of SignedDocuments.
struct KORVALINDB_EXPORT SignedDocRecord
{
    SignedDocRecord();
    SignedDocRecord(const SignedDocRecord &other);
    SignedDocRecord(SignedDocRecord &&other) noexcept;
    SignedDocRecord &operator=(const SignedDocRecord &other);
    SignedDocRecord &operator=(SignedDocRecord &&other) noexcept;
    ~SignedDocRecord();

    int signedDocId = -1;
    int docId = -1;
    int signerId = -1;
    QString signerFirstName;
    QString signerLastName;
    QString signerMiddleName;
    QDateTime signingTime;
    QString signingReason;
    QString comments;
    QString docHmac;            // column docHMAC
};

// One signing reason: a row of SigningReasons.
struct KORVALINDB_EXPORT SigningReasonRecord
{
    SigningReasonRecord();
    SigningReasonRecord(const SigningReasonRecord &other);
    SigningReasonRecord(SigningReasonRecord &&other) noexcept;
    SigningReasonRecord &operator=(const SigningReasonRecord &other);
    SigningReasonRecord &operator=(SigningReasonRecord &&other) noexcept;
    ~SigningReasonRecord();

    int reasonId = -1;
    QString name;
    int iValue = DbConstants::UnsetInt;  // the reason's own bit
    int iOrder = DbConstants::UnsetInt;
    int active = DbConstants::UnsetInt;
};

// The system policy and report options: the current row of SystemConfig.
struct KORVALINDB_EXPORT SystemCfgRecord
{
    SystemCfgRecord();
    SystemCfgRecord(const SystemCfgRecord &other);
    SystemCfgRecord(SystemCfgRecord &&other) noexcept;
    SystemCfgRecord &operator=(const SystemCfgRecord &other);
    SystemCfgRecord &operator=(SystemCfgRecord &&other) noexcept;
    ~SystemCfgRecord();

    int systemCfgId = -1;
    int schemaRevision = -1;
    QString companyName;        // null until set
    QString countryRegion;      // null until set
    QByteArray companyLogo;
    int minUsernameLen = -1;
    int pwdStrength = -1;       // PwdStrength
    int pwdExpiredAfter = -1;
    int maxLoginAttempt = -1;
    int inactivityTimeout = -1; // minutes
    int reportShowCompany = -1;
    int reportShowCountry = -1;
    int reportShowLogo = -1;
    int reportShowPrintedBy = -1;
    int reportShowPrintedTimestamp = -1;

    // What both programs lock the screen after: a time-out not stored, 0 or
    // less counts as the default.
    static constexpr int DefaultInactivityTimeout = 15;   // minutes
    static int inactivityLimitSeconds(int timeoutMinutes);
};

// One backup or restore event: a row of Maintenance_audit.
struct KORVALINDB_EXPORT MaintenanceAuditRecord
{
    MaintenanceAuditRecord();
    MaintenanceAuditRecord(const MaintenanceAuditRecord &other);
    MaintenanceAuditRecord(MaintenanceAuditRecord &&other) noexcept;
    MaintenanceAuditRecord &operator=(const MaintenanceAuditRecord &other);
    MaintenanceAuditRecord &operator=(MaintenanceAuditRecord &&other) noexcept;
    ~MaintenanceAuditRecord();

    int auditId = -1;
    QString loginName;
    QString action;             // DbConstants::BackupStart, ...
    QString target;
    QDateTime eventTime;
    int flag = 0;
    QString fileLocation;
    QString notes;
    QString hash;
};

// A comment on one audit row: a row of AuditComments.
struct KORVALINDB_EXPORT AuditCommentRecord
{
    AuditCommentRecord();
    AuditCommentRecord(const AuditCommentRecord &other);
    AuditCommentRecord(AuditCommentRecord &&other) noexcept;
    AuditCommentRecord &operator=(const AuditCommentRecord &other);
    AuditCommentRecord &operator=(AuditCommentRecord &&other) noexcept;
    ~AuditCommentRecord();

    int commentId = -1;
    QString comments;
    QString commentedBy;
    QDateTime commentedTime;
    QString auditTable;         // empty marks the record invalid
    int auditId = -1;
};

// The summary of one audit row.
struct AuditRecord
{
    QString action;             // lower-cased when read
    QString modifierLogin;
    int flag = 0;
    QDateTime eventTime;
    int auditId = -1;
};

// A document joined with its acquirer, method and calibration.
struct KORVALINDB_EXPORT VDocRecord
{
    VDocRecord();
    VDocRecord(const VDocRecord &other);
    VDocRecord(VDocRecord &&other) noexcept;
    VDocRecord &operator=(const VDocRecord &other);
    VDocRecord &operator=(VDocRecord &&other) noexcept;
    ~VDocRecord();

    DocRecord doc;
    UserRecord acquiredBy;
    MethodRecord method;
    CalibrationRecord calibration;
};

// A signature joined with the signed document and the signer.
struct KORVALINDB_EXPORT VSignedDocRecord
{
    VSignedDocRecord();
    VSignedDocRecord(const VSignedDocRecord &other);
    VSignedDocRecord(VSignedDocRecord &&other) noexcept;
    VSignedDocRecord &operator=(const VSignedDocRecord &other);
    VSignedDocRecord &operator=(VSignedDocRecord &&other) noexcept;
    ~VSignedDocRecord();

    SignedDocRecord signedDoc;
    DocRecord doc;
    UserRecord signer;
};

#endif // RECORDS_H
