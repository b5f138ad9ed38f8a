/*
 * A dialog over two item models: a grouped tree of fields not yet exported, built from
 * ExportFieldGroups, and a flat list of exported fields. Each item carries its column id and
 * custom name in the two roles. load copies the profile into the form and moves each listed column
 * from the tree into the list. writeProfile copies the form and the list back into the profile and
 * saves it. Add and remove move items between the two models, and the custom-name action edits
 * list items only.
 */
#include "exportprofileeditor.h"
#include "ui_exportprofileeditor.h"

#include "alert.h"
#include "export.h"
#include "exportprofile.h"
#include "onetieritemmode.h"

#include <QAction>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMetaEnum>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace {

// The load warning waits this long after construction, so it comes up once the dialog has had time
// to show.
const int LoadWarningDelayMs = 500;
const QLatin1String ProfileExtension("json");

QString groupLabel(int group)
{
    // Underscores in the enum key become spaces. on_removeFieldButton_clicked finds a group node
    // again by this exact text.
    return QString::fromLatin1(QMetaEnum::fromType<Export::FieldGroup>().valueToKey(group))
        .replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The group that lists the column; FieldGroupCount for none.
int groupOf(int id)
{
    // Groups are scanned in map order, and the first that lists the column wins.
    for (auto it = ExportFieldGroups.cbegin(); it != ExportFieldGroups.cend(); ++it) {
        if (it.value().contains(Export::ColIndex(id)))
            return it.key();
    }
    return Export::FieldGroupCount;
}

} // namespace

ExportProfileEditor::ExportProfileEditor(const QString &fileName, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ExportSettingsEditor)
    , m_fileName(fileName)
{
    ui->setupUi(this);
    ui->emptyPlaceHolder->clear();

    // Both models must exist before load fills them.
    buildAvailableFields();
    buildExportedFields();

    // One action is created here and reused by every context menu.
    m_customizeAction = new QAction(tr("Customize Field Name..."), this);
    connect(m_customizeAction, &QAction::triggered, this, &ExportProfileEditor::setUserFieldName);
    QPushButton *saveAsButton
        = ui->buttonBox->addButton(tr("Save As..."), QDialogButtonBox::ActionRole);
    saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    connect(saveAsButton, &QPushButton::clicked, this, &ExportProfileEditor::saveAs);

    // m_loaded decides both the title and where OK saves: a file that failed to load is saved
    // through Save As instead.
    m_loaded = load(m_fileName);
    setWindowTitle(tr("Export Settings Editor - %1")
                       .arg(m_loaded ? QFileInfo(m_fileName).fileName() : tr("New Profile")));
    if (!m_loaded) {
        // The timer is tied to this dialog, so the warning does not fire if the dialog is
        // destroyed first.
        QTimer::singleShot(LoadWarningDelayMs, this, [this, fileName] {
            Alert::warning(this, tr("Export Settings"),
                           tr("Failed to load export settings from file:\n%1").arg(fileName));
        });
    }
    // Resizing on the next event-loop turn lets the layout take in the minimum widths set by
    // buildAvailableFields.
    QTimer::singleShot(0, this, [this] { adjustSize(); });
}

ExportProfileEditor::~ExportProfileEditor()
{
    delete ui;
}

QString ExportProfileEditor::fieldText(int id, const QString &name)
{
    // valueToKey gives null for an id outside the enum, so that id shows as a number; for example,
    // id 99 with name X shows as 99 ("X").
    const char *key = QMetaEnum::fromType<Export::ColIndex>().valueToKey(id);
    const QString text = key ? QString::fromLatin1(key) : QString::number(id);
    return name.isEmpty() ? text : QStringLiteral("%1 (\"%2\")").arg(text, name);
}

QStandardItem *ExportProfileEditor::fieldItem(int id, const QString &name) const
{
    auto *item = new QStandardItem(fieldText(id, name));
    item->setData(id, ExportIdRole);
    item->setData(name, ExportNameRole);
    return item;
}

