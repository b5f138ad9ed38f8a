#ifndef ADMINCONSTANTS_H
#define ADMINCONSTANTS_H

#include <QString>

// The management tool's names, its help collection and its own settings keys
// (all under "Admin/"). Message box titles are the shared ones of
// CommonConstants.
namespace AdminConstants {

// The source name of every sign-in and the "App:" log line.
inline constexpr char ApplicationName[] = "Korvalin-Admin";

// The file name another running instance is found by.
#ifdef Q_OS_WIN
inline constexpr char ImageName[] = "admin.exe";
#else
inline constexpr char ImageName[] = "admin";
#endif

// Context help: a collection of its own in the "doc" folder beside the program.
inline constexpr char HelpCollectionFile[] = "korvalin-admin.qhc";
inline constexpr char HelpNamespace[] = "com.vaskerundorlemquistabylon.korvalin-admin.227";

// The window-text colour of each page's heading label.
inline constexpr char HeadingColor[] = "#5894ed";

inline constexpr char GeometryMainWindow[] = "Admin/Geometry/MainWindow";
inline constexpr char BackupMode[] = "Admin/Maintenance/BackupMode";
inline constexpr char BackupLocation[] = "Admin/Maintenance/BackupLocation";
inline constexpr char BackupBasename[] = "Admin/Maintenance/Basename";
inline constexpr char BackupSuperuser[] = "Admin/Maintenance/Superuser";
inline constexpr char BackupStart[] = "Admin/Maintenance/Backup/Start";
inline constexpr char BackupRecurrence[] = "Admin/Maintenance/Backup/Recurrence";
inline constexpr char BackupNHours[] = "Admin/Maintenance/Backup/NHours";
inline constexpr char BackupNDays[] = "Admin/Maintenance/Backup/NDays";
inline constexpr char BackupNWeeks[] = "Admin/Maintenance/Backup/NWeeks";
inline constexpr char BackupNMonths[] = "Admin/Maintenance/Backup/NMonths";
inline constexpr char BackupDayOfWeek[] = "Admin/Maintenance/Backup/DayOfWeek";
inline constexpr char BackupDayOfMonth[] = "Admin/Maintenance/Backup/DayOfMonth";

// "Admin/Maintenance/BackupMode" of a scheduled backup.
inline constexpr int ScheduledBackupMode = 2;

} // namespace AdminConstants

// "VKD Korvalin-Admin": the window title, the tray's tool tip and Open
// action, the About dialog and the message about a running instance.
QString appDisplayName();

#endif // ADMINCONSTANTS_H
