/*
 * Builds the signing reason grid at run time. addRow puts a label, an order spin box and an active
 * check box into one grid row and names each after the reason with a prefix. load appends the
 * stored reasons, and addReason appends a new, unstored one. save walks the check boxes back to
 * reasons, recovering each name by stripping the prefix and finding the matching spin box by name,
 * so the names must be unique on the page.
 */
#include "signingcfgpanel.h"
#include "ui_signingcfgpanel.h"

#include "adminutilities.h"
#include "commonconstants.h"
#include "korvalindb.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>

namespace {

// Upper bound of each order spin box; 0, its lower bound, means no place in the order.
constexpr int maxOrder = 10;

const QString namePrefix = QStringLiteral("name_");
const QString orderPrefix = QStringLiteral("order_");
const QString activePrefix = QStringLiteral("active_");

} // namespace

SigningCfgPanel::SigningCfgPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , orderTip(tr("Order of signing, ascending from 1. Order is disregarded if value = 0"))
    , activeTip(tr("Show/hide the reason when signing"))
    , ui(new Ui::SigningCfgPanel)
    , db(db)
{
    ui->setupUi(this);
    setHeadingColor(ui->headerLabel);
    connect(ui->applyButton, &QPushButton::clicked, this, &SigningCfgPanel::save);
    connect(ui->newReasonButton, &QPushButton::clicked, this, &SigningCfgPanel::addReason);
}

SigningCfgPanel::~SigningCfgPanel()
{
    delete ui;
}

// A stored reason brings its ID as the label's tip, its order and its active flag (checked when
// above 0). An unstored one starts at order 0, unchecked and without an ID tip.
void SigningCfgPanel::addRow(int row, const SigningReasonRecord& reason, bool stored)
{
    auto* name = new QLabel(reason.name, ui->container);
    name->setObjectName(namePrefix + reason.name);
    if (stored) {
        const QString id = QStringLiteral("ID=%1").arg(reason.reasonId);
        name->setToolTip(id);
        name->setStatusTip(id);
    }
    auto* order = new QSpinBox(ui->container);
    order->setObjectName(orderPrefix + reason.name);
    order->setRange(0, maxOrder);
    order->setValue(stored ? reason.iOrder : 0);
    order->setToolTip(orderTip);
    order->setStatusTip(orderTip);
    auto* active = new QCheckBox(ui->container);
    active->setObjectName(activePrefix + reason.name);
    active->setChecked(stored && reason.active > 0);
    active->setToolTip(activeTip);
    active->setStatusTip(activeTip);

    ui->gridLayout->addWidget(name, row, 0);
    ui->gridLayout->addWidget(order, row, 1);
    ui->gridLayout->addWidget(active, row, 2);
    // Kept for addReason's duplicate test; clear empties it together with the rows.
    reasonNames << reason.name;
}

void SigningCfgPanel::load()
{
    QList<SigningReasonRecord*> reasons;
    // On a failed read no rows are added. The records are freed on both paths, since the page
    // keeps only copies of their values in widgets.
    if (db->getSigningReasons(reasons)) {
        // Reason i goes to grid row i + 1: the first stored reason lands in row 1.
        for (int i = 0; i < reasons.size(); ++i)
            addRow(i + 1, *reasons.at(i), true);
    }
    qDeleteAll(reasons);
}

void SigningCfgPanel::clear()
{
    // Deleting a widget takes it out of the grid, but the grid's row count does not shrink, so
    // later rows are appended below the old indices.
    qDeleteAll(findChildren<QCheckBox*>());
    static const QRegularExpression reasonLabel(QStringLiteral("name_*"));
    qDeleteAll(findChildren<QLabel*>(reasonLabel));
    qDeleteAll(findChildren<QSpinBox*>());
    reasonNames.clear();
}

void SigningCfgPanel::addReason()
{
    bool ok = false;
    QString name = QInputDialog::getText(this, tr("New Signing Reason"),
                                         tr("Enter a new signing reason. Click 'Apply' after adding."),
                                         QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    // Trims the ends, then turns each remaining whitespace character into "_": "  Lot review "
    // becomes "Lot_review", and "a  b" becomes "a__b".
    name = name.trimmed().replace(whitespace, QStringLiteral("_"));
    // The name is also the rows' object names and a report text: letters,
    // digits, "_" and "-" only.
    static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}_-]+$"));
    // An empty name fails the pattern's "+". A name differing only in case from an existing row,
    // such as "review" beside "Review", is refused as well.
    if (!allowed.match(name).hasMatch() || reasonNames.contains(name, Qt::CaseInsensitive)) {
        QMessageBox::critical(this, CommonConstants::errorTitle(), tr("Invalid signing reason"));
        return;
    }
    SigningReasonRecord reason;
    reason.name = name;
    // The blank record only supplies the name: with stored false, addRow ignores its order, active
    // flag and ID.
    addRow(ui->gridLayout->rowCount(), reason, false);
}

void SigningCfgPanel::save()
{
    QList<SigningReasonRecord*> reasons;
    // Each row has exactly one check box directly inside the container, so the boxes enumerate the
    // rows, the new unsaved ones included.
    const QList<QCheckBox*> boxes = ui->container->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QCheckBox* box : boxes) {
        auto* reason = new SigningReasonRecord;
        // "active_Review" minus the seven prefix characters gives "Review".
        reason->name = box->objectName().mid(activePrefix.length());
        const auto* order = ui->container->findChild<QSpinBox*>(orderPrefix + reason->name);
        // A row whose spin box cannot be found is saved with order 0.
        reason->iOrder = order ? order->value() : 0;
        reason->active = box->isChecked() ? 1 : 0;
        reasons << reason;
    }
    // The rows stay as they are after saving; a reason added on this page gets its ID tip only
    // when the page is loaded again.
    if (db->updateSigningReasons(reasons))
        QMessageBox::information(this, CommonConstants::successTitle(),
                                 tr("Signing configuration is successfully updated"));
    else
        QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
    qDeleteAll(reasons);
}
