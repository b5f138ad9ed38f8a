/*
 * Drives the instrument as a whole: owns the message link, the camera and the parameter groups,
 * polls the instrument state on a repeating timer and turns each MPST reply into an MpaState. A
 * requested state is kept until the instrument reaches a state from which it can be carried out,
 * so one request may send commands over several replies. While viewing data the replies are
 * ignored and polling stops. It also fills run records from the link's value store, validates the
 * stored results and sets the instrument clock from the host's.
 */
#include "kalvetor.h"

#include "camera.h"
#include "exposure.h"
#include "hostcontext.h"
#include "imagesetting.h"
#include "messageproxy.h"
#include "ovencal.h"
#include "ovensetting.h"
#include "parameters.h"
#include "reportdata.h"
#include "results.h"
#include "samplesetting.h"
#include "systemnamesetting.h"
#include "thresholdsetting.h"

#include <QDebug>
#include <QRect>
#include <QTimer>

namespace {

constexpr float NoResult = ReportData::NoResult;

// Result mnemonics in the order of the run record's result blocks.
struct ResultSource
{
    const char* mnemonic;
    int block;
};
// Each mnemonic's three stored values fill three consecutive result slots starting at its block.
const ResultSource ResultSources[] = {
    {"AOPT", Parameters::OnsetResults},
    {"ACPT", Parameters::ClearResults},
    {"ASPT", Parameters::SingleResults},
};

MpaState fromMpst(int mpst)
{
    // MPST values are range-checked in applyMpst before this cast, so only 0 to MaxMpst are
    // mapped.
    return MpaState(mpst + MpstStateOffset);
}

} // namespace

Kalvetor::Kalvetor(QObject* parent)
    : QObject(parent)
    , pollTimer(new QTimer(this))
    , m_link(new MessageProxy(this))
    , m_camera(new Camera(m_link, this))
    , m_sampleSetting(new SampleSetting(m_link, this))
    , m_systemNameSetting(new SystemNameSetting(m_link, this))
    , m_ovenSetting(new OvenSetting(m_link, this))
    , m_ovenCal(new OvenCal(m_link, this))
    , m_thresholdSetting(new ThresholdSetting(m_link, this))
    , m_results(new Results(m_link, this))
{
    // Registered so MpaState can travel through queued signal connections.
    qRegisterMetaType<MpaState>("MpaState");
    pollTimer->setSingleShot(false);
    pollTimer->setInterval(PollIntervalMs);

    connect(pollTimer, &QTimer::timeout, this, &Kalvetor::onPollingTimeout);
    connect(m_link, &Communication::replyAvailable, this, &Kalvetor::onReplyAvailable);
    connect(m_link, &MessageProxy::fullStatusAvailable, this, &Kalvetor::onFullStatusAvailable);
    connect(m_link, &Communication::disconnected, this, &Kalvetor::onDisconnected);
    // A link that has just become ready shows Connecting.
    connect(m_link, &Communication::connected, this, &Kalvetor::reportShownState);
}

Kalvetor::~Kalvetor()
{
    // The groups read through the link and the camera owns groups of its own:
    // they go first, the link after them.
    delete m_results;
    delete m_thresholdSetting;
    delete m_ovenCal;
    delete m_ovenSetting;
    delete m_systemNameSetting;
    delete m_sampleSetting;
    delete m_camera;
    // The link goes after every group built on it; Qt removes a deleted child from its parent, so
    // these objects are not deleted again with the parent.
    delete m_link;
    delete pollTimer;
}

void Kalvetor::requestState(MpaState state)
{
    // Only these four states can be requested; any other value, Ready included, drops a pending
    // request.
    switch (state) {
    case MpaState::OvenOff:
    case MpaState::HeatingUp:
    case MpaState::Melting:
    case MpaState::CoolingDown:
        m_requestedState = state;
        break;
    default:
        m_requestedState = NoRequest;
        break;
    }
}

void Kalvetor::setViewingState(bool newData)
{
    pollTimer->stop();
    // A start that has not happened yet must not fire when polling resumes.
    if (m_requestedState == MpaState::Melting)
        m_requestedState = MpaState::Ready;
    // applyMpst ignores every MPST reply while either viewing state holds.
    currentState = newData ? MpaState::ViewingNewData : MpaState::ViewingSavedData;
    emit stateChanged(currentState);
    reportShownState();
}

