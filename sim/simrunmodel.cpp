/*
 * Steps a simulated oven on a fixed real-time tick, scaled by the time factor and cut into
 * sub-steps of at most one simulated second. Each sub-step moves the temperature according to the
 * run state and makes the timed state changes. During a melt it also derives each capillary's
 * melted fraction and its threshold points. State and results are written to the value store
 * (MPST, TEMP, $RID, AOPT/ASPT/ACPT) and appended to in-memory logs. request applies protocol
 * requests only from the states that allow them, while forceState jumps directly.
 */
#include "simrunmodel.h"

#include "simvaluestore.h"

#include <QTimer>

namespace {

constexpr int TickMs = 20;
constexpr double MaxStepSeconds = 1.0;
constexpr double Ambient = 25.0;
constexpr double HeatingRate = 20.0;      // degrees C per minute
constexpr double CoolingRate = 30.0;      // back to INIT after a melt
constexpr double CoolingOffRate = 15.0;   // oven off, toward ambient
constexpr double StabilizeSeconds = 20.0;
constexpr double SettleSeconds = 10.0;
// Value for a point not yet reached: -200 degrees in the 4096-per-degree fixed point that results
// use.
constexpr int NoResult = -200 * 4096;

// Default melting bands as fractions of INIT..FINT, per capillary.
constexpr double DefaultBand[3][2] = {{0.30, 0.55}, {0.40, 0.65}, {0.50, 0.75}};

const char* const ResultMnemonics[3] = {"AOPT", "ASPT", "ACPT"};
const char* const ThresholdMnemonics[3] = {"OPTP", "SPTP", "CPTP"};

} // namespace

SimRunModel::SimRunModel(SimValueStore* valueStore, QObject* parent)
    : QObject(parent)
    , store(valueStore)
    , timer(new QTimer(this))
    , clockBase(QDateTime::currentDateTime())
{
    timer->setInterval(TickMs);
    connect(timer, &QTimer::timeout, this, &SimRunModel::tick);
    realClock.start();
    timer->start();
    // The log is still empty here, so this first state is always logged and MPST is set to 0.
    setState(0);
}

void SimRunModel::setTimeScale(double factor)
{
    // Ticks first, so real time that has already passed is charged at the old factor.
    tick();
    scale = factor > 0 ? factor : 1.0;
}

double SimRunModel::timeScale() const
{
    return scale;
}

int SimRunModel::state() const
{
    return runState;
}

void SimRunModel::forceState(int newState)
{
    if (newState < 0 || newState > 8)
        return;
    // Forcing 4 starts a melt. Leaving 4 while melting records that melt as halted.
    if (newState == 4 && !melting)
        startMelt();
    else if (newState != 4 && melting)
        finishMelt(true);
    // A forced 7 settles back into 2 instead of starting a melt.
    if (newState == 7)
        settlePhase = AfterMelt;
    setState(newState);
}

void SimRunModel::request(int mpst)
{
    switch (mpst) {
    case 0:
        if (melting)
            finishMelt(true);
        setState(0);
        break;
    case 1:
        // Heating may start from off, cooling, cooling off, busy or the settle that follows a
        // melt, but not while heating, holding or melting.
        if (runState == 0 || runState == 5 || runState == 6 || runState == 8
                || (runState == 7 && settlePhase == AfterMelt))
            setState(1);
        break;
    case 3:
        if (runState == 2) {
            settlePhase = BeforeMelt;
            setState(7);
        }
        break;
    case 5:
        if (runState == 4) {
            finishMelt(true);
            setState(5);
        } else if (runState == 7 && settlePhase == BeforeMelt) {
            setState(5);
        }
        break;
    case 6:
        if (melting)
            finishMelt(true);
        // From 0 the oven stays off rather than entering the cool-down.
        if (runState != 0)
            setState(6);
        break;
    default:
        break;  // 2, 4 and 7 are states the instrument reaches, not requests
    }
}

double SimRunModel::temperature() const
{
    return temp;
}

