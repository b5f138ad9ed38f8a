/*
 * Tests the free helper functions: IPv4 text checks, cutting text down to a few Latin-1
 * characters, a binary encoding of int lists, keeping a rectangle on the screen, the data
 * directories, and waiting while events run. initTestCase sets XDG_DATA_HOME inside a temporary
 * directory and clears ProgramData, so the directory tests start from the XDG path; tests that set
 * ProgramData unset it again before they end.
 */
#include "utilities.h"

#include <QApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtTest>

class TestUtilities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isValidIpAddress_data();
    void isValidIpAddress();
    void sanitizeToLatin1_data();
    void sanitizeToLatin1();
    void intListRoundTrip_data();
    void intListRoundTrip();
    void intListDamaged_data();
    void intListDamaged();
    void keepRectOnScreen_data();
    void keepRectOnScreen();
    void dataDirectories();
    void dataDirectoryThatCannotBeCreated();
    void waitWithEvents();

private:
    QTemporaryDir m_home;
};

void TestUtilities::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    qunsetenv("ProgramData");
}

void TestUtilities::isValidIpAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // Only four dot-separated parts of 0 to 255 count; a port, spaces, host names and IPv6 are
    // refused.
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("255") << "192.168.255.255" << true;
    QTest::newRow("above 255") << "192.168.1.256" << false;
    QTest::newRow("three parts") << "10.0.1" << false;
    QTest::newRow("trailing dot") << "10.0.0.1." << false;
    QTest::newRow("host name") << "localhost" << false;
    QTest::newRow("four digits") << "10.0.0.1000" << false;
    QTest::newRow("leading space") << " 10.0.0.1" << false;
    QTest::newRow("trailing text") << "10.0.0.1:5432" << false;
    QTest::newRow("ipv6") << "::1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUtilities::isValidIpAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The leading :: calls the global function rather than the slot of the same name.
    QCOMPARE(::isValidIpAddress(text), valid);
}

void TestUtilities::sanitizeToLatin1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("spaces") << "Benzoic acid  lot 7" << QByteArray("Benzoicacidlot7");
    // Accented letters are dropped, not replaced: Café Noël Äß gives CafNol.
    QTest::newRow("accents") << QStringLiteral("Caf\u00e9 No\u00ebl \u00c4\u00df") << QByteArray("CafNol");
    // These ten punctuation marks are the only characters other than letters and digits that are
    // kept.
    QTest::newRow("ten kept") << ".@#$%^&()-" << QByteArray(".@#$%^&()-");
    QTest::newRow("others removed") << "a*b+c/d_e!f~g,h;i'j\"k[l]m{n}o<p>q=r?s|t\\u:v`w"
                                    << QByteArray("abcdefghijklmnopqrstuvw");
    QTest::newRow("line ends") << "A\r\nB\tC" << QByteArray("ABC");
    QTest::newRow("nothing left") << QStringLiteral("\u00e9 \u4e2d") << QByteArray("");
}

void TestUtilities::sanitizeToLatin1()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(::sanitizeToLatin1(text), expected);
}

void TestUtilities::intListRoundTrip_data()
{
    QTest::addColumn<QList<int>>("list");
    QTest::newRow("empty") << QList<int>();
    QTest::newRow("splitter sizes") << QList<int>{320, 480};
    QTest::newRow("extremes") << QList<int>{0, -1, 2147483647, -2147483647 - 1};
}

void TestUtilities::intListRoundTrip()
{
    QFETCH(QList<int>, list);
    const QByteArray bytes = intListToByteArray(list);
    // A 4-byte count then 4 bytes per value: {320, 480} takes 4 + 8 = 12 bytes.
    QCOMPARE(bytes.size(), 4 + 4 * list.size());
    QCOMPARE(intListFromByteArray(bytes), list);
}

void TestUtilities::intListDamaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = intListToByteArray({320, 480});
    // Count first, then each value, all 32-bit big-endian: 0x140 is 320 and 0x1e0 is 480.
    QCOMPARE(good, QByteArray::fromHex("00000002" "00000140" "000001e0"));

    // Each damaged input gives an empty list rather than part of one, including a count of 3 over
    // two values and a count of 0xffffffff over one.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short count") << QByteArray::fromHex("0000");
    QTest::newRow("last value cut") << good.left(good.size() - 1);
    QTest::newRow("count too large") << QByteArray::fromHex("00000003" "00000140" "000001e0");
    QTest::newRow("huge count") << QByteArray::fromHex("ffffffff" "00000001");
}

