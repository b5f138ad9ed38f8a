/*
 * Shows the oven calibration read from the instrument and writes the user's corrections and
 * interval. The constructor starts a reading. updateUi runs on each answer: it copies the points,
 * offsets, expiry and interval to the widgets and enables OK, and while requestCount is 1 it sets
 * startInterval, the baseline that shows whether the interval changed. accept waits for the clock
 * check; applyCalibration then writes the points, the interval and the expiry in that order,
 * stopping at the first write not accepted.
 */
#include "ovencaldialog.h"
#include "ui_ovencaldialog.h"

#include "hostcontext.h"
#include "kalvetor.h"
#include "korvalindb.h"
#include "messageproxy.h"
#include "ovencal.h"
#include "settings.h"
#include "systemlocale.h"

#include <QPushButton>

#include <cmath>

namespace {

const int RefreshMs = 2000;
const int CloseMs = 4000;
// Smaller corrections are no correction.
const float NoCorrection = 1e-5f;
const QString DegreeSuffix = QStringLiteral(" °C   ");

// The value is shown with one decimal in the system locale, right-justified to the width; for
// example 156.6 at width 9 gives "    156.6 °C   ".
QString temperatureText(float value, int width)
{
    return systemLocale().toString(double(value), 'f', 1).rightJustified(width, QLatin1Char(' ')) + DegreeSuffix;
}

} // namespace

OvenCalDialog::OvenCalDialog(Kalvetor* device, QWidget* parent)
    : InstrumentDialog(device->ovenCal(), parent), ui(new Ui::OvenCalDialog), device(device)
{
    ui->setupUi(this);
    for (QDoubleSpinBox* box : {ui->lowCorrectionDSB, ui->middleCorrectionDSB, ui->highCorrectionDSB})
        box->setSuffix(DegreeSuffix);
    connect(ui->calIntEditButton, &QToolButton::toggled, ui->calIntSpinBox, &QSpinBox::setEnabled);
    // Until the instrument has answered, the interval shown is no reading:
    // OK would take it for a change.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    startReading();
    // The reading counts as the first request; the re-reads after writing raise the count so they
    // no longer move startInterval.
    requestCount = 1;
}

OvenCalDialog::~OvenCalDialog()
{
    delete ui;
}

void OvenCalDialog::updateUi()
{
    OvenCal* const cal = device->ovenCal();
    // An answer without the calibration points changes nothing and leaves OK as it was.
    if (!cal->getCalPoints(nominalPoints, offsets))
        return;
    expiry = cal->getCalExpiredDate();
    interval = cal->getCalInterval();
    showCalibration();
    if (requestCount == 1)
        startInterval = interval;
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
}

void OvenCalDialog::showCalibration()
{
    // value(i) yields 0 for a missing point, so a short list shows 0.0.
    ui->lowMPLabel->setText(temperatureText(nominalPoints.value(0), 9));
    ui->middleMPLabel->setText(temperatureText(nominalPoints.value(1), 8));
    ui->highMPLabel->setText(temperatureText(nominalPoints.value(2), 8));
    ui->lowOffsetLabel->setText(temperatureText(offsets.value(0), 4));
    ui->middleOffsetLabel->setText(temperatureText(offsets.value(1), 4));
    ui->highOffsetLabel->setText(temperatureText(offsets.value(2), 4));
    ui->calIntSpinBox->setValue(int(interval));
    ui->calDate->setText(Settings::formatDate(Korvalindb::toQDate(int(expiry)), QLocale::LongFormat));
}

QVector<float> OvenCalDialog::readCorrections() const
{
    return {float(ui->lowCorrectionDSB->value()), float(ui->middleCorrectionDSB->value()),
            float(ui->highCorrectionDSB->value())};
}

void OvenCalDialog::accept()
{
    // OK does nothing while the dialog is waiting or the link is not ready.
    if (isWaiting() || !device->link()->isReady())
        return;
    runAfterClockCheck(device, [this] { applyCalibration(); });
}

void OvenCalDialog::applyCalibration()
{
    OvenCal* const cal = device->ovenCal();
    // Without new points the expiry counts from the stored calibration date.
    uint calibrationDate = cal->getCalDate();
    const QVector<float> corrections = readCorrections();
    bool pointsChanged = false;
    // Any correction larger than 1e-5 in magnitude counts: 0.05 is a change, 0.000001 is not. All
    // three corrections are written together.
    for (float correction : corrections)
        pointsChanged = pointsChanged || std::fabs(correction) > NoCorrection;
    const uint newInterval = uint(ui->calIntSpinBox->value());
    // The interval is compared with the first reading's interval, not with the spin box's starting
    // value.
    const bool intervalChanged = newInterval != startInterval;

    // A write that is not accepted returns with the dialog open, and the writes before it stay in
    // place.
    if (pointsChanged) {
        if (!writeAccepted(cal->setCalPoints(corrections), cal))
            return;
        // The host's date: in database mode the server's, as for every record.
        calibrationDate = Korvalindb::fromQDate(HostContext::currentDateTime().date());
    }
    if (intervalChanged && !writeAccepted(cal->setCalInterval(newInterval), cal))
        return;
    // When nothing changed, the dialog closes with no writes and no ovenCalibrated signal.
    if (!pointsChanged && !intervalChanged) {
        QDialog::accept();
        return;
    }
    // The expiry is the calibration date plus the interval: date D with 365 days gives D + 365.
    if (!writeAccepted(cal->setCalExpiredDate(calibrationDate + newInterval), cal))
        return;

    const QString comment = intervalChanged
        ? tr("Calibration interval is changed from %1 to %2 days").arg(startInterval).arg(newInterval)
        : QString();
    // Each re-read raises requestCount, and the close emits ovenCalibrated with the comment, which
    // is empty unless the interval changed.
    settleThenAccept(
        RefreshMs,
        [this, cal] {
            cal->requestValue();
            ++requestCount;
        },
        CloseMs, [this, comment] { emit device->ovenCalibrated(comment); });
}
