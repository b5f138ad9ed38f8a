#ifndef MAINTENANCETESTSUPPORT_H
#define MAINTENANCETESTSUPPORT_H

// Shared by the backup and restore tests: scripts written beside the test
// program where the pages look for them, every log line kept with its level,
// the processes a script started, the colours of a log view's lines, and the
// maintenance audit read back.

#include "accounttestsupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <sys/types.h>

namespace MaintenanceTest {

// Writes "scripts/NAME" beside the test program: a shell script of body.
inline bool writeScript(const QString& name, const QString& body)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body.toUtf8() + '\n');
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                               | QFileDevice::ExeOther);
}

struct LogEntry
{
    QtMsgType type;
    QString text;
};

inline QList<LogEntry>& logEntries()
{
    static QList<LogEntry> entries;
    return entries;
}

inline void recordEntry(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    logEntries().append({type, message});
    AccountTest::recordMessage(type, context, message);
}

// Keeps every message with its level; the account helpers' lines too.
inline void captureLog()
{
    AccountTest::previousHandler() = qInstallMessageHandler(recordEntry);
}

inline bool logged(QtMsgType type, const QString& text)
{
    for (const LogEntry& entry : qAsConst(logEntries())) {
        if (entry.type == type && entry.text == text)
            return true;
    }
    return false;
}

// Processes of the group that still run (a killed one may stay a zombie
// until it is reaped).
inline int liveInGroup(pid_t group)
{
    int live = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": the name may hold blanks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z")
            ++live;
    }
    return live;
}

// The process's children, theirs, and so on.
inline QList<pid_t> descendants(pid_t pid)
{
    QList<pid_t> found;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& child : children.readAll().split(' ')) {
        if (child.trimmed().toInt() > 0) {
            found << pid_t(child.trimmed().toInt());
            found << descendants(found.last());
        }
    }
    return found;
}

// Each line of the view with the colour it was written in.
inline QList<QPair<QString, QColor>> viewLines(const QTextEdit* view)
{
    QList<QPair<QString, QColor>> lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty() && !block.next().isValid() && lines.isEmpty())
            continue;
        const QColor colour = block.begin() != block.end() ? block.begin().fragment().charFormat().foreground().color()
                                                           : QColor();
        lines.append({block.text(), colour});
    }
    return lines;
}

// The maintenance audit rows after the given id, each as
// "action login flag location notes".
inline QStringList maintenanceSince(int auditId)
{
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("superuser")));
    query.prepare(QStringLiteral("SELECT action, loginName, flag, fileLocation, notes FROM Maintenance_audit "
                                 "WHERE auditId > ? ORDER BY auditId"));
    query.addBindValue(auditId);
    QStringList rows;
    if (query.exec()) {
        while (query.next())
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString(), query.value(4).toString())
                        .trimmed();
    }
    return rows;
}

inline int lastMaintenanceId()
{
    return AccountTest::superValue(QStringLiteral("SELECT coalesce(max(auditId), 0) FROM Maintenance_audit")).toInt();
}

} // namespace MaintenanceTest

#endif // MAINTENANCETESTSUPPORT_H
