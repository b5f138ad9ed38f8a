#ifndef HELPMAPPER_H
#define HELPMAPPER_H

#include "assistant.h"

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <type_traits>

QT_BEGIN_NAMESPACE
class QApplication;
class QWidget;
QT_END_NAMESPACE

// Context help of a program: its panels are registered by widget, its dialogs
// get a help event filter, and F1 or Help > Index shows the page of the panel
// or dialog in use. Help identifiers are the key names of a registered
// enumeration (HelpId for the main program; the management tool registers a
// set of its own), which the help collection knows as keyword identifiers.
// There is one mapper per process, made by the main window.
class HelpMapper : public QObject
{
    Q_OBJECT

public:
    // The main program's windows and panels.
    enum class HelpId {
        MainWindow = 0,
        AuthorizationDialog = 1,
        ConnectionDialog = 2,
        BrowseDataDialog = 3,
        BrowseAuditDialog = 4,
        OptionsDialog = 5,
        ControlFrame = 6,
        SampleInfoDialog = 7,
        SampleInfoGB = 8,
        OvenSettingDialog = 9,
        OvenSettingGB = 10,
        ThresholdDialog = 11,
        SystemNameDialog = 12,
        AutoCameraAlignDialog = 13,
        ExposureDialog = 14,
        ImageSettingDialog = 15,
        DetectorSettingDialog = 16,
        CalibrateTemperatureDialog = 17,
        MovieControl = 18,
        TerminalPanel = 19,
        ImageLabel = 20,
        ThermometerDisplay = 21,
        StateDisplay = 22,
        MeltPlot = 23,
        TemperaturePlot = 24,
        StatusView = 25,
        Installation = 26
    };
    Q_ENUM(HelpId)

    // Remembers the main window, makes the help viewer's Assistant (a child
    // of the main window) for the collection, and follows the application's
    // focus.
    HelpMapper(QWidget *mainWindow, QApplication *app, const HelpCollection &collection);
    // Ends the help viewer and forgets every registration.
    ~HelpMapper() override;

    // The main program's collection: the one of its mode ("korvalin-db.qhc"
    // in database mode, else "korvalin-sa.qhc"), following the setting
    // "Help/Context Sensitive".
    static HelpCollection mainProgramCollection();

    // The key name of a help identifier of any registered enumeration; empty
    // for a value without a key.
    template <typename Id, typename = std::enable_if_t<std::is_enum<Id>::value>>
    static QString helpIdText(Id id)
    {
        const char *key = QMetaEnum::fromType<Id>().valueToKey(int(id));
        return key ? QString::fromLatin1(key) : QString();
    }

    // The widget takes click focus, and its help identifier is shown while it
    // has the focus (replacing an earlier registration).
    template <typename Id, typename = std::enable_if_t<std::is_enum<Id>::value>>
    static void registerWidget(QWidget *widget, Id id)
    {
        registerWidget(widget, helpIdText(id));
    }
    static void registerWidget(QWidget *widget, const QString &helpId);

    // Gives a dialog its help event filter, replacing one installed before.
    // Nothing without a mapper, its viewer or the widget.
    template <typename Id, typename = std::enable_if_t<std::is_enum<Id>::value>>
    static void installHelpFilter(QWidget *widget, Id id)
    {
        installHelpFilter(widget, helpIdText(id));
    }
    static void installHelpFilter(QWidget *widget, const QString &helpId);

    // The page of the main window's focus widget when it is registered, else
    // the index page. Nothing without a viewer.
    static void showContextHelp();

    static Assistant *assistant();

private slots:
    void onFocusChanged(QWidget *old, QWidget *now);
};

#endif // HELPMAPPER_H
