#ifndef EXPORTSETTINGSPANEL_H
#define EXPORTSETTINGSPANEL_H

#include <QFrame>

class ExportEventSettings;

namespace Ui {
class ExportSettingsPanel;
}

// One export event's page of the export settings: whether it exports, and
// the profile file it uses, which the profile editor opens for editing.
class ExportSettingsPanel : public QFrame
{
    Q_OBJECT

public:
    // The settings stay the caller's; without them the panel stores nothing.
    ExportSettingsPanel(ExportEventSettings *settings, QWidget *parent);
    ~ExportSettingsPanel() override;

    void setTitle(const QString &title);
    // The panel's state into the event settings and the settings store.
    void saveSettings();

private slots:
    void on_selectFileNameButton_clicked();
    void on_editButton_clicked();

private:
    Ui::ExportSettingsPanel *ui;
    ExportEventSettings *m_settings;
};

#endif // EXPORTSETTINGSPANEL_H
