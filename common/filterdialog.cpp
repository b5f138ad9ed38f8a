/*
 * Builds a dialog with one row per filter condition, made of a check box and a container of
 * editors that fit the condition's type. Each editor is named from the condition's column plus a
 * role suffix, and accepting the dialog finds the editors again by those names and writes their
 * values and check states into the conditions. Cancel leaves the conditions untouched. Clear only
 * unchecks the rows, so nothing is stored until OK.
 */
#include "filterdialog.h"
#include "ui_filterdialog.h"

#include "filtercondition.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <limits>

namespace {

// Gap in pixels between the two editors of a range and between Yes and No.
constexpr int EditorSpacing = 20;

QString oneLine(QString label)
{
    // Header labels may contain line breaks, and a check box shows a single line.
    return label.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

FilterDialog::FilterDialog(QList<FilterCondition *> *conditions, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FilterDialog)
    , m_conditions(conditions)
{
    ui->setupUi(this);

    auto *grid = new QGridLayout(ui->scrollAreaWidgetContents);
    int row = 0;
    // A null list gives a dialog with no rows.
    if (m_conditions) {
        for (FilterCondition *condition : qAsConst(*m_conditions)) {
            auto *checkBox = new QCheckBox(oneLine(condition->label));
            QWidget *container = createEditors(*condition);
            container->setObjectName(QStringLiteral("valueContainer"));
            checkBox->setChecked(condition->enabled);
            container->setEnabled(condition->enabled);
            // An unchecked row's editors stay disabled but keep their values.
            connect(checkBox, &QCheckBox::toggled, container, &QWidget::setEnabled);
            grid->addWidget(checkBox, row, 0);
            grid->addWidget(container, row, 1);
            // m_rows links each check box to the condition it stores into on OK.
            m_rows.insert(checkBox, condition);
            ++row;
        }
    }
    // The rows stay at the top when the area is taller than they are.
    grid->setRowStretch(row, 1);

    ui->scrollAreaWidgetContents->adjustSize();
    // The area gets at least the natural width of its contents, measured after adjustSize.
    ui->scrollArea->setMinimumWidth(ui->scrollAreaWidgetContents->width() + 20);
    adjustSize();
}

FilterDialog::~FilterDialog()
{
    delete ui;
}

QWidget *FilterDialog::createEditors(const FilterCondition &condition)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The names built here must match the ones built in on_okCancelButtonBox_accepted.
    const QString prefix = QString::number(condition.column);
    const auto addRange = [&](QWidget *lower, QWidget *upper) {
        lower->setObjectName(prefix + QStringLiteral("lower"));
        upper->setObjectName(prefix + QStringLiteral("upper"));
        layout->addWidget(new QLabel(tr("From", "as in From 1 To 10")));
        layout->addWidget(lower);
        layout->addSpacing(EditorSpacing);
        layout->addWidget(new QLabel(tr("To", "as in From 1 To 10")));
        layout->addWidget(upper);
    };
    const QVariant &lowerValue = condition.lowerValue;
    const QVariant &upperValue = condition.upperValue;

    switch (condition.type) {
    case QMetaType::Bool: {
        auto *yes = new QRadioButton(tr("Yes"));
        auto *no = new QRadioButton(tr("No"));
        yes->setObjectName(prefix + QStringLiteral("yes"));
        // A condition with no stored answer starts on No.
        const bool wanted = lowerValue.isValid() && lowerValue.toBool();
        yes->setChecked(wanted);
        no->setChecked(!wanted);
        layout->addWidget(yes);
        layout->addSpacing(EditorSpacing);
        layout->addWidget(no);
        break;
    }
    case QMetaType::Int: {
        auto *lower = new QSpinBox;
        auto *upper = new QSpinBox;
        for (QSpinBox *box : {lower, upper})
            box->setRange(0, std::numeric_limits<int>::max());
        lower->setValue(lowerValue.isValid() ? lowerValue.toInt() : 1);
        upper->setValue(upperValue.isValid() ? upperValue.toInt() : 100);
        addRange(lower, upper);
        break;
    }
    case QMetaType::Float: {
        auto *lower = new QDoubleSpinBox;
        auto *upper = new QDoubleSpinBox;
        for (QDoubleSpinBox *box : {lower, upper}) {
            box->setDecimals(1);
            // One decimal place is shown. With no stored bounds the range starts at 1.0 to 100.0.
            box->setRange(-2147483648.0, 2147483647.0);
        }
        lower->setValue(lowerValue.isValid() ? lowerValue.toDouble() : 1.0);
        upper->setValue(upperValue.isValid() ? upperValue.toDouble() : 100.0);
        addRange(lower, upper);
        break;
    }
    case QMetaType::QString: {
        auto *edit = new QLineEdit(lowerValue.toString());
        edit->setObjectName(prefix + QStringLiteral("value"));
        layout->addWidget(new QLabel(tr("Contains", "as in ABCD contains ABC")));
        layout->addWidget(edit);
        break;
    }
    case QMetaType::QDate: {
        const QDate today = QDate::currentDate();
        const QDate lowerDate = lowerValue.toDate();
        const QDate upperDate = upperValue.toDate();
        // With no stored dates the range covers the last 30 days up to today.
        auto *lower = new QDateEdit(lowerDate.isValid() ? lowerDate : today.addDays(-30));
        auto *upper = new QDateEdit(upperDate.isValid() ? upperDate : today);
        for (QDateEdit *edit : {lower, upper})
            edit->setCalendarPopup(true);
        addRange(lower, upper);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime lowerTime = lowerValue.toDateTime();
        const QDateTime upperTime = upperValue.toDateTime();
        // With no stored times the range covers the last 15 days up to now.
        auto *lower = new QDateTimeEdit(lowerTime.isValid() ? lowerTime : now.addDays(-15));
        auto *upper = new QDateTimeEdit(upperTime.isValid() ? upperTime : now);
        for (QDateTimeEdit *edit : {lower, upper})
            edit->setCalendarPopup(true);
        addRange(lower, upper);
        break;
    }
    default:
        // Nothing to edit; the condition is ignored by the proxy too.
        return container;
    }
    // The stretch keeps the editors on the left of the row.
    layout->addStretch();
    return container;
}

void FilterDialog::on_clearButton_clicked()
{
    // Each uncheck disables the row's editors through its toggled connection.
    for (QCheckBox *checkBox : m_rows.keys())
        checkBox->setChecked(false);
}

void FilterDialog::on_okCancelButtonBox_accepted()
{
    QWidget *contents = ui->scrollAreaWidgetContents;
    for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row) {
        FilterCondition *condition = row.value();
        // An unchecked condition keeps its previous values and is only switched off.
        condition->enabled = row.key()->isChecked();
        if (!condition->enabled)
            continue;
        const QString prefix = QString::number(condition->column);
        const QString lowerName = prefix + QStringLiteral("lower");
        const QString upperName = prefix + QStringLiteral("upper");
        switch (condition->type) {
        case QMetaType::Bool:
            // If an editor is not found, the condition keeps its previous value.
            if (auto *yes = contents->findChild<QRadioButton *>(prefix + QStringLiteral("yes")))
                condition->lowerValue = yes->isChecked();
            break;
        case QMetaType::Int: {
            auto *lower = contents->findChild<QSpinBox *>(lowerName);
            auto *upper = contents->findChild<QSpinBox *>(upperName);
            if (lower && upper) {
                condition->lowerValue = lower->value();
                condition->upperValue = upper->value();
            }
            break;
        }
        case QMetaType::Float: {
            auto *lower = contents->findChild<QDoubleSpinBox *>(lowerName);
            auto *upper = contents->findChild<QDoubleSpinBox *>(upperName);
            if (lower && upper) {
                condition->lowerValue = lower->value();
                condition->upperValue = upper->value();
            }
            break;
        }
        case QMetaType::QString:
            if (auto *edit = contents->findChild<QLineEdit *>(prefix + QStringLiteral("value")))
                condition->lowerValue = edit->text();
            break;
        case QMetaType::QDate: {
            auto *lower = contents->findChild<QDateEdit *>(lowerName);
            auto *upper = contents->findChild<QDateEdit *>(upperName);
            if (lower && upper) {
                condition->lowerValue = lower->date();
                condition->upperValue = upper->date();
            }
            break;
        }
        case QMetaType::QDateTime: {
            auto *lower = contents->findChild<QDateTimeEdit *>(lowerName);
            auto *upper = contents->findChild<QDateTimeEdit *>(upperName);
            if (lower && upper) {
                // Reversed bounds are stored as entered; the proxy swaps them when it compares.
                condition->lowerValue = lower->dateTime();
                condition->upperValue = upper->dateTime();
            }
            break;
        }
        default:
            break;
        }
    }
}
