// What the Mask, Trigger Zone, sensor name, Guide Image and TUIO region panels write into the
// lidar tab, and the TUIO region following a reference guide.
#include <QtTest>

#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QTransform>

#include <cmath>

namespace {

QList<QPointF> square(const QPointF &centre, double width, double height)
{
    const double w = width / 2, h = height / 2;
    return {centre + QPointF(-w, h), centre + QPointF(w, h), centre + QPointF(w, -h), centre + QPointF(-w, -h)};
}

LidarGuideImageSource guide(int id, const QString &title, const QSizeF &size, const QImage &image)
{
    LidarGuideImageSource source;
    source.sourceId = id;
    source.title = title;
    source.size = size;
    source.image = image;
    return source;
}

QImage picture(const QColor &colour)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestLidarTabPanels : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void maskPanelByShape_data();
    void maskPanelByShape();
    void maskColourText_data();
    void maskColourText();
    void continueDrawing();
    void maskEditedInTheView();
    void triggerZonePanel();
    void zoneRadiusAndScaleAgree();
    void hostNamesAreRefused_data();
    void hostNamesAreRefused();
    void sensorNameFallsBackToItsType_data();
    void sensorNameFallsBackToItsType();
    void regionPanelValues();
    void referenceFitting();
    void fitReferenceLiesOnThePlacedGuide_data();
    void fitReferenceLiesOnThePlacedGuide();
    void referenceGuidesUpdateTheirImages();
};

void TestLidarTabPanels::maskPanelByShape_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("nameShown");
    QTest::newRow("Circle in any case") << QStringLiteral("Circle") << QStringLiteral("Circle Mask") << false;
    QTest::newRow("curve") << QStringLiteral("CURVE") << QStringLiteral("Curve Mask") << false;
    QTest::newRow("rectangle") << QStringLiteral("rectangle") << QStringLiteral("Rectangle Mask") << true;
    QTest::newRow("anything else") << QStringLiteral("polygon") << QStringLiteral("Rectangle Mask") << true;
}

void TestLidarTabPanels::maskPanelByShape()
{
    QFETCH(QString, shape);
    QFETCH(QString, title);
    QFETCH(bool, nameShown);
    LidarTab tab;
    tab.addRectangleObject();
    tab.masks[0].shape = shape;
    tab.masks[0].positionX = 1.5;
    tab.masks[0].rotationDeg = -30;
    tab.masks[0].inverse = true;
    tab.updateMaskPanel();
    QCOMPARE(tab.maskPanel->title(), title);
    QCOMPARE(!tab.maskNameEdit->isHidden(), nameShown);
    QCOMPARE(!tab.maskNameLabel->isHidden(), nameShown);
    QCOMPARE(tab.maskNameEdit->text(), QStringLiteral("Rectangle Mask 1"));
    QCOMPARE(tab.maskTransform.positionX->value(), 1.5);
    QCOMPARE(tab.maskTransform.rotation->value(), -30.0);
    QVERIFY(tab.maskInverseCheck->isChecked());
    // Filling the panel wrote nothing back.
    QVERIFY(tab.masks[0].inverse);
    tab.maskInverseCheck->setChecked(false);
    QVERIFY(!tab.masks[0].inverse && !tab.scanView->curveObjects[0].inverse);
}

void TestLidarTabPanels::maskColourText_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("lightness 128") << QColor(128, 128, 128)
                                   << QStringLiteral("QPushButton { background-color: #808080; color: #101820; }");
    QTest::newRow("lightness 127") << QColor(127, 127, 127)
                                   << QStringLiteral("QPushButton { background-color: #7f7f7f; color: white; }");
    QTest::newRow("yellow") << QColor(255, 215, 35, 255)
                            << QStringLiteral("QPushButton { background-color: #ffd723; color: #101820; }");
}

void TestLidarTabPanels::maskColourText()
{
    QFETCH(QColor, colour);
    QFETCH(QString, styleSheet);
    LidarTab tab;
    tab.addRectangleObject();
    tab.masks[0].color = colour;
    tab.updateMaskPanel();
    QCOMPARE(tab.maskColorButton->styleSheet(), styleSheet);
}

