/*
 * Shows an AuditTrailPanel in a top-level window with a Close button. The window's geometry is
 * taken from the stored settings when it opens and stored again in done, which the Close button
 * reaches through reject.
 */
#include "audittraildialog.h"

#include "audittrailpanel.h"
#include "settings.h"
#include "utilities.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QRect>
#include <QVBoxLayout>

namespace {

const QString geometryKey = QStringLiteral("Geometry/AuditDialogBox");

} // namespace

AuditTrailDialog::AuditTrailDialog(Korvalindb *db, QWidget *parent)
    : QDialog(parent)
    , m_panel(new AuditTrailPanel(db, nullptr))
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(buttons);

    setWindowFlags(Qt::Window);
    setWindowTitle(tr("Audit Trail"));
    setWindowIcon(QIcon(QStringLiteral(":/images/passFail-darkgray.png")));

    // A stored rectangle is passed through keepRectOnScreen before it is applied; with nothing
    // stored the window opens at 800 by 600.
    const QVariant stored = Settings::storedValue(geometryKey);
    if (stored.isValid()) {
        QRect rect = stored.toRect();
        keepRectOnScreen(this, rect);
        setGeometry(rect);
    } else {
        resize(800, 600);
    }
}

void AuditTrailDialog::done(int result)
{
    Settings::setStoredValue(geometryKey, geometry());
    QDialog::done(result);
}
