#ifndef SETTINGDIALOG_H
#define SETTINGDIALOG_H

#include <QDialog>
#include <QScopedPointer>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QAbstractItemDelegate;
class QAbstractItemModel;
QT_END_NAMESPACE

namespace Ui {
class SettingDialog;
}

// The "Options" dialog: the setting tree, edited in place. There is no Cancel,
// since every edit reaches the items at once.
class SettingDialog : public QDialog
{
    Q_OBJECT

public:
    SettingDialog(QAbstractItemModel *model, QAbstractItemDelegate *delegate,
                  QWidget *parent = nullptr);
    ~SettingDialog() override;

private slots:
    void onRestoreDefaults(QAbstractButton *button);

private:
    QScopedPointer<Ui::SettingDialog> ui;
};

#endif // SETTINGDIALOG_H