void SimRunModel::setTemperature(double celsius)
{
    temp = celsius;
}

QDateTime SimRunModel::clock() const
{
    // Suppose the clock was set when simMsecs was 5000 and simMsecs is now 65000; the clock then
    // reads the set value plus 60 s.
    return clockBase.addMSecs(simMsecs - clockBaseSimMsecs);
}

void SimRunModel::setDate(const QDate& date)
{
    clockBase = QDateTime(date, clock().time());
    clockBaseSimMsecs = simMsecs;
}

void SimRunModel::setTime(int hour, int minute)
{
    clockBase = QDateTime(clock().date(), QTime(hour, minute));
    clockBaseSimMsecs = simMsecs;
}

void SimRunModel::setClock(const QDateTime& dateTime)
{
    clockBase = dateTime;
    clockBaseSimMsecs = simMsecs;
}

double SimRunModel::meltedFraction(int capillary) const
{
    return (capillary >= 0 && capillary < 3) ? fraction[capillary] : 0.0;
}

void SimRunModel::setMeltRange(int capillary, double from, double to)
{
    // A reversed or empty range is ignored. A custom range is kept across melts until
    // resetMeltRanges.
    if (capillary < 0 || capillary > 2 || to <= from)
        return;
    customRange[capillary] = true;
    rangeFrom[capillary] = from;
    rangeTo[capillary] = to;
}

void SimRunModel::resetMeltRanges()
{
    for (bool& custom : customRange)
        custom = false;
}

QList<SimStateChange> SimRunModel::history() const
{
    return stateLog;
}

QList<SimMeltResult> SimRunModel::results() const
{
    return meltLog;
}

void SimRunModel::clearHistory()
{
    stateLog.clear();
    meltLog.clear();
}

qint64 SimRunModel::simulatedMsecs() const
{
    return simMsecs;
}

void SimRunModel::tick()
{
    const double realMs = double(realClock.restart());
    // Fractions of a millisecond carry over. At scale 0.01 each 20 ms tick adds 0.2 ms, so one
    // whole millisecond is charged every fifth tick.
    const double simMs = realMs * scale + simRemainder;
    const qint64 whole = qint64(simMs);
    simRemainder = simMs - double(whole);
    double seconds = double(whole) / 1000.0;
    // Small steps keep the state changes and melting points where they belong
    // even when one tick covers minutes of simulated time.
    while (seconds > 0) {
        const double step = qMin(seconds, MaxStepSeconds);
        // At scale 60 a 20 ms tick gives 1200 ms, stepped as 1.0 s and then 0.2 s.
        simMsecs += qint64(step * 1000.0 + 0.5);
        advance(step);
        seconds -= step;
    }
    // TEMP is written on every tick, with two decimals, even when no simulated time passed.
    store->setValue("TEMP", -1, QByteArray::number(temp, 'f', 2));
}

void SimRunModel::advance(double seconds)
{
    // INIT and FINT are read on every step, so changing them takes effect in the middle of a run.
    const double init = store->number("INIT");
    const double fint = store->number("FINT");
    stateSeconds += seconds;
    switch (runState) {
    case 0:
        moveToward(Ambient, CoolingOffRate, seconds);
        break;
    case 1:
        if (moveToward(init, HeatingRate, seconds))
            setState(3);
        break;
    case 3:
        moveToward(init, HeatingRate, seconds);
        // setState resets stateSeconds, so this waits 20 simulated seconds after state 3 was
        // entered.
        if (stateSeconds >= StabilizeSeconds)
            setState(2);
        break;
    case 2:
        moveToward(init, HeatingRate, seconds);
        break;
    case 7:
        moveToward(init, HeatingRate, seconds);
        if (stateSeconds >= SettleSeconds) {
            if (settlePhase == BeforeMelt) {
                startMelt();
                setState(4);
            } else {
                setState(2);
            }
        }
        break;
    case 4:
        // FRRA is in degrees per minute: FRRA 2 adds 1/30 degree per simulated second.
        temp += store->number("FRRA") / 60.0 * seconds;
        // The temperature is clamped to FINT and updated once more, so points lying at FINT are
        // stored before the unhalted result is recorded.
        if (temp >= fint) {
            temp = fint;
            updateMelt();
            finishMelt(false);
            setState(5);
        } else {
            updateMelt();
        }
        break;
    case 5:
        if (moveToward(init, CoolingRate, seconds)) {
            settlePhase = AfterMelt;
            setState(7);
        }
        break;
    case 6:
        if (moveToward(Ambient, CoolingOffRate, seconds))
            setState(0);
        break;
    default:
        break;  // 8: busy, holds
    }
}