void Kalvetor::updatePolling()
{
    if (m_link->isReady()) {
        pollTimer->start();
        currentState = MpaState::Connecting;
    } else {
        pollTimer->stop();
        currentState = MpaState::Disconnected;
        // Reset so shownState cannot show an old state after the link itself stops being ready.
        stateBeforeSilence = MpaState::Disconnected;
    }
    emit stateChanged(currentState);
    reportShownState();
}

MpaState Kalvetor::shownState() const
{
    // Polling silence sets Disconnected while the link stays ready; then the state from before the
    // silence is shown, or Connecting if there was none. Example: Melting, then a full queue, and
    // the shown state stays Melting.
    if (currentState != MpaState::Disconnected || !m_link->isReady())
        return currentState;
    return stateBeforeSilence == MpaState::Disconnected ? MpaState::Connecting : stateBeforeSilence;
}

void Kalvetor::reportShownState()
{
    const MpaState shown = shownState();
    // Emits only on change, so callers may report after every reply without repeating signals.
    if (shown == reportedShownState)
        return;
    reportedShownState = shown;
    emit shownStateChanged(shown);
}

bool Kalvetor::isPolling() const
{
    return pollTimer->isActive();
}

void Kalvetor::setPolling(bool on)
{
    if (on && m_link->isReady())
        pollTimer->start();
    else
        pollTimer->stop();
}

void Kalvetor::onPollingTimeout()
{
    // Queries go out only while the link is ready and its queue is below MaxQueuedForPoll;
    // otherwise, unless the link is resynchronising, the tick counts as silence.
    if (m_link->isReady() && m_link->queuedCount() < MaxQueuedForPoll) {
        m_link->sendCommand("MPST?");
        m_link->sendCommand("$RCI?");
    } else if (!m_link->isResynchronising()) {
        // Silently: the next valid state reply replaces it. A link that holds
        // its queue back after a lost reply is still connected.
        if (currentState != MpaState::Disconnected)
            stateBeforeSilence = currentState;
        // Only the first silent tick records stateBeforeSilence; later ones find Disconnected and
        // keep it.
        currentState = MpaState::Disconnected;
        reportShownState();
    }
}

void Kalvetor::onReplyAvailable(const QByteArray& cmd, int, const QByteArray& reply)
{
    if (cmd == "MPST")
        handleMpst(reply);
    else if (cmd == "TIME")
        emit timeReceived(reply);
}

void Kalvetor::handleMpst(const QByteArray& reply)
{
    applyMpst(reply);
    reportShownState();
}

