/*
 * Swaps the form's placeholder pages for the security, signing and report pages, with one list row
 * per page whose row number is the page's index in the stack. updateConnectionState loads all
 * three while the database is open. Otherwise it disables the panel and clears the pages, as
 * checkConnection also does when the connection has died. The security page's timeout signal is
 * passed on unchanged.
 */
#include "systempanel.h"
#include "ui_systempanel.h"

#include "adminhelp.h"
#include "helpmapper.h"
#include "korvalindb.h"
#include "reportcfgpanel.h"
#include "securitycfgpanel.h"
#include "signingcfgpanel.h"

#include <QIcon>
#include <QListWidgetItem>

namespace {

constexpr int listWidth = 160;

QIcon entryIcon(const QString& normal, const QString& selected)
{
    QIcon icon(normal);
    icon.addFile(selected, QSize(), QIcon::Selected, QIcon::Off);
    return icon;
}

} // namespace

SystemPanel::SystemPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::SystemPanel)
    , db(db)
{
    ui->setupUi(this);
    // widget(0) returns null once the stack is empty, which ends the loop; removeWidget does not
    // delete, so each placeholder is deleted after it is taken out.
    while (QWidget* placeholder = ui->stackedWidget->widget(0)) {
        ui->stackedWidget->removeWidget(placeholder);
        delete placeholder;
    }

    // Created without a parent: addWidget below makes the stack their parent, which then deletes
    // them with the panel.
    securityPanel = new SecurityCfgPanel(db);
    reportPanel = new ReportCfgPanel(db);
    signingPanel = new SigningCfgPanel(db);
    // Every page opens the same help.
    for (QWidget* page : { static_cast<QWidget*>(securityPanel), static_cast<QWidget*>(signingPanel),
                           static_cast<QWidget*>(reportPanel) }) {
        // Stack order is security, signing, report, the same order as the list rows added below;
        // onRowChanged depends on that match.
        ui->stackedWidget->addWidget(page);
        HelpMapper::registerWidget(page, AdminHelp::HelpId::SystemPanel);
    }

    // A row is its page's index in the stack.
    new QListWidgetItem(entryIcon(QStringLiteral(":/images/security-darkgray.png"),
                                  QStringLiteral(":/images/security-white.png")),
                        tr("Security Policy"), ui->itemList);
    new QListWidgetItem(entryIcon(QStringLiteral(":/images/signing-darkgray.png"),
                                  QStringLiteral(":/images/signing-white.png")),
                        tr("Signing Configuration"), ui->itemList);
    new QListWidgetItem(entryIcon(QStringLiteral(":/images/docs-darkgray.png"),
                                  QStringLiteral(":/images/docs-white.png")),
                        tr("Report Options"), ui->itemList);
    // The entries stay readable when the list's 160 pixels are too few for them.
    ui->itemList->setMinimumWidth(ui->itemList->sizeHintForColumn(0) + 2 * ui->itemList->frameWidth());
    // The list starts at listWidth, 160 pixels, beside the pages.
    ui->splitter->setSizes({ listWidth, 0 });

    connect(ui->itemList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SystemPanel::onRowChanged);
    connect(securityPanel, &SecurityCfgPanel::inactivityTimeoutAvail, this, &SystemPanel::inactivityTimeoutAvail);

    // Connected before this call, so selecting row 0 also switches the stack to the security page.
    ui->itemList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    HelpMapper::registerWidget(ui->itemList, AdminHelp::HelpId::SystemPanel);
}

SystemPanel::~SystemPanel()
{
    delete ui;
}

void SystemPanel::onRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous)
    ui->stackedWidget->setCurrentIndex(current.row());
}

void SystemPanel::focusInEvent(QFocusEvent* event)
{
    // Focus given to the panel goes on to the page list.
    ui->itemList->setFocus(Qt::OtherFocusReason);
    QFrame::focusInEvent(event);
}

void SystemPanel::closeConnection()
{
    // Disabled first, then every page goes back to its defaults, so no configuration of a closed
    // connection stays visible.
    setEnabled(false);
    securityPanel->clear();
    signingPanel->clear();
    reportPanel->clear();
}

void SystemPanel::updateConnectionState()
{
    if (!db->isOpen()) {
        closeConnection();
        return;
    }
    setEnabled(true);
    // A failed read leaves the security page with what it showed before.
    securityPanel->load();
    // The signing page adds rows: it loads onto an empty grid.
    signingPanel->clear();
    signingPanel->load();
    reportPanel->load();
    ui->itemList->setFocus(Qt::OtherFocusReason);
}

void SystemPanel::checkConnection()
{
    // Only a dead connection changes anything; a live one is not reloaded here.
    if (!db->isAlive())
        closeConnection();
}