void SimRunModel::setState(int newState)
{
    // The timer and MPST are reset even when the state does not change, so a repeated request
    // restarts the timed phase. Only a real change is logged and signalled.
    stateSeconds = 0.0;
    store->setValue("MPST", -1, QByteArray::number(newState));
    if (newState == runState && !stateLog.isEmpty())
        return;
    runState = newState;
    stateLog.append(SimStateChange{newState, temp, simMsecs});
    emit stateChanged(newState);
}

bool SimRunModel::moveToward(double target, double ratePerMinute, double seconds)
{
    const double step = ratePerMinute / 60.0 * seconds;
    // Within one step of the target, the temperature snaps onto it and reports arrival. At 20
    // degrees per minute a 1 s step is 0.333 degrees.
    if (qAbs(target - temp) <= step) {
        temp = target;
        return true;
    }
    temp += target > temp ? step : -step;
    return false;
}

void SimRunModel::startMelt()
{
    const double init = store->number("INIT");
    const double fint = store->number("FINT");
    melting = true;
    // Each melt start takes the next report id.
    store->setValue("$RID", -1, QByteArray::number(store->value("$RID").toLongLong() + 1));
    for (int cap = 0; cap < 3; ++cap) {
        if (!customRange[cap]) {
            rangeFrom[cap] = init + DefaultBand[cap][0] * (fint - init);
            rangeTo[cap] = init + DefaultBand[cap][1] * (fint - init);
        }
        fraction[cap] = 0.0;
        for (int kind = 0; kind < 3; ++kind) {
            reached[cap][kind] = false;
            store->setValue(ResultMnemonics[kind], cap, QByteArray::number(NoResult));
        }
    }
}

void SimRunModel::updateMelt()
{
    for (int cap = 0; cap < 3; ++cap) {
        const double span = rangeTo[cap] - rangeFrom[cap];
        // With a range of 130..155 at 140 degrees, the fraction is 0.4.
        fraction[cap] = span > 0 ? qBound(0.0, (temp - rangeFrom[cap]) / span, 1.0) : 0.0;
        for (int kind = 0; kind < 3; ++kind) {
            if (reached[cap][kind])
                continue;
            const double percent = store->number(ThresholdMnemonics[kind]);
            // With OPTP 10 over 130..155, the point is 132.5, stored as 542720.
            const double point = rangeFrom[cap] + percent / 100.0 * span;
            if (temp >= point) {
                reached[cap][kind] = true;
                // The computed point is stored, not the current temperature, so a coarse step does
                // not shift it.
                store->setValue(ResultMnemonics[kind], cap, QByteArray::number(qRound(point * 4096.0)));
            }
        }
    }
}

void SimRunModel::finishMelt(bool halted)
{
    melting = false;
    SimMeltResult result;
    for (int cap = 0; cap < 3; ++cap) {
        // Results are read back from the store, so any point not reached stays at NoResult.
        result.onset[cap] = store->value("AOPT", cap).toInt();
        result.single[cap] = store->value("ASPT", cap).toInt();
        result.clear[cap] = store->value("ACPT", cap).toInt();
    }
    result.reportId = store->value("$RID").toInt();
    result.halted = halted;
    meltLog.append(result);
    emit meltFinished(result);
}
