// The help collections the build leaves beside the programs, read through
// Qt's help engine from a copy in another folder (as an installation moves
// them): every help identifier of the main program leads to a page in both,
// and the index page is there.
#include "commonconstants.h"
#include "helpcollectiontestsupport.h"
#include "helpmapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHelpCollections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIdentifierHasAPage_data();
    void everyIdentifierHasAPage();

private:
    QTemporaryDir copy;
};

void TestHelpCollections::initTestCase()
{
    const QDir built(QStringLiteral(KORVALIN_DOC_DIR));
    for (const char* name : { "korvalin.qch", "korvalin-db.qhc", "korvalin-sa.qhc" })
        QVERIFY2(QFile::copy(built.filePath(QLatin1String(name)), copy.filePath(QLatin1String(name))), name);
}

void TestHelpCollections::everyIdentifierHasAPage_data()
{
    QTest::addColumn<QString>("collection");
    QTest::newRow("database mode") << QString::fromLatin1(CommonConstants::HelpCollectionDatabase);
    QTest::newRow("stand-alone mode") << QString::fromLatin1(CommonConstants::HelpCollectionStandAlone);
}

void TestHelpCollections::everyIdentifierHasAPage()
{
    QFETCH(QString, collection);
    const QString faults = helpCollectionFaults(copy.filePath(collection), QLatin1String(CommonConstants::HelpNamespace),
                                                QMetaEnum::fromType<HelpMapper::HelpId>());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

QTEST_GUILESS_MAIN(TestHelpCollections)
#include "tst_helpcollections.moc"
