/*
 * Builds a grid of check boxes for the offered columns and, on OK, writes one visibility flag per
 * model column into the caller's list. Each box is named after its column, so the accept handler
 * can find it again by that name.
 */
#include "columnselectiondialog.h"
#include "ui_columnselectiondialog.h"

#include <QCheckBox>
#include <QGridLayout>

#include <algorithm>

ColumnSelectionDialog::ColumnSelectionDialog(const QList<ColumnInfo> *columns,
                                             QList<bool> *visible, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ColumnSelectionDialog)
    , m_columns(columns)
    , m_visible(visible)
{
    ui->setupUi(this);

    const int offered = int(std::count_if(m_columns->cbegin(), m_columns->cend(),
                                          [](const ColumnInfo &info) { return info.visible; }));
    // Rows per grid column: 10 offered columns give max(6, 5) = 6 rows in two columns; 21 give 7
    // rows in three columns.
    const int rows = std::max(6, offered < 16 ? offered / 2 : offered / 3);

    auto *grid = new QGridLayout(ui->groupBox);
    int count = 0;
    for (int j = 0; j < m_columns->size(); ++j) {
        const ColumnInfo &info = m_columns->at(j);
        if (!info.visible)
            continue;
        auto *checkBox = new QCheckBox(boxName(info));
        checkBox->setObjectName(boxName(info));
        checkBox->setChecked(j < m_visible->size() && m_visible->at(j));
        // Boxes fill one grid column top to bottom before the next one starts.
        grid->addWidget(checkBox, count % rows, count / rows);
        ++count;
    }
}

ColumnSelectionDialog::~ColumnSelectionDialog()
{
    delete ui;
}

QString ColumnSelectionDialog::boxName(const ColumnInfo &column)
{
    return QString(column.label).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void ColumnSelectionDialog::on_buttonBox_accepted()
{
    // Padded first, so every model column has a flag to set below.
    while (m_visible->size() < m_columns->size())
        m_visible->append(false);
    for (int i = 0; i < m_columns->size(); ++i) {
        const auto *checkBox = ui->groupBox->findChild<QCheckBox *>(boxName(m_columns->at(i)));
        (*m_visible)[i] = checkBox && checkBox->isChecked();
    }
}
