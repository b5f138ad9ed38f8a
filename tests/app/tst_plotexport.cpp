// Exporting a chart: the formats offered (no PostScript), files written in
// each document and image format, failures shown and reported (an older file
// of the chosen name never passes for the export, and stays when the new one
// cannot take its place), the image export of the context menu and the plot
// data as text through the main window's file manager.
#include "filemanager.h"
#include "meltplot.h"
#include "plotrenderer.h"
#include "plottestsupport.h"
#include "settingkeys.h"
#include "windowtestsupport.h"

#include <QFileDialog>
#include <QtTest>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPlotExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formats_data();
    void formats();
    void failures_data();
    void failures();
    void targetNotReplaceable();
    void cancelled();
    void imageFromTheMenu();
    void textThroughTheFileManager();

private:
    // Runs the export with the file dialog answered by path; the dialog's
    // filters and preselected filter are kept.
    bool exportTo(const QString& path, const QString& defaultName = QStringLiteral("/tmp/untitled.png"));

    QTemporaryDir store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<DataManager> run;
    std::unique_ptr<MeltPlot> plot;
    std::unique_ptr<ModalHelper> modals;
    QStringList filters;
    QString preselected;
};

void TestPlotExport::initTestCase()
{
    redirectUserStore(store);
    setDatabaseMode(false);
}

void TestPlotExport::init()
{
    settings = std::make_unique<Settings>();
    folder = std::make_unique<QTemporaryDir>();
    Settings::setValue(SettingKeys::DataSaveDirectory, folder->path());
    run = std::make_unique<DataManager>(nullptr);
    plot = std::make_unique<MeltPlot>(run.get());
    recordRun(*run, { 40.0, 45.0, 50.0 }, { { 0.1, 0.5, 0.9 }, { 0.2, 0.2, 0.3 }, { 0.9, 0.5, 0.1 } });
    finishRun(*run);
    modals = std::make_unique<ModalHelper>();
}

void TestPlotExport::cleanup()
{
    modals.reset();
    plot.reset();
    run.reset();
    settings.reset();
}

bool TestPlotExport::exportTo(const QString& path, const QString& defaultName)
{
    modals->onNext([this, path](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files) {
            filters = files->nameFilters();
            preselected = files->selectedNameFilter();
        }
        ModalHelper::chooseFile(dialog, path);
    });
    // The file dialog asks before it names an existing file.
    if (QFile::exists(path))
        modals->answerNext(QMessageBox::Yes);
    PlotRenderer renderer;
    return renderer.exportPlot(plot.get(), defaultName, QSizeF(100.0, 70.0), 100);
}

void TestPlotExport::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("png") << "plot.png" << QByteArray("\x89PNG");
    QTest::newRow("pdf") << "plot.pdf" << QByteArray("%PDF");
    QTest::newRow("svg") << "plot.svg" << QByteArray("<?xml");
    QTest::newRow("jpg, replacing an older file") << "old.jpg" << QByteArray("\xff\xd8");
}

void TestPlotExport::formats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    const QString path = folder->filePath(name);
    if (name.startsWith("old")) {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older file");
    }
    QVERIFY(exportTo(path));
    QVERIFY(!modals->titles().contains("Error"));
    const QByteArray written = contentsOf(path);
    QVERIFY2(written.startsWith(magic), written.left(16).toHex().constData());
    QVERIFY(written.size() > 1000);
    // Nothing left beside it.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{ name });

    QCOMPARE(filters.mid(0, 2), QStringList({ "PDF Documents (*.pdf)", "SVG Documents (*.svg)" }));
    QVERIFY(!filters.join(";;").contains("Postscript"));
    QVERIFY(!filters.join(";;").contains("*.ps"));
    QVERIFY(filters.contains("PNG Images (*.png)"));
    QCOMPARE(preselected, QString("PNG Images (*.png)"));
}

