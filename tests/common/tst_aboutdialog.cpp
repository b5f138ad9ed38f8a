// The About box: the version line per edition, the build date, the links
// beside the program, the notice, and no context-help button.
#include "aboutdialog.h"
#include "picturesupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

// Looks a label up by object name. A missing label yields a text naming it, so the comparison
// fails with that name instead of crashing on null.
QString labelText(const QDialog& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void versionLine_data();
    void versionLine();
    void contents();
};

void TestAboutDialog::versionLine_data()
{
    QTest::addColumn<bool>("professional");
    QTest::addColumn<QString>("version");
    QTest::newRow("stand-alone") << false << "VKD Korvalin 2.2.7";
    // The Professional Edition suffix is added only when the flag is set.
    QTest::newRow("database") << true << "VKD Korvalin 2.2.7 (Professional Edition)";
}

void TestAboutDialog::versionLine()
{
    QFETCH(bool, professional);
    QFETCH(QString, version);
    AboutDialog dialog(QStringLiteral("VKD Korvalin"), QStringLiteral("2.2.7"), professional);
    QCOMPARE(labelText(dialog, "version"), version);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About VKD Korvalin"));
    // The title-bar help button must be off in both editions.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
}

void TestAboutDialog::contents()
{
    AboutDialog dialog(QStringLiteral("VKD Korvalin-Admin"), QStringLiteral("2.2.7"), true);

    // "Mmm dd yyyy", the day padded with a blank.
    const QString built = labelText(dialog, "builtDate");
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Built on ([A-Z][a-z]{2}) ([ 1-3]\\d) (\\d{4})$")).match(built);
    QVERIFY2(match.hasMatch(), qPrintable(built));
    // The C locale reads the English month abbreviation on any system. The padding blank is
    // trimmed first so the d format parses the day.
    const QDate date = QLocale::c().toDate(match.captured(1) + QLatin1Char(' ') + match.captured(2).trimmed()
                                               + QLatin1Char(' ') + match.captured(3),
                                           QStringLiteral("MMM d yyyy"));
    QVERIFY(date.isValid() && date <= QDate::currentDate());
    // Checks the padding: day 5 must show as a blank then 5, and day 15 as 15.
    QCOMPARE(match.captured(2), QStringLiteral("%1").arg(date.day(), 2));

    const QString dir = QCoreApplication::applicationDirPath();
    const QList<QPair<const char*, QString>> links = {
        { "releaseNotes", QStringLiteral("Release Notes") },
        { "license", QStringLiteral("License Information") },
    };
    // Listed in the same order as links. Each label's target is that file in the executable's
    // folder.
    const QStringList files = { QStringLiteral("/ReleaseNotes.txt"), QStringLiteral("/License.txt") };
    for (int i = 0; i < links.size(); ++i) {
        const auto* label = dialog.findChild<QLabel*>(QLatin1String(links.at(i).first));
        QVERIFY(label);
        // A grey link to a file URL, which the label opens outside the program and which can also
        // be reached by keyboard.
        QCOMPARE(label->text(), QStringLiteral("<a href=\"%1\" style=\"color:#444444;\">%2</a>")
                                    .arg(QUrl::fromLocalFile(dir + files.at(i)).toString(), links.at(i).second));
        QVERIFY(label->openExternalLinks());
        QVERIFY(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    }
    QVERIFY(labelText(dialog, "credits").startsWith(
        QStringLiteral("Based on Qt 5.15.0 (licensed under LGPLv3)\n")));

    dialog.setNoticeText(QStringLiteral("Rights reserved by the maker."));
    // The dialog ends the notice with a newline.
    QCOMPARE(labelText(dialog, "notice"), QStringLiteral("Rights reserved by the maker.\n"));
    // The title picture must be loaded.
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("vkdTitle"))->pixmap().isNull());

    savePicture(&dialog, QStringLiteral("aboutdialog"));
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
