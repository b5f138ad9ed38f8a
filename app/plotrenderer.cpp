#include "plotrenderer.h"

#include "alert.h"
#include "commonconstants.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryFile>

#include <qwt_plot.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

PlotRenderer::PlotRenderer(QObject* parent)
    : QwtPlotRenderer(parent)
{
    const QString images = tr("Images");
    imageFilters.insert(QStringLiteral("bmp"), QStringLiteral("Bitmap %1 (*.bmp)").arg(images));
    imageFilters.insert(QStringLiteral("jpg"), QStringLiteral("JPEG %1 (*.jpg;*.jpeg)").arg(images));
    imageFilters.insert(QStringLiteral("gif"), QStringLiteral("GIF %1 (*.gif)").arg(images));
    imageFilters.insert(QStringLiteral("png"), QStringLiteral("PNG %1 (*.png)").arg(images));
    imageFilters.insert(QStringLiteral("tif"), QStringLiteral("TIFF %1 (*.tif;*.tiff)").arg(images));
}

bool PlotRenderer::exportPlot(QwtPlot* plot, const QString& defaultName, const QSizeF& sizeMM,
                              int resolution)
{
    if (!plot)
        return false;

    // Qwt with Qt 5 writes no PostScript, so it is not offered.
    const QString documents = tr("Documents");
    QStringList filters;
    filters << QStringLiteral("PDF %1 (*.pdf)").arg(documents)
            << QStringLiteral("SVG %1 (*.svg)").arg(documents);
    const QString defaultSuffix = QFileInfo(defaultName).suffix();
    QString selectedFilter;
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    for (const QByteArray& format : formats) {
        const QString key = QString::fromLatin1(format);
        const auto filter = imageFilters.constFind(key);
        if (filter == imageFilters.constEnd())
            continue;
        filters << *filter;
        if (key.compare(defaultSuffix, Qt::CaseInsensitive) == 0)
            selectedFilter = *filter;
    }

    const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Export File Name"), defaultName,
                                                          filters.join(QStringLiteral(";;")),
                                                          &selectedFilter);
    if (fileName.isEmpty())
        return false;
    QString kept;
    if (renderToFile(plot, fileName, sizeMM, resolution, kept))
        return true;
    QString text = tr("The plot could not be exported to %1.").arg(QDir::toNativeSeparators(fileName));
    if (!kept.isEmpty())
        text += QLatin1Char('\n') + tr("The new picture is kept as %1.").arg(QDir::toNativeSeparators(kept));
    Alert::critical(plot, CommonConstants::errorTitle(), text);
    return false;
}

bool PlotRenderer::renderToFile(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMM,
                                int resolution, QString& kept)
{
    // Rendered beside the target and moved in place only when complete, so
    // that an older file of that name never passes for the export. The name
    // is only reserved here: the renderer makes the file with the usual
    // rights.
    const QFileInfo target(fileName);
    const QString suffix = target.suffix();
    if (suffix.isEmpty())
        return false;
    QString part;
    {
        QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.")
                                + target.completeBaseName() + QStringLiteral("-XXXXXX.") + suffix);
        if (!reserved.open())
            return false;
        part = reserved.fileName();
    }
    renderDocument(plot, part, suffix, sizeMM, resolution);
    if (QFileInfo(part).size() <= 0) {
        QFile::remove(part);
        return false;
    }
    // A replaced file keeps its rights.
    if (target.exists())
        QFile::setPermissions(part, QFile::permissions(fileName));
    // One step that replaces an older file: it stays until the new one is in
    // its place, and a picture that cannot be put there is kept.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(fileName).constData()) != 0) {
        qWarning().noquote() << "Plot export: the picture" << part << "could not replace" << fileName << ":"
                             << QString::fromLocal8Bit(std::strerror(errno));
        kept = part;
        return false;
    }
    return true;
}