// Closed masks cannot be continued; an open one is drawn on in the view with the tool off.
void TestLidarTabPanels::continueDrawing()
{
    LidarTab tab;
    tab.scanView->resize(800, 600);
    tab.addRectangleObject();
    QVERIFY(!tab.maskContinueDrawingButton->isEnabled());
    tab.continueDrawingSelectedMask();
    QVERIFY(!tab.scanView->curveEditState.drawing);
    QCOMPARE(tab.transformMode, 0);

    tab.addCurveObject();
    tab.scanView->curveEditState.drawing = false; // as after a right click
    tab.setTransformMode(0);
    tab.updateMaskPanel();
    QVERIFY(tab.maskContinueDrawingButton->isEnabled());
    tab.maskContinueDrawingButton->click();
    QCOMPARE(tab.transformMode, -1);
    QVERIFY(tab.scanView->curveEditState.drawing);
    QTest::mouseClick(tab.scanView, Qt::LeftButton, {}, tab.scanView->worldToScreen(QPointF(2, 1)).toPoint());
    QCOMPARE(tab.masks[1].points.size(), 1);
    QVERIFY(nearPoint(tab.masks[1].points[0].anchor, QPointF(2, 1), 1e-9));
    QCOMPARE(tab.scanView->curveObjects[1].points.size(), 1);
    QCOMPARE(tab.maskTransform.positionX->value(), 2.0);
}

