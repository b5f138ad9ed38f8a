// Opens 10,000, 100,000 and 300,000 stored documents in the data browser
// (DataTableDialog, which loads its measurements when it is made), with the
// local time zone pinned as the program pins it, and sets each measure beside
// its baselines:
// - first rows painted, against psql running the browser's statement;
// - a text filter, against a plain QSortFilterProxyModel's fixed-string
//   filter over the same rows in a view like the browser's, and psql with
//   the filter as ILIKE;
// - a float range filter, against a plain proxy's range test;
// - the first sort by "Acquired Time" once all rows are loaded, which
//   converts the stored times, against a plain proxy over a plain
//   QSqlQueryModel of the same rows (which converts them as it compares) and
//   psql with ORDER BY acquiredTime;
// - the longest pause while the view scrolls from top to bottom, against
//   the view over the plain proxy.
// Each round runs in a fresh process, which reports the figures, and its
// peak and resident memory once all rows are fetched; in it the program and
// each baseline take turns going first. psql times each statement itself
// (\timing: from sending it until the whole result arrived, without its
// start-up, sign-in or printing; the rows go to /dev/null). Each figure is the
// median of the rounds' ratios with their range. Goal: first rows within 1.2
// of psql at 100,000 and 300,000 documents.

#include "benchsupport.h"
#include "dataproxymodel.h"
#include "datatabledialog.h"
#include "docmodel.h"
#include "filtercondition.h"
#include "psql.h"
#include "recordstestsupport.h"
#include "settings.h"
#include "systemlocale.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMap>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

