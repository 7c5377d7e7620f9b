// Objects of a lidar tab moved, rotated and scaled by gizmo steps, typed panel values and
// the mask's own fields.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QDoubleSpinBox>
#include <QPushButton>

#include <cmath>

namespace {

double setting(const LidarTab &tab, const char *key, int sensor = 0)
{
    return tab.sensors[std::size_t(sensor)]->settings.value(QLatin1String(key)).toDouble();
}

bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

} // namespace

class TestLidarTabTransforms : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void modeIsClamped_data();
    void modeIsClamped();
    void sensorRotationWraps_data();
    void sensorRotationWraps();
    void sensorScaleOnTheXHandle();
    void zoneSteps();
    void multiSelectionTurns();
    void multiSelectionScalesMasksWithoutLimit();
    void typedMaskValues();
    void panelValuesRouteByKind();
    void tuioScaleAlongItsFirstEdge();
};

void TestLidarTabTransforms::modeIsClamped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("stored");
    QTest::newRow("7") << 7 << 2;
    QTest::newRow("-5") << -5 << -1;
    QTest::newRow("1") << 1 << 1;
}

void TestLidarTabTransforms::modeIsClamped()
{
    QFETCH(int, mode);
    QFETCH(int, stored);
    LidarTab tab;
    tab.setTransformMode(mode);
    QCOMPARE(tab.transformMode, stored);
    QCOMPARE(tab.scanView->transformMode, stored);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tab.transformPanel->modeButtons[i]->isChecked(), i == stored);
}

void TestLidarTabTransforms::sensorRotationWraps_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("result");
    QTest::newRow("350 + 30") << 350.0 << 30.0 << 20.0;
    QTest::newRow("-350 - 30") << -350.0 << -30.0 << -20.0;
    QTest::newRow("10 + 5") << 10.0 << 5.0 << 15.0;
}

void TestLidarTabTransforms::sensorRotationWraps()
{
    QFETCH(double, start);
    QFETCH(double, step);
    QFETCH(double, result);
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject{{"rotation_deg", start}});
    tab.transformSelection(1, 0, QPointF(step, 0), 0.01);
    QCOMPARE(tab.sensorTransform.rotation->value(), result);
    QCOMPARE(setting(tab, "rotation_deg"), result);
}

void TestLidarTabTransforms::sensorScaleOnTheXHandle()
{
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    tab.transformSelection(2, 1, QPointF(10, 0), 0.01);
    QVERIFY(std::abs(setting(tab, "scale_x") - 1.105) < 0.0006); // 1.01^10 to the field's 3 decimals
    QCOMPARE(setting(tab, "scale_y"), 1.0);
    // Moves: screen y down is world y up.
    tab.transformSelection(0, 0, QPointF(10, 20), 0.01);
    QCOMPARE(setting(tab, "translate_x_m"), 0.1);
    QCOMPARE(setting(tab, "translate_y_m"), -0.2);
}

void TestLidarTabTransforms::zoneSteps()
{
    LidarTab tab;
    tab.addTriggerZone();
    // Read afresh after each step: the tab hands its zone list on, so a reference kept into
    // it would see a copy.
    const auto zone = [&tab] { return tab.triggerZones[0]; };
    tab.transformSelection(2, 2, QPointF(0, -30), 0.01); // Y handle: fx = 1
    QCOMPARE(zone().radius, 0.2);
    tab.transformSelection(2, 1, QPointF(100, 0), 0.01);
    QVERIFY(std::abs(zone().radius - 0.2 * std::pow(1.01, 100)) < 1e-9);
    tab.transformSelection(1, 0, QPointF(45, 0), 0.01);
    tab.transformSelection(0, 0, QPointF(100, 0), 0.02);
    QCOMPARE(zone().x, 2.0);
    QCOMPARE(zone().y, 0.0);
}

// A sensor, a mask and a zone turned by 90° about the pivot: the zone stays.
void TestLidarTabTransforms::multiSelectionTurns()
{
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject{{"translate_x_m", 2.0}});
    tab.addRectangleObject();
    tab.addTriggerZone();
    tab.triggerZones[0].x = 3.0;
    const LidarCurveObject before = tab.masks[0];
    tab.setSelectedObjectIds({tab.sensors[0]->id, tab.masks[0].id, tab.triggerZones[0].id}, tab.masks[0].id);
    tab.scanView->transformTargetPivot = QPointF(0, 0);
    tab.transformSelection(1, 0, QPointF(90, 0), 0.01);
    QVERIFY(std::abs(setting(tab, "translate_x_m")) < 1e-9);
    QVERIFY(std::abs(setting(tab, "translate_y_m") - 2.0) < 1e-9);
    QCOMPARE(setting(tab, "rotation_deg"), 90.0);
    QCOMPARE(tab.masks[0].rotationDeg, 90.0);
    for (qsizetype i = 0; i < before.points.size(); ++i) {
        const QPointF p = before.points[i].anchor;
        QVERIFY(near(tab.masks[0].points[i].anchor, QPointF(-p.y(), p.x())));
    }
    QCOMPARE(tab.triggerZones[0].x, 3.0);
    QCOMPARE(tab.triggerZones[0].y, 0.0);
}

