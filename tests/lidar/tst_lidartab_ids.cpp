// A lidar tab's ids at the edges of their range: stored ones past the last id, negative and
// repeated ones, and adding objects once the count has reached the last id. Every id stays
// valid and unique, and adding never wraps to a negative id.
#include <QtTest>

#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// Sensors, masks, guide images, zones and the TUIO region, in that order.
QList<int> idsOf(const LidarTab &tab)
{
    QList<int> ids;
    for (const std::unique_ptr<LidarSensorObject> &sensor : tab.sensors)
        ids << sensor->id;
    for (const LidarCurveObject &mask : tab.masks)
        ids << mask.id;
    for (const LidarGuideImageObject &image : tab.guideImages)
        ids << image.id;
    for (const LidarTriggerZone &zone : tab.triggerZones)
        ids << zone.id;
    if (tab.tuioObjectExists)
        ids << tab.tuioObjectId;
    return ids;
}

} // namespace

class TestLidarTabIds : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void readThenAdd_data();
    void readThenAdd();
};

void TestLidarTabIds::readThenAdd_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("read");
    // After adding a circle mask, a trigger zone and a sensor.
    QTest::addColumn<QList<int>>("added");

    QTest::newRow("past the last id") << QByteArray(R"({"sensors": [{"object_id": 2147483647}],
        "curves": [{"id": 2147483647}], "tuio_enabled": true, "tuio_object_id": 2147483647})")
                                      << QList<int>{1, 2, 3} << QList<int>{1, 4, 2, 1000002, 1000003, 3};
    QTest::newRow("negative") << QByteArray(R"({"sensors": [{"object_id": -5}, {"object_id": 3}],
        "curves": [{"id": -1}, {"id": 1000000}], "trigger_zones": [{"id": -2147483648}]})")
                              << QList<int>{1, 3, 4, 1000000, 1000001}
                              << QList<int>{1, 3, 1000002, 4, 1000000, 1000003, 1000001, 1000004};
    // The count is used up at once: repeats and new objects take the lowest free ids of
    // their kind's range.
    QTest::newRow("repeated last id") << QByteArray(R"({"sensors": [{"object_id": 2147483646},
        {"object_id": 2147483646}], "curves": [{"id": 2147483646}]})")
                                      << QList<int>{2147483646, 1, 1000000}
                                      << QList<int>{2147483646, 1, 2, 1000000, 1000001, 1000002};
    QTest::newRow("count used up") << QByteArray(R"({"sensors": [], "curves": [{"id": 2147483646}]})")
                                   << QList<int>{2147483646} << QList<int>{1, 2147483646, 1000000, 1000001};
}

void TestLidarTabIds::readThenAdd()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, read);
    QFETCH(QList<int>, added);
    LidarTab tab;
    QJsonParseError error;
    tab.applySettingsJson(QJsonDocument::fromJson(stored, &error).object());
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(idsOf(tab), read);

    tab.addCircleObject();
    tab.addTriggerZone();
    tab.addRplidarSensor(QJsonObject{{QStringLiteral("auto_connect"), false}});
    const QList<int> ids = idsOf(tab);
    QCOMPARE(ids, added);
    for (const int id : ids)
        QVERIFY2(id >= 0 && id < kIntMax, qPrintable(QString::number(id)));
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), ids.size());
    QVERIFY(tab.sensorIdCounter >= 0 && tab.objectIdCounter >= 0);

    // The ids are stored as they are and read back the same.
    LidarTab again;
    again.applySettingsJson(tab.settingsJson());
    QCOMPARE(idsOf(again), ids);
}

QTEST_MAIN(TestLidarTabIds)
#include "tst_lidartab_ids.moc"
