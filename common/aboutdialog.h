#ifndef ABOUTDIALOG_H
#define ABOUTDIALOG_H

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// The About box of both programs: title, version and edition, build date,
// credits, a rights notice, links to the release notes and the licence text
// beside the program, the program's icon and the maker's title banner.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    AboutDialog(const QString &title, const QString &version, bool professionalEdition,
                QWidget *parent = nullptr);
    ~AboutDialog() override;

    // Replaces the rights notice.
    void setNoticeText(const QString &text);

    // The day the program was built, as "Mmm dd yyyy" with the day padded by
    // a blank ("Dec  5 2025").
    static QString buildDate();

private:
    Ui::AboutDialog *ui;
};

#endif // ABOUTDIALOG_H
