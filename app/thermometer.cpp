/*
 * Draws a thermometer inside a frame. resizeEvent lays out the tube and bulb geometry from the
 * widget size and the value label's size. paintEvent draws marks for the low and high ends of the
 * scale, a bulb at each end and the tube. Over the tube it paints a red column in proportion to
 * where the current value lies between low and high. The setters only store a value and request a
 * repaint, so the geometry changes only on resize.
 */
#include "thermometer.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

const double Margin = 15.0;
// Stands for the widest value expected; the label, the scale text boxes and the minimum size are
// all measured with it.
const char SizingText[] = "999.99";

const QColor Red(255, 0, 0);
const QColor LightRed(255, 180, 180);
const QColor LightBlue(180, 180, 255);
const QColor PaleBlue(220, 220, 255);

QFont enlarged(QFont font, int points)
{
    font.setPointSizeF(font.pointSizeF() + points);
    return font;
}

// A circle of the tube's width, lightest at its centre.
void paintBall(QPainter& painter, const QPointF& centre, double radius, const QColor& light,
               const QColor& dark)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0.0, light);
    gradient.setColorAt(1.0, dark);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

// A part of the tube, lightest along its centre line.
void paintTube(QPainter& painter, const QRect& rect, double centreX, double radius,
               const QColor& light, const QColor& dark)
{
    // The gradient runs from the centre line to one radius right, and ReflectSpread mirrors it, so
    // both edges get the dark colour and the centre the light one.
    QLinearGradient gradient(centreX, 0.0, centreX + radius, 0.0);
    gradient.setColorAt(0.0, light);
    gradient.setColorAt(1.0, dark);
    gradient.setSpread(QGradient::ReflectSpread);
    painter.fillRect(rect, gradient);
}

} // namespace

Thermometer::Thermometer(QWidget* parent)
    : QFrame(parent)
    , unit(QStringLiteral(" \u00B0C "))
    , valueLabel(new QLabel(this))
{
    valueLabel->setFont(enlarged(font(), 12));
    valueLabel->setAlignment(Qt::AlignCenter);
    // Sized for the widest value as painting shows it (bold).
    valueLabel->setText(valueText(QLatin1String(SizingText)));
    // adjustSize fixes the label at the width of the bold text; setting the plain text afterwards
    // keeps that size.
    valueLabel->adjustSize();
    valueLabel->setText(QLatin1String(SizingText) + unit);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setMinimumSize(fittingSize());
}

QSize Thermometer::fittingSize() const
{
    const QFontMetricsF metrics(enlarged(font(), -1));
    // Five sizing-text widths by fifteen line heights plus the margin, measured one point below
    // the widget font.
    return QSize(int(5 * metrics.horizontalAdvance(QLatin1String(SizingText))),
                 int(15 * metrics.height() + Margin));
}

QSize Thermometer::minimumSizeHint() const
{
    return fittingSize();
}

QSize Thermometer::sizeHint() const
{
    return fittingSize();
}

void Thermometer::setTemperature(double value)
{
    current = value;
    update();
}

void Thermometer::setLowTemperature(double value)
{
    low = value;
    update();
}

void Thermometer::setHighTemperature(double value)
{
    high = value;
    update();
}

void Thermometer::reset()
{
    current = 0.0;
    low = DefaultLow;
    high = DefaultHigh;
    update();
}

void Thermometer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const double w = width();
    const double h = height();
    // A tenth of the width, but at least a fifth of the label's width; e.g. 200 px wide with an 80
    // px label gives tubeWidth 20 and radius 10.
    tubeWidth = std::max(0.1 * w, 0.2 * valueLabel->width());
    radius = 0.5 * tubeWidth;
    centerX = 0.25 * w;
    // top and bottom are the bulb centres, kept clear of the margin; bottom also leaves room for
    // the label below.
    top = 0.5 * radius + Margin;
    bottom = h - 1.5 * radius - Margin - valueLabel->height();
    length = bottom - top;
    left = centerX - radius;
    right = centerX + radius;
    // The label's top sits 1.5 radii below the bottom bulb's centre, half a radius below the bulb.
    valueLabel->move((width() - valueLabel->width()) / 2, int(1.5 * radius + bottom));
}

QString Thermometer::valueText(const QString& value) const
{
    return QStringLiteral("<strong><font color=\"#FF4500\">%1</font></strong>").arg(value) + unit;
}

void Thermometer::updateValueText()
{
    // Padded to six characters so the width holds steady, e.g. 45.5 shows as " 45.50".
    valueLabel->setText(valueText(QStringLiteral("%1").arg(locale().toString(current, 'f', 2), 6)));
}

void Thermometer::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(enlarged(font(), 4));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::Text));

    // Scale marks with the scale's ends beside them.
    const QFontMetricsF metrics(painter.font());
    const QSizeF box(metrics.horizontalAdvance(QLatin1String(SizingText)), metrics.height());
    // The text boxes start half a radius past the marks' outer end at right + radius.
    const double boxCentreX = right + 1.5 * radius + 0.5 * box.width();
    const QList<QPair<double, double>> marks = { { top, high }, { bottom, low } };
    for (const auto& mark : marks) {
        painter.drawLine(QPointF(right + 0.5 * radius, mark.first), QPointF(right + radius, mark.first));
        const QRectF textBox(QPointF(boxCentreX - 0.5 * box.width(), mark.first - 0.5 * box.height()), box);
        painter.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1").arg(locale().toString(mark.second, 'f', 1), 5));
    }

    painter.setPen(Qt::NoPen);
    // The top bulb turns red only above high. The bottom one already turns red from 0.05 below
    // low, e.g. at 39.96 with low 40.
    if (current > high)
        paintBall(painter, QPointF(centerX, top), radius, LightRed, Red);
    else
        paintBall(painter, QPointF(centerX, top), radius, PaleBlue, LightBlue);
    if (current >= low - 0.05)
        paintBall(painter, QPointF(centerX, bottom), radius, LightRed, Red);
    else
        paintBall(painter, QPointF(centerX, bottom), radius, PaleBlue, LightBlue);

    const QRect tube{ int(left), int(top), int(tubeWidth), int(length) };
    paintTube(painter, tube, centerX, radius, PaleBlue, LightBlue);

    // The column; the fraction is taken from the values at hand, which change
    // without a resize.
    QRect column;
    // At or above high the column fills the tube; at or below low it stays a null rect and is not
    // painted.
    if (current >= high) {
        column = tube;
    } else if (current > low) {
        // E.g. low 40, high 50, current 45 and length 200 give filled 100, so the column starts
        // 100 px above bottom and is one pixel taller.
        const double filled = length * (current - low) / (high - low);
        column = QRect{ int(left), int(bottom - filled), int(tubeWidth), int(filled + 1) };
    }
    if (!column.isNull())
        paintTube(painter, column, centerX, radius, LightRed, Red);

    // The label is rewritten on every paint, so it follows setTemperature through its update().
    updateValueText();
}