void TestUtilities::intListDamaged()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(intListFromByteArray(bytes).isEmpty());
}

void TestUtilities::keepRectOnScreen_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(screen.width() / 2, screen.height() / 2);
    // A half-size rectangle set 10 and 20 pixels in from the top left corner of the available
    // area.
    const QRect inside(screen.topLeft() + QPoint(10, 20), size);

    QTest::newRow("on screen") << inside << inside;
    QTest::newRow("whole screen") << screen << screen;
    QTest::newRow("off to the left") << inside.translated(-screen.width() * 3, 0)
                                     << QRect(QPoint(screen.left(), inside.top()), size);
    // QRect::right is left + width - 1, hence the + 1: a screen from 0 to 1919 with width 960
    // gives x = 1919 - 960 + 1 = 960.
    QTest::newRow("off to the right") << inside.translated(screen.width() * 2, 0)
                                      << QRect(QPoint(screen.right() - size.width() + 1, inside.top()), size);
    QTest::newRow("below the bottom") << inside.translated(0, screen.height() * 2)
                                      << QRect(QPoint(inside.left(), screen.bottom() - size.height() + 1), size);
    QTest::newRow("above the top") << inside.translated(0, -screen.height())
                                   << QRect(QPoint(inside.left(), screen.top()), size);
    // A rectangle bigger than the screen is cut down to the available area.
    QTest::newRow("larger than the screen")
        << QRect(screen.topLeft() - QPoint(50, 50), screen.size() + QSize(300, 200)) << screen;
    QTest::newRow("larger and far away")
        << QRect(QPoint(5000, 5000), screen.size() * 2) << screen;
}

void TestUtilities::keepRectOnScreen()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    QWidget widget;
    ::keepRectOnScreen(&widget, rect);
    QCOMPARE(rect, expected);
}

void TestUtilities::dataDirectories()
{
    const QString expected = m_home.path() + QStringLiteral("/data/Vaskerundorlemquistabylon/Korvalin2/");
    // ignoreMessage also fails the test if the info message never appears.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^ProgramData environment variable is not defined")));
    QCOMPARE(appDataDirectory(), expected);
    // The directory is created, not only named.
    QVERIFY(QFileInfo(expected).isDir());

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^ProgramData")));
    QCOMPARE(exportProfileDirectory(), expected + QStringLiteral("exportprofiles/"));
    QVERIFY(QFileInfo(expected + QStringLiteral("exportprofiles")).isDir());

    // Where the variable is set, as on the lab's Windows machines, it is used.
    const QString programData = m_home.path() + QStringLiteral("/programdata");
    // When ProgramData is set it replaces the XDG path.
    qputenv("ProgramData", QFile::encodeName(programData));
    QCOMPARE(exportProfileDirectory(), programData + QStringLiteral("/Vaskerundorlemquistabylon/Korvalin2/exportprofiles/"));
    QVERIFY(QFileInfo(programData + QStringLiteral("/Vaskerundorlemquistabylon/Korvalin2/exportprofiles")).isDir());
    qunsetenv("ProgramData");
}

void TestUtilities::dataDirectoryThatCannotBeCreated()
{
    // A file where the folder should be: the path still comes back, with a warning.
    const QString blocker = m_home.path() + QStringLiteral("/blocker");
    // A plain file where a directory is needed makes creating it fail.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("ProgramData", QFile::encodeName(blocker));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to create program data directory at .*/blocker/Vaskerundorlemquistabylon/Korvalin2$")));
    QCOMPARE(appDataDirectory(), blocker + QStringLiteral("/Vaskerundorlemquistabylon/Korvalin2/"));
    qunsetenv("ProgramData");
}

void TestUtilities::waitWithEvents()
{
    int fired = 0;
    // Both timers fall inside the wait, so two firings show that events ran during it.
    QTimer::singleShot(30, this, [&fired] { ++fired; });
    QTimer::singleShot(80, this, [&fired] { ++fired; });
    QElapsedTimer clock;
    clock.start();
    ::waitWithEvents(150);
    QVERIFY(clock.elapsed() >= 150);
    QCOMPARE(fired, 2);

    // Nothing to wait for: it returns long before an hour-long timer is due.
    QTimer later;
    later.setSingleShot(true);
    later.start(3600 * 1000);
    ::waitWithEvents(0);
    ::waitWithEvents(-5);
    QVERIFY(later.isActive());
}

QTEST_MAIN(TestUtilities)
#include "tst_utilities.moc"