void ExportProfileEditor::buildAvailableFields()
{
    // The model is created once; later calls, such as the one from load, only clear and refill it.
    if (!m_availableModel) {
        m_availableModel = new QStandardItemModel(this);
        ui->availFieldsTreeView->setModel(m_availableModel);
        ui->availFieldsTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        ui->availFieldsTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    m_availableModel->clear();
    // clear also drops the header labels, so they are set again.
    m_availableModel->setHorizontalHeaderLabels({tr("Available Fields")});
    for (int group = 0; group < Export::FieldGroupCount; ++group) {
        auto *node = new QStandardItem(groupLabel(group));
        // Group nodes are disabled, and on_addFieldButton_clicked skips them when they are
        // selected.
        node->setEnabled(false);
        for (Export::ColIndex id : ExportFieldGroups.value(Export::FieldGroup(group)))
            node->appendRow(fieldItem(id, QString()));
        m_availableModel->appendRow(node);
    }
    QTreeView *view = ui->availFieldsTreeView;
    view->expandAll();
    // Room for the header, ten rows measured by the first row, and two pixels more.
    view->setMinimumHeight(view->header()->sizeHint().height()
                           + 10 * view->sizeHintForRow(0) + 2);
    // Wide enough for the longest field name; the exported list holds the same.
    const int width = static_cast<QAbstractItemView *>(view)->sizeHintForColumn(0)
        + view->verticalScrollBar()->sizeHint().width()
        + 2 * view->frameWidth();
    view->setMinimumWidth(width);
    ui->exportedFieldsTreeView->setMinimumWidth(width);
}

void ExportProfileEditor::buildExportedFields()
{
    m_exportedModel = new OneTierItemMode(this);
    m_exportedModel->setHorizontalHeaderLabels({tr("Exported Fields")});
    QTreeView *view = ui->exportedFieldsTreeView;
    view->setModel(m_exportedModel);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    // InternalMove reorders rows within this model, and that row order is the column order
    // writeProfile saves.
    view->setDragDropMode(QAbstractItemView::InternalMove);
    view->setRootIsDecorated(false);
    view->setToolTip(tr("Drag & drop items to rearrange their order."));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            &ExportProfileEditor::onExportTreeViewContextMenu);
}

// Detaches the first tree item with this id and hands it to the caller, who then owns it; returns
// null when no group holds it.
QStandardItem *ExportProfileEditor::takeAvailableField(int id)
{
    for (int group = 0; group < m_availableModel->rowCount(); ++group) {
        QStandardItem *node = m_availableModel->item(group);
        for (int row = 0; row < node->rowCount(); ++row) {
            if (node->child(row)->data(ExportIdRole).toInt() == id)
                return node->takeRow(row).value(0);
        }
    }
    return nullptr;
}

bool ExportProfileEditor::load(const QString &fileName)
{
    // Each load starts from a fresh profile. When loading fails, the form shows the constructor
    // defaults.
    delete m_profile;
    m_profile = new ExportProfile(this);
    const bool loaded = m_profile->load(fileName);
    if (!loaded)
        qWarning().noquote() << "ExportProfileEditor::load: Failed to load settings from file:"
                             << fileName;

    ui->fileLocationEdit->setText(m_profile->exportPath);
    ui->fileNamePrefixEdit->setText(m_profile->fileNamePrefix);
    ui->fileNameTimestampEdit->setText(m_profile->timestampFormat);
    ui->csvCheckBox->setChecked(m_profile->fileFormats & Export::CSV);
    ui->xmlCheckBox->setChecked(m_profile->fileFormats & Export::XML);
    ui->csvDelimiterEdit->setText(m_profile->csvDelimiter);
    // Called directly because setChecked emits toggled only when the state changes, and the
    // delimiter row must match the box either way.
    on_csvCheckBox_toggled(ui->csvCheckBox->isChecked());
    ui->ascendingRadioButton->setChecked(m_profile->sortOrder == 0);
    ui->descendingRadioButton->setChecked(m_profile->sortOrder != 0);

    // The tree is rebuilt in full before columns are taken out of it, so fields moved out by an
    // earlier load come back.
    buildAvailableFields();
    m_exportedModel->removeRows(0, m_exportedModel->rowCount());
    for (const ExportColumn &column : m_profile->columns) {
        m_exportedModel->appendRow(fieldItem(column.id, column.name));
        // Deleting a null pointer does nothing, which covers an id that is in no group or was
        // already taken by a duplicate column.
        delete takeAvailableField(column.id);
    }
    ui->exportedFieldsTreeView->expandAll();
    return loaded;
}

bool ExportProfileEditor::writeProfile(const QString &fileName)
{
    // Lets writeProfile work even when load never created the profile.
    if (!m_profile)
        m_profile = new ExportProfile(this);
    m_profile->exportPath = ui->fileLocationEdit->text();
    m_profile->fileNamePrefix = ui->fileNamePrefixEdit->text();
    m_profile->timestampFormat = ui->fileNameTimestampEdit->text();
    // For example, both boxes checked gives CSV | XML, and neither checked gives 0.
    m_profile->fileFormats = (ui->csvCheckBox->isChecked() ? int(Export::CSV) : 0)
        | (ui->xmlCheckBox->isChecked() ? int(Export::XML) : 0);
    m_profile->csvDelimiter = ui->csvDelimiterEdit->text();
    m_profile->sortOrder = ui->ascendingRadioButton->isChecked() ? 0 : 1;
    m_profile->columns.clear();
    for (int row = 0; row < m_exportedModel->rowCount(); ++row) {
        const QStandardItem *item = m_exportedModel->item(row);
        // Columns follow the list's current row order, including any drag-and-drop changes.
        m_profile->columns.append({item->data(ExportIdRole).toInt(),
                                   item->data(ExportNameRole).toString()});
    }
    return m_profile->save(fileName);
}

void ExportProfileEditor::showSaveFailure(const QString &file)
{
    Alert::warning(this, tr("Export Settings"),
                   tr("Failed to save export settings to file:\n%1").arg(file));
}

