#ifndef EXPORTSETTINGSDIALOG_H
#define EXPORTSETTINGSDIALOG_H

#include <QDialog>

class ExportSettings;
class ExportSettingsPanel;

namespace Ui {
class ExportSettingsDialog;
}

// "Export Settings": one tab per export event (on melting, on signing, on
// demand), each enabling its export and naming its profile file. OK stores
// all three; Cancel stores nothing. Profiles that the editor saved meanwhile
// stay saved.
class ExportSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportSettingsDialog(QWidget *parent);
    ~ExportSettingsDialog() override;

private slots:
    void on_buttonBox_accepted();

private:
    Ui::ExportSettingsDialog *ui;
    ExportSettings *m_settings;
    ExportSettingsPanel *m_meltingPanel;
    ExportSettingsPanel *m_signingPanel;
    ExportSettingsPanel *m_demandPanel;
};

#endif // EXPORTSETTINGSDIALOG_H
