#ifndef SCRIPTOUTPUT_H
#define SCRIPTOUTPUT_H

#include <QColor>
#include <QProcess>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QTextEdit;
QT_END_NAMESPACE

// What the backup and restore pages read in their scripts' lines: each line
// is classified, coloured and logged on its own by the markers
// "***SUCCESS:", "ERROR:", "FATAL:" and "WARNING:"; an error about a role
// that already exists is no error.
namespace ScriptOutput {

enum class LineKind { Plain, Success, Warning, Error };

LineKind classify(const QString& line);
// The channel's base colour (black, dark grey for standard error) unless the
// kind has its own.
QColor colour(LineKind kind, QProcess::ProcessChannel channel);
// Errors at critical level, warnings at warning level, the rest at info.
void log(const QString& line, LineKind kind);
// Appends the line to the log view in the colour.
void append(QTextEdit* view, const QString& line, const QColor& colour);

// A run succeeded when the script ended normally with exit code 0, printed a
// "***SUCCESS:" line and no error line.
bool succeeded(const QStringList& lines, int exitCode, QProcess::ExitStatus status);
// The text of the last "***SUCCESS: " line, empty when there is none.
QString successDetail(const QStringList& lines);
// Every line that holds one of the markers, joined without separators.
QString linesWith(const QStringList& lines, const QStringList& markers);

} // namespace ScriptOutput

#endif // SCRIPTOUTPUT_H
