#ifndef ADMINHELP_H
#define ADMINHELP_H

#include "assistant.h"

#include <QObject>

// The management tool's context help: its help identifiers (the key names
// are the identifiers of its help collection) and where that collection lies.
namespace AdminHelp {
Q_NAMESPACE

enum class HelpId {
    MainWindow = 0,
    LoginDialog = 1,
    UserPanel = 2,
    SystemPanel = 3,
    SecurityPolicyPanel = 4,
    SigningConfigurationPanel = 5,
    ReportOptionPanel = 6,
    AuditPanel = 8,
    MaintenancePanel = 9
};
Q_ENUM_NS(HelpId)

// "korvalin-admin.qhc" with the tool's own namespace; the tool has no
// setting that turns help on focus off.
HelpCollection collection();

} // namespace AdminHelp

#endif // ADMINHELP_H