const QVector<int> Sizes = inputsToRun(QVector<int>{ 10000, 100000, 300000 });
const int Rounds = roundsToRun(7);
constexpr double FirstRowsGoal = 1.2;
constexpr int GoalFrom = 100000;        // the first-rows goal holds from this size on
constexpr int Originals = 10;           // stored through the library, then copied
constexpr int ChangedEvery = 1000;      // one row in so many fails the check
constexpr int SignedEvery = 10;         // one row in so many is signed
const char TextFilter[] = "vanil";
constexpr float RangeLow = 119.5f;
constexpr float RangeHigh = 160.5f;
constexpr int LeftClearColumn = DocModel::LeftOnsetColumn + 2;
const char FirstRowsScript[] = "first.sql";
const char TextScript[] = "text.sql";
const char SortScript[] = "sort.sql";

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// The originals copied row for row up to count documents: the hash does not
// cover the id, so the copies stay valid. Of the new rows some are changed
// and some signed.
bool growDocuments(const QString &connection, const QList<int> &originals, int count,
                   QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    if (!query.exec(QStringLiteral("SELECT count(*), max(docId) FROM Documents")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    const int copies = (count - query.value(0).toInt()) / Originals;
    const int lastId = query.value(1).toInt();
    QStringList ids;
    for (int id : originals)
        ids << QString::number(id);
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
            "uGroup, hash FROM Documents, generate_series(1, %1) WHERE docId IN (%2) "
            "ORDER BY generate_series, docId")
            .arg(copies)
            .arg(ids.join(QLatin1Char(','))),
        QStringLiteral("UPDATE Documents SET leftClear = leftClear + 1 "
                       "WHERE docId > %1 AND docId % %2 = 0")
            .arg(lastId)
            .arg(ChangedEvery),
        QStringLiteral(
            "INSERT INTO SignedDocuments (docId, signerId, signerFirstName, signerLastName, "
            "signingTime, signingReason, comments, docHMAC) "
            "SELECT docId, acquiredBy, 'Ann', 'Alder', acquiredTime + interval '1 day', "
            "'Approved', '', '00ff' FROM Documents WHERE docId > %1 AND docId % %2 = 0")
            .arg(lastId)
            .arg(SignedEvery),
        QStringLiteral("ALTER TABLE Documents ENABLE TRIGGER USER"),
        QStringLiteral("ALTER TABLE SignedDocuments ENABLE TRIGGER USER"),
        QStringLiteral("VACUUM ANALYZE"),
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            *error = statement.left(200) + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

// The plain baseline: Qt's own proxy, its fixed-string filter, and a range
// test on one column's typed value.
class PlainProxy : public QSortFilterProxyModel
{
public:
    PlainProxy()
    {
        setSortRole(Qt::EditRole);
        setFilterCaseSensitivity(Qt::CaseInsensitive);
    }

    void setRange(int column, float low, float high)
    {
        rangeColumn = column;
        rangeLow = low;
        rangeHigh = high;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (rangeColumn < 0)
            return QSortFilterProxyModel::filterAcceptsRow(row, parent);
        bool ok = false;
        const float value = sourceModel()->index(row, rangeColumn, parent).data(Qt::EditRole).toFloat(&ok);
        return ok && value >= rangeLow && value <= rangeHigh;
    }

private:
    int rangeColumn = -1;
    float rangeLow = 0.0f;
    float rangeHigh = 0.0f;
};

// A view over the model set up as the browser's view, of its size and
// columns, shown.
void showLike(QTableView &view, QAbstractItemModel *model, const QTableView &browserView)
{
    view.setAlternatingRowColors(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.verticalHeader()->hide();
    view.setModel(model);
    view.setSortingEnabled(true);
    view.sortByColumn(DocModel::DocIdColumn, Qt::DescendingOrder);
    view.resize(browserView.size());
    for (int column = 0; column < model->columnCount(); ++column) {
        view.setColumnHidden(column, browserView.isColumnHidden(column));
        view.setColumnWidth(column, browserView.columnWidth(column));
    }
    view.show();
    QCoreApplication::processEvents();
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

// Milliseconds that a change of the view's model takes, with the events it
// causes.
double timed(const std::function<void()> &change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    QCoreApplication::processEvents();
    return ms(clock.nsecsElapsed());
}

// The longest pause, in milliseconds, while the view scrolls from top to
// bottom as a user drags the scroll bar: about 500 steps, each painted with
// its integrity icons before the next.
double longestScrollPause(QTableView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    const int step = qMax(bar->pageStep(), (bar->maximum() - bar->minimum()) / 500);
    qint64 longest = 0;
    QElapsedTimer clock;
    for (int value = bar->minimum(); value <= bar->maximum(); value += step) {
        clock.restart();
        bar->setValue(value);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        longest = qMax(longest, clock.nsecsElapsed());
    }
    bar->setValue(bar->minimum());
    QCoreApplication::processEvents();
    return ms(longest);
}

// Runs both sides in the round's order and writes "name ours baseline";
// false when a side failed (a negative figure).
bool printPair(const char *name, bool oursFirst, const std::function<double()> &ours,
               const std::function<double()> &baseline, double *oursFigure = nullptr)
{
    double oursMs = 0.0;
    double baselineMs = 0.0;
    if (oursFirst) {
        oursMs = ours();
        baselineMs = baseline();
    } else {
        baselineMs = baseline();
        oursMs = ours();
    }
    out() << name << ' ' << oursMs << ' ' << baselineMs << '\n';
    if (oursFigure)
        *oursFigure = oursMs;
    return oursMs >= 0.0 && baselineMs >= 0.0;
}

// The milliseconds of the script's one statement as psql times it, or -1.
double psqlMs(Psql &psql, const QString &script)
{
    QVector<double> milliseconds;
    return psql.runTimed(script, &milliseconds) && milliseconds.size() == 1 ? milliseconds.first()
                                                                             : -1.0;
}

// The scripts that the parent writes for psql into the folder that
// KORVALIN_BENCH_SCRIPTS names.
QString scriptPath(const char *name)
{
    return QDir(qEnvironmentVariable("KORVALIN_BENCH_SCRIPTS")).filePath(QLatin1String(name));
}

// One round in this process: "--child ROUND", signed in with the login and
// password from the environment. Prints one line per figure; the program and
// its baselines take turns going first by the round.
int runChild(int round)
{
    Settings settings;
    const QString login = qEnvironmentVariable("KORVALIN_BENCH_LOGIN");
    const QString password = qEnvironmentVariable("KORVALIN_BENCH_PASSWORD");
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    if (!DocumentTest::signIn(db, login, password))
        return fail(db.lastError());
    Psql psql(login, password);
    const bool oursFirst = round % 2 == 0;

    // The browser itself: it loads its measurements when it is made.
    std::unique_ptr<DataTableDialog> dialog;
    QTableView *view = nullptr;
    if (!printPair(
            "firstRows", oursFirst,
            [&] {
                QElapsedTimer clock;
                clock.start();
                dialog = std::make_unique<DataTableDialog>(&db, nullptr);
                dialog->resize(1280, 800);
                dialog->show();
                view = dialog->findChild<QTableView *>(QStringLiteral("mTableView"));
                return view ? ms(untilPainted(*view, clock)) : -1.0;
            },
            [&] { return psqlMs(psql, scriptPath(FirstRowsScript)); }))
        return fail(QStringLiteral("The first rows failed."));
    auto *proxy = qobject_cast<DataProxyModel *>(view->model());
    auto *model = proxy ? qobject_cast<DocModel *>(proxy->sourceModel()) : nullptr;
    if (!model)
        return fail(QStringLiteral("The browser has no measurements table."));

    while (proxy->canFetchMore(QModelIndex()))
        proxy->fetchMore(QModelIndex());
    QCoreApplication::processEvents();
    out() << "peakKb " << statusKiB("VmHWM") << '\n' << "residentKb " << statusKiB("VmRSS") << '\n';
    if (proxy->rowCount() != model->rowCount())
        return fail(QStringLiteral("Not all rows were fetched."));

    // The first sort by time, as the user waits for it: the browser converts
    // each stored time as it sorts and keeps it; the plain model, loaded
    // from the same statement and fetched whole beforehand, converts it
    // whenever the proxy compares.
    {
        QSqlQueryModel plainRows;
        plainRows.setQuery(DocModel::selectStatement(), db.sqlDb());
        while (plainRows.canFetchMore())
            plainRows.fetchMore();
        if (plainRows.lastError().isValid() || plainRows.rowCount() != model->rowCount()
            || plainRows.columnCount() != model->columnCount())
            return fail(QStringLiteral("The plain model holds %1 rows: %2")
                            .arg(plainRows.rowCount())
                            .arg(plainRows.lastError().text()));
        PlainProxy plainSorter;
        plainSorter.setSourceModel(&plainRows);
        QTableView sortView;
        showLike(sortView, &plainSorter, *view);
        double sortMs = 0.0;
        if (!printPair(
                "sort", oursFirst,
                [&] { return timed([&] { view->sortByColumn(DocModel::AcquiredTimeColumn, Qt::AscendingOrder); }); },
                [&] {
                    return timed([&] { sortView.sortByColumn(DocModel::AcquiredTimeColumn, Qt::AscendingOrder); });
                },
                &sortMs)
            || !printPair("sortPsql", true, [&] { return sortMs; },
                          [&] { return psqlMs(psql, scriptPath(SortScript)); }))
            return fail(QStringLiteral("The sort failed."));
        const QModelIndex first = proxy->index(0, DocModel::AcquiredTimeColumn);
        const QModelIndex plainFirst = plainSorter.index(0, DocModel::AcquiredTimeColumn);
        if (first.data(Qt::EditRole).toDateTime() != plainFirst.data(Qt::EditRole).toDateTime())
            return fail(QStringLiteral("The sorts put different times first."));
        sortView.hide();
    }
    view->sortByColumn(DocModel::DocIdColumn, Qt::DescendingOrder);
    QCoreApplication::processEvents();

    // The plain proxy over the browser's own model, in a like view.
    PlainProxy plain;
    plain.setSourceModel(model);
    QTableView plainView;
    showLike(plainView, &plain, *view);

    FilterCondition text;
    text.enabled = true;
    text.column = DocModel::ChemicalColumn;
    text.type = QMetaType::QString;
    text.lowerValue = QLatin1String(TextFilter);
    QList<FilterCondition *> conditions{ &text };
    double textMs = 0.0;
    if (!printPair(
            "textFilter", oursFirst, [&] { return timed([&] { proxy->setConditions(&conditions); }); },
            [&] {
                plain.setFilterKeyColumn(DocModel::ChemicalColumn);
                return timed([&] { plain.setFilterFixedString(QLatin1String(TextFilter)); });
            },
            &textMs)
        || !printPair("textPsql", true, [&] { return textMs; },
                      [&] { return psqlMs(psql, scriptPath(TextScript)); }))
        return fail(QStringLiteral("The text filter failed."));
    if (proxy->rowCount() != plain.rowCount())
        return fail(QStringLiteral("The text filters kept %1 and %2 rows.")
                        .arg(proxy->rowCount())
                        .arg(plain.rowCount()));

    FilterCondition range;
    range.enabled = true;
    range.column = LeftClearColumn;
    range.type = QMetaType::Float;
    range.lowerValue = RangeLow;
    range.upperValue = RangeHigh;
    printPair(
        "rangeFilter", oursFirst,
        [&] {
            conditions = { &range };
            return timed([&] { proxy->setConditions(&conditions); });
        },
        [&] {
            plain.setFilterFixedString(QString());
            return timed([&] { plain.setRange(LeftClearColumn, RangeLow, RangeHigh); });
        });
    if (proxy->rowCount() != plain.rowCount())
        return fail(QStringLiteral("The range filters kept %1 and %2 rows.")
                        .arg(proxy->rowCount())
                        .arg(plain.rowCount()));
    proxy->setConditions(nullptr);
    plain.setRange(-1, 0.0f, 0.0f);
    QCoreApplication::processEvents();

    printPair("scrollPause", oursFirst, [&] { return longestScrollPause(*view); },
              [&] { return longestScrollPause(plainView); });

    dialog->hide();
    plainView.hide();
    dialog.reset();
    db.signout(QString());
    db.disconnect();
    return 0;
}

// The figures of one child: per name, the program's figure and the
// baseline's (or the single figure).
using ChildFigures = QMap<QString, QPair<double, double>>;

bool browseInChild(int round, const QProcessEnvironment &environment, ChildFigures *figures)
{
    QString output;
    if (!runSelf({ QStringLiteral("--child"), QString::number(round) }, environment, &output))
        return false;
    figures->clear();
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() >= 2)
            figures->insert(parts.at(0), { parts.at(1).toDouble(), parts.value(2).toDouble() });
    }
    for (const char *name : { "firstRows", "peakKb", "residentKb", "textFilter", "textPsql",
                              "rangeFilter", "sort", "sortPsql", "scrollPause" }) {
        if (!figures->contains(QLatin1String(name))) {
            fail(QStringLiteral("The browser's process gave no %1.").arg(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

// A statement for psql to time, its rows going to /dev/null.
bool writeScript(const QString &path, const QString &statement)
{
    QFile file(path);
    const QByteArray text =
        QStringLiteral("\\timing on\n\\pset format unaligned\n\\o /dev/null\n%1;\n").arg(statement).toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()
        && file.flush();
}

struct SizeFigures
{
    Pairs firstRows;     // the browser against psql's statement
    Pairs textFilter;    // the program's proxy against the plain one
    Pairs rangeFilter;
    Pairs sort;
    Pairs scrollPause;
    Pairs textPsql;      // the program's text filter against psql's ILIKE
    Pairs sortPsql;      // the program's sort against psql's ORDER BY
    qint64 peakKb = 0;
    qint64 residentKb = 0;
};

QString line(const QString &name, const Pairs &pairs, const QString &baseline, double goal = 0.0)
{
    const Spread ratio = pairs.ratio();
    return QStringLiteral("  %1 %2 ms, %3 %4 ms, ratio %5%6\n")
        .arg(name, -22)
        .arg(spreadOf(pairs.ours).median, 9, 'f', 1)
        .arg(baseline, -20)
        .arg(spreadOf(pairs.baseline).median, 9, 'f', 1)
        .arg(spreadText(ratio))
        .arg(goal <= 0.0 || ratio.median <= goal
                 ? QString()
                 : QStringLiteral("  GOAL NOT MET (<= %1)").arg(goal));
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does.
    pinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool isChild = argc == 3 && qstrcmp(argv[1], "--child") == 0;
    if (isChild)
        qInstallMessageHandler(criticalOnly);
    QApplication app(argc, argv);
    if (isChild) {
        QString error;
        if (!PgTestServer::load(&error))
            return fail(error);
        return runChild(app.arguments().at(2).toInt());
    }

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

    QTemporaryDir dir;
    QList<int> originals;
    {
        Settings settings;
        PostgreSQLdb db(QStringLiteral("Korvalin"));
        if (!DocumentTest::signIn(db, login, password))
            return fail(db.lastError());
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
            const int id = RecordsTest::storeDocument(db, record);
            if (id < 0)
                return fail(db.lastError());
            originals << id;
        }
        db.signout(QString());
        db.disconnect();
    }

    const QString statement = DocModel::selectStatement();
    const QString order = QStringLiteral(" ORDER BY docId DESC");
    if (!statement.endsWith(order))
        return fail(QStringLiteral("The browser's statement changed: %1").arg(statement));
    // The browser's statement, then with the text filter as ILIKE, then sorted
    // by the acquired time.
    if (!writeScript(dir.filePath(QLatin1String(FirstRowsScript)), statement)
        || !writeScript(dir.filePath(QLatin1String(TextScript)),
                        QString(statement).replace(order, QStringLiteral(" WHERE chemical ILIKE '%%1%'%2")
                                                              .arg(QLatin1String(TextFilter), order)))
        || !writeScript(dir.filePath(QLatin1String(SortScript)),
                        QString(statement).replace(order, QStringLiteral(" ORDER BY acquiredTime"))))
        return fail(QStringLiteral("Cannot write the psql scripts."));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALIN_BENCH_LOGIN"), login);
    environment.insert(QStringLiteral("KORVALIN_BENCH_PASSWORD"), password);
    environment.insert(QStringLiteral("KORVALIN_BENCH_SCRIPTS"), dir.path());

    out() << QStringLiteral("Local time zone pinned as the program pins it; %1 paired rounds, the "
                            "browser in a fresh process each; median ratio with its range; psql "
                            "as its \\timing reports.\n").arg(Rounds);
    bool goalsMet = true;
    for (int size : Sizes) {
        if (!growDocuments(QStringLiteral("superuser"), originals, size, &error))
            return fail(error);
        SizeFigures figures;
        for (int round = 0; round < Rounds; ++round) {
            ChildFigures child;
            if (!browseInChild(round, environment, &child))
                return fail(QStringLiteral("Round %1 at %2 documents failed.").arg(round).arg(size));
            const auto pair = [&child](const char *name, Pairs &pairs) {
                const QPair<double, double> figure = child.value(QLatin1String(name));
                pairs.add(figure.first, figure.second);
            };
            pair("firstRows", figures.firstRows);
            pair("textFilter", figures.textFilter);
            pair("textPsql", figures.textPsql);
            pair("rangeFilter", figures.rangeFilter);
            pair("sort", figures.sort);
            pair("sortPsql", figures.sortPsql);
            pair("scrollPause", figures.scrollPause);
            figures.peakKb = std::max(figures.peakKb, qint64(child.value(QStringLiteral("peakKb")).first));
            figures.residentKb =
                std::max(figures.residentKb, qint64(child.value(QStringLiteral("residentKb")).first));
        }
        const double goal = size >= GoalFrom ? FirstRowsGoal : 0.0;
        goalsMet = goalsMet && (goal <= 0.0 || figures.firstRows.ratio().median <= goal);
        out() << QStringLiteral("%1 documents: peak memory %2 MB, resident %3 MB with all rows "
                                "fetched\n")
                     .arg(size)
                     .arg(figures.peakKb / 1024.0, 0, 'f', 1)
                     .arg(figures.residentKb / 1024.0, 0, 'f', 1)
              << line(QStringLiteral("first rows painted"), figures.firstRows,
                      QStringLiteral("psql statement"), goal)
              << line(QStringLiteral("text filter"), figures.textFilter, QStringLiteral("plain proxy"))
              << line(QString(), figures.textPsql, QStringLiteral("psql ILIKE"))
              << line(QStringLiteral("float range filter"), figures.rangeFilter,
                      QStringLiteral("plain proxy"))
              << line(QStringLiteral("first sort by time"), figures.sort, QStringLiteral("plain proxy+model"))
              << line(QString(), figures.sortPsql, QStringLiteral("psql ORDER BY"))
              << line(QStringLiteral("longest scroll pause"), figures.scrollPause,
                      QStringLiteral("plain proxy"));
        out().flush();
    }
    out() << (goalsMet ? QStringLiteral("All goals met.\n") : QStringLiteral("Some goals are not met.\n"));
    return 0;
}
