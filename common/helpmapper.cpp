/*
 * Keeps one help viewer and one table of widgets to help identifiers for the whole process, and
 * the static functions share them. The main window's mapper replaces any earlier viewer and table.
 * Registered panels are looked up by the focus widget on each focus change while the viewer runs,
 * and on request. The viewer is held through a guarded pointer, so if it is deleted with its
 * parent window it reads as null and every entry point does nothing.
 */
#include "helpmapper.h"

#include "commonconstants.h"
#include "helpeventfilter.h"
#include "settings.h"

#include <QApplication>
#include <QMap>
#include <QPointer>
#include <QWidget>

namespace {

// One help unit per process.
QPointer<QWidget> mainWindow;
QPointer<Assistant> theAssistant;
QMap<QWidget *, QString> helpWidgetMap;

const char IndexPage[] = "index.html";

} // namespace

HelpMapper::HelpMapper(QWidget *window, QApplication *app, const HelpCollection &collection)
    : QObject(window)
{
    mainWindow = window;
    // Deleting through the guarded pointer does nothing when there is no viewer yet, so a second
    // mapper replaces the viewer instead of adding one.
    delete theAssistant;
    theAssistant = new Assistant(collection, window);
    helpWidgetMap.clear();
    connect(app, &QApplication::focusChanged, this, &HelpMapper::onFocusChanged);
}

HelpMapper::~HelpMapper()
{
    delete theAssistant;
    helpWidgetMap.clear();
}

HelpCollection HelpMapper::mainProgramCollection()
{
    HelpCollection collection;
    collection.fileName = QLatin1String(Settings::useDatabase() ? CommonConstants::HelpCollectionDatabase
                                                                : CommonConstants::HelpCollectionStandAlone);
    collection.helpNamespace = QLatin1String(CommonConstants::HelpNamespace);
    collection.followsContextSetting = true;
    return collection;
}

void HelpMapper::registerWidget(QWidget *widget, const QString &helpId)
{
    if (!widget)
        return;
    widget->setFocusPolicy(Qt::ClickFocus);
    // Only a widget's first registration connects the removal, so registering it again replaces
    // the identifier without stacking handlers.
    if (!helpWidgetMap.contains(widget)) {
        // A widget that goes takes its entry with it, so that a later widget
        // at the same address is not taken for it.
        QObject::connect(widget, &QObject::destroyed, [widget] { helpWidgetMap.remove(widget); });
    }
    helpWidgetMap.insert(widget, helpId);
}

void HelpMapper::installHelpFilter(QWidget *widget, const QString &helpId)
{
    if (!mainWindow || !theAssistant || !widget)
        return;
    // A dialog run again gets one filter, not one more each time.
    delete widget->findChild<HelpEventFilter *>(QString(), Qt::FindDirectChildrenOnly);
    // The old filter's destructor has already restored the focus policy, so the new filter saves
    // the widget's own policy, not ClickFocus.
    new HelpEventFilter(theAssistant, helpId, widget);
}

void HelpMapper::showContextHelp()
{
    if (!theAssistant)
        return;
    QWidget *focus = mainWindow ? mainWindow->focusWidget() : nullptr;
    const auto it = helpWidgetMap.constFind(focus);
    // A null focus widget falls through to the index page, just as an unregistered widget does.
    if (focus && it != helpWidgetMap.constEnd())
        theAssistant->activateIdentifier(it.value());
    else
        theAssistant->showPage(QLatin1String(IndexPage));
}

Assistant *HelpMapper::assistant()
{
    return theAssistant;
}

void HelpMapper::onFocusChanged(QWidget *, QWidget *now)
{
    // Focus alone never starts the viewer: while none is running, focus changes are ignored.
    if (!now || !theAssistant || !theAssistant->isRunning())
        return;
    const auto it = helpWidgetMap.constFind(now);
    if (it != helpWidgetMap.constEnd())
        theAssistant->activateIdentifierOnFocus(it.value());
}
