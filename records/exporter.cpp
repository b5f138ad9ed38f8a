/*
 * Writes measurements or signatures to CSV and XML files through ExportWriter. exportData is the
 * automatic path: it opens a forward-only query over measurement ids, checks each file name and
 * the folder, begins one writer per enabled format, and streams the rows to all of them in one
 * pass. exportCsv and exportXml do the same for one chosen file and either id type, while saveCsv
 * and saveXml write an already loaded ExportDataModel. Each path writes the profile's columns with
 * known ids, in the profile's order, and a writer is begun before its rows and finished after
 * them.
 */
#include "exporter.h"

#include "export.h"
#include "exportdatamodel.h"
#include "exporteventsettings.h"
#include "exportwriter.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

QString composeFileName(const QString& prefix, const QString& timestampFormat,
                        const QString& extension)
{
    // An empty prefix and an empty format give "ExportedData.csv", and a prefix "Run" with no
    // format gives "Run.csv". A timestamp in the local current time follows the prefix.
    QString name = prefix;
    if (prefix.isEmpty() && timestampFormat.isEmpty())
        name = QStringLiteral("ExportedData");
    if (!timestampFormat.isEmpty())
        name += QDateTime::currentDateTime().toString(timestampFormat);
    return name + QLatin1Char('.') + extension;
}

// A prefix or timestamp format must not lead the file into another folder.
bool isPlainFileName(const QString& name)
{
    // Both separators are refused on every platform, so a profile cannot name a file in another
    // folder.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// True when the file, after its links are followed, lies in the folder.
bool liesIn(const QString& folder, const QString& path)
{
    // The folder's links are resolved too, so a folder reached through a link still compares
    // equal.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(path);
    if (file.exists())
        return QFileInfo(file.canonicalFilePath()).absolutePath() == canonicalFolder;
    // A link to nowhere would create its target wherever it points.
    if (file.isSymLink())
        return false;
    // A new file is judged by its resolved parent folder.
    return QFileInfo(file.absolutePath()).canonicalFilePath() == canonicalFolder;
}

// Exactly the same value of the same type; texts are not worth comparing.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // A NULL on either side always counts as a change, which includes the first row, where
    // lastValues holds empty QVariants.
    if (a.isNull() || b.isNull() || a.userType() != b.userType()
        || a.userType() == QMetaType::QString)
        return false;
    // QVariant compares floating point loosely.
    if (a.userType() == QMetaType::Double || a.userType() == QMetaType::Float)
        return a.toDouble() == b.toDouble();
    return a == b;
}

const char* extensionOf(int format)
{
    // Any format other than XML is written as CSV.
    return format == Export::XML ? "xml" : "csv";
}

} // namespace

Exporter::Exporter(Korvalindb* db, ExportEventSettings* settings, QObject* parent)
    : QObject(parent),
      db(db),
      settings(settings)
{
}

QString Exporter::buildFileName(const QString& prefix, const QString& timestampFormat,
                                const QString& extension)
{
    // Unlike exportData, which skips a format whose name is refused, this falls back to a fixed
    // name.
    const QString name = composeFileName(prefix, timestampFormat, extension);
    if (isPlainFileName(name))
        return name;
    qWarning().noquote() << "Exporter::buildFileName: Refused export file name" << name
                         << "of the profile's prefix and timestamp format";
    return QStringLiteral("ExportedData.") + extension;
}

QString Exporter::exportFolder() const
{
    const QString path = settings->exportPath();
    // A relative or empty path uses the default folder.
    return QDir::isAbsolutePath(path) ? path : settings->defaultExportPath();
}

QList<ExportColumn> Exporter::writtenColumns(const char* tag) const
{
    QList<ExportColumn> columns;
    QStringList skipped;
    // The profile's order is kept, and unknown ids are logged together once per call.
    for (const ExportColumn& column : qAsConst(settings->columns())) {
        if (ExportDataModel::isColumn(column.id))
            columns << column;
        else
            skipped << QString::number(column.id);
    }
    if (!skipped.isEmpty()) {
        qWarning().noquote() << tag << "Skipped profile columns of unknown id:"
                             << skipped.join(QStringLiteral(", "));
    }
    return columns;
}

bool Exporter::streamRows(QSqlQuery& query, const QList<ExportColumn>& columns,
                          const QList<ExportWriter*>& writers, const char* tag)
{
    QStringList cells;
    // One list is reused for every row, and only cells whose value changed are overwritten, so
    // unchanged cells keep their earlier text.
    for (int i = 0; i < columns.size(); ++i)
        cells << QString();
    // Many cells repeat the row above (the method, the calibration, the
    // instrument): their text is made once.
    QVector<QVariant> lastValues(columns.size());
    while (query.next()) {
        for (int i = 0; i < columns.size(); ++i) {
            const int id = columns.at(i).id;
            // The column id is also its position in the query, because the query's columns follow
            // ColIndex.
            QVariant value = query.value(id);
            if (!sameValue(value, lastValues.at(i))) {
                cells[i] = ExportDataModel::displayValue(id, value).toString();
                lastValues[i] = std::move(value);
            }
        }
        // Each row reaches every writer before the next row is fetched, so a single pass over the
        // query feeds both files.
        for (ExportWriter* writer : writers)
            writer->writeRow(cells);
    }
    // A connection lost half way ends the rows early: no file is better than
    // a file that looks complete.
    if (query.lastError().isValid()) {
        qCritical().noquote() << tag << "Failed to get data:" << query.lastError().text();
        // Every writer is abandoned, not only the one in progress.
        for (ExportWriter* writer : writers)
            writer->abandon();
        return false;
    }
    return true;
}

