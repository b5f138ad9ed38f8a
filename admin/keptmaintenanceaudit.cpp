#include "keptmaintenanceaudit.h"

#include "korvalindb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

namespace {

QString when(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss 'UTC'"));
}

QString describe(const QJsonObject& row)
{
    return QStringLiteral("%1 %2 %3").arg(row.value(QLatin1String("action")).toString(),
                                          row.value(QLatin1String("target")).toString(),
                                          row.value(QLatin1String("notes")).toString());
}

QJsonArray load()
{
    QFile file(KeptMaintenanceAudit::filePath());
    if (!file.exists())
        return QJsonArray();
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Kept maintenance audit rows cannot be read:" << file.fileName()
                              << file.errorString();
        return QJsonArray();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error == QJsonParseError::NoError && document.isArray())
        return document.array();
    // Not overwritten by the next kept row: set aside for a person to read.
    file.close();
    const QString aside = file.fileName() + QStringLiteral(".unreadable");
    QFile::remove(aside);
    file.rename(aside);
    qCritical().noquote() << "Kept maintenance audit rows are unreadable; the file is set aside as" << aside;
    return QJsonArray();
}

bool save(const QJsonArray& rows)
{
    const QString path = KeptMaintenanceAudit::filePath();
    if (rows.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(rows).toJson()) >= 0 && file.commit();
    if (!saved)
        qCritical().noquote() << "Kept maintenance audit rows cannot be saved:" << path << file.errorString();
    return saved;
}

} // namespace

KeptMaintenanceAudit::KeptMaintenanceAudit(Korvalindb* db)
    : db(db)
{
}

QString KeptMaintenanceAudit::filePath()
{
    const QFileInfo settings(QSettings().fileName());
    return settings.absolutePath() + QLatin1Char('/') + settings.completeBaseName()
        + QStringLiteral("-kept-maintenance-audit.json");
}

bool KeptMaintenanceAudit::write(const MaintenanceAuditRecord& record, const QDateTime& runStart)
{
    MaintenanceAuditRecord row = record;
    if (db->addMaintenanceAudit(row))
        return true;
    keep(record, runStart);
    return false;
}

bool KeptMaintenanceAudit::keep(const MaintenanceAuditRecord& record, const QDateTime& runStart)
{
    // Whoever stores the row later is its login and time on the server: the
    // notes say whose run it was and when.
    QString notes = QStringLiteral("Kept by the management tool: login %1, started %2").arg(record.loginName, when(runStart));
    if (record.eventTime != runStart)
        notes += QStringLiteral(", ended %1").arg(when(record.eventTime));
    notes += QStringLiteral(", flag %1.").arg(record.flag);
    if (!record.notes.isEmpty())
        notes += QLatin1Char(' ') + record.notes;

    const QJsonObject row{
        {QStringLiteral("action"), record.action},
        {QStringLiteral("target"), record.target},
        {QStringLiteral("flag"), record.flag},
        {QStringLiteral("fileLocation"), record.fileLocation},
        {QStringLiteral("notes"), notes},
    };
    qWarning().noquote() << "Maintenance audit row kept until the next sign-in:" << describe(row);
    QJsonArray rows = load();
    rows.append(row);
    return save(rows);
}

void KeptMaintenanceAudit::writeKept()
{
    const QString server = Korvalindb::endpoint(db->host(), db->port());
    QJsonArray rows = load();
    for (int i = 0; i < rows.size();) {
        const QJsonObject row = rows.at(i).toObject();
        // Rows of another server wait for a sign-in there.
        if (row.value(QLatin1String("target")).toString() != server) {
            ++i;
            continue;
        }
        MaintenanceAuditRecord record;
        record.action = row.value(QLatin1String("action")).toString();
        record.target = server;
        record.flag = row.value(QLatin1String("flag")).toInt();
        record.fileLocation = row.value(QLatin1String("fileLocation")).toString();
        record.notes = row.value(QLatin1String("notes")).toString();
        if (!db->addMaintenanceAudit(record)) {
            qCritical().noquote() << "Maintenance audit row still not written:" << describe(row);
            return;
        }
        qInfo().noquote() << "Maintenance audit row written after sign-in:" << describe(row);
        rows.removeAt(i);
        // Out of the file at once: a row is stored once.
        if (!save(rows))
            return;
    }
}
