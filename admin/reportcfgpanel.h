#ifndef REPORTCFGPANEL_H
#define REPORTCFGPANEL_H

#include <QByteArray>
#include <QFrame>

class Korvalindb;

namespace Ui {
class ReportCfgPanel;
}

// The report options page of the system configuration: what the report's
// page header and footer show, and the company logo, taken from an image
// file and stored as PNG. A stored logo can be replaced, never removed.
class ReportCfgPanel : public QFrame
{
    Q_OBJECT

public:
    ReportCfgPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~ReportCfgPanel() override;

    // The stored flags and logo; the pending logo stays.
    void load();
    // Nothing checked, the sample logo, nothing pending.
    void clear();
    // A 36-pixel high preview of the logo, or of the sample without one.
    void showLogo(const QByteArray& bytes);

public slots:
    void uploadLogo();
    void save();

private:
    Ui::ReportCfgPanel* ui;
    Korvalindb* db;
    // The PNG of the last upload not yet applied.
    QByteArray logoBytes;
};

#endif // REPORTCFGPANEL_H
