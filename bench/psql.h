#ifndef BENCH_PSQL_H
#define BENCH_PSQL_H

#include "pgtestserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

// A role's psql on the throw-away server: one meta-command or statement, or
// one script file, and its output on success. The benchmarks set the
// database side against it.
class Psql
{
public:
    Psql(const QString &login, const QString &password)
        : m_login(login)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("PGPASSWORD"), password);
    }

    bool run(const QString &command, QString *output)
    {
        return runWith({ QStringLiteral("-c"), command }, output);
    }

    // A script, for statements too long for a command line.
    bool runFile(const QString &path, QString *output)
    {
        return runWith({ QStringLiteral("-f"), path }, output);
    }

    // A script that turns psql's \timing on: the milliseconds of each of its
    // statements as psql timed them (from sending the statement until its
    // whole result arrived, or the copy ended), without psql's own start-up,
    // sign-in or printing; false when it failed or timed nothing.
    bool runTimed(const QString &path, QVector<double> *milliseconds)
    {
        QString output;
        if (!runFile(path, &output))
            return false;
        static const QRegularExpression time(QStringLiteral("^Time: ([0-9]+[.,][0-9]+) ms"),
                                             QRegularExpression::MultilineOption);
        milliseconds->clear();
        for (auto match = time.globalMatch(output); match.hasNext();)
            *milliseconds << match.next().captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        return !milliseconds->isEmpty();
    }

    // Seconds that a psql run doing nothing takes (process start, sign-in,
    // one trivial statement); -1 when it failed.
    double startUp()
    {
        QString output;
        QElapsedTimer timer;
        timer.start();
        const bool ok = run(QStringLiteral("SELECT 1"), &output);
        return ok ? timer.nsecsElapsed() / 1e9 : -1.0;
    }

private:
    bool runWith(const QStringList &input, QString *output)
    {
        QProcess psql;
        psql.setProcessEnvironment(m_environment);
        psql.start(QStringLiteral("psql"),
                   QStringList{ QStringLiteral("-X"), QStringLiteral("-h"), PgTestServer::host(),
                                QStringLiteral("-p"), QString::number(PgTestServer::port()),
                                QStringLiteral("-U"), m_login, QStringLiteral("-d"),
                                PgTestServer::databaseName(), QStringLiteral("-v"),
                                QStringLiteral("ON_ERROR_STOP=1") }
                       + input);
        if (!psql.waitForFinished(-1) || psql.exitStatus() != QProcess::NormalExit
            || psql.exitCode() != 0) {
            QTextStream(stderr) << QStringLiteral("psql %1 failed: %2%3\n")
                                       .arg(input.join(QLatin1Char(' ')).left(200),
                                            psql.errorString(),
                                            QString::fromLocal8Bit(psql.readAllStandardError()));
            return false;
        }
        *output = QString::fromLocal8Bit(psql.readAllStandardOutput());
        return true;
    }

    QString m_login;
    QProcessEnvironment m_environment;
};

#endif // BENCH_PSQL_H
