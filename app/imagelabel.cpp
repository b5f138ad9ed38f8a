/*
 * Holds the latest frame as a full-size pixmap and shows a copy scaled to the label, or the logo
 * at up to half the label's size when no frame is on show. Both setImage and resizeEvent recompute
 * the target size in fitImage before scaling, so the shown copy follows new frames and new label
 * sizes alike. Export is enabled only while the stored frame is non-null, and saveImage writes
 * that stored frame as PNG, not the scaled copy.
 */
#include "imagelabel.h"

#include "alert.h"
#include "commonconstants.h"
#include "settingkeys.h"
#include "settings.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDebug>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>

#include <algorithm>

ImageLabel::ImageLabel(QWidget* parent)
    : QLabel(parent)
    , logo(QStringLiteral(":/images/VKD-logo-white.png"), "PNG")
    , exportImageAction(new QAction(tr("Export current image..."), this))
    , menu(new QMenu(this))
{
    setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::StyledPanel);
    setMaximumWidth(800);
    setAlignment(Qt::AlignCenter);
    // Nothing to export before a frame has arrived.
    exportImageAction->setEnabled(false);
    connect(exportImageAction, &QAction::triggered, this, &ImageLabel::saveImage);
    menu->addAction(exportImageAction);
    showScaledLogo();
}

void ImageLabel::setImage(const QImage& frame)
{
    image = QPixmap::fromImage(frame);
    // A null frame still replaces the stored pixmap and turns export off again.
    exportImageAction->setEnabled(!image.isNull());
    fitImage();
    showScaledImage();
    imageShown = true;
}

void ImageLabel::showLogo()
{
    showScaledLogo();
    imageShown = false;
}

void ImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (imageShown) {
        fitImage();
        showScaledImage();
    } else {
        showScaledLogo();
    }
}

bool ImageLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        // The context-menu event is consumed here; every other event goes to the base filter.
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QLabel::eventFilter(watched, event);
}

void ImageLabel::fitImage()
{
    // Sides under MinimumFrameSide are raised to it, so a 0x0 frame gives ratio 1 rather than a
    // division by zero.
    const double frameWidth = std::max(image.width(), MinimumFrameSide);
    const double frameHeight = std::max(image.height(), MinimumFrameSide);
    ratio = frameHeight / frameWidth;
    const double availableWidth = width() - HorizontalSpace;
    const double availableHeight = height() - VerticalSpace;
    // The width is filled when the frame is relatively wider than the free space. For example, a
    // 640x480 frame (ratio 0.75) in an 812x909 label has 800x900 free (ratio 1.125); 0.75 < 1.125,
    // so the target is 800 wide and 600 high.
    if (ratio < availableHeight / availableWidth) {
        // The minimums keep a tiny or negative free space from giving zero or negative target
        // sizes.
        targetWidth = std::max(int(availableWidth), MinimumWidth);
        targetHeight = int(targetWidth * ratio);
    } else {
        targetHeight = std::max(int(availableHeight), MinimumHeight);
        targetWidth = int(targetHeight / ratio);
    }
}

void ImageLabel::showScaledImage()
{
    // KeepAspectRatio fits the frame inside the target box, so rounding in the target sizes cannot
    // stretch it.
    setPixmap(image.scaled(targetWidth, targetHeight, Qt::KeepAspectRatio, Qt::FastTransformation));
}

void ImageLabel::showScaledLogo()
{
    setPixmap(logo.scaled(width() / 2, height() / 2, Qt::KeepAspectRatio, Qt::FastTransformation));
}

void ImageLabel::saveImage()
{
    if (image.isNull())
        return;
    const QString proposal = Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString()
        + QLatin1String("/untitled.png");
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save Image"), proposal,
                                                          QStringLiteral("*.png"));
    // An empty name means the user cancelled the file dialog.
    if (fileName.isEmpty())
        return;
    // Written whole or not at all: an earlier file of the name stays until
    // the new one is complete.
    QSaveFile file(fileName);
    // Each step runs only if the one before it succeeded. Without a commit, QSaveFile discards its
    // temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        qWarning().noquote() << "Image export failed:" << fileName << file.errorString();
        Alert::critical(this, CommonConstants::errorTitle(),
                        tr("The image could not be written to %1.").arg(QDir::toNativeSeparators(fileName)));
    }
}
