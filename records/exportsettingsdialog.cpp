/*
 * Shows one ExportSettingsPanel per export event as tabs, all built on a single ExportSettings
 * that the dialog owns. Each panel gets the event object itself, and OK asks each panel to save.
 */
#include "exportsettingsdialog.h"
#include "ui_exportsettingsdialog.h"

#include "exportsettings.h"
#include "exportsettingspanel.h"

#include <QTimer>

ExportSettingsDialog::ExportSettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ExportSettingsDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Export Settings"));
    // The settings object is a child of the dialog and is destroyed with it.
    m_settings = new ExportSettings(this);

    m_meltingPanel = new ExportSettingsPanel(m_settings->onMelting(), this);
    m_meltingPanel->setTitle(tr("Enable Export on Melting Event"));
    m_signingPanel = new ExportSettingsPanel(m_settings->onSigning(), this);
    m_signingPanel->setTitle(tr("Enable Export on Signing Event"));
    m_demandPanel = new ExportSettingsPanel(m_settings->onDemand(), this);
    m_demandPanel->setTitle(tr("Enable On-Demand (Manual) Export"));

    // The form's pages only hold the places of the panels.
    while (ui->tabWidget->count() > 0) {
        // removeTab shifts the remaining pages down, so index 0 is taken until none are left.
        // removeTab does not delete the page, hence the explicit delete.
        QWidget *page = ui->tabWidget->widget(0);
        ui->tabWidget->removeTab(0);
        delete page;
    }
    ui->descriptionLabel->setText(
        tr("Configure export settings for melting and signing events. Files will be saved "
           "automatically to the specified location when these events occur. On-demand export "
           "settings can be used for manual exports. Each event can have its own export profile, "
           "specified in the export config file."));
    // The label is disabled so its text is drawn greyed out as a note.
    ui->descriptionLabel->setEnabled(false);
    ui->tabWidget->addTab(m_meltingPanel, tr("On-Melting Event"));
    ui->tabWidget->addTab(m_signingPanel, tr("On-Signing Event"));
    ui->tabWidget->addTab(m_demandPanel, tr("On-Demand (Manual)"));

    // Deferred so the size is computed after the new tabs are laid out.
    QTimer::singleShot(0, this, [this] { adjustSize(); });
}

ExportSettingsDialog::~ExportSettingsDialog()
{
    delete ui;
}

void ExportSettingsDialog::on_buttonBox_accepted()
{
    // On OK, each of the three panels saves its own event in turn.
    m_meltingPanel->saveSettings();
    m_signingPanel->saveSettings();
    m_demandPanel->saveSettings();
}
