/*
 * Reads and writes an export profile as one JSON object under the keys below, and gives a new
 * profile its defaults. load replaces every field from the file. Missing strings become empty and
 * missing numbers become 0, except the export path, which falls back to the data save directory.
 * save builds the same object and reports success only when WholeFileWriter's open and commit both
 * succeed.
 */
#include "exportprofile.h"

#include "export.h"
#include "settingkeys.h"
#include "settings.h"
#include "wholefilewriter.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String VersionKey("version");
const QLatin1String ExportPathKey("exportPath");
const QLatin1String FileNamePrefixKey("fileNamePrefix");
const QLatin1String TimestampFormatKey("timestampFormat");
const QLatin1String FileFormatsKey("fileFormats");
const QLatin1String CsvDelimiterKey("csvDelimiter");
const QLatin1String SortOrderKey("sortOrder");
const QLatin1String ColumnsKey("columns");
const QLatin1String IdKey("id");
const QLatin1String NameKey("name");

} // namespace

// A fresh profile has no columns and selects CSV only, with a comma delimiter and the prefix
// followed by the timestamp pattern.
ExportProfile::ExportProfile(QObject* parent)
    : QObject(parent),
      exportPath(defaultExportPath()),
      fileNamePrefix(QStringLiteral("ExportedData-")),
      timestampFormat(QStringLiteral("yyyyMMdd-hhmmss")),
      fileFormats(Export::CSV),
      csvDelimiter(QStringLiteral(","))
{
}

QString ExportProfile::defaultExportPath()
{
    return Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString();
}

bool ExportProfile::load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Failed to open file for reading:" << fileName;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // isNull catches text that does not parse. A top-level array parses but fails isObject; error
    // then holds NoError, so no reason is appended to the message.
    if (document.isNull() || !document.isObject()) {
        qCritical().noquote() << "Invalid JSON format in file:" << fileName
                              << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                          : QString());
        return false;
    }
    const QJsonObject root = document.object();
    // A number that is not whole reads as 0, as a missing one does.
    version = root.value(VersionKey).toInt(0);
    exportPath = root.value(ExportPathKey).toString();
    // Unlike the other strings, an empty or missing path does not stay empty but takes the data
    // save directory.
    if (exportPath.isEmpty())
        exportPath = defaultExportPath();
    // These read as empty when missing, not as the constructor defaults; a missing fileFormats
    // likewise becomes 0, with no format flag set.
    fileNamePrefix = root.value(FileNamePrefixKey).toString();
    timestampFormat = root.value(TimestampFormatKey).toString();
    fileFormats = root.value(FileFormatsKey).toInt(0);
    csvDelimiter = root.value(CsvDelimiterKey).toString();
    sortOrder = root.value(SortOrderKey).toInt(0);

    columns.clear();
    const QJsonArray entries = root.value(ColumnsKey).toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        ExportColumn column;
        const QJsonValue id = object.value(IdKey);
        // A missing or non-numeric id stays -1 and is dropped below, so an entry such as
        // {"id":"5"} is skipped.
        if (id.isDouble())
            column.id = id.toInt(0);
        column.name = object.value(NameKey).toString();
        // Ids beyond the known columns stay: the writers skip them.
        if (column.id >= 0)
            columns.append(column);
    }
    return true;
}

bool ExportProfile::save(const QString& fileName) const
{
    // The columns array keeps list order, which is the export order, even though the object's keys
    // are sorted.
    QJsonArray entries;
    for (const ExportColumn& column : columns)
        entries.append(QJsonObject{ { IdKey, column.id }, { NameKey, column.name } });
    // QJsonObject keeps its keys sorted, so the file lists them in order.
    const QJsonObject root{
        { VersionKey, version },
        { ExportPathKey, exportPath },
        { FileNamePrefixKey, fileNamePrefix },
        { TimestampFormatKey, timestampFormat },
        { FileFormatsKey, fileFormats },
        { CsvDelimiterKey, csvDelimiter },
        { SortOrderKey, sortOrder },
        { ColumnsKey, entries },
    };

    WholeFileWriter file(fileName);
    if (!file.open()) {
        qCritical().noquote() << "Failed to open file for writing:" << fileName;
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // A failed commit is reported apart from a failed open, with the writer's error text.
    if (!file.commit()) {
        qCritical().noquote() << "Failed to write file:" << fileName << file.errorString();
        return false;
    }
    return true;
}
