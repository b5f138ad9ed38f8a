// A second main program of the same account, as far as its kept sign-out
// rows go: it keeps a row or stores the kept rows with the program's own
// class, connected to the test server, and waits for another program's step
// as long as it is told. Arguments: the folder of the test's settings store,
// the server's host and port, the lock wait in ms, then "keep LOGIN",
// "store", or "store-held", which prints "storing" before it stores a row
// and goes on once a line comes on its input. It prints "stepping" just
// before its step and "done" after it.
#include "keptsignoutaudit.h"
#include "postgresqldb.h"
#include "settingkeys.h"
#include "settingstestsupport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Holds the step inside the lock, where the row is being stored.
class HeldDb : public PostgreSQLdb
{
public:
    using PostgreSQLdb::PostgreSQLdb;

    bool addKeptLogoutRecord(const QString& loginName, const QString& comments) override
    {
        out() << "storing\n";
        out().flush();
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return false;
        return PostgreSQLdb::addKeptLogoutRecord(loginName, comments);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingKeys::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingKeys::ApplicationName));
    const QStringList args = app.arguments().mid(1);
    const QString step = args.value(4);
    const bool keep = args.size() == 6 && step == QLatin1String("keep");
    const bool held = step == QLatin1String("store-held");
    if (!keep && !(args.size() == 5 && (held || step == QLatin1String("store")))) {
        out() << "usage: STORE-FOLDER HOST PORT LOCK-WAIT-MS keep LOGIN | store | store-held\n";
        return 1;
    }
    redirectUserStore(args.at(0));
    const QString source = QStringLiteral("keptsignouthelper");
    std::unique_ptr<PostgreSQLdb> db = held ? std::make_unique<HeldDb>(source)
                                            : std::make_unique<PostgreSQLdb>(source);
    if (!db->connect(args.at(1), args.at(2).toInt())) {
        out() << "no connection: " << db->lastError() << '\n';
        return 2;
    }
    KeptSignOutAudit rows(db.get(), args.at(3).toInt());
    out() << "stepping\n";
    out().flush();
    if (keep)
        rows.keep(args.at(5), QString(), QDateTime::currentDateTime());
    else
        rows.storeKept();
    out() << "done\n";
    return 0;
}
