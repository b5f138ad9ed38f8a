#ifndef IMAGELABEL_H
#define IMAGELABEL_H

#include <QLabel>
#include <QPixmap>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
QT_END_NAMESPACE

// The current camera frame, scaled to fit, or the logo when there is none.
// The frame is kept at full size and can be exported as a PNG file from the
// context menu, which opens when the label is installed as its own event
// filter.
class ImageLabel : public QLabel
{
    Q_OBJECT

public:
    // Room the frame leaves to the label's edges, and the least it shows.
    static constexpr int HorizontalSpace = 12;
    static constexpr int VerticalSpace = 9;
    static constexpr int MinimumWidth = 48;
    static constexpr int MinimumHeight = 36;
    static constexpr int MinimumFrameSide = 10;

    explicit ImageLabel(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Shows the logo; the stored frame stays for the export.
    void showLogo();
    bool isImageShown() const { return imageShown; }
    QAction* exportAction() const { return exportImageAction; }
    QMenu* contextMenu() const { return menu; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void saveImage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImage();
    void showScaledImage();
    void showScaledLogo();

    QPixmap image;
    QPixmap logo;
    double ratio = 1.0;
    int targetWidth = 0;
    int targetHeight = 0;
    bool imageShown = false;
    QAction* exportImageAction;
    QMenu* menu;
};

#endif // IMAGELABEL_H
