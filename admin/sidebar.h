#ifndef SIDEBAR_H
#define SIDEBAR_H

#include <QFrame>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class Korvalindb;

namespace Ui {
class Sidebar;
}

// The dark navigation column of the management tool's window: who is signed
// in, LOG IN / LOG OUT, the page buttons, the UTILITIES menu, HELP, EXIT and
// the logo. It decides nothing: each button only emits a signal for the main
// window. What is enabled follows the sign-in, whether maintenance is
// allowed for it, and the backup and restore runs.
class Sidebar : public QFrame
{
    Q_OBJECT

public:
    Sidebar(Korvalindb* db, QWidget* parent = nullptr);
    ~Sidebar() override;

    // Set after each sign-in: maintenance only for a database server on this
    // computer.
    void setMaintenanceAllowed(bool allowed) { maintenanceAllowed = allowed; }
    bool isMaintenanceAllowed() const { return maintenanceAllowed; }

    void disableNavigation();
    void enableNavigation();
    void disableSignInOut();
    void enableSignInOut();

public slots:
    // Shows whether a user is signed in, and who.
    void updateContent();

signals:
    void signInClicked();
    void signOutClicked();
    void usersClicked();
    void systemClicked();
    void auditClicked();
    void maintenanceClicked();
    void helpClicked();
    void runAppInBgRequested();
    void lockScreenRequested();
    void changePwdRequested();
    void exitRequested();

private slots:
    void onSignInOutClicked();

private:
    void buildUtilitiesMenu();
    void setPageButtonsEnabled(bool enabled);
    void showSignInState(const QString& userIcon, const QString& name, const QString& buttonIcon,
                         const QString& disabledButtonIcon, const QString& buttonText);

    const QString signInText;
    const QString signOutText;
    Ui::Sidebar* ui;
    Korvalindb* db;
    bool maintenanceAllowed = true;
    QAction* lockScreenAction = nullptr;
    QAction* runInBackgroundAction = nullptr;
    QAction* changePasswordAction = nullptr;
};

#endif // SIDEBAR_H