void Kalvetor::applyMpst(const QByteArray& reply)
{
    // A reply cannot override a viewing state; the state and the pending request stay as they are.
    if (currentState == MpaState::ViewingSavedData || currentState == MpaState::ViewingNewData)
        return;

    bool ok = false;
    // Base 10 after trimming, so a reply like " 3\r" parses, but "3a" or an empty reply sets
    // CommError.
    const int mpst = reply.trimmed().toInt(&ok, 10);
    if (!ok) {
        currentState = MpaState::CommError;
        qDebug() << "Invalid MPST value" << reply;
        return;
    }
    if (mpst < 0 || mpst > MaxMpst) {
        currentState = MpaState::CommError;
        qDebug() << "Invalid MPST value" << mpst;
        return;
    }

    const MpaState newState = fromMpst(mpst);
    // The first reply after connecting (or after a bad one) only takes the
    // instrument's state; requests wait for the next one.
    if (currentState == MpaState::Connecting || currentState == MpaState::CommError) {
        // Records Connecting or CommError as the previous state and emits it, so the next reply is
        // judged against it: after Connecting, a Melting reply raises connectedDuringMelting.
        m_previousState = currentState;
        currentState = newState;
        emit stateChanged(m_previousState);
        return;
    }

    // From here the previous state is the last reply's state, so each notification fires on a
    // transition, not on every poll.
    currentState = newState;
    const MpaState previous = m_previousState;
    const MpaState request = m_requestedState;
    bool notify = false;
    MpaState notification = newState;
    bool joinedMelting = false;

    switch (newState) {
    case MpaState::OvenOff:
        if (request == MpaState::OvenOff) {
            m_requestedState = NoRequest;
        } else if (request == MpaState::HeatingUp || request == MpaState::Melting) {
            m_link->sendCommand("MENU0");
            m_link->startHeating();
            if (request == MpaState::HeatingUp)
                m_requestedState = NoRequest;
        }
        notify = previous != MpaState::OvenOff;
        break;
    case MpaState::HeatingUp:
        if (request == MpaState::OvenOff) {
            m_link->turnOvenOff();
            m_requestedState = NoRequest;
        } else if (request == MpaState::HeatingUp) {
            m_requestedState = NoRequest;
        }
        notify = previous != MpaState::HeatingUp;
        break;
    case MpaState::Ready:
        if (request == MpaState::OvenOff) {
            m_link->turnOvenOff();
            m_requestedState = NoRequest;
        } else if (request == MpaState::Ready || request == MpaState::CoolingDown) {
            m_requestedState = NoRequest;
        } else if (request == MpaState::Melting) {
            m_link->startMelting();
            m_requestedState = NoRequest;
        }
        notify = previous != MpaState::Ready;
        break;
    // Stabilizing handles no request and notifies nothing, yet becomes the previous state, so a
    // Melting reply after it does not notify.
    case MpaState::Stabilizing:
        break;
    case MpaState::Melting:
        // Stopping a melt keeps an OvenOff or CoolingDown request pending: the following
        // CoolingDown or Stabilizing2 reply turns the oven off or clears it.
        if (request == MpaState::OvenOff || request == MpaState::CoolingDown)
            m_link->stopMelting();
        else if (request == MpaState::Melting)
            m_requestedState = NoRequest;
        // True only when the second reply since connecting is Melting, because the first one
        // recorded Connecting as the previous state.
        joinedMelting = previous == MpaState::Connecting;
        notify = previous == MpaState::Ready || previous == MpaState::Stabilizing2;
        break;
    case MpaState::CoolingDown:
    case MpaState::Stabilizing2:
        if (request == MpaState::OvenOff) {
            m_link->turnOvenOff();
            m_requestedState = NoRequest;
        } else if (request == MpaState::CoolingDown) {
            m_requestedState = NoRequest;
        }
        notify = previous == MpaState::Melting;
        // Stabilizing2 is reported as CoolingDown, and both only on leaving Melting.
        notification = MpaState::CoolingDown;
        break;
    case MpaState::CoolingOff:
        if (request == MpaState::HeatingUp || request == MpaState::Melting) {
            m_link->startHeating();
            if (request == MpaState::HeatingUp)
                m_requestedState = NoRequest;
        }
        notify = previous != MpaState::CoolingOff;
        // CoolingOff is reported as OvenOff and can restart heating, as OvenOff does but without
        // MENU0.
        notification = MpaState::OvenOff;
        break;
    case MpaState::Busy:
        if (request == MpaState::OvenOff) {
            m_link->turnOvenOff();
            m_requestedState = NoRequest;
        }
        notify = previous != MpaState::Busy;
        // Busy is reported as HeatingUp.
        notification = MpaState::HeatingUp;
        break;
    default:
        break;
    }

    m_previousState = newState;
    if (joinedMelting)
        QTimer::singleShot(0, this, [this] { emit connectedDuringMelting(); });
    if (notify)
        emit stateChanged(notification);
}

