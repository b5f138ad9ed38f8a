#ifndef SYSTEMPANEL_H
#define SYSTEMPANEL_H

#include <QFrame>
#include <QModelIndex>

class Korvalindb;
class ReportCfgPanel;
class SecurityCfgPanel;
class SigningCfgPanel;

namespace Ui {
class SystemPanel;
}

// The system configuration page: a list on the left chooses the security
// policy, signing reasons or report options page. It follows the connection:
// loaded while one is open, disabled and at the defaults otherwise. Each page
// saves itself.
class SystemPanel : public QFrame
{
    Q_OBJECT

public:
    SystemPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~SystemPanel() override;

    // After creation, each sign-in and each sign-out.
    void updateConnectionState();
    // Each time the page shows: a dead connection disables and resets it.
    void checkConnection();

public slots:
    void onRowChanged(const QModelIndex& current, const QModelIndex& previous);

signals:
    // Minutes, from the security page.
    void inactivityTimeoutAvail(int value);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void closeConnection();

    Ui::SystemPanel* ui;
    SecurityCfgPanel* securityPanel;
    SigningCfgPanel* signingPanel;
    ReportCfgPanel* reportPanel;
    Korvalindb* db;
};

#endif // SYSTEMPANEL_H
