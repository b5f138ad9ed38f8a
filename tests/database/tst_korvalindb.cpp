/*
 * Checks the parts of PostgreSQLdb that need no server: the defaults of a new object, the date and
 * time formats it takes from the default locale when constructed or from setDateFormat and
 * setTimeFormat, how toText joins them, and the conversion between QDate and day numbers.
 * initTestCase pins the default locale to US English and cleanupTestCase restores the earlier one,
 * so the expected strings do not depend on the machine. A few calls on a fresh object are checked
 * to fail and set lastError.
 */
#include "postgresqldb.h"

#include <QTest>

#include <functional>
#include <memory>
#include <type_traits>

// Handed around by interface pointer: deleting through the base must reach PostgreSQLdb.
static_assert(std::has_virtual_destructor<Korvalindb>::value, "Korvalindb needs a virtual destructor");

class TestKorvalindb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freshObject();
    void longDateFormatDropsWeekday_data();
    void longDateFormatDropsWeekday();
    void setFormats();
    void toText_data();
    void toText();
    void dayNumbers_data();
    void dayNumbers();
    void dayNumberToDate_data();
    void dayNumberToDate();
    void unsupportedOperationsFail();

private:
    // The process's default locale from before initTestCase replaced it.
    QLocale m_savedLocale;
};

void TestKorvalindb::initTestCase()
{
    m_savedLocale = QLocale();
    // Objects built later take their formats from this locale, so expectations such as "M/d/yy"
    // hold on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestKorvalindb::cleanupTestCase()
{
    QLocale::setDefault(m_savedLocale);
}

void TestKorvalindb::freshObject()
{
    PostgreSQLdb db(QStringLiteral("Korvalin"));
    // Host and port start at their defaults; 5432 is PostgreSQL's standard port.
    QCOMPARE(db.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(db.port(), 5432);
    QCOMPARE(db.defaultHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(db.defaultPort(), 5432);
    QVERIFY(!db.isOpen());
    QCOMPARE(db.currentLoginName(), QString());
    QCOMPARE(db.lastError(), QString());

    // Built without a name and destroyed through the base pointer when the slot ends.
    std::unique_ptr<Korvalindb> viaInterface = std::make_unique<PostgreSQLdb>();
    QVERIFY(!viaInterface->isOpen());
}

void TestKorvalindb::longDateFormatDropsWeekday_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("longFormat");
    // The expected long formats are the locale's own with a leading "dddd, " removed.
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "MMMM d, yyyy";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "d. MMMM yyyy";
    // No "dddd, " in it: kept whole.
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "dddd d MMMM yyyy";
}

void TestKorvalindb::longDateFormatDropsWeekday()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, longFormat);
    // The locale is read when the object is built, so it is set just before construction and reset
    // right after, before a failing QCOMPARE could return early and leave it changed.
    QLocale::setDefault(locale);
    PostgreSQLdb db;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(db.dateLongFormat(), longFormat);
    // The short format is taken from the locale unchanged.
    QCOMPARE(db.dateShortFormat(), locale.dateFormat(QLocale::ShortFormat));
}

