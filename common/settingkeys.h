#ifndef SETTINGKEYS_H
#define SETTINGKEYS_H

// The one set of names and keys of the main program's settings. A key is a
// group and a name joined by a slash.
namespace SettingKeys {

inline constexpr char OrganizationName[] = "Vaskerundorlemquistabylon";
inline constexpr char OrganizationDomain[] = "vaskerundorlemquistabylon.com";
inline constexpr char ApplicationName[] = "Korvalin2";

// The machine-wide mode switch, in a file beside the program.
inline constexpr char ConfigFileName[] = "kvcfg.ini";
inline constexpr char UseDatabase[] = "Database/UseDatabase";

// Rows of the settings tables.
inline constexpr char DataSaveDirectory[] = "File/Data Save Directory";
inline constexpr char AutomaticSave[] = "File/Automatic Save";
inline constexpr char AutomaticSaveRT[] = "File/Automatic Save RT";
inline constexpr char DetectorLineColor[] = "Image/Detector Line Color";
inline constexpr char IntensityNormalization[] = "Plot/Intensity Normalization";
inline constexpr char LeftLineColor[] = "Plot/Left Line Color";
inline constexpr char CenterLineColor[] = "Plot/Center Line Color";
inline constexpr char RightLineColor[] = "Plot/Right Line Color";
inline constexpr char ShowMeltingPointAverage[] = "Report/Show Melting Point Average";
inline constexpr char ShowMeltPlots[] = "Report/Show Melt Plots";
inline constexpr char ShowCameraImages[] = "Report/Show Camera Images";
inline constexpr char DateFormatShort[] = "Format/Date Format (Short)";
inline constexpr char DateFormatLong[] = "Format/Date Format (Long)";
inline constexpr char TimeFormatShort[] = "Format/Time Format (Short)";
inline constexpr char TimeFormatLong[] = "Format/Time Format (Long)";
inline constexpr char NotifyExpiredTempCal[] = "Notification/Notify about Expired Temp Cal";
inline constexpr char ContextSensitiveHelp[] = "Help/Context Sensitive";

// Earlier name of ShowMeltingPointAverage, read only when the new key is missing.
inline constexpr char DisplayMeltingPointAverage[] = "Report/Display Melting Point Average";

// Keys that other code reads and writes directly on the per-user store.
inline constexpr char ServerIpAddress[] = "Database/Server IP address";
inline constexpr char ServerPortNumber[] = "Database/Server Port Number";
inline constexpr char HideServerOnSignIn[] = "User/Hide Server on SignIn";
inline constexpr char DocVisibleCols[] = "User/DocVisibleCols/";
inline constexpr char SignatureVisibleCols[] = "User/SignatureVisibleCols/";
inline constexpr char ExportOnMelting[] = "Export/OnMelting/";
inline constexpr char ExportOnSigning[] = "Export/OnSigning/";
inline constexpr char ExportOnDemand[] = "Export/OnDemand/";
inline constexpr char ExportEnabled[] = "Enabled";
inline constexpr char ExportProfileFileName[] = "ProfileFileName";

} // namespace SettingKeys

#endif // SETTINGKEYS_H
