// The text form of the report: the same record line by line, ending with the
// measured curve as a table when the record holds one.
#include "report.h"

#include "reportdata.h"
#include "settings.h"
#include "wholefilewriter.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

// Builds the whole report into one string, then hands it to WholeFileWriter at fileName. Returns
// false, with a critical log line, when the file cannot be opened or committed.
bool Report::writeTextReport(const QString& title)
{
    // Built whole, then written in one go: a report that cannot be written
    // completely leaves no file behind.
    QString text;
    // Each call adds one line with its line end; with no argument it adds an empty line.
    const auto line = [&text](const QString& content = QString()) {
        text += content;
        text += QLatin1Char('\n');
    };
    const auto orNotAvailable = [this](const QString& value) {
        return value.isEmpty() ? notAvailable : value;
    };
    const auto degrees = [this](float value) { return locale->toString(double(value), 'f', 1); };

    // A company header, when there is one, opens the report in angle brackets, followed by an
    // empty line.
    const QString header = companyText(Values::AsTheyAre);
    if (!header.isEmpty()) {
        line(QStringLiteral("<%1>").arg(header));
        line();
    }
    line(title);
    line(tr("[Via VKD Kalvetor]"));
    line();
    // The altered-data warning comes before every other detail line.
    if (data->dataAltered)
        line(tr("WARNING: Data has been altered."));
    // An id of zero or below gets no line.
    if (data->documentId > 0)
        line(tr("Measurement ID: ") + QString::number(data->documentId));
    line(tr("Acquired on: ") + acquiredText());
    if (!data->acquiredBy.isEmpty())
        line(tr("Acquired by: ") + data->acquiredBy);
    line(tr("Chemical name: ") + orNotAvailable(data->chemical));
    line(tr("Batch number: ") + orNotAvailable(data->batch));
    line(tr("Notes: ") + orNotAvailable(data->notes));
    line();

    line(tr("Start temperature") + QStringLiteral(": %1 C").arg(degrees(data->initialTemperature)));
    line(tr("Stop temperature") + QStringLiteral(": %1 C").arg(degrees(data->finalTemperature)));
    line(tr("Heating rate") + QStringLiteral(": %1 C/min").arg(degrees(data->rampRate)));
    // Thresholds use QString::number, which ignores the locale, while the temperatures above use
    // the report's locale.
    line(tr("Onset point threshold: ") + QString::number(data->onsetThreshold) + QLatin1Char('%'));
    line(tr("Single point threshold: ") + QString::number(data->singleThreshold) + QLatin1Char('%'));
    line(tr("Clear point threshold: ") + QString::number(data->clearThreshold) + QLatin1Char('%'));
    line();

    line(tr("Instrument name: ") + orNotAvailable(data->systemName));
    // The serial number is always printed as a number; only the name falls back to notAvailable.
    line(tr("Instrument serial number: ") + QString::number(data->serialNumber));
    if (data->calibrationId >= 1)
        line(tr("Instrument calibration ID: ") + QString::number(data->calibrationId));
    line(tr("Oven calibrated date: ") + dayText(data->ovenCalDate));
    line(tr("Camera calibrated date: ") + dayText(data->detectorCalDate));
    line();

    // Rows are kinds; columns are the left, center and right capillaries and then the average.
    // QT_TR_NOOP marks the strings, and tr() translates them below.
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
            line(tr(kinds[kind][capillary]) + temperatureText(row[capillary]));
        }
        if (data->withAverage)
            line(tr(kinds[kind][3]) + averageText(row));
    }

    // The condition binds a reference to the optional and enters only when it holds a series.
    if (const std::optional<CurveSeries>& series = data->curveSeries) {
        line();
        // The header columns, like the data rows, are joined by two tabs.
        line(QStringList{ tr("Time(s)", "time (in seconds)"),
                          tr("Temp(C)", "short for temperature (in celcius)"), tr("Left"),
                          tr("Center"), tr("Right") }
                 .join(QStringLiteral("\t\t")));
        // Series of unequal length give as many rows as the shortest holds.
        const int count = std::min({ series->elapsed.size(), series->temperature.size(),
                                     series->detectors[0].size(), series->detectors[1].size(),
                                     series->detectors[2].size() });
        // For example, 120 times and temperatures but 118 values from the right detector give 118
        // rows.
        for (int i = 0; i < count; ++i) {
            // Time and temperature get three decimals and detector readings five, all in the
            // report's locale.
            line(QStringLiteral("%1\t\t%2\t\t%3\t\t%4\t\t%5")
                     .arg(locale->toString(series->elapsed.at(i), 'f', 3),
                          locale->toString(series->temperature.at(i), 'f', 3),
                          locale->toString(series->detectors[0].at(i), 'f', 5),
                          locale->toString(series->detectors[1].at(i), 'f', 5),
                          locale->toString(series->detectors[2].at(i), 'f', 5)));
        }
    }

    // Each signature is its own block, set off by a line of dashes and empty lines.
    for (const ReportSignature& signature : qAsConst(data->signatures)) {
        line();
        line(QStringLiteral("-------------------------------"));
        line(tr("Digitally signed by: ") + signature.signerName);
        line(tr("Signing date: ")
             + Settings::formatDateTime(signature.signingTime, QLocale::LongFormat, QLocale::LongFormat));
        line(tr("Signing reason: ") + signature.signingReason);
        line(tr("Signing comments: ") + orNotAvailable(signature.comments));
        line(tr("Signature ID: ") + QString::number(signature.signatureId));
        line();
    }
    line();
    // The end marker, then an empty line, then the footer on the last line.
    line(tr("[End of document]"));
    line();
    // The footer ends the file without a line end; its " by" stays untranslated.
    text += printedText(QStringLiteral(" by %1"), Values::AsTheyAre);

    // The target changes only if commit() succeeds; the writer's first failure reason goes into
    // the log.
    WholeFileWriter file(fileName);
    if (!file.open()) {
        qCritical().noquote() << "Failed to open the text report for writing:"
                              << QDir::toNativeSeparators(fileName) << file.errorString();
        return false;
    }
    file.write(text);
    if (!file.commit()) {
        qCritical().noquote() << "Failed to write the text report:"
                              << QDir::toNativeSeparators(fileName) << file.errorString();
        return false;
    }
    return true;
}