// A curve edited in the view replaces the tab's mask and refreshes the Mask panel.
void TestLidarTabPanels::maskEditedInTheView()
{
    LidarTab tab;
    tab.scanView->resize(800, 600);
    tab.addRectangleObject();
    tab.setTransformMode(-1);
    LidarScanWidget *view = tab.scanView;
    const QPoint corner = view->worldToScreen(QPointF(1, 0.75)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(23, 0)), view->mapToGlobal(QPointF(corner + QPoint(23, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, corner + QPoint(23, 0));
    QVERIFY(nearPoint(tab.masks[0].points[2].anchor, view->screenToWorld(QPointF(corner + QPoint(23, 0))), 1e-9));
    QVERIFY(std::abs(tab.masks[0].points[2].anchor.x() - 2.0) < 1e-9);
    // The position is the centre of the outline's extent, and the panel shows it.
    QVERIFY(std::abs(tab.masks[0].positionX - 0.5) < 1e-9);
    QCOMPARE(tab.maskTransform.positionX->value(), 0.5);
}

void TestLidarTabPanels::triggerZonePanel()
{
    LidarTab tab;
    for (int i = 0; i < 3; ++i)
        tab.addTriggerZone();
    // The third zone is current: a cleared name numbers it by its place.
    tab.zoneNameEdit->clear();
    Q_EMIT tab.zoneNameEdit->editingFinished();
    QCOMPARE(tab.triggerZones[2].name, QStringLiteral("Trigger Zone 3"));
    tab.zoneHostEdit->setText(QStringLiteral("  10.0.0.5 "));
    Q_EMIT tab.zoneHostEdit->editingFinished();
    tab.zoneProtocolCombo->setCurrentIndex(1);
    tab.zonePortSpin->setValue(9100);
    tab.zoneRadiusSpin->setValue(1.5);
    tab.zoneEnabledCheck->setChecked(false);
    const LidarTriggerZone &zone = tab.triggerZones[2];
    QCOMPARE(zone.host, QStringLiteral("10.0.0.5"));
    QCOMPARE(zone.protocol, QStringLiteral("tcp"));
    QCOMPARE(zone.port, 9100);
    QCOMPARE(zone.radius, 1.5);
    QVERIFY(!zone.enabled);
    QCOMPARE(tab.scanView->triggerZones[2].radius, 1.5);

    // Filling the panel for another zone writes nothing into it.
    tab.selectObjectFromView(false, tab.triggerZones[0].id);
    QCOMPARE(tab.zoneHostEdit->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(tab.zoneProtocolCombo->currentData().toString(), QStringLiteral("udp"));
    QCOMPARE(tab.triggerZones[0].port, 9000);
    QCOMPARE(tab.triggerZones[0].protocol, QStringLiteral("udp"));
    QVERIFY(tab.triggerZones[0].enabled);
    QCOMPARE(tab.triggerZones[2].host, QStringLiteral("10.0.0.5"));
    // The transform panel shows the zone's place and radius.
    const LidarTransformPanel &panel = *tab.transformPanel;
    QCOMPARE((QList<double>{panel.positionXField->value(), panel.positionYField->value(), panel.rotationField->value(),
                            panel.scaleXField->value(), panel.scaleYField->value()}),
             (QList<double>{0, 0, 0, 0.2, 0.2}));
}

void TestLidarTabPanels::zoneRadiusAndScaleAgree()
{
    LidarTab tab;
    tab.addTriggerZone();
    tab.zoneRadiusSpin->setValue(0.4);
    const LidarTransformPanel &panel = *tab.transformPanel;
    QCOMPARE(panel.scaleXField->value(), 0.4);
    QCOMPARE(panel.scaleYField->value(), 0.4);
    // A position typed into the transform panel keeps the radius set in the zone panel.
    panel.positionXField->setValue(1.25);
    const LidarTriggerZone &zone = tab.triggerZones[0];
    QCOMPARE(zone.x, 1.25);
    QCOMPARE(zone.radius, 0.4);
    QCOMPARE(tab.zoneRadiusSpin->value(), 0.4);
    QCOMPARE(tab.scanView->triggerZones[0].radius, 0.4);
}

void TestLidarTabPanels::hostNamesAreRefused_data()
{
    QTest::addColumn<bool>("zone");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("warned");
    QTest::newRow("TUIO name") << false << QString() << QStringLiteral("localhost") << true;
    QTest::newRow("TUIO IPv4") << false << QString() << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("TUIO IPv6") << false << QString() << QStringLiteral("::1") << false;
    QTest::newRow("TUIO empty") << false << QString() << QString() << false;
    QTest::newRow("UDP zone name") << true << QStringLiteral("udp") << QStringLiteral(" localhost ") << true;
    QTest::newRow("UDP zone address") << true << QStringLiteral("udp") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("TCP zone name") << true << QStringLiteral("tcp") << QStringLiteral("localhost") << false;
}

// UDP outputs need an address: a name would send nothing, so the panel says so.
void TestLidarTabPanels::hostNamesAreRefused()
{
    QFETCH(bool, zone);
    QFETCH(QString, protocol);
    QFETCH(QString, host);
    QFETCH(bool, warned);
    LidarTab tab;
    QLineEdit *edit = tab.tuioHostEdit;
    QLabel *warning = tab.tuioHostWarning;
    if (zone) {
        tab.addTriggerZone();
        tab.zoneProtocolCombo->setCurrentIndex(tab.zoneProtocolCombo->findData(protocol));
        edit = tab.zoneHostEdit;
        warning = tab.zoneHostWarning;
    }
    edit->setText(host);
    Q_EMIT edit->editingFinished();
    QCOMPARE(warning->isVisibleTo(warning->parentWidget()), warned);
    if (warned)
        QCOMPARE(warning->text(), QStringLiteral("\"localhost\" is not an IP address: nothing is sent. Enter one such as 127.0.0.1."));
    // An address typed over it clears the warning at once.
    edit->setText(QStringLiteral("127.0.0.1"));
    QVERIFY(!warning->isVisibleTo(warning->parentWidget()));
    if (zone)
        QCOMPARE(tab.triggerZones[0].host, host.trimmed());
}

void TestLidarTabPanels::sensorNameFallsBackToItsType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("Hokuyo") << QStringLiteral("hokuyo") << QStringLiteral("Hokuyo 2");
    QTest::newRow("VISIOSCAN") << QStringLiteral("visioscan") << QStringLiteral("VISIOSCAN 2");
    QTest::newRow("RPLIDAR") << QStringLiteral("rplidar") << QStringLiteral("RPLIDAR 2");
}

void TestLidarTabPanels::sensorNameFallsBackToItsType()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    if (type == QLatin1String("hokuyo"))
        tab.addHokuyoSensor(QJsonObject());
    else if (type == QLatin1String("visioscan"))
        tab.addVisioscanSensor(QJsonObject());
    else
        tab.addRplidarSensor(QJsonObject());
    tab.selectedSensorIndex = 1;
    tab.sensorNameEdit->setText(QStringLiteral(" Door "));
    QCOMPARE(tab.sensors[1]->name, QStringLiteral("Door"));
    tab.sensorNameEdit->setText(QStringLiteral("   "));
    QCOMPARE(tab.sensors[1]->name, name);
    QCOMPARE(tab.sensors[1]->settings.value(QStringLiteral("name")).toString(), name);
    QCOMPARE(tab.objectList->item(1)->text(), name);
    // Not while the panel is being filled.
    tab.panelUpdating = true;
    tab.sensorNameEdit->setText(QStringLiteral("Other"));
    QCOMPARE(tab.sensors[1]->name, name);
}

// The region panel shows centre, rotation of the first edge and the scales against the base
// size, and builds the region back from them.
void TestLidarTabPanels::regionPanelValues()
{
    LidarTab tab;
    tab.addTuioObject();
    QCOMPARE(tab.scanView->tuioRegion, square(QPointF(0, 0), 10, 10));
    QCOMPARE(tab.tuioTransform.rotation->value(), 0.0);
    QCOMPARE(tab.tuioTransform.scaleX->value(), 1.0);

    tab.tuioTransform.positionX->setValue(2.0);
    tab.tuioTransform.scaleX->setValue(2.0);
    COMPARE_POINTS(tab.scanView->tuioRegion, square(QPointF(2, 0), 20, 10));
    tab.tuioTransform.rotation->setValue(200.0);
    // Read back from the corners: -160°.
    QVERIFY(std::abs(tab.tuioTransform.rotation->value() + 160.0) < 1e-9);
    const QList<QPointF> &q = tab.scanView->tuioRegion;
    QVERIFY(std::abs(QLineF(q[0], q[1]).length() - 20.0) < 1e-9);
    QVERIFY(std::abs(QLineF(q[1], q[2]).length() - 10.0) < 1e-9);
    QVERIFY(nearPoint((q[0] + q[2]) / 2, QPointF(2, 0), 1e-9));

    // Only while the region is selected.
    tab.selectObjectFromView(false, -1);
    const QList<QPointF> before = tab.scanView->tuioRegion;
    tab.tuioTransform.positionX->setValue(-3.0);
    QCOMPARE(tab.scanView->tuioRegion, before);
}

void TestLidarTabPanels::referenceFitting()
{
    LidarTab tab;
    tab.addTuioObject();
    tab.tuioTransform.positionX->setValue(3.0);
    tab.setReferenceGuides({guide(5, QStringLiteral("Wall"), QSizeF(4, 2), picture(Qt::red))});
    QCOMPARE(tab.tuioReferenceCombo->count(), 2);
    QCOMPARE(tab.tuioReferenceCombo->itemText(1), QStringLiteral("Wall"));
    QVERIFY(!tab.tuioFitReferenceButton->isEnabled());

    // A guide: its size around the region's old centre, turned straight.
    tab.tuioTransform.rotation->setValue(30.0);
    tab.tuioReferenceCombo->setCurrentIndex(1);
    QCOMPARE(tab.tuioReferenceGuideId, 5);
    QVERIFY(tab.tuioFitReferenceButton->isEnabled());
    COMPARE_POINTS(tab.scanView->tuioRegion, square(QPointF(3, 0), 4, 2));
    QCOMPARE(tab.tuioBaseSize, QSizeF(4, 2));
    QCOMPARE(tab.tuioTransform.scaleX->value(), 1.0);
    QVERIFY(!tab.scanView->tuioReferenceImage.isNull());

    // "None": a 10 m square at the centre the region had.
    tab.tuioTransform.rotation->setValue(45.0);
    tab.tuioReferenceCombo->setCurrentIndex(0);
    COMPARE_POINTS(tab.scanView->tuioRegion, square(QPointF(3, 0), 10, 10));
    QVERIFY(tab.scanView->tuioReferenceImage.isNull());
    QVERIFY(!tab.tuioFitReferenceButton->isEnabled());

    // An image file: centred on the image object, whatever the region's centre was.
    tab.addGuideImageObject(QStringLiteral("Plan"), picture(Qt::blue), -1, 2, 1, QPointF(-4, 1), QString(), nullptr);
    tab.addTuioObject();
    QCOMPARE(tab.tuioReferenceCombo->itemText(2), QStringLiteral("Image: Plan"));
    tab.tuioReferenceCombo->setCurrentIndex(2);
    QCOMPARE(tab.tuioReferenceGuideId, -tab.guideImages[0].id - 2);
    COMPARE_POINTS(tab.scanView->tuioRegion, square(QPointF(-4, 1), 2, 1));
    // Editing that image fits the region to it again.
    tab.selectObjectFromView(false, tab.guideImages[0].id);
    tab.guideImagePositionXSpin->setValue(-5.0);
    COMPARE_POINTS(tab.scanView->tuioRegion, square(QPointF(-5, 1), 2, 1));

    // The guide's tab is gone: "None" shown, nothing drawn, the region stays; it comes back
    // with the guide.
    tab.addTuioObject();
    tab.tuioReferenceCombo->setCurrentIndex(1);
    const QList<QPointF> fitted = tab.scanView->tuioRegion;
    tab.setReferenceGuides({});
    QCOMPARE(tab.tuioReferenceGuideId, 5);
    QCOMPARE(tab.tuioReferenceCombo->currentText(), QStringLiteral("None"));
    QVERIFY(!tab.tuioFitReferenceButton->isEnabled());
    QVERIFY(tab.scanView->tuioReferenceImage.isNull());
    QCOMPARE(tab.scanView->tuioRegion, fitted);
    tab.setReferenceGuides({guide(5, QStringLiteral("Wall"), QSizeF(4, 2), picture(Qt::red))});
    QCOMPARE(tab.tuioReferenceCombo->currentText(), QStringLiteral("Wall"));
    QVERIFY(!tab.scanView->tuioReferenceImage.isNull());
}

void TestLidarTabPanels::fitReferenceLiesOnThePlacedGuide_data()
{
    QTest::addColumn<int>("sourceId");
    QTest::newRow("a guide placed as a guide image") << 5;
    QTest::newRow("an image file") << -1;
}

// The reference is placed in the scene, larger and turned: Fit Reference lays the region on
// it, so the picture under the region is that one, not a second copy beside it, and the
// region goes where the placed picture goes.
void TestLidarTabPanels::fitReferenceLiesOnThePlacedGuide()
{
    QFETCH(int, sourceId);
    LidarTab tab;
    tab.setReferenceGuides({guide(5, QStringLiteral("Wall"), QSizeF(4, 2), picture(Qt::red))});
    tab.addGuideImageObject(QStringLiteral("Wall"), picture(Qt::red), sourceId, 4, 2, QPointF(6, -2), QString(), nullptr);
    tab.guideImageWidthSpin->setValue(2.0);
    tab.guideImageHeightSpin->setValue(2.0);
    tab.guideImageRotationSpin->setValue(30.0);
    tab.addTuioObject();
    tab.tuioReferenceCombo->setCurrentIndex(sourceId >= 0 ? 1 : 2);
    QCOMPARE(tab.tuioReferenceGuideId, sourceId >= 0 ? 5 : -tab.guideImages[0].id - 2);

    const auto placedQuad = [](const QPointF &centre) {
        QTransform turn;
        turn.rotate(30.0);
        QList<QPointF> corners;
        for (const QPointF &c : square(QPointF(0, 0), 8, 4))
            corners << centre + turn.map(c);
        return corners;
    };
    COMPARE_POINTS(tab.scanView->tuioRegion, placedQuad(QPointF(6, -2)));
    // The button's tip tells it: the region lies on the reference where it is placed.
    QVERIFY(tab.tuioFitReferenceButton->toolTip().contains(QStringLiteral("뷰에 놓여 있으면")));
    QCOMPARE(tab.tuioBaseSize, QSizeF(8, 4));
    QVERIFY(std::abs(tab.tuioTransform.scaleX->value() - 1.0) < 1e-9);
    QVERIFY(std::abs(tab.tuioTransform.rotation->value() - 30.0) < 1e-9);
    const LidarTransformPanel &shown = *tab.transformPanel;
    QCOMPARE((QList<double>{shown.positionXField->value(), shown.positionYField->value(), shown.rotationField->value(),
                            shown.scaleXField->value(), shown.scaleYField->value()}),
             (QList<double>{6, -2, 30, 1, 1}));
    // Drawn: the placed guide and the region's picture, on the same corners.
    const LidarScanLayers layers = tab.scanView->buildScanLayers();
    QCOMPARE(layers.images.size(), 2);
    const PreviewImageOverlay &a = layers.images[0];
    const PreviewImageOverlay &b = layers.images[1];
    COMPARE_POINTS((QList<QPointF>{a.topLeft, a.topRight, a.bottomRight, a.bottomLeft}),
                   (QList<QPointF>{b.topLeft, b.topRight, b.bottomRight, b.bottomLeft}));

    tab.selectObjectFromView(false, tab.guideImages[0].id);
    tab.guideImagePositionXSpin->setValue(7.0);
    COMPARE_POINTS(tab.scanView->tuioRegion, placedQuad(QPointF(7, -2)));
}

// Guide images follow their guide tabs: new titles, sizes and pictures with the scale kept;
// the same guides again change nothing and push nothing.
void TestLidarTabPanels::referenceGuidesUpdateTheirImages()
{
    LidarTab tab;
    const QImage wall = picture(Qt::red);
    tab.addGuideImageObject(QStringLiteral("Wall"), wall, 5, 4, 2, QPointF(), QString(), nullptr);
    tab.guideImages[0].size = QSizeF(8, 4); // scaled by 2
    const QList<LidarGuideImageSource> guides = {guide(5, QStringLiteral("Wall"), QSizeF(4, 2), wall),
                                                 guide(6, QStringLiteral("Floor"), QSizeF(1, 1), picture(Qt::green))};
    tab.setReferenceGuides(guides);
    QCOMPARE(tab.guideImages[0].size, QSizeF(8, 4));

    tab.scanView->guideImageObjects.clear(); // to see whether anything is pushed
    tab.setReferenceGuides(guides);
    QVERIFY(tab.scanView->guideImageObjects.isEmpty());
    QCOMPARE(tab.tuioReferenceCombo->count(), 3);

    QList<LidarGuideImageSource> changed = guides;
    changed[0].title = QStringLiteral("  North Wall ");
    changed[0].size = QSizeF(2, 1);
    tab.setReferenceGuides(changed);
    QCOMPARE(tab.guideImages[0].name, QStringLiteral("North Wall"));
    QCOMPARE(tab.guideImages[0].baseSize, QSizeF(2, 1));
    QCOMPARE(tab.guideImages[0].size, QSizeF(4, 2));
    QCOMPARE(tab.scanView->guideImageObjects.size(), 1);
    QCOMPARE(tab.objectList->item(0)->text(), QStringLiteral("North Wall"));

    // A blank title keeps the name; a new picture is taken.
    changed[0].title = QStringLiteral(" ");
    changed[0].image = picture(Qt::yellow);
    tab.setReferenceGuides(changed);
    QCOMPARE(tab.guideImages[0].name, QStringLiteral("North Wall"));
    QCOMPARE(tab.guideImages[0].image.cacheKey(), changed[0].image.cacheKey());
}

QTEST_MAIN(TestLidarTabPanels)
#include "tst_lidartab_panels.moc"
