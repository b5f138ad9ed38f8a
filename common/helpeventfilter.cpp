#include "helpeventfilter.h"

#include "assistant.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

HelpEventFilter::HelpEventFilter(Assistant *assistant, const QString &helpId, QWidget *widget)
    : QObject(widget)
    , id(helpId)
    , widget(widget)
    , savedFocusPolicy(widget->focusPolicy())
{
    if (widget->isWindow())
        widget->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog itself must be able to take focus to report it.
    if (savedFocusPolicy != Qt::StrongFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    widget->installEventFilter(this);
    connect(this, &HelpEventFilter::helpIdFocusChanged, assistant, &Assistant::activateIdentifierOnFocus);
    connect(this, &HelpEventFilter::helpIdKeyPressed, assistant, &Assistant::activateIdentifier);
}

HelpEventFilter::~HelpEventFilter()
{
    // A widget deleting its children has taken this one off its list already:
    // it is going, and is left alone.
    if (widget->children().contains(this)) {
        widget->setFocusPolicy(savedFocusPolicy);
        widget->removeEventFilter(this);
    }
}

bool HelpEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        emit helpIdFocusChanged(id);
        qDebug() << "Help focus in event";
    } else if (event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        emit helpIdKeyPressed(id);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
