#ifndef HELPEVENTFILTER_H
#define HELPEVENTFILTER_H

#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class Assistant;

// Context help for one dialog: its focus shows the dialog's help page in a
// running viewer, and F1 shows it, starting the viewer. Lives as a child of
// the dialog; a dialog outliving its filter gets its focus policy back.
class HelpEventFilter : public QObject
{
    Q_OBJECT

public:
    HelpEventFilter(Assistant *assistant, const QString &helpId, QWidget *widget);
    ~HelpEventFilter() override;

signals:
    void helpIdFocusChanged(const QString &helpId);
    void helpIdKeyPressed(const QString &helpId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QString id;
    QWidget *const widget;
    const Qt::FocusPolicy savedFocusPolicy;
};

#endif // HELPEVENTFILTER_H