void ExportProfileEditor::on_buttonBox_accepted()
{
    // A loaded file is overwritten in place. Otherwise Save As picks the target, and the dialog
    // stays open when that is cancelled or fails.
    if (m_loaded) {
        if (!writeProfile(m_fileName)) {
            showSaveFailure(m_fileName);
            return;
        }
        qInfo().noquote() << "ExportProfileEditor::save: Export settings saved to file:"
                          << m_fileName;
        accept();
    } else if (saveAs()) {
        accept();
    }
}

bool ExportProfileEditor::saveAs()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Save File As"), m_fileName,
        tr("Export Config Files (*.%1)").arg(ProfileExtension));
    if (file.isEmpty())
        return false;
    if (!writeProfile(file)) {
        showSaveFailure(file);
        return false;
    }
    // The dialog switches to the new file only after a successful write, so fileName() reports it
    // and a later OK on a loaded profile writes there.
    m_fileName = file;
    setWindowTitle(tr("Export Settings Editor - %1").arg(QFileInfo(file).fileName()));
    qInfo().noquote() << "ExportProfileEditor::saveAs: Export settings saved to file:" << file;
    return true;
}

void ExportProfileEditor::on_addFieldButton_clicked()
{
    // In the tree's order, whatever order they were selected in.
    QList<QStandardItem *> picked;
    for (const QModelIndex &index : ui->availFieldsTreeView->selectionModel()->selectedIndexes()) {
        QStandardItem *item = m_availableModel->itemFromIndex(index);
        // Only enabled children qualify, which excludes the group nodes.
        if (item && item->parent() && item->isEnabled())
            picked << item;
    }
    // Selection order can differ from tree order, so items are sorted by group row, then by field
    // row. For example, picks at (1,3) and then (0,2) are appended as (0,2), (1,3).
    std::sort(picked.begin(), picked.end(), [](const QStandardItem *a, const QStandardItem *b) {
        return qMakePair(a->parent()->row(), a->row()) < qMakePair(b->parent()->row(), b->row());
    });
    for (QStandardItem *item : qAsConst(picked)) {
        // A clone goes into the list because removeRow then deletes the original.
        m_exportedModel->appendRow(item->clone());
        item->parent()->removeRow(item->row());
    }
}

void ExportProfileEditor::on_removeFieldButton_clicked()
{
    // Persistent indexes follow their rows as earlier takeRow calls shift the later ones up.
    QList<QPersistentModelIndex> picked;
    for (const QModelIndex &index : ui->exportedFieldsTreeView->selectionModel()->selectedRows())
        picked << index;
    for (const QPersistentModelIndex &index : qAsConst(picked)) {
        if (!index.isValid())
            continue;
        QList<QStandardItem *> row = m_exportedModel->takeRow(index.row());
        QStandardItem *item = row.value(0);
        if (!item)
            continue;
        const int id = item->data(ExportIdRole).toInt();
        // Finds the group node by its label text, since tree items carry no group id.
        const QList<QStandardItem *> groups
            = m_availableModel->findItems(groupLabel(groupOf(id)));
        // An id that is already back in the tree, as with a duplicate exported column, is deleted
        // rather than added a second time.
        const bool available = !m_availableModel
                                    ->match(m_availableModel->index(0, 0), ExportIdRole, id, 1,
                                            Qt::MatchExactly | Qt::MatchRecursive)
                                    .isEmpty();
        // An item with no group node to return to is deleted.
        if (!available && !groups.isEmpty())
            groups.first()->appendRow(item);
        else
            delete item;
    }
}

void ExportProfileEditor::on_csvCheckBox_toggled(bool checked)
{
    ui->csvDelimiterLabel->setVisible(checked);
    ui->csvDelimiterEditContainer->setVisible(checked);
}

void ExportProfileEditor::on_selectLocationButton_clicked()
{
    // Cancelling returns an empty string, and the current path is kept.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select Export Location"), ui->fileLocationEdit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->fileLocationEdit->setText(folder);
}

void ExportProfileEditor::onExportTreeViewContextMenu(const QPoint &pos)
{
    QTreeView *view = ui->exportedFieldsTreeView;
    // Right-clicking on empty space opens no menu.
    if (!view->indexAt(pos).isValid())
        return;
    QMenu menu(this);
    menu.addAction(m_customizeAction);
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void ExportProfileEditor::setUserFieldName()
{
    QStandardItem *item
        = m_exportedModel->itemFromIndex(ui->exportedFieldsTreeView->currentIndex());
    // The check for children limits the action to field items.
    if (!item || item->hasChildren())
        return;
    bool accepted = false;
    const QString name = QInputDialog::getText(
        this, tr("Customize Field Name"),
        tr("Enter a custom name for the field.\nLeave empty to use the default field name."),
        QLineEdit::Normal, item->data(ExportNameRole).toString(), &accepted);
    // Cancel keeps the old name. Accepting an empty name clears it, so the column's key is shown
    // and used again.
    if (!accepted)
        return;
    item->setData(name, ExportNameRole);
    item->setText(fieldText(item->data(ExportIdRole).toInt(), name));
}
