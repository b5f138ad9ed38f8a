#ifndef FAKEHELPVIEWER_H
#define FAKEHELPVIEWER_H

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the help viewer "assistant" beside the test program: a
// script that records its arguments, its process id, its starts and every
// line it is sent into a folder of the test's (KORVALIN_FAKE_VIEWER_DIR).
class FakeHelpViewer
{
public:
    // Writes the script beside the test program; false when it cannot.
    static bool install()
    {
        static const char script[] = R"(#!/bin/sh
out="$KORVALIN_FAKE_VIEWER_DIR"
echo $$ > "$out/pid"
echo started >> "$out/starts"
for a in "$@"; do printf '%s\n' "$a"; done > "$out/args"
while IFS= read -r line; do printf '%s\n' "$line" >> "$out/lines"; done
)";
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/assistant"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) < 0)
            return false;
        file.close();
        return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }

    // The viewers started from now on record into a new, empty folder.
    FakeHelpViewer() { qputenv("KORVALIN_FAKE_VIEWER_DIR", records.path().toLocal8Bit()); }

    QStringList sentLines() const { return linesOf("lines"); }
    QStringList arguments() const { return linesOf("args"); }
    int starts() const { return linesOf("starts").size(); }
    qint64 processId() const { return linesOf("pid").value(0).toLongLong(); }

private:
    QStringList linesOf(const char* name) const
    {
        QFile file(records.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir records;
};

#endif // FAKEHELPVIEWER_H
