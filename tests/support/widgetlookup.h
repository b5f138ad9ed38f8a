#ifndef WIDGETLOOKUP_H
#define WIDGETLOOKUP_H

#include <QObject>
#include <QtGlobal>

// A form's widget (or any child) by object name. A missing one ends the test
// program: a renamed form object breaks every step that follows.
template <typename T>
T* childNamed(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("No child %s of the type asked for", name);
    return child;
}

#endif // WIDGETLOOKUP_H
