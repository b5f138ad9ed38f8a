#ifndef AUDITTRAILDIALOG_H
#define AUDITTRAILDIALOG_H

#include <QDialog>

class AuditTrailPanel;
class Korvalindb;

// The main program's window around the audit trail panel. Its geometry is
// kept in the per-user settings whenever it ends.
class AuditTrailDialog : public QDialog
{
    Q_OBJECT

public:
    AuditTrailDialog(Korvalindb *db, QWidget *parent);

    AuditTrailPanel *panel() const { return m_panel; }

    // Stores the geometry: the Close button and Escape end the dialog without
    // a close event.
    void done(int result) override;

private:
    AuditTrailPanel *m_panel;
};

#endif // AUDITTRAILDIALOG_H
