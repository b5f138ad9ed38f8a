#ifndef REPORTDATA_H
#define REPORTDATA_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <climits>
#include <optional>

// The measured series of a run as plain data, for the text report's curve
// table. The vectors share their data with the recording ones until either
// changes.
struct CurveSeries
{
    QVector<double> elapsed;        // seconds since the first sample
    QVector<double> temperature;    // degrees C
    QVector<double> detectors[3];   // mean intensities 0..1: left, centre, right
};

// One signature as a report prints it.
struct ReportSignature
{
    int signatureId = 0;
    QString signerName;             // first, middle and last name
    QDateTime signingTime;
    QString signingReason;
    QString comments;
    QString hmac;                   // kept, not printed
};

// Everything one report needs: filled from an open measurement or from a
// stored document, then handed to the report writer.
struct ReportData
{
    enum ResultKind { Onset = 0, Single = 1, Clear = 2 };
    static constexpr int ResultCount = 9;
    static constexpr float NoResult = -200.0f;

    // Results are grouped per capillary (left, centre, right), each onset,
    // single, clear; the result images follow the same order.
    static constexpr int resultIndex(int capillary, ResultKind kind) { return capillary * 3 + kind; }

    ReportData();

    // Removes every result that lies outside the measuring range (sets it to
    // no result) and returns one line per removed result. A value that is not
    // a finite number becomes no result without a line.
    QStringList validateMeasurements();
    // The user's message about the results that validateMeasurements removed.
    static QString omittedResultsText(const QStringList &lines);

    int documentId = 0;
    int group = INT_MIN;
    QString batch;
    QString chemical;
    QString notes;
    QString acquiredBy;             // full name of the acquiring user
    QDateTime acquisitionTime;
    float results[ResultCount] = { NoResult, NoResult, NoResult, NoResult, NoResult,
                                   NoResult, NoResult, NoResult, NoResult };
    QByteArray plotImages[3];       // PNG melt plots: left, centre, right
    QByteArray resultImages[ResultCount]; // PNG frames at the results
    int onsetThreshold = INT_MIN;   // percent
    int singleThreshold = INT_MIN;
    int clearThreshold = INT_MIN;
    float initialTemperature = NoResult;
    float finalTemperature = NoResult;
    float rampRate = 0.0f;
    int serialNumber = INT_MIN;
    QString systemName;
    int calibrationId = 0;
    int detectorCalDate = 0;        // day numbers
    int ovenCalDate = 0;
    QString printedBy;              // full name of the signed-in user
    QDateTime reportTime;
    QString companyName;
    QString companyCountry;
    QByteArray companyLogo;         // PNG
    QList<ReportSignature> signatures;
    bool withCompany = true;
    bool withCountry = false;
    bool withLogo = true;
    bool withPrintedBy = true;
    bool withPrintedTime = true;
    bool withAverage = false;
    bool withMeltPlots = true;
    bool withCameraImages = true;
    bool dataAltered = false;       // the stored data failed its integrity check
    std::optional<CurveSeries> curveSeries; // the measured series, for a text plot
};

#endif // REPORTDATA_H
