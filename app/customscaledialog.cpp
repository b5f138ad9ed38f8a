/*
 * Fills the edits from the bounds passed in. Mass x bounds become integers, and y bounds become
 * scientific notation with three decimals. On OK the edits are parsed back into the public result
 * fields, and the dialog refuses to close while a value fails to parse or a y range is empty or
 * reversed. The x group title depends on the mode and is set again after each retranslation,
 * because retranslateUi puts back the form's own texts.
 */
#include "customscaledialog.h"
#include "ui_customscaledialog.h"

#include "alert.h"
#include "commonconstants.h"

CustomScaleDialog::CustomScaleDialog(int mode, double xLower, double xUpper, double yLower,
                                     double yUpper, QWidget* parent)
    : QDialog(parent),
      mode(mode),
      ui(new Ui::CustomScaleDialog)
{
    ui->setupUi(this);
    if (mode == MassMode) {
        // The conversion truncates toward zero, so 12.9 shows as "12".
        ui->xAxisLowerEdit->setText(QString::number(qint64(xLower)));
        ui->xAxisUpperEdit->setText(QString::number(qint64(xUpper)));
    }
    // For example, 1500 shows as "1.500E+03".
    ui->yAxisLowerEdit->setText(QString::number(yLower, 'E', 3));
    ui->yAxisUpperEdit->setText(QString::number(yUpper, 'E', 3));
    setTitles();
}

CustomScaleDialog::~CustomScaleDialog()
{
    delete ui;
}

void CustomScaleDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setTitles();
    }
    QDialog::changeEvent(event);
}

void CustomScaleDialog::setTitles()
{
    ui->xAxisGroupBox->setTitle(mode == MassMode ? tr("X-Axis: Mass (integer)")
                                                 : tr("X-Axis: Time (hh:mm:ss)"));
}

void CustomScaleDialog::on_okButton_clicked()
{
    // Each failed check replaces the message of an earlier one: the user
    // sees the last.
    QString message;
    bool ok = true;
    if (mode == MassMode) {
        // Base-10 toInt rejects fractions such as "12.5", so mass bounds must be whole numbers.
        xLower = ui->xAxisLowerEdit->text().toInt(&ok, 10);
        if (!ok)
            message = tr("Invalid X-axis lowerbound value");
        xUpper = ui->xAxisUpperEdit->text().toInt(&ok, 10);
        if (!ok)
            message = tr("Invalid X-axis upperbound value");
    } else {
        xLower = 0.0;
        xUpper = 0.0;
    }
    yLower = ui->yAxisLowerEdit->text().toDouble(&ok);
    if (!ok)
        message = tr("Invalid Y-axis lowerbound value");
    yUpper = ui->yAxisUpperEdit->text().toDouble(&ok);
    if (!ok)
        message = tr("Invalid Y-axis upperbound value");
    // Range checks run only when every value parsed, so they never compare values left by failed
    // conversions.
    if (message.isEmpty()) {
        if (xLower >= xUpper)
            message = tr("Invalid X-axis boudaries. The lowerbound value must be less than the upperbound value");
        if (yLower >= yUpper)
            message = tr("Invalid Y-axis boudaries. The lowerbound value must be less than the upperbound value");
    }
    if (!message.isEmpty()) {
        // The dialog stays open so the user can correct the edits.
        Alert::critical(this, CommonConstants::errorTitle(), message);
        return;
    }
    accept();
}

void CustomScaleDialog::on_cancelButton_clicked()
{
    reject();
}