void Kalvetor::fillParameters(Parameters& p, bool stampNow)
{
    p.serialNumber = storedInt("SNUM");
    p.firmwareDateTime = storedValue("VRDT");
    // stampNow takes the host clock; otherwise the instrument's last stored DATE and TIME replies
    // are copied.
    if (stampNow) {
        makeDateTimeTexts(p);
    } else {
        p.date = storedValue("DATE");
        p.time = storedValue("TIME");
    }
    p.chemical = storedValue("CHEM");
    p.batch = storedValue("BTCH");
    p.initialTemperature = storedFloat("INIT");
    p.finalTemperature = storedFloat("FINT");
    p.rampRate = storedFloat("FRRA");
    p.onsetThreshold = qint16(storedInt("OPTP"));
    p.singleThreshold = qint16(storedInt("SPTP"));
    p.clearThreshold = qint16(storedInt("CPTP"));

    int exposure = 0;
    m_camera->exposure()->getExposure(exposure);
    p.exposure = qint16(exposure);

    // A zero rectangle stays in the record while the link is not ready, because getImageWindow
    // then leaves it unchanged.
    QRect window(0, 0, 0, 0);
    m_camera->imageSetting()->getImageWindow(window);
    p.windowTop = qint16(window.top());
    p.windowLeft = qint16(window.left());
    p.windowHeight = qint16(window.height());
    p.windowWidth = qint16(window.width());

    // The instrument keeps the detector edges in sensor coordinates.
    p.detectorTop = qint16(storedInt("$CYT") - p.windowTop);
    // Example: $CYT 100 with a window top of 12 stores 88.
    p.detectorBottom = qint16(storedInt("$CYB") - p.windowTop);
    p.detectorLeft0 = qint16(storedInt("$CXT", 0) - p.windowLeft);
    p.detectorRight0 = qint16(storedInt("$CXB", 0) - p.windowLeft);
    p.detectorLeft1 = qint16(storedInt("$CXT", 1) - p.windowLeft);
    p.detectorRight1 = qint16(storedInt("$CXB", 1) - p.windowLeft);
    p.detectorLeft2 = qint16(storedInt("$CXT", 2) - p.windowLeft);
    p.detectorRight2 = qint16(storedInt("$CXB", 2) - p.windowLeft);

    p.ovenTimeout = storedInt("THST");
    p.correctionFactor = storedFloat("THCF");
    p.correctionType = qint8(storedInt("PHTH"));
    p.beep = qint8(storedInt("MPBP"));
    p.autoDetect = qint8(storedInt("AMDE"));
    p.displayType = qint8(storedInt("AMRS"));
    p.averaging = qint8(storedInt("AMAV"));
    p.autoPrint = qint8(storedInt("MPRA"));
    for (int i = 0; i < 2; ++i)
        p.adcCal[i] = storedInt("$ADC", i);
    // As stored: the calibration dialog's 0.001 offset is not part of the record.
    for (int i = 0; i < 3; ++i)
        p.userOvenCal[i] = storedFloat("$COI", i);
    for (int i = 0; i < 3; ++i)
        p.factoryOvenCal[i] = storedInt("$FOC", i);
    p.firmwareRevision = storedInt("FREV");
    p.settingsVersion = Parameters::InstrumentSettingsVersion;
    p.reportId = storedInt("$RID");
    p.systemName = storedValue("NAME");
    p.ovenCalDate = storedInt("$OCD");
    p.detectorCalDate = storedInt("$CCD");

    QByteArray chemical;
    QByteArray batch;
    QString notes;
    // A failed read clears the notes rather than keeping what the record held before.
    if (m_sampleSetting->getSample(chemical, batch, notes))
        p.notes = notes;
    else
        p.notes.clear();
}

void Kalvetor::fillResults(Parameters& p)
{
    ResultCheck context;
    context.start = p.initialTemperature;
    context.stop = p.finalTemperature;
    context.databaseMode = HostContext::databaseMode();

    // Set here as well, so the results carry the report id stored when they are read.
    p.reportId = storedInt("$RID");
    const QMap<QString, QVariant>& store = m_link->valueStore();
    for (const ResultSource& source : ResultSources) {
        const QVariantList values = store.value(QLatin1String(source.mnemonic)).toList();
        for (int i = 0; i < 3; ++i) {
            // A missing value is an invalid QVariant, which fails toInt and ends as NoResult in
            // either mode.
            const QVariant value = i < values.size() ? values.at(i) : QVariant();
            p.results[source.block + i] = validateResult(context, value, source.mnemonic, i);
        }
    }
}

float Kalvetor::validateResult(const ResultCheck& context, const QVariant& value,
                               const QByteArray& cmd, int index)
{
    bool ok = false;
    const int raw = value.toInt(&ok);
    float temperature = NoResult;
    if (ok) {
        temperature = float(raw / context.divisor);
        // Accepted are the NoResult sentinel or anything below it, and values from start to stop
        // inclusive; with start 100 and stop 200, 150 is kept and 250 is not.
        if (temperature <= NoResult
            || (temperature >= context.start && temperature <= context.stop))
            return temperature;
    }

    qCritical().noquote()
        << QStringLiteral("Invalid MPA results. Cmd: %1, index: %2, raw variant: %3, raw value: %4, "
                          "converted temp: %5")
               .arg(QString::fromLatin1(cmd), QString::number(index), value.toString(),
                    QString::number(ok ? raw : 0), QString::number(double(temperature), 'g'));
    // In database mode an out-of-range value is logged but kept.
    if (context.databaseMode)
        return temperature;
    qInfo().noquote() << QStringLiteral("Invalid value %1 is rejected.").arg(double(temperature), 0, 'g');
    return NoResult;
}

