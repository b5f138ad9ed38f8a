/*
 * Builds the navigation column from its form, paints it dark with gray and white text, and turns
 * each button click or utilities menu choice into one of the class's signals. updateContent reads
 * the connection. With an open database it enables the page buttons and shows the login name with
 * a log-out button; otherwise it disables them and shows a log-in button. The single sign-in/out
 * button is told apart only by its text.
 */
#include "sidebar.h"
#include "ui_sidebar.h"

#include "korvalindb.h"

#include <QAction>
#include <QMenu>
#include <QPalette>

namespace {

// Only the sidebar frame and its direct tool button children get the dark background; the text
// colours come from the palette set in the constructor.
const char StyleSheet[] = "#Sidebar, #Sidebar>QToolButton {background: #454547;}";

} // namespace

Sidebar::Sidebar(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , signInText(tr("LOG IN"))
    , signOutText(tr("LOG OUT"))
    , ui(new Ui::Sidebar)
    , db(db)
{
    ui->setupUi(this);
    // Set after the texts: a button's text replaces its shortcut.
    ui->helpButton->setShortcut(QKeySequence(Qt::Key_F1));
    // Built before the palette pass, so the menu, a child of this frame, is among the widgets that
    // get the sidebar's colours.
    buildUtilitiesMenu();

    // Fits within 188 by 30 pixels without distortion: a wide image is limited by the 188, a tall
    // one by the 30.
    ui->vkdLogo->setPixmap(QPixmap(QStringLiteral(":/images/VKD-logo-with-text.png"))
                               .scaled(188, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    setStyleSheet(QLatin1String(StyleSheet));
    QPalette colours = palette();
    // Only the active and inactive groups change; disabled widgets keep their default disabled
    // colours, so a disabled page button still looks different from an enabled one.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        colours.setColor(group, QPalette::WindowText, Qt::gray);
        colours.setColor(group, QPalette::ButtonText, Qt::white);
    }
    setPalette(colours);
    // Every descendant widget, the utilities menu included, gets the same palette set on it
    // directly.
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        widget->setPalette(colours);

    // Shows the starting state: with a null or closed database the page buttons start disabled and
    // the button reads LOG IN.
    updateContent();

    connect(ui->signInOutButton, &QToolButton::clicked, this, &Sidebar::onSignInOutClicked);
    connect(ui->usersButton, &QToolButton::clicked, this, &Sidebar::usersClicked);
    connect(ui->systemButton, &QToolButton::clicked, this, &Sidebar::systemClicked);
    connect(ui->auditButton, &QToolButton::clicked, this, &Sidebar::auditClicked);
    connect(ui->maintenanceButton, &QToolButton::clicked, this, &Sidebar::maintenanceClicked);
    connect(ui->helpButton, &QToolButton::clicked, this, &Sidebar::helpClicked);
    connect(ui->exitButton, &QToolButton::clicked, this, &Sidebar::exitRequested);
}

Sidebar::~Sidebar()
{
    delete ui;
}

void Sidebar::buildUtilitiesMenu()
{
    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);

    runInBackgroundAction = new QAction(tr("Run App In Background"), this);
    runInBackgroundAction->setToolTip(tr("Run the application in the background"));
    lockScreenAction = new QAction(QIcon(QStringLiteral(":/images/lock-screen-dimgray.png")),
                                   tr("Lock Screen"), this);
    lockScreenAction->setToolTip(tr("Lock the application screeen"));
    changePasswordAction = new QAction(QIcon(QStringLiteral(":/images/key-darkgray.png")),
                                       tr("Change Password..."), this);
    changePasswordAction->setToolTip(tr("Change the password of the user currently logged in"));

    menu->addAction(runInBackgroundAction);
    menu->addSeparator();
    menu->addAction(lockScreenAction);
    menu->addAction(changePasswordAction);

    connect(runInBackgroundAction, &QAction::triggered, this, &Sidebar::runAppInBgRequested);
    connect(lockScreenAction, &QAction::triggered, this, &Sidebar::lockScreenRequested);
    connect(changePasswordAction, &QAction::triggered, this, &Sidebar::changePwdRequested);

    ui->utilitiesButton->setMenu(menu);
    ui->utilitiesButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The whole button opens the menu, not only its arrow.
    connect(ui->utilitiesButton, &QToolButton::clicked, ui->utilitiesButton, &QToolButton::showMenu);
    // Closing the menu, whether by a choice or by dismissal, hands keyboard focus back to the
    // sidebar.
    connect(menu, &QMenu::aboutToHide, this, [this] { setFocus(); });
}

void Sidebar::updateContent()
{
    // A null db is treated like a closed connection.
    if (db && db->isOpen()) {
        enableNavigation();
        showSignInState(QStringLiteral(":/images/user-84ff82.png"),
                        tr("Logged in as ") + db->currentLoginName(),
                        QStringLiteral(":/images/logout-white.png"),
                        QStringLiteral(":/images/logout-darkgray.png"), signOutText);
    } else {
        disableNavigation();
        showSignInState(QStringLiteral(":/images/user-darkgray.png"), tr("Not logged in"),
                        QStringLiteral(":/images/login-white.png"),
                        QStringLiteral(":/images/login-darkgray.png"), signInText);
    }
}

void Sidebar::showSignInState(const QString& userIcon, const QString& name, const QString& buttonIcon,
                              const QString& disabledButtonIcon, const QString& buttonText)
{
    // While disabled, the sign-in/out button shows the dark gray file registered for the disabled
    // mode instead of a greyed copy of the white icon.
    ui->displayIcon->setPixmap(QPixmap(userIcon));
    ui->displayName->setText(name);
    QIcon icon(buttonIcon);
    icon.addFile(disabledButtonIcon, QSize(), QIcon::Disabled);
    ui->signInOutButton->setIcon(icon);
    ui->signInOutButton->setText(buttonText);
}

void Sidebar::setPageButtonsEnabled(bool enabled)
{
    ui->usersButton->setEnabled(enabled);
    ui->systemButton->setEnabled(enabled);
    ui->auditButton->setEnabled(enabled);
    // Maintenance needs both flags: with navigation enabled but maintenanceAllowed false it stays
    // disabled. The flag is read only here, so a change takes effect at the next enable or
    // disable.
    ui->maintenanceButton->setEnabled(enabled && maintenanceAllowed);
    ui->utilitiesButton->setEnabled(enabled);
}

void Sidebar::disableNavigation()
{
    setPageButtonsEnabled(false);
}

void Sidebar::enableNavigation()
{
    setPageButtonsEnabled(true);
}

void Sidebar::disableSignInOut()
{
    ui->signInOutButton->setEnabled(false);
}

void Sidebar::enableSignInOut()
{
    ui->signInOutButton->setEnabled(true);
}

void Sidebar::onSignInOutClicked()
{
    // The button's current text picks the signal. It matches only when showSignInState set exactly
    // signInText or signOutText; any other text emits nothing.
    const QString text = ui->signInOutButton->text();
    if (text == signInText)
        emit signInClicked();
    else if (text == signOutText)
        emit signOutClicked();
}
