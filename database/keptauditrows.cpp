#include "keptauditrows.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>

KeptAuditRows::KeptAuditRows(const QString &suffix, int lockWaitMs)
    : m_lockWaitMs(lockWaitMs)
{
    const QFileInfo settings(QSettings().fileName());
    m_filePath = settings.absolutePath() + QLatin1Char('/') + settings.completeBaseName() + suffix;
}

QString KeptAuditRows::filePath() const
{
    return m_filePath;
}

QString KeptAuditRows::timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss 'UTC'"));
}

bool KeptAuditRows::keep(const QJsonObject &row)
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    bool kept = false;
    if (const std::unique_ptr<QLockFile> locked = lock()) {
        QJsonArray rows = load();
        rows.append(row);
        kept = save(rows);
    }
    // The log is then the only place the row is found.
    if (!kept)
        qCritical().noquote() << "Audit row not kept:"
                              << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
    return kept;
}

void KeptAuditRows::storeKept(const StoreRow &store)
{
    // Nothing kept, nothing to wait for; a row kept from now on waits for
    // the next sign-in.
    if (!QFile::exists(m_filePath))
        return;
    const std::unique_ptr<QLockFile> locked = lock();
    if (!locked) {
        qCritical().noquote() << "Kept audit rows not stored now; they wait for the next sign-in.";
        return;
    }
    // Loaded under the lock: what another program stored is gone from the file.
    QJsonArray rows = load();
    for (int i = 0; i < rows.size();) {
        switch (store(rows.at(i).toObject())) {
        case Outcome::NotHere:
            ++i;
            break;
        case Outcome::Failed:
            return;
        case Outcome::Stored:
            rows.removeAt(i);
            // Out of the file at once: a row is stored once.
            if (!save(rows))
                return;
            break;
        }
    }
}

std::unique_ptr<QLockFile> KeptAuditRows::lock() const
{
    const QString lockFilePath = m_filePath + QStringLiteral(".lock");
    auto lockFile = std::make_unique<QLockFile>(lockFilePath);
    // Only a holder that is no longer running is taken over: a running one
    // that is slow keeps its lock however old the lock file looks, or two
    // programs would be in a step at once.
    lockFile->setStaleLockTime(0);
    if (lockFile->tryLock(m_lockWaitMs))
        return lockFile;
    if (lockFile->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        lockFile->getLockInfo(&pid, &host, &program);
        qCritical().noquote() << "Kept audit rows are in use by another program, which did not let go in time:"
                              << program << "process" << pid << "on" << host << "-" << m_filePath;
    } else {
        qCritical().noquote() << "Kept audit rows cannot be locked:" << lockFilePath;
    }
    return nullptr;
}

QJsonArray KeptAuditRows::load() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return QJsonArray();
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Kept audit rows cannot be read:" << file.fileName() << file.errorString();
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
    qCritical().noquote() << "Kept audit rows are unreadable; the file is set aside as" << aside;
    return QJsonArray();
}

bool KeptAuditRows::save(const QJsonArray &rows) const
{
    if (rows.isEmpty())
        return !QFile::exists(m_filePath) || QFile::remove(m_filePath);
    QSaveFile file(m_filePath);
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(rows).toJson()) >= 0 && file.commit();
    if (!saved)
        qCritical().noquote() << "Kept audit rows cannot be saved:" << m_filePath << file.errorString();
    return saved;
}
