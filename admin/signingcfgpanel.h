#ifndef SIGNINGCFGPANEL_H
#define SIGNINGCFGPANEL_H

#include <QFrame>
#include <QString>
#include <QStringList>

class Korvalindb;
struct SigningReasonRecord;

namespace Ui {
class SigningCfgPanel;
}

// The signing reasons page of the system configuration: one row per reason
// with its place in the signing order and whether signers are offered it,
// and new reasons. Reasons are never renamed or removed. Each row's widgets
// are named after the reason: "name_", "order_" and "active_" + name.
class SigningCfgPanel : public QFrame
{
    Q_OBJECT

public:
    SigningCfgPanel(Korvalindb* db, QWidget* parent = nullptr);
    ~SigningCfgPanel() override;

    // Adds the stored reasons' rows; called on an empty page.
    void load();
    // Removes every reason row; the grid keeps its row count.
    void clear();

public slots:
    // Asks for a new reason and adds its row, stored with the next Apply.
    void addReason();
    void save();

private:
    void addRow(int row, const SigningReasonRecord& reason, bool stored);

    const QString orderTip;
    const QString activeTip;
    Ui::SigningCfgPanel* ui;
    Korvalindb* db;
    QStringList reasonNames;
};

#endif // SIGNINGCFGPANEL_H
