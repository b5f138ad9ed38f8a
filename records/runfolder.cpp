/*
 * Keeps one temporary folder per program run for opened runs and names the files in it. path()
 * makes the folder under the per-user application data location when first needed, and again after
 * remove() or after the folder vanished from disk. remove() drops the QTemporaryDir, whose
 * destructor deletes the folder and its contents. filePath() builds on path().
 */
#include "runfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// A function-local static: made on first use and destroyed at program exit, which removes any
// folder it still holds.
std::unique_ptr<QTemporaryDir> &folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

QString RunFolder::path()
{
    std::unique_ptr<QTemporaryDir> &dir = folder();
    // A folder deleted from outside fails the exists() test, so a new one is made.
    if (dir && dir->isValid() && QDir(dir->path()).exists())
        return dir->path();

    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty() || !QDir().mkpath(base)) {
        qCritical().noquote() << "Cannot create the application data folder" << base;
        return QString();
    }
    // A new name each time; the folder is made with owner-only rights.
    dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("opened-runs-XXXXXX")));
    if (!dir->isValid()) {
        qCritical().noquote() << "Cannot create the folder for opened runs in" << base << ":"
                              << dir->errorString();
        // Dropped so that the next call tries again.
        dir.reset();
        return QString();
    }
    QFile::setPermissions(dir->path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir->path();
}

void RunFolder::remove()
{
    folder().reset();
}

QString RunFolder::filePath(int docId, const QString &storedName)
{
    const QString dir = path();
    if (dir.isEmpty())
        return QString();
    // "run.KL2" gives kl2 and "run.kl2.bak" gives klv; document 42 then becomes
    // measurement-42.kl2.
    const QString extension = storedName.endsWith(QLatin1String("kl2"), Qt::CaseInsensitive)
                                  ? QStringLiteral("kl2")
                                  : QStringLiteral("klv");
    return QDir(dir).filePath(QStringLiteral("measurement-%1.%2").arg(docId).arg(extension));
}
