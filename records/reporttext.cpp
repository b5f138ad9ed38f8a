#include "report.h"

#include "reportdata.h"

#include <QFile>
#include <QTextStream>

bool Report::writeTextReport(const QString& title)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << title << '\n';
    out << tr("[Via VKD Kalvetor]") << '\n' << '\n';
    if (data->dataAltered)
        out << tr("WARNING: Data has been altered.") << '\n';
    if (data->documentId > 0)
        out << tr("Measurement ID: ") << data->documentId << '\n';
    out << tr("Acquired on: ") << acquiredText() << '\n';
    if (!data->acquiredBy.isEmpty())
        out << tr("Acquired by: ") << data->acquiredBy << '\n';
    out << tr("Chemical name: ") << (data->chemical.isEmpty() ? notAvailable : data->chemical) << '\n';
    out << tr("Batch number: ") << (data->batch.isEmpty() ? notAvailable : data->batch) << '\n';
    out << tr("Notes: ") << (data->notes.isEmpty() ? notAvailable : data->notes) << '\n' << '\n';
    out << tr("Instrument name: ") << (data->systemName.isEmpty() ? notAvailable : data->systemName) << '\n';
    out << tr("Instrument serial number: ") << data->serialNumber << '\n' << '\n';

    const char* const kinds[3][4] = {
        { QT_TR_NOOP("Onset point (left): "), QT_TR_NOOP("Onset point (center): "),
          QT_TR_NOOP("Onset point (right): "), QT_TR_NOOP("Onset point (average): ") },
        { QT_TR_NOOP("Single point (left): "), QT_TR_NOOP("Single point (center): "),
          QT_TR_NOOP("Single point (right): "), QT_TR_NOOP("Single point (average): ") },
        { QT_TR_NOOP("Clear point (left): "), QT_TR_NOOP("Clear point (center): "),
          QT_TR_NOOP("Clear point (right): "), QT_TR_NOOP("Clear point (average): ") }
    };
    for (int kind = ReportData::Onset; kind <= ReportData::Clear; ++kind) {
        float row[3];
        for (int capillary = 0; capillary < 3; ++capillary) {
            row[capillary] = data->results[ReportData::resultIndex(capillary, ReportData::ResultKind(kind))];
            out << tr(kinds[kind][capillary]) << temperatureText(row[capillary]) << '\n';
        }
        if (data->withAverage)
            out << tr(kinds[kind][3]) << averageText(row) << '\n';
    }

    if (const std::optional<CurveSeries>& series = data->curveSeries) {
        out << '\n';
        out << QStringList{ tr("Time(s)", "time (in seconds)"),
                            tr("Temp(C)", "short for temperature (in celcius)"), tr("Left"),
                            tr("Center"), tr("Right") }
                   .join(QStringLiteral("\t\t"))
            << '\n';
        const int count = series->elapsed.size();
        for (int i = 0; i < count; ++i) {
            out << QStringLiteral("%1\t\t%2\t\t%3\t\t%4\t\t%5")
                       .arg(locale->toString(series->elapsed.value(i), 'f', 3),
                            locale->toString(series->temperature.value(i), 'f', 3),
                            locale->toString(series->detectors[0].value(i), 'f', 5),
                            locale->toString(series->detectors[1].value(i), 'f', 5),
                            locale->toString(series->detectors[2].value(i), 'f', 5))
                << '\n';
        }
    }
    out << '\n' << tr("[End of document]") << '\n';
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}
