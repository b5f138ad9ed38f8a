/*
 * Shows a stored measurement's details as a list of sections beside a table. Picking a list row
 * sets the model's section to that row number and reloads the current document. setDocId loads a
 * new document into the section already shown. The list is built from the sections table, whose
 * order matches DocDetailModel's DetailType numbers, so a row number can serve as the section.
 * Each reload ends by fitting columns and rows to their contents.
 */
#include "docdetailpanel.h"
#include "ui_docdetailpanel.h"

#include "docdetailmodel.h"

#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListWidgetItem>

#include <iterator>

namespace {

// The strings are marked for translation under the DocDetailPanel context and translated with tr
// when used.
struct Section
{
    const char *label;
    const char *icon;       // the dark grey and the tomato images share this stem
    const char *header;
};

// The order must match DetailType 0..4, because the list row is passed on as the section number.
const Section sections[] = {
    {QT_TRANSLATE_NOOP("DocDetailPanel", "Summary"), ":/images/summary",
     QT_TRANSLATE_NOOP("DocDetailPanel", "Summary")},
    {QT_TRANSLATE_NOOP("DocDetailPanel", "Sample Info"), ":/images/details",
     QT_TRANSLATE_NOOP("DocDetailPanel", "Sample Information")},
    {QT_TRANSLATE_NOOP("DocDetailPanel", "Configuration"), ":/images/adjust",
     QT_TRANSLATE_NOOP("DocDetailPanel", "Measuring Configuration")},
    {QT_TRANSLATE_NOOP("DocDetailPanel", "Results"), ":/images/temperature",
     QT_TRANSLATE_NOOP("DocDetailPanel", "Results")},
    {QT_TRANSLATE_NOOP("DocDetailPanel", "Signatures"), ":/images/signing",
     QT_TRANSLATE_NOOP("DocDetailPanel", "Signatures")},
};
// The list row of the Signatures section, the only section whose table rows are numbered.
constexpr int signaturesRow = DocDetailModel::Signatures;

} // namespace

// The connect comes before setCurrentRow(0), so selecting the first row runs onRowChanged, which
// sets the Summary header and fills the table.
DocDetailPanel::DocDetailPanel(Korvalindb *db, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::DocDetailPanel)
{
    ui->setupUi(this);
    for (const Section &section : sections) {
        QIcon icon;
        const QString stem = QLatin1String(section.icon);
        // A section's icon is dark grey normally and tomato while selected.
        icon.addFile(stem + QStringLiteral("-darkgray.png"), QSize(), QIcon::Normal);
        icon.addFile(stem + QStringLiteral("-tomato.png"), QSize(), QIcon::Selected);
        new QListWidgetItem(icon, tr(section.label), ui->itemList);
    }
    // The section names stay readable however narrow the browser makes the pane.
    ui->itemList->setMinimumWidth(ui->itemList->sizeHintForColumn(0) + 2 * ui->itemList->frameWidth() + 4);
    ui->tableView->setShowGrid(false);
    // Both lists blend into the panel's background.
    QPalette palette = ui->tableView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ui->tableView->setPalette(palette);
    ui->itemList->setPalette(palette);

    m_model = new DocDetailModel(db, this);
    ui->tableView->setModel(m_model);
    connect(ui->itemList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DocDetailPanel::onRowChanged);
    m_model->setDetailType(DocDetailModel::Summary);
    ui->itemList->setCurrentRow(0);
}

DocDetailPanel::~DocDetailPanel()
{
    delete ui;
}

// No current row (-1) gives an empty header and a section with no columns, so the table stays
// empty. The row header is hidden on every change and shown again only for Signatures.
void DocDetailPanel::onRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    Q_UNUSED(previous)
    ui->tableView->verticalHeader()->hide();
    const int row = current.row();
    QString header;
    if (row >= 0 && row < int(std::size(sections)))
        header = tr(sections[row].header);
    // Signatures are numbered.
    if (row == signaturesRow)
        ui->tableView->verticalHeader()->show();
    ui->headerLabel->setText(header);
    m_model->setDetailType(row);
    m_model->showDocument(m_docId);
    resizeTable();
}

// The id is kept so that a later change of section reloads the same measurement; an id of 0 or
// below clears the table.
void DocDetailPanel::setDocId(int docId)
{
    m_docId = docId;
    m_model->showDocument(docId);
    resizeTable();
}

void DocDetailPanel::resizeTable()
{
    ui->tableView->resizeColumnsToContents();
    ui->tableView->resizeRowsToContents();
}