void Exporter::exportData(QList<int> ids)
{
    const char* const tag = "Exporter::exportData:";
    // No settings or a disabled export returns silently, with no log line.
    if (!settings || !settings->enabled)
        return;
    if (settings->columns().isEmpty()) {
        qWarning().noquote() << tag << "No data fields are configured for export. Export skipped.";
        return;
    }
    ExportDataModel model(db);
    QSqlQuery query;
    // The query is opened before any file exists, so a failed query leaves no files behind.
    if (!model.openRows(ExportDataModel::MeasurementIds, ids, settings->sortOrder(), query)) {
        qCritical().noquote() << tag << "Failed to get data:" << model.lastError().text();
        return;
    }
    const QString folder = exportFolder();
    // An existing folder is used as is; otherwise it and its parents are created.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qCritical().noquote() << tag << "Failed to create export directory:"
                              << QDir::toNativeSeparators(folder);
        return;
    }

    const QList<ExportColumn> columns = writtenColumns(tag);
    std::vector<std::unique_ptr<ExportWriter>> files;
    QList<ExportWriter*> writers;
    // CSV comes before XML, and each bit is checked on its own, so formats 3 writes both.
    for (int format : { int(Export::CSV), int(Export::XML) }) {
        if (!(settings->fileFormats() & format))
            continue;
        const QString name = composeFileName(settings->fileNamePrefix(),
                                             settings->timestampFormat(),
                                             QLatin1String(extensionOf(format)));
        if (!isPlainFileName(name)) {
            qCritical().noquote() << tag << "Refused export file name" << name
                                  << "of the profile's prefix and timestamp format";
            continue;
        }
        const QString path = QDir(folder).filePath(name);
        if (!liesIn(folder, path)) {
            qCritical().noquote() << tag << "Refused export file outside the export directory:"
                                  << QDir::toNativeSeparators(path);
            continue;
        }
        // files owns every writer until the function returns, including those that failed to
        // begin. writers lists only the ones that began.
        files.push_back(std::make_unique<ExportWriter>(Export::FileFormat(format), path));
        // A writer that cannot open has logged why; the other format goes on.
        if (files.back()->begin(columns, settings->csvDelimiter()))
            writers << files.back().get();
    }
    // With no writer open, the query is never read.
    if (writers.isEmpty())
        return;
    // After a failure streamRows has abandoned the writers, so none is finished.
    if (!streamRows(query, columns, writers, tag))
        return;
    for (ExportWriter* writer : qAsConst(writers))
        writer->finish();
}

bool Exporter::exportCsv(const QString& fileName, const QList<int>& ids, int idType)
{
    return exportFile(Export::CSV, fileName, ids, idType, "Exporter::exportCsv:");
}

bool Exporter::exportXml(const QString& fileName, const QList<int>& ids, int idType)
{
    return exportFile(Export::XML, fileName, ids, idType, "Exporter::exportXml:");
}

bool Exporter::exportFile(int format, const QString& fileName, const QList<int>& ids, int idType,
                          const char* tag)
{
    if (!settings) {
        qCritical().noquote() << tag << "Invalid export settings";
        return false;
    }
    // Checked because idType is cast to the enum below.
    if (idType != ExportDataModel::MeasurementIds && idType != ExportDataModel::SignatureIds) {
        qCritical().noquote() << tag << "Invalid IdType:" << idType;
        return false;
    }
    ExportDataModel model(db);
    QSqlQuery query;
    // Unlike exportData, enabled and the configured columns are not checked here.
    if (!model.openRows(ExportDataModel::IdType(idType), ids, settings->sortOrder(), query)) {
        qCritical().noquote() << tag << "Failed to get data:" << model.lastError().text();
        return false;
    }
    const QList<ExportColumn> columns = writtenColumns(tag);
    ExportWriter writer(Export::FileFormat(format), fileName);
    // A writer that fails to begin has logged why, as noted in exportData.
    if (!writer.begin(columns, settings->csvDelimiter()))
        return false;
    // && stops at a failed stream, so finish runs only when every row was read. Otherwise
    // streamRows has abandoned the writer.
    return streamRows(query, columns, { &writer }, tag) && writer.finish();
}

bool Exporter::saveCsv(const QString& fileName, ExportDataModel* model)
{
    return saveModel(Export::CSV, fileName, model, "Exporter::saveCsv:");
}

bool Exporter::saveXml(const QString& fileName, ExportDataModel* model)
{
    return saveModel(Export::XML, fileName, model, "Exporter::saveXml:");
}

bool Exporter::saveModel(int format, const QString& fileName, ExportDataModel* model,
                         const char* tag)
{
    if (!settings || !model) {
        qCritical().noquote() << tag << "Invalid export settings";
        return false;
    }
    const QList<ExportColumn> columns = writtenColumns(tag);
    ExportWriter writer(Export::FileFormat(format), fileName);
    if (!writer.begin(columns, settings->csvDelimiter()))
        return false;
    // QSqlQueryModel loads rows in batches and rowCount counts only loaded rows, so everything is
    // fetched before the loop.
    while (model->canFetchMore())
        model->fetchMore();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
        cells.clear();
        for (const ExportColumn& column : columns)
            cells << model->data(model->index(row, column.id)).toString();
        writer.writeRow(cells);
    }
    return writer.finish();
}
