#ifndef EXPORTPROFILEEDITOR_H
#define EXPORTPROFILEEDITOR_H

#include <QDialog>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
class QStandardItem;
class QStandardItemModel;
QT_END_NAMESPACE

class ExportProfile;
class OneTierItemMode;

namespace Ui {
class ExportSettingsEditor;
}

// Edits one export profile file: where and how files are written, and which
// columns in which order under which names. Fields are picked from a tree of
// the available ones, grouped, into a flat list ordered by drag and drop. OK
// saves to the file it was opened on (asking for a name when that could not
// be loaded); Save As saves elsewhere. It ends only when a save succeeded or
// on Cancel, so a failed save never throws the edits away.
class ExportProfileEditor : public QDialog
{
    Q_OBJECT

public:
    // What the items of both field views carry besides their text.
    enum Role {
        ExportIdRole = Qt::UserRole + 1,   // the column (Export::ColIndex), int
        ExportNameRole = Qt::UserRole + 2  // the custom column name, empty for none
    };

    ExportProfileEditor(const QString &fileName, QWidget *parent);
    ~ExportProfileEditor() override;

    // The file being edited: the one given, or the last one Save As wrote.
    QString fileName() const { return m_fileName; }

    bool load(const QString &fileName);
    bool writeProfile(const QString &fileName);

    // The text of a field item: its key, and the custom name when it has one.
    static QString fieldText(int id, const QString &name);

public slots:
    // Asks for a file and saves there; false when cancelled or failed.
    bool saveAs();

private slots:
    void on_buttonBox_accepted();
    void on_addFieldButton_clicked();
    void on_removeFieldButton_clicked();
    void on_csvCheckBox_toggled(bool checked);
    void on_selectLocationButton_clicked();
    void onExportTreeViewContextMenu(const QPoint &pos);
    void setUserFieldName();

private:
    void buildAvailableFields();
    void buildExportedFields();
    QStandardItem *takeAvailableField(int id);
    QStandardItem *fieldItem(int id, const QString &name) const;
    void showSaveFailure(const QString &file);

    Ui::ExportSettingsEditor *ui;
    QString m_fileName;
    ExportProfile *m_profile = nullptr;
    QAction *m_customizeAction = nullptr;
    bool m_loaded = false;
    QStandardItemModel *m_availableModel = nullptr;
    OneTierItemMode *m_exportedModel = nullptr;
};

#endif // EXPORTPROFILEEDITOR_H
