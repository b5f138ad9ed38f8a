// The table of export field groups: sizes, every column in exactly one group,
// the instrument group's calibration dates, and the key names as the profile
// editor reads them.
#include "export.h"

#include <QMetaEnum>
#include <QSet>
#include <QTest>

class TestExportFieldGroups : public QObject
{
    Q_OBJECT

private slots:
    void groupsHoldEveryColumnOnce();
};

// The loop walks every group from Sample_Information up to FieldGroupCount, and the check after it
// walks every column. Each group's size must match the table. No column may turn up twice. The 39
// seen columns must then cover every value from MeasurementId up to ColumnCount.
void TestExportFieldGroups::groupsHoldEveryColumnOnce()
{
    using namespace Export;
    // The sizes are indexed by the group's own value. They add up to 9+6+4+12+8 = 39, which is the
    // ColumnCount value checked below.
    const QList<int> sizes = { 9, 6, 4, 12, 8 };
    QSet<int> seen;
    for (int g = Sample_Information; g < FieldGroupCount; ++g) {
        const QList<ColIndex> columns = ExportFieldGroups.value(FieldGroup(g));
        QCOMPARE(columns.size(), sizes.at(g));
        for (ColIndex c : columns) {
            // On failure the message names the column number that appeared in a second group.
            QVERIFY2(!seen.contains(c), qPrintable(QString::number(c)));
            seen.insert(c);
        }
    }
    QCOMPARE(seen.size(), 39);
    for (int c = MeasurementId; c < ColumnCount; ++c)
        QVERIFY(seen.contains(c));

    QCOMPARE(ExportFieldGroups.value(Instrument),
             (QList<ColIndex>{ InstrumentName, InstrumentSerial, OvenCalibratedDate, CameraCalibratedDate }));
    QVERIFY(!ExportFieldGroups.value(Melting_Configuration).contains(OvenCalibratedDate));
    QCOMPARE(ExportFieldGroups.value(Melt_Data).first(), LeftOnsetTemperature);
    QCOMPARE(ExportFieldGroups.value(Melt_Data).last(), ClearAverageTemperature);
    // FieldGroupCount is only an end marker and has no entry, so value() hands back an empty list.
    QVERIFY(ExportFieldGroups.value(FieldGroupCount).isEmpty());

    const QMetaEnum columnKeys = QMetaEnum::fromType<ColIndex>();
    // The 40 keys are the column names plus the ColumnCount marker itself.
    QCOMPARE(columnKeys.keyCount(), 40);
    QCOMPARE(columnKeys.valueToKey(OvenCalibratedDate), "OvenCalibratedDate");
    QCOMPARE(columnKeys.valueToKey(SigningComments), "SigningComments");
    QCOMPARE(columnKeys.keyToValue("ColumnCount"), 39);
    const QMetaEnum groupKeys = QMetaEnum::fromType<FieldGroup>();
    QCOMPARE(groupKeys.valueToKey(Melting_Configuration), "Melting_Configuration");
    // Six keys: the five groups counted in sizes above, plus the FieldGroupCount marker.
    QCOMPARE(groupKeys.keyCount(), 6);
    const QMetaEnum formats = QMetaEnum::fromType<FileFormat>();
    QCOMPARE(formats.keyToValue("CSV"), 1);
    QCOMPARE(formats.keyToValue("XML"), 2);
}

QTEST_APPLESS_MAIN(TestExportFieldGroups)
#include "tst_exportfieldgroups.moc"
