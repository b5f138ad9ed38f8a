#ifndef ADMINUTILITIES_H
#define ADMINUTILITIES_H

#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

// True when the text is an IPv4 address of one of this computer's
// interfaces; host names and IPv6 addresses never are.
bool isLocalAddress(const QString& address);

// The whole text is one e-mail address (letters in any case).
bool isValidEmail(const QString& text);

// Puts double quotes around each component that holds a blank, for script
// command lines; the separator is the backslash when the path has one, else
// "/".
void quotePathComponents(QString& path);

// The backup countdown: "[N day(s) ]HH:MM:SS hrs".
QString formatRemainingTime(int seconds);

// Gives a page's heading label the pages' heading colour, active and inactive.
void setHeadingColor(QWidget* heading);
// A page's bold status line: red, grey while disabled.
void colourStatusLine(QLabel* line);

// The user's documents folder, as the program found it at its start.
QString documentsFolder();

#endif // ADMINUTILITIES_H
