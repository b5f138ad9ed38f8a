#include "keptauditrows.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>

KeptAuditRows::KeptAuditRows(const QString &suffix)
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
    QJsonArray rows = load();
    rows.append(row);
    return save(rows);
}

void KeptAuditRows::storeKept(const StoreRow &store)
{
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
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(rows).toJson()) >= 0 && file.commit();
    if (!saved)
        qCritical().noquote() << "Kept audit rows cannot be saved:" << m_filePath << file.errorString();
    return saved;
}
