#ifndef PICTURESUPPORT_H
#define PICTURESUPPORT_H

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves a picture of the widget as NAME.png into the folder that
// KORVALIN_PICTURE_DIR names, so that a person can look at a form the way a
// test leaves it; nothing when the variable is not set:
//     KORVALIN_PICTURE_DIR=/tmp/pictures ctest -R app_
inline void savePicture(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KORVALIN_PICTURE_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

#endif // PICTURESUPPORT_H
