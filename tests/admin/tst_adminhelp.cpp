// The management tool's context help: its collection, read through Qt's
// help engine from a copy in another folder, holds a page for each of its
// help identifiers.
#include "adminconstants.h"
#include "adminhelp.h"
#include "helpcollectiontestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAdminHelp : public QObject
{
    Q_OBJECT

private slots:
    void everyIdentifierHasAPage();
};

void TestAdminHelp::everyIdentifierHasAPage()
{
    QTemporaryDir copy;
    const QDir built(QStringLiteral(KORVALIN_DOC_DIR));
    for (const char* name : { "korvalin-admin.qch", "korvalin-admin.qhc" })
        QVERIFY2(QFile::copy(built.filePath(QLatin1String(name)), copy.filePath(QLatin1String(name))), name);
    const HelpCollection collection = AdminHelp::collection();
    QCOMPARE(collection.fileName, QStringLiteral("korvalin-admin.qhc"));
    QVERIFY(!collection.followsContextSetting);
    const QString faults = helpCollectionFaults(copy.filePath(collection.fileName), collection.helpNamespace,
                                                QMetaEnum::fromType<AdminHelp::HelpId>());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

QTEST_GUILESS_MAIN(TestAdminHelp)
#include "tst_adminhelp.moc"