void TestKorvalindb::setFormats()
{
    PostgreSQLdb db;
    // An empty argument leaves that format as it was, so the short date stays the US "M/d/yy".
    db.setDateFormat(QString(), QStringLiteral("d MMMM yyyy"));
    QCOMPARE(db.dateShortFormat(), QStringLiteral("M/d/yy"));
    QCOMPARE(db.dateLongFormat(), QStringLiteral("d MMMM yyyy"));
    db.setDateFormat(QStringLiteral("dd.MM.yyyy"), QString());
    QCOMPARE(db.dateShortFormat(), QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(db.dateLongFormat(), QStringLiteral("d MMMM yyyy"));
    db.setTimeFormat(QStringLiteral("HH:mm"), QString());
    // Date-time formats join date and time with one space: the short pair here, and the long date
    // with the locale's still unchanged long time "h:mm:ss AP t".
    QCOMPARE(db.dateTimeShortFormat(), QStringLiteral("dd.MM.yyyy HH:mm"));
    QCOMPARE(db.dateTimeLongFormat(), QStringLiteral("d MMMM yyyy h:mm:ss AP t"));
    db.setTimeFormat(QString(), QStringLiteral("HH:mm:ss"));
    QCOMPARE(db.dateTimeShortFormat(), QStringLiteral("dd.MM.yyyy HH:mm"));
    // The audit format pairs the short date with the long time.
    QCOMPARE(db.auditDateTimeFormat(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void TestKorvalindb::toText_data()
{
    QTest::addColumn<QVariant>("value");  // a QDate or a QDateTime
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");

    const QDate date(2024, 3, 5);
    const QTime time(14, 7, 9);
    // For dates, format 0 is short and 2 long; for date-times, 2 is short date with long time and
    // 0 long date with long time, as the row names show.
    QTest::newRow("date, format 0: short") << QVariant(date) << 0 << "05.03.2024";
    QTest::newRow("date, format 2: long") << QVariant(date) << 2 << "5 March 2024";
    QTest::newRow("invalid date") << QVariant(QDate()) << 0 << "";

    // The zone's own abbreviation is cut out and its initials appended.
    const QTimeZone cut("Custom/CUT", 0, "Coordinated Universal Time", "Coordinated Universal Time");
    // With "HH:mm:ss t" the zone named "Coordinated Universal Time" ends the text as "CUT" after
    // two spaces.
    QTest::newRow("date-time, format 2: short date, long time, initials")
        << QVariant(QDateTime(date, time, cut)) << 2 << "05.03.2024 14:07:09  CUT";
    QTest::newRow("date-time, format 0: long date, long time")
        << QVariant(QDateTime(date, time, cut)) << 0 << "5 March 2024 14:07:09  CUT";
    QTest::newRow("date-time, one-word zone")
        << QVariant(QDateTime(date, time, QTimeZone("Europe/Berlin"))) << 2
        << "05.03.2024 14:07:09  CET";
    QTest::newRow("invalid date-time") << QVariant(QDateTime()) << 2 << "";
}

void TestKorvalindb::toText()
{
    QFETCH(QVariant, value);
    QFETCH(int, format);
    QFETCH(QString, text);

    PostgreSQLdb db;
    db.setDateFormat(QStringLiteral("dd.MM.yyyy"), QStringLiteral("d MMMM yyyy"));
    db.setTimeFormat(QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss t"));
    // The variant's type picks the QDate or the QDateTime overload.
    const QString actual = value.type() == QVariant::Date
                               ? db.toText(value.toDate(), TimeFormat(format))
                               : db.toText(value.toDateTime(), TimeFormat(format));
    QCOMPARE(actual, text);
}

void TestKorvalindb::dayNumbers_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<uint>("dayNumber");
    // Consecutive days differ by one; 2000-03-01 is 60 days after 2000-01-01 (31 for January, 29
    // for leap February), and 2024-03-05 is 8830 after it (24 years of 365 days plus six leap days
    // make 8766, plus 64).
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << 730134u;
    QTest::newRow("2000-01-02") << QDate(2000, 1, 2) << 730135u;
    QTest::newRow("2000-03-01, leap year") << QDate(2000, 3, 1) << 730194u;
    QTest::newRow("2024-03-05") << QDate(2024, 3, 5) << 738964u;
    // Earlier dates and an invalid date all give the number of 2000-01-01.
    QTest::newRow("1999-12-31") << QDate(1999, 12, 31) << 730134u;
    QTest::newRow("1900-06-01") << QDate(1900, 6, 1) << 730134u;
    QTest::newRow("invalid") << QDate() << 730134u;
}

void TestKorvalindb::dayNumbers()
{
    QFETCH(QDate, date);
    QFETCH(uint, dayNumber);
    QCOMPARE(Korvalindb::fromQDate(date), dayNumber);
}

void TestKorvalindb::dayNumberToDate_data()
{
    QTest::addColumn<int>("dayNumber");
    QTest::addColumn<QDate>("date");
    QTest::newRow("730134") << 730134 << QDate(2000, 1, 1);
    QTest::newRow("730135") << 730135 << QDate(2000, 1, 2);
    QTest::newRow("738964") << 738964 << QDate(2024, 3, 5);
    // Numbers below that of 2000-01-01, zero and negatives included, give that date.
    QTest::newRow("730133") << 730133 << QDate(2000, 1, 1);
    QTest::newRow("0") << 0 << QDate(2000, 1, 1);
    QTest::newRow("negative") << -5 << QDate(2000, 1, 1);
}

void TestKorvalindb::dayNumberToDate()
{
    QFETCH(int, dayNumber);
    QFETCH(QDate, date);
    QCOMPARE(Korvalindb::toQDate(dayNumber), date);
}

void TestKorvalindb::unsupportedOperationsFail()
{
    MethodRecord method;
    DocRecord doc;
    QList<VDocRecord *> joined;
    // Each call gets its own fresh object, so an error left by one call cannot satisfy the check
    // of the next.
    const std::function<bool(PostgreSQLdb &)> operations[] = {
        [&](PostgreSQLdb &db) { return db.updateMethod(method); },
        [&](PostgreSQLdb &db) { return db.deactivateMethod(1); },
        [&](PostgreSQLdb &db) { return db.updateDocument(doc); },
        [&](PostgreSQLdb &db) { return db.getDocuments(joined, 10, 0, QString(), QString()); },
    };
    for (const auto &operation : operations) {
        PostgreSQLdb db;
        QVERIFY(!operation(db));
        QVERIFY(!db.lastError().isEmpty());
    }
    // The failed getDocuments added nothing to the list.
    QVERIFY(joined.isEmpty());
}

QTEST_GUILESS_MAIN(TestKorvalindb)
#include "tst_korvalindb.moc"
