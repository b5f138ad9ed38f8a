// Opens 100,000 stored documents as the data browser does (a DocModel behind
// a DataProxyModel in a shown QTableView, sorted on the id descending, columns
// sized to their contents) and prints how long the first rows take to paint,
// how long filters and a sort over all rows take, the resident memory, and the
// longest pause of the event loop while the view scrolls from top to bottom.

#include "benchsupport.h"
#include "dataproxymodel.h"
#include "docmodel.h"
#include "filtercondition.h"
#include "recordstestsupport.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int DocumentCount = 100000;
constexpr int Originals = 10;           // stored through the library, then copied
constexpr int ChangedEvery = 1000;      // one row in so many fails the check
constexpr int SignedEvery = 10;         // one row in so many is signed

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// The originals copied row for row: the hash does not cover the id, so the
// copies stay valid. Then some rows changed and some signed.
bool fillDocuments(const QString &connection, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    const int copies = DocumentCount / Originals - 1;
    const QStringList statements{
        // The audit twin would only slow the copying down; nothing reads it here.
        QStringLiteral("ALTER TABLE Documents DISABLE TRIGGER USER"),
        QStringLiteral("ALTER TABLE SignedDocuments DISABLE TRIGGER USER"),
        QStringLiteral(
            "INSERT INTO Documents (dataId, batch, chemical, methodId, calibrationId, notes, "
            "fileName, contentId, acquiredBy, acquiredTime, locked, leftOnset, leftSingle, "
            "leftClear, centerOnset, centerSingle, centerClear, rightOnset, rightSingle, "
            "rightClear, uGroup, hash) "
            "SELECT dataId, batch, chemical, methodId, calibrationId, notes, fileName, "
            "contentId, acquiredBy, acquiredTime, locked, leftOnset, leftSingle, leftClear, "
            "centerOnset, centerSingle, centerClear, rightOnset, rightSingle, rightClear, "
            "uGroup, hash FROM Documents, generate_series(1, %1) ORDER BY generate_series")
            .arg(copies),
        QStringLiteral("UPDATE Documents SET leftClear = leftClear + 1 WHERE docId % %1 = 0")
            .arg(ChangedEvery),
        QStringLiteral(
            "INSERT INTO SignedDocuments (docId, signerId, signerFirstName, signerLastName, "
            "signingTime, signingReason, comments, docHMAC) "
            "SELECT docId, acquiredBy, 'Ann', 'Alder', acquiredTime + interval '1 day', "
            "'Approved', '', '00ff' FROM Documents WHERE docId % %1 = 0")
            .arg(SignedEvery),
        QStringLiteral("ALTER TABLE Documents ENABLE TRIGGER USER"),
        QStringLiteral("ALTER TABLE SignedDocuments ENABLE TRIGGER USER"),
        QStringLiteral("VACUUM ANALYZE"),
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            *error = statement + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

// Runs the event loop until the view has painted rows.
qint64 untilPainted(QTableView &view, QElapsedTimer &clock)
{
    struct PaintWatch : QObject
    {
        bool painted = false;
        const QAbstractItemModel *model = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && model->rowCount() > 0)
                painted = true;
            return false;
        }
    } watch;
    watch.model = view.model();
    view.viewport()->installEventFilter(&watch);
    while (!watch.painted && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The paint event has been handled once processEvents returns.
    QCoreApplication::processEvents();
    view.viewport()->removeEventFilter(&watch);
    return clock.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString error;
    if (!PgTestServer::load(&error))
        return fail(error);
    AccountTest::configureSystemPassword();
    const QString login = QStringLiteral("bench_browser");
    const QString password = QStringLiteral("Bench'pw1");
    if (PgTestServer::createUser(login, password, PermViewData | PermOperate | PermSign | PermCalibrate,
                                 &error) < 1)
        return fail(error);
    {
        QSqlDatabase super = PgTestServer::openAsSuperuser(QStringLiteral("superuser"));
        if (!super.isOpen())
            return fail(super.lastError().text());
    }

    Settings settings;
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!DocumentTest::signIn(db, login, password))
        return fail(db.lastError());

    QTemporaryDir dir;
    RecordsTest::Setup setup;
    if (!RecordsTest::storeSetup(db, dir.path(), setup, &error))
        return fail(error);
    const QStringList chemicals{
        QStringLiteral("Vanillin"), QStringLiteral("Benzoic acid"), QStringLiteral("Caffeine"),
        QStringLiteral("Acetanilide"), QStringLiteral("Phenacetin"), QStringLiteral("Sulfanilamide"),
        QStringLiteral("Sulfapyridine"), QStringLiteral("Anthracene"), QStringLiteral("Urea"),
        QStringLiteral("Saccharin")};
    const QDateTime start(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < Originals; ++i) {
        DocRecord record = RecordsTest::document(setup, chemicals.at(i), start.addSecs(i * 3571));
        record.leftClear = 80.0f + 20.0f * float(i);
        if (RecordsTest::storeDocument(db, record) < 0)
            return fail(db.lastError());
    }
    out() << "Storing " << DocumentCount << " documents..." << Qt::endl;
    if (!fillDocuments(QStringLiteral("superuser"), &error))
        return fail(error);

    QElapsedTimer clock;
    clock.start();
    DocModel model(&db, nullptr);
    DataProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    QTableView view;
    view.resize(1280, 800);
    view.setAlternatingRowColors(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.verticalHeader()->hide();
    view.setModel(&proxy);
    view.setSortingEnabled(true);
    view.sortByColumn(DocModel::DocIdColumn, Qt::DescendingOrder);
    if (!model.load(false))
        return fail(QStringLiteral("load failed"));
    const qint64 loaded = clock.nsecsElapsed();
    view.horizontalHeader()->setStretchLastSection(false);
    view.resizeColumnsToContents();
    view.horizontalHeader()->setStretchLastSection(true);
    view.show();
    const qint64 firstPaint = untilPainted(view, clock);
    out() << QStringLiteral("Query run and first rows loaded:   %1 ms\n").arg(ms(loaded), 8, 'f', 1);
    out() << QStringLiteral("First rows painted:                %1 ms\n").arg(ms(firstPaint), 8, 'f', 1);

    clock.restart();
    while (proxy.canFetchMore(QModelIndex()))
        proxy.fetchMore(QModelIndex());
    QCoreApplication::processEvents();
    out() << QStringLiteral("All %1 rows fetched into the view: %2 ms\n")
                 .arg(proxy.rowCount()).arg(ms(clock.nsecsElapsed()), 8, 'f', 1);

    FilterCondition text;
    text.enabled = true;
    text.column = DocModel::ChemicalColumn;
    text.type = QMetaType::QString;
    text.lowerValue = QStringLiteral("vanil");
    QList<FilterCondition *> conditions{&text};
    clock.restart();
    proxy.setConditions(&conditions);
    QCoreApplication::processEvents();
    out() << QStringLiteral("Text filter (%1 rows kept):     %2 ms\n")
                 .arg(proxy.rowCount(), 6).arg(ms(clock.nsecsElapsed()), 8, 'f', 1);

    FilterCondition range;
    range.enabled = true;
    range.column = DocModel::LeftOnsetColumn + 2;   // left clear point
    range.type = QMetaType::Float;
    range.lowerValue = 119.5;
    range.upperValue = 160.5;
    conditions = {&range};
    clock.restart();
    proxy.setConditions(&conditions);
    QCoreApplication::processEvents();
    out() << QStringLiteral("Float range filter (%1 rows kept): %2 ms\n")
                 .arg(proxy.rowCount(), 6).arg(ms(clock.nsecsElapsed()), 8, 'f', 1);
    proxy.setConditions(nullptr);
    QCoreApplication::processEvents();

    clock.restart();
    view.sortByColumn(DocModel::AcquiredTimeColumn, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    out() << QStringLiteral("Sort by \"Acquired Time\":           %1 ms\n")
                 .arg(ms(clock.nsecsElapsed()), 8, 'f', 1);
    view.sortByColumn(DocModel::DocIdColumn, Qt::DescendingOrder);
    QCoreApplication::processEvents();

    out() << QStringLiteral("Resident memory:                   %1 MB\n")
                 .arg(double(statusKiB("VmRSS")) / 1024.0, 8, 'f', 1);

    // From top to bottom, as a user drags the scroll bar: about 500 steps,
    // each painted with its integrity icons before the next.
    QScrollBar *bar = view.verticalScrollBar();
    const int step = qMax(bar->pageStep(), (bar->maximum() - bar->minimum()) / 500);
    qint64 longest = 0;
    int steps = 0;
    QElapsedTimer total;
    total.start();
    for (int value = bar->minimum(); value <= bar->maximum(); value += step) {
        clock.restart();
        bar->setValue(value);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        longest = qMax(longest, clock.nsecsElapsed());
        ++steps;
    }
    out() << QStringLiteral("Scrolled to the bottom in %1 steps: %2 ms; longest pause %3 ms\n")
                 .arg(steps).arg(ms(total.nsecsElapsed()), 0, 'f', 1).arg(ms(longest), 0, 'f', 1);

    view.hide();
    db.signout(QString());
    db.disconnect();
    return 0;
}