void Kalvetor::makeDateTimeTexts(Parameters& p)
{
    makeDateTimeTexts(p, hostDateTime());
}

void Kalvetor::makeDateTimeTexts(Parameters& p, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const QLatin1Char zero('0');
    // Day and year are zero-padded to two digits: day 5 and a year ending 07 give 05, the month
    // abbreviation, then 07; hour 9, minute 5 gives 09:05.
    p.date = QStringLiteral("%1%2%3")
                 .arg(date.day(), 2, 10, zero)
                 .arg(Parameters::monthAbbreviation(date.month()))
                 .arg(date.year() % 100, 2, 10, zero)
                 .toLatin1();
    p.time = QStringLiteral("%1:%2")
                 .arg(time.hour(), 2, 10, zero)
                 .arg(time.minute(), 2, 10, zero)
                 .toLatin1();
    p.acquisitionTime = local;
}

void Kalvetor::requestDateTime()
{
    m_link->sendCommand("DATE?");
    m_link->sendCommand("TIME?");
}

void Kalvetor::setInstrumentDateTime()
{
    setInstrumentDateTime(hostDateTime());
}

void Kalvetor::setInstrumentDateTime(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    sendClock(local, true);

    // The instrument takes minutes only: just before the next full minute it
    // is given that minute, so that its minutes turn with the host's. The
    // minute is worked out as a time, across the hour and the day.
    const int seconds = local.time().second();
    // Seconds 0 to 2 and 59 send no follow-up. Example: at second 20 the timer fires after 39
    // seconds and sends the next full minute, with the date only if that minute falls on the next
    // day.
    if (seconds < 3 || seconds > 58)
        return;
    const QDateTime nextMinute = local.addSecs(60 - seconds);
    const bool dayChanged = nextMinute.date() != local.date();
    QTimer::singleShot((59 - seconds) * msPerClockSecond, this,
                       [this, nextMinute, dayChanged] { sendClock(nextMinute, dayChanged); });
}

void Kalvetor::setIntervalsForTesting(int pollMs, int clockSecondMs)
{
    pollTimer->setInterval(pollMs);
    // Scales the delay of the follow-up clock command, one clock second being this many ms.
    msPerClockSecond = clockSecondMs;
}

void Kalvetor::onFullStatusAvailable()
{
    // Every full status sets the clock again and restarts polling from Connecting.
    setInstrumentDateTime();
    pollTimer->start();
    currentState = MpaState::Connecting;
    // None clears the previous state of an earlier connection; the first reply then records
    // Connecting.
    m_previousState = MpaState::None;
    emit stateChanged(MpaState::Connecting);
    reportShownState();
}

void Kalvetor::onDisconnected()
{
    pollTimer->stop();
    currentState = MpaState::Disconnected;
    // Reset so a later silence on a ready link shows Connecting, not a state from before
    // disconnecting.
    stateBeforeSilence = MpaState::Disconnected;
    emit stateChanged(MpaState::Disconnected);
    reportShownState();
}

void Kalvetor::sendClock(const QDateTime& moment, bool withDate)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    if (withDate) {
        // Unlike makeDateTimeTexts, fields are not zero-padded: day 5, a year ending 07 and 9:05
        // go out as 5, 7 and 9:5.
        m_link->sendCommand("date " + QByteArray::number(date.day())
                            + Parameters::monthAbbreviation(date.month()).data()
                            + QByteArray::number(date.year() % 100));
    }
    m_link->sendCommand("time " + QByteArray::number(time.hour()) + ':'
                        + QByteArray::number(time.minute()));
}

QByteArray Kalvetor::storedValue(const char* mnemonic, int index) const
{
    return m_link->storedValue(QLatin1String(mnemonic), index);
}

int Kalvetor::storedInt(const char* mnemonic, int index) const
{
    // Unparsable or missing replies give 0, as QByteArray::toInt does on failure.
    return storedValue(mnemonic, index).trimmed().toInt();
}

float Kalvetor::storedFloat(const char* mnemonic, int index) const
{
    return storedValue(mnemonic, index).trimmed().toFloat();
}

QDateTime Kalvetor::hostDateTime()
{
    return HostContext::currentDateTime();
}
