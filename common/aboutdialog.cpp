/*
 * Fills the About dialog built from its form: a version line with an optional edition suffix, a
 * build-date line, credits, a rights notice whose year comes from the build date, two links to
 * files beside the executable, the executable's icon and a framed title banner. Each link label
 * opens its target itself, so the dialog handles no clicks. The dialog sizes itself to this
 * content only after everything has been set.
 */
#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "commonconstants.h"
#include "settingkeys.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QUrl>

namespace {

const char QtVersion[] = "5.15.0";
const char LinkStyle[] = "style=\"color:#444444;\"";

// Builds a rich-text anchor to a file in the executable's folder; QUrl::fromLocalFile turns the
// absolute path into a file URL that the label can hand to the desktop.
QString linkText(const QString &fileName, const QString &text)
{
    const QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName);
    return QStringLiteral("<a href=\"%1\" %2>%3</a>")
        .arg(url.toString(), QLatin1String(LinkStyle), text);
}

} // namespace

AboutDialog::AboutDialog(const QString &title, const QString &version, bool professionalEdition,
                         QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // Drops the title bar's context-help button, which a plain QDialog shows by default on some
    // platforms.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("About ") + title);

    QString versionText = QStringLiteral("%1 %2").arg(title, version);
    if (professionalEdition)
        versionText += QLatin1String(" (Professional Edition)");
    ui->version->setText(versionText);
    ui->builtDate->setText(tr("Built on %1").arg(buildDate()));
    ui->credits->setText(tr("Based on Qt %1 (licensed under LGPLv3)\n").arg(QLatin1String(QtVersion))
                         + tr("Plots drawn with Qwt, the Qt Widgets for Technical Applications "
                              "(https://qwt.sourceforge.io)\n")
                         + tr("Icons and pictures by the Korvalin project (%1)")
                               .arg(QLatin1String(CommonConstants::MakerHomePage)));
    // The year is the last four characters of the build date, since its format ends with the
    // four-digit year ("Mmm dd yyyy").
    setNoticeText(tr("Copyright \u00A9 %1 %2. All rights reserved.")
                      .arg(buildDate().right(4), QLatin1String(SettingKeys::OrganizationName)));

    ui->releaseNotes->setText(linkText(QStringLiteral("ReleaseNotes.txt"), tr("Release Notes")));
    ui->license->setText(linkText(QStringLiteral("License.txt"), tr("License Information")));
    // Both labels need rich text and link interaction, or they would show the raw markup and
    // ignore clicks; setOpenExternalLinks opens the URL directly and does not emit linkActivated.
    for (QLabel *link : { ui->releaseNotes, ui->license }) {
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                      | Qt::LinksAccessibleByKeyboard);
        link->setOpenExternalLinks(true);
    }

    // The icon is whatever the platform's file icon provider shows for the executable file itself,
    // scaled to 48 by 48 pixels.
    const QIcon programIcon = QFileIconProvider().icon(QFileInfo(QCoreApplication::applicationFilePath()));
    ui->icon->setPixmap(programIcon.pixmap(48, 48));

    ui->vkdTitleFrame->setFrameShape(QFrame::Box);
    ui->vkdTitleFrame->setLineWidth(0);
    ui->vkdTitleFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The object-name selector keeps the background image on this frame alone, not on any frames
    // nested inside it.
    ui->vkdTitleFrame->setStyleSheet(QStringLiteral(
        "QFrame#vkdTitleFrame {background-color: transparent;background: url(:images/VKD-title-bg.png);}"));
    ui->vkdTitle->setPixmap(QPixmap(QStringLiteral(":images/VKD-logo-title.png")));

    // Runs last so the dialog fits every text and picture set above.
    adjustSize();
}

AboutDialog::~AboutDialog()
{
    // The form object is created in the constructor and owned only by this dialog, so it is freed
    // here.
    delete ui;
}

void AboutDialog::setNoticeText(const QString &text)
{
    // Every notice gets a trailing newline, including replacements passed by callers.
    ui->notice->setText(QStringLiteral("%1\n").arg(text));
}

QString AboutDialog::buildDate()
{
    // __DATE__ is fixed when this file is compiled, so the value is the build day of this file,
    // not the day the program runs.
    return QLatin1String(__DATE__);
}
