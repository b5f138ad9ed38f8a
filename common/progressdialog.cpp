/*
 * Shows a frameless, modal progress bar for an operation that lasts longer than a second. The bar
 * counts either steps reported through setValue or, when timing, its own quarter-second ticks.
 * Running out of ticks stops the bar and reports a timeout, as a warning box or only as a log
 * line. Call start for each operation and stop when it ends.
 */
#include "progressdialog.h"

#include "alert.h"

#include <QDebug>
#include <QFontMetrics>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const int TickInterval = 250;
const int TicksPerSecond = 1000 / TickInterval;
const int ShowDelay = 1000;
const int WidthMargin = 20;

} // namespace

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent)
    , m_bar(new QProgressBar(this))
    , m_tickTimer(new QTimer(this))
    , m_showTimer(new QTimer(this))
    , m_timeoutMessage(tr("The request is timed out."))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setModal(true);
    m_bar->setMinimum(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);

    m_tickTimer->setInterval(TickInterval);
    connect(m_tickTimer, &QTimer::timeout, this, &ProgressDialog::onTimer);
    // Stopping the operation stops this timer, so an operation that ends
    // within the delay never flashes the dialog.
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(ShowDelay);
    connect(m_showTimer, &QTimer::timeout, this, &QDialog::show);
}

void ProgressDialog::start(const QString &text, int minimum, int maximum, bool countSteps)
{
    QString format;
    if (countSteps) {
        m_bar->setRange(minimum, maximum);
        // For example, "Saving - 3/10" at step 3 of 10.
        format = QStringLiteral("%1 - %v/%2").arg(text, QString::number(maximum));
    } else {
        // One unit per tick.
        m_bar->setRange(minimum * TicksPerSecond, maximum * TicksPerSecond);
        format = QStringLiteral("%1 - %p%").arg(text);
    }

    const int width = QFontMetrics(m_bar->font()).horizontalAdvance(format) + WidthMargin;
    m_bar->resize(width, m_bar->height());
    resize(width, height());

    m_bar->setFormat(format);
    m_bar->setValue(m_bar->minimum());

    m_showTimer->start();
    if (!countSteps)
        m_tickTimer->start();
}

void ProgressDialog::setValue(int value)
{
    // A value past the maximum ends the display as stop does; the maximum itself is still shown.
    if (value > m_bar->maximum())
        stop();
    else
        m_bar->setValue(value);
}

void ProgressDialog::stop()
{
    hide();
    m_bar->reset();
    m_tickTimer->stop();
    m_showTimer->stop();
}

void ProgressDialog::setTimeoutMessage(const QString &message)
{
    m_timeoutMessage = message;
}

void ProgressDialog::setShowTimeoutMessage(bool show)
{
    m_showTimeoutMessage = show;
}

void ProgressDialog::reject()
{
    // Escape must not end an operation that is still running.
}

void ProgressDialog::onTimer()
{
    // In the 0-to-120 example, the 121st tick finds no room, so just after 30 seconds the dialog
    // stops and reports the timeout.
    if (m_bar->value() + 1 <= m_bar->maximum()) {
        m_bar->setValue(m_bar->value() + 1);
        return;
    }
    stop();
    if (m_showTimeoutMessage)
        Alert::warning(parentWidget(), tr("Timeout"), m_timeoutMessage);
    else
        qWarning().noquote() << "Progress dialog box:" << m_timeoutMessage;
}
