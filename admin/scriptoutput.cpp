/*
 * Turns the lines printed by the backup and restore scripts into a kind, a display colour, a log
 * level and an overall verdict. classify matches the markers, and colour and log work only from
 * the kind it returns. succeeded combines classify with the exit state, so a change to classify's
 * precedence changes the colour, the log level and the verdict alike. successDetail and linesWith
 * pull text back out of the lines a run has collected.
 */
#include "scriptoutput.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>

namespace ScriptOutput {

namespace {

// Shared by classify and succeeded; successDetail uses its own pattern, which also needs a space
// after the marker.
const QString SuccessMarker = QStringLiteral("***SUCCESS:");

bool isRoleLine(const QString& line)
{
    // Per line: the line's end is not part of it.
    static const QRegularExpression role(QStringLiteral("ERROR:.+role.+already exists"));
    return role.match(line).hasMatch();
}

} // namespace

LineKind classify(const QString& line)
{
    // Error markers win over the others, so "ERROR: x WARNING: y" is an Error; a role-exists line
    // falls through and, with no other marker, ends up Plain.
    if ((line.contains(QLatin1String("ERROR:")) || line.contains(QLatin1String("FATAL:")))
        && !isRoleLine(line))
        return LineKind::Error;
    if (line.contains(QLatin1String("WARNING:")))
        return LineKind::Warning;
    if (line.contains(SuccessMarker))
        return LineKind::Success;
    return LineKind::Plain;
}

QColor colour(LineKind kind, QProcess::ProcessChannel channel)
{
    switch (kind) {
    case LineKind::Error:
        return Qt::red;
    case LineKind::Warning:
        return Qt::darkRed;
    case LineKind::Success:
        return Qt::darkGreen;
    case LineKind::Plain:
        break;
    }
    // Plain lines take their channel's colour; marked lines look the same on either channel.
    return channel == QProcess::StandardError ? Qt::darkGray : Qt::black;
}

void log(const QString& line, LineKind kind)
{
    switch (kind) {
    case LineKind::Error:
        qCritical().noquote() << line;
        break;
    case LineKind::Warning:
        qWarning().noquote() << line;
        break;
    default:
        qInfo().noquote() << line;
        break;
    }
}

void append(QTextEdit* view, const QString& line, const QColor& colour)
{
    view->setTextColor(colour);
    view->append(line);
}

bool succeeded(const QStringList& lines, int exitCode, QProcess::ExitStatus status)
{
    // A crash or a nonzero exit fails the run before any line is looked at.
    if (status != QProcess::NormalExit || exitCode != 0)
        return false;
    bool success = false;
    for (const QString& line : lines) {
        // An error line anywhere fails the run, even one that comes after a success line.
        if (classify(line) == LineKind::Error)
            return false;
        if (line.contains(SuccessMarker))
            success = true;
    }
    // No success marker at all, as with empty output, also counts as failure.
    return success;
}

QString successDetail(const QStringList& lines)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\*\\*SUCCESS: .+$"));
    // Searches from the end so the last success line wins; the pattern needs at least one
    // character after the space, so a bare "***SUCCESS: " is skipped.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (pattern.match(lines.at(i)).hasMatch()) {
            QString detail = lines.at(i);
            // remove drops every occurrence of the prefix in the line, not only the first.
            return detail.remove(QStringLiteral("***SUCCESS: "));
        }
    }
    return QString();
}

QString linesWith(const QStringList& lines, const QStringList& markers)
{
    QString joined;
    for (const QString& line : lines) {
        for (const QString& marker : markers) {
            if (line.contains(marker)) {
                // The break adds a line once even when it holds several markers.
                joined += line;
                break;
            }
        }
    }
    return joined;
}

} // namespace ScriptOutput