void TestPlotExport::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("older");
    QTest::newRow("folder missing") << "missing/plot.png" << false;
    QTest::newRow("no format, an older file of that name") << "plot.xyz" << true;
    QTest::newRow("no suffix") << "plot" << false;
}

void TestPlotExport::failures()
{
    QFETCH(QString, name);
    QFETCH(bool, older);
    const QString path = folder->filePath(name);
    if (older) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an older file");
    }
    QVERIFY(!exportTo(path));
    // After the file dialog's own question about the older file.
    QVERIFY(modals->waitForBoxes(older ? 1 : 0));
    QCOMPARE(modals->lastBox().title, QString("Error"));
    QVERIFY2(modals->lastBox().text.contains(QDir::toNativeSeparators(path)), qPrintable(modals->lastBox().text));
    QCOMPARE(contentsOf(path), older ? QByteArray("an older file") : QByteArray());
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), older ? 1 : 0);
}

void TestPlotExport::targetNotReplaceable()
{
    // The chosen name is taken by a folder by the time the picture is done:
    // neither what is there nor the new picture is lost.
    const QString path = folder->filePath("plot.png");
    const QString inside = QDir(path).filePath("older.txt");
    modals->onNext([&](QDialog* dialog) {
        ModalHelper::chooseFile(dialog, path);
        QDir().mkpath(path);
        QFile older(inside);
        if (older.open(QIODevice::WriteOnly))
            older.write("an older file");
    });
    PlotRenderer renderer;
    QVERIFY(!renderer.exportPlot(plot.get(), QStringLiteral("/tmp/untitled.png"), QSizeF(100.0, 70.0), 100));
    QVERIFY(modals->waitForBoxes(0));
    QCOMPARE(modals->lastBox().title, QString("Error"));
    QCOMPARE(contentsOf(inside), QByteArray("an older file"));

    const QStringList kept = QDir(folder->path()).entryList({ ".plot-*.png" }, QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = folder->filePath(kept.first());
    QVERIFY(contentsOf(keptPath).startsWith("\x89PNG"));
    QCOMPARE(modals->lastBox().text, QStringLiteral("The plot could not be exported to %1.\nThe new picture is kept as %2.")
                                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptPath)));
}

void TestPlotExport::cancelled()
{
    QVERIFY(!exportTo(QString()));
    QCoreApplication::processEvents();
    QVERIFY(modals->boxes().isEmpty());
    QVERIFY(QDir(folder->path()).isEmpty());
}

void TestPlotExport::imageFromTheMenu()
{
    // The dialog starts at "untitled.png" in the data folder; the image is
    // 300 x 200 mm at 300 dots per inch.
    QString proposed;
    const QString path = folder->filePath("menu.png");
    modals->onNext([&](QDialog* dialog) {
        proposed = static_cast<QFileDialog*>(dialog)->selectedFiles().value(0);
        ModalHelper::chooseFile(dialog, path);
    });
    plot->findChild<QAction*>("exportAct")->trigger();
    QCOMPARE(proposed, folder->filePath("untitled.png"));
    QImage image(path);
    QCOMPARE(image.size(), QSize(3543, 2362));
}

void TestPlotExport::textThroughTheFileManager()
{
    // Without a main window nothing happens.
    plot->exportText();
    QCoreApplication::processEvents();
    QVERIFY(modals->boxes().isEmpty());

    // The window holds the one settings store.
    plot.reset();
    run.reset();
    settings.reset();
    std::unique_ptr<MainWindow> window = makeStandAloneWindow(*modals);
    MeltPlot melt(window->dataManager());
    const QString path = folder->filePath("plot.txt");
    modals->chooseNextFile(path);
    melt.findChild<QAction*>("textAct")->trigger();
    QVERIFY(contentsOf(path).contains("MELTING POINT PLOT"));
}

QTEST_MAIN(TestPlotExport)
#include "tst_plotexport.moc"
