#ifndef THERMOMETER_H
#define THERMOMETER_H

#include <QFrame>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

// The oven temperature as a thermometer: the scale runs from the oven's start
// temperature (bottom) to its stop temperature (top); the current value
// stands in large digits below it.
class Thermometer : public QFrame
{
    Q_OBJECT

public:
    static constexpr double DefaultLow = 40.0;
    static constexpr double DefaultHigh = 50.0;

    explicit Thermometer(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    double temperature() const { return current; }
    double lowTemperature() const { return low; }
    double highTemperature() const { return high; }

public slots:
    void setTemperature(double value);
    void setLowTemperature(double value);
    void setHighTemperature(double value);
    // Back to 0 on the default scale.
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize fittingSize() const;
    QString valueText(const QString& value) const;
    void updateValueText();

    double current = 0.0;
    double low = DefaultLow;
    double high = DefaultHigh;
    const QString unit;
    QLabel* valueLabel;

    // Laid out at every resize.
    double tubeWidth = 0.0;
    double radius = 0.0;
    double centerX = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double length = 0.0;
    double left = 0.0;
    double right = 0.0;
};

#endif // THERMOMETER_H
