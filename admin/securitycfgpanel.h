#ifndef SECURITYCFGPANEL_H
#define SECURITYCFGPANEL_H

#include <QFrame>
#include <QMap>
#include <QString>

class Korvalindb;

namespace Ui {
class SecurityCfgPanel;
}

// The security policy page of the system configuration: minimum login name
// length, password validity and strength, failed sign-ins before the lock,
// and the inactivity time-out. It writes only these five values.
class SecurityCfgPanel : public QFrame
{
    Q_OBJECT

public:
    SecurityCfgPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~SecurityCfgPanel() override;

    // The stored values; a failed read leaves the page as it is.
    void load();
    // Back to the defaults.
    void clear();

public slots:
    void save();
    // The rule text of the chosen strength as the information button's tip.
    void changePwdStrengthDescription(const QString& pwdStrengthText);

signals:
    // Minutes, as stored: not clamped to the spin box's range.
    void inactivityTimeoutAvail(int value);

private:
    // 0 when no level has that text.
    int strengthLevel(const QString& text) const;

    Ui::SecurityCfgPanel* ui;
    Korvalindb* db;
    QMap<int, QString> pwdStrengthTexts;
};

#endif // SECURITYCFGPANEL_H
