/*
 * Lets an administrator pick what reports show and set the company logo, reading and writing the
 * shared system configuration record through the database object. load copies the stored flags
 * into the check boxes and previews the stored logo. uploadLogo turns a chosen image file into PNG
 * bytes and holds them in logoBytes until save writes them along with the flags. clear resets the
 * boxes, shows the bundled sample and drops the pending logo.
 */
#include "reportcfgpanel.h"
#include "ui_reportcfgpanel.h"

#include "adminutilities.h"
#include "commonconstants.h"
#include "korvalindb.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>

namespace {

// Height of the preview in pixels; scaledToHeight keeps the aspect ratio, so a 200×100 logo
// previews at 72×36.
constexpr int previewHeight = 36;

} // namespace

ReportCfgPanel::ReportCfgPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::ReportCfgPanel)
    , db(db)
{
    ui->setupUi(this);
    setHeadingColor(ui->headerLabel);
    connect(ui->applyButton, &QPushButton::clicked, this, &ReportCfgPanel::save);
    connect(ui->uploadButton, &QPushButton::clicked, this, &ReportCfgPanel::uploadLogo);
}

ReportCfgPanel::~ReportCfgPanel()
{
    delete ui;
}

void ReportCfgPanel::showLogo(const QByteArray& bytes)
{
    QPixmap picture;
    // An empty array stands for no logo and brings up the bundled sample PNG instead.
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    else
        picture.load(QStringLiteral(":/images/logo-sample.png"), "PNG");
    // A stored logo that cannot be decoded leaves no picture.
    ui->logoIcon->setPixmap(picture.isNull() ? picture
                                             : picture.scaledToHeight(previewHeight, Qt::SmoothTransformation));
}

void ReportCfgPanel::load()
{
    SystemCfgRecord config;
    // When the record cannot be read, the panel keeps whatever it showed before.
    if (!db->getSystemCfg(config))
        return;
    // Flags are stored as integers: any positive value checks the box, and zero or a negative
    // value clears it.
    ui->companyNameCheckBox->setChecked(config.reportShowCompany > 0);
    ui->countryCheckBox->setChecked(config.reportShowCountry > 0);
    ui->logoCheckBox->setChecked(config.reportShowLogo > 0);
    showLogo(config.companyLogo);
    ui->printedByCheckBox->setChecked(config.reportShowPrintedBy > 0);
    ui->printedTimestampCheckBox->setChecked(config.reportShowPrintedTimestamp > 0);
}

void ReportCfgPanel::clear()
{
    // Walks every QCheckBox below the panel rather than naming each one, so boxes added to the
    // form are cleared too.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setChecked(false);
    showLogo(QByteArray());
    // With nothing pending, a later save leaves companyLogo unset and so keeps the stored logo.
    logoBytes.clear();
}

void ReportCfgPanel::uploadLogo()
{
    const QString fileName =
        QFileDialog::getOpenFileName(this, tr("Open"), QString(), tr("Images (*.png *.jpg *.bmp)"));
    // A cancelled dialog returns an empty name and changes nothing.
    if (fileName.isEmpty())
        return;
    // The picture keeps its own size; only the preview is scaled. A file that
    // holds no picture leaves the pending logo as it was.
    const QImage image(fileName);
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        // The image is re-encoded as PNG in memory whatever its file format, so a JPG or BMP
        // upload is kept as PNG too.
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Failed to upload the image"));
            return;
        }
        logoBytes = png;
    }
    // Shows the new PNG, or after an unreadable file the earlier pending one; with nothing
    // pending, the empty array brings up the sample, not the stored logo.
    showLogo(logoBytes);
}

void ReportCfgPanel::save()
{
    SystemCfgRecord config;
    // Only a pending upload sets companyLogo; otherwise the field keeps its default in the new
    // record.
    if (!logoBytes.isEmpty())
        config.companyLogo = logoBytes;
    // Each flag is written as 1 or 0, which matches the positive test in load.
    config.reportShowCompany = ui->companyNameCheckBox->isChecked() ? 1 : 0;
    config.reportShowCountry = ui->countryCheckBox->isChecked() ? 1 : 0;
    config.reportShowLogo = ui->logoCheckBox->isChecked() ? 1 : 0;
    config.reportShowPrintedBy = ui->printedByCheckBox->isChecked() ? 1 : 0;
    config.reportShowPrintedTimestamp = ui->printedTimestampCheckBox->isChecked() ? 1 : 0;
    if (!db->updateSystemCfg(config)) {
        // The pending logo stays for the next Apply.
        QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
        return;
    }
    QMessageBox::information(this, CommonConstants::successTitle(), tr("Report options are successfully updated"));
    // Cleared only after a successful write, so the next Apply without an upload does not send the
    // same logo again.
    logoBytes.clear();
}
