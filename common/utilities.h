#ifndef UTILITIES_H
#define UTILITIES_H

#include <QByteArray>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QRect;
class QWidget;
QT_END_NAMESPACE

// Moves a restored window rectangle wholly into the available area of its
// screen, keeping its size unless it is larger than the screen.
void keepRectOnScreen(const QWidget *widget, QRect &rect);

// A list of integers as a count and the values, big-endian 32-bit each.
QByteArray intListToByteArray(const QList<int> &list);
// Empty when the bytes are short or damaged.
QList<int> intListFromByteArray(const QByteArray &bytes);

// The program-data directory and its export profile folder, created when
// missing; both end in a separator.
QString appDataDirectory();
QString exportProfileDirectory();

// A dotted IPv4 address of four numbers up to 255.
bool isValidIpAddress(const QString &text);

// The text reduced to what the instrument accepts: ASCII letters, digits and
// . @ # $ % ^ & ( ) -, as Latin-1 bytes.
QByteArray sanitizeToLatin1(const QString &text);

// Returns after msecs milliseconds, processing events meanwhile.
void waitWithEvents(int msecs);

#endif // UTILITIES_H
