/*
 * Binds one event's export settings to this frame. The constructor reads the stored settings into
 * the group box's check state and the file name field. The browse and edit buttons change only the
 * field. saveSettings copies both values back into the settings object and stores it, so edits
 * reach the settings only when it is called.
 */
#include "exportsettingspanel.h"
#include "ui_exportsettingspanel.h"

#include "exporteventsettings.h"
#include "exportprofileeditor.h"

#include <QFileDialog>

ExportSettingsPanel::ExportSettingsPanel(ExportEventSettings *settings, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::ExportSettingsPanel)
    , m_settings(settings)
{
    ui->setupUi(this);
    // With no settings, the widgets keep their designer defaults and nothing is read.
    if (m_settings) {
        m_settings->readSettings();
        ui->groupBox->setChecked(m_settings->enabled);
        ui->fileNameEdit->setText(m_settings->profileFileName);
    }
}

ExportSettingsPanel::~ExportSettingsPanel()
{
    delete ui;
}

void ExportSettingsPanel::setTitle(const QString &title)
{
    ui->groupBox->setTitle(title);
}

void ExportSettingsPanel::saveSettings()
{
    if (!m_settings)
        return;
    m_settings->enabled = ui->groupBox->isChecked();
    m_settings->profileFileName = ui->fileNameEdit->text();
    m_settings->save();
}

void ExportSettingsPanel::on_selectFileNameButton_clicked()
{
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Select Export Config File"), ui->fileNameEdit->text(),
        tr("Export Config Files (*.%1)").arg(QStringLiteral("json")));
    // A cancelled file dialog returns an empty name, which leaves the current name in place.
    if (!file.isEmpty())
        ui->fileNameEdit->setText(file);
}

void ExportSettingsPanel::on_editButton_clicked()
{
    // A Save As in the editor points the event at the new file.
    ExportProfileEditor editor(ui->fileNameEdit->text(), this);
    if (editor.exec() == QDialog::Accepted && editor.fileName() != ui->fileNameEdit->text())
        ui->fileNameEdit->setText(editor.fileName());
}
