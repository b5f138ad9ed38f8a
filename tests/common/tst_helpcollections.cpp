// The help collections the build leaves beside the programs, read through
// Qt's help engine from a copy in another folder (as an installation moves
// them): every help identifier of the main program leads to a page in both,
// and the index page is there.
#include "commonconstants.h"
#include "helpmapper.h"

#include <QDir>
#include <QFile>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QMetaEnum>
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
    QHelpEngineCore engine(copy.filePath(collection));
    QVERIFY2(engine.setupData(), qPrintable(engine.error()));
    const QString helpNamespace = QLatin1String(CommonConstants::HelpNamespace);
    QCOMPARE(engine.registeredDocumentations(), QStringList{ helpNamespace });

    const QUrl index(QStringLiteral("qthelp://%1/doc/index.html").arg(helpNamespace));
    QVERIFY(engine.fileData(index).contains("<h1>"));

    const QMetaEnum keys = QMetaEnum::fromType<HelpMapper::HelpId>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const QString key = QLatin1String(keys.key(i));
        const QList<QHelpLink> links = engine.documentsForIdentifier(key);
        QVERIFY2(links.size() == 1, qPrintable(key));
        QUrl page = links.first().url;
        QCOMPARE(page.host(), helpNamespace);
        QVERIFY2(page.path().startsWith(QLatin1String("/doc/")), qPrintable(page.toString()));
        const QString anchor = page.fragment();
        page.setFragment(QString());
        const QByteArray html = engine.fileData(page);
        QVERIFY2(!html.isEmpty(), qPrintable(page.toString()));
        // An anchor names a heading or paragraph of the page.
        if (!anchor.isEmpty())
            QVERIFY2(html.contains("id=\"" + anchor.toLatin1() + "\""), qPrintable(key));
    }
}

QTEST_GUILESS_MAIN(TestHelpCollections)
#include "tst_helpcollections.moc"
