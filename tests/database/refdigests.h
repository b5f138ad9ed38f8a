#ifndef REFDIGESTS_H
#define REFDIGESTS_H

// Runs refdigests.py (beside the test's sources) on a list of cases
// {"kind", "zone", "fields"} and returns its digests, one per case; empty,
// with the reason in *error, when the script fails.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

inline QStringList referenceDigests(const QJsonArray &cases, QString *error)
{
    const QString script = QDir(qEnvironmentVariable("KORVALIN_TEST_SOURCE_DIR"))
                               .filePath(QStringLiteral("refdigests.py"));
    QProcess python;
    python.start(QStringLiteral("python3"), { script });
    if (!python.waitForStarted()) {
        *error = QStringLiteral("python3 is needed for the reference digests");
        return {};
    }
    python.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QStringList digests;
    for (const QJsonValue &digest : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        digests << digest.toString();
    if (digests.size() != cases.size()) {
        *error = QStringLiteral("%1 digests for %2 cases").arg(digests.size()).arg(cases.size());
        return {};
    }
    return digests;
}

#endif // REFDIGESTS_H