void TestLidarTabTransforms::multiSelectionScalesMasksWithoutLimit()
{
    LidarTab tab;
    tab.addRectangleObject();
    tab.addCircleObject();
    tab.masks[0].scaleX = tab.masks[1].scaleX = 80.0;
    tab.setSelectedObjectIds({tab.masks[0].id, tab.masks[1].id}, tab.masks[0].id);
    tab.transformSelection(2, 0, QPointF(35, -35), 0.01); // 1.01^70 ≈ 2.007
    QVERIFY(tab.masks[0].scaleX > 160.0);
    QVERIFY(tab.masks[1].scaleX > 160.0);
    // A single mask stops at 100.
    tab.selectCurveObject(0);
    tab.transformSelection(2, 0, QPointF(35, -35), 0.01);
    QCOMPARE(tab.masks[0].scaleX, 100.0);
}

void TestLidarTabTransforms::typedMaskValues()
{
    LidarTab tab;
    tab.addRectangleObject(); // corners (±1, ±0.75), centre (0, 0)
    tab.maskTransform.rotation->setValue(90.0);
    const QList<QPointF> turned = {QPointF(0.75, -1), QPointF(0.75, 1), QPointF(-0.75, 1), QPointF(-0.75, -1)};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(tab.masks[0].points[i].anchor, turned[i]), qPrintable(QString::number(i)));
    tab.maskTransform.positionX->setValue(2.0);
    QVERIFY(near(tab.masks[0].points[0].anchor, QPointF(2.75, -1)));

    // Typed scale acts along the world axes; the gizmo along the mask's own.
    LidarTab other;
    other.addRectangleObject();
    other.maskTransform.rotation->setValue(45.0);
    const QPointF corner = other.masks[0].points[1].anchor;
    other.maskTransform.scaleX->setValue(2.0);
    QVERIFY(near(other.masks[0].points[1].anchor, QPointF(corner.x() * 2.0, corner.y())));
    LidarTab gizmo;
    gizmo.addRectangleObject();
    gizmo.maskTransform.rotation->setValue(45.0);
    gizmo.scanView->transformTargetPivot = QPointF(0, 0);
    const QPointF c1 = gizmo.masks[0].points[1].anchor;
    gizmo.transformSelection(2, 1, QPointF(std::log(2.0) / std::log(1.01), 0), 0.01);
    // Along the mask's 45° axis: the corner's component on that axis doubles.
    const double axis = std::sqrt(0.5);
    const double u = c1.x() * axis + c1.y() * axis, v = c1.y() * axis - c1.x() * axis;
    QVERIFY(near(gizmo.masks[0].points[1].anchor, QPointF(2 * u * axis - v * axis, 2 * u * axis + v * axis), 1e-4));
}

void TestLidarTabTransforms::panelValuesRouteByKind()
{
    LidarTab tab;
    tab.addTriggerZone();
    tab.applyTransformPanelValues(1.0, 2.0, 45.0, 3.0, 1.0);
    QCOMPARE(tab.triggerZones[0].radius, 2.0);
    QCOMPARE(tab.triggerZones[0].x, 1.0);
    QCOMPARE(tab.triggerZones[0].y, 2.0);
    tab.addRplidarSensor(QJsonObject());
    tab.applyTransformPanelValues(1.0, 2.0, 45.0, 500.0, 0.5);
    QCOMPARE(setting(tab, "scale_x"), 100.0); // the sensor's field stops at 100
    QCOMPARE(setting(tab, "scale_y"), 0.5);
    QCOMPARE(setting(tab, "rotation_deg"), 45.0);
    // The panel's own fields call back only for user edits.
    tab.transformPanel->setValues(9, 9, 9, 9, 9);
    QCOMPARE(setting(tab, "translate_x_m"), 1.0);
}

void TestLidarTabTransforms::tuioScaleAlongItsFirstEdge()
{
    LidarTab tab;
    tab.addTuioObject();
    tab.selectedObjectIds = {tab.tuioObjectId};
    // A region turned by 30°: corner 0 to corner 1 along 30°.
    const double a = 30.0 * M_PI / 180.0;
    const QPointF e1(std::cos(a), std::sin(a)), e2(-std::sin(a), std::cos(a));
    const QPointF centre(1, 1);
    tab.scanView->setTuioRegion({centre - 2 * e1 + e2, centre + 2 * e1 + e2, centre + 2 * e1 - e2, centre - 2 * e1 - e2});
    tab.transformSelection(2, 1, QPointF(std::log(1.5) / std::log(1.01), 0), 0.01);
    const QList<QPointF> &q = tab.scanView->tuioRegion;
    QVERIFY(near(q[1], centre + 3 * e1 + e2, 1e-6));
    QVERIFY(near(q[3], centre - 3 * e1 - e2, 1e-6));
    tab.transformSelection(1, 0, QPointF(180, 0), 0.01);
    QVERIFY(near(q[1], centre - 3 * e1 - e2, 1e-6));
}

QTEST_MAIN(TestLidarTabTransforms)
#include "tst_lidartab_transforms.moc"
