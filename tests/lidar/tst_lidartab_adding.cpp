// Objects added to a lidar tab with their names, ids, defaults and places, image files from
// the dialog and from drops, and deleting after the question.
#include <QtTest>

#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarWorkerThread.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QMimeData>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QDoubleSpinBox>
#include <QSpinBox>

// Drives a real LidarTab through its add and delete calls and checks the results in its object
// lists, its selection, its panels, the scan view's own state and the undo stack. Most slots build
// their own tab, so ids and name numbers start afresh in each. Modal dialogs block the call that
// opens them, so a DialogAnswerer has to exist before such a call and records what was shown for
// the checks that follow. Slots ending in _data supply the rows for the slot of the same name.
// Tests about focus, visibility or undo by mouse use a shown tab and wait until its window is
// exposed.
class TestLidarTabAdding : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, the moment for settings
    // that must precede it. Without native dialogs Qt opens its own widgets, which the test can
    // reach through QApplication::activeModalWidget().
    static void initMain()
    {
        gpu::prepareApplication();
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

private Q_SLOTS:
    void maskNamesCountTheList();
    void ids();
    void sensorDefaults_data();
    void sensorDefaults();
    void whatBecomesCurrent();
    void tuioTwiceGivesOneRegion();
    void imageFilesFromTheDialog();
    void imagesFromTheButtonAreOneUndoStep();
    void droppedImageFiles();
    void deleteAsks_data();
    void deleteAsks();
    void aConnectedSensorsWorker();
};

// Names number the list length plus one: they repeat after deletions.
void TestLidarTabAdding::maskNamesCountTheList()
{
    LidarTab tab;
    for (int i = 0; i < 3; ++i)
        tab.addRectangleObject();
    // The argument is an index from zero, so 1 picks 'Rectangle Mask 2', the name the question
    // must show.
    tab.selectCurveObject(1);
    {
        // The question opens inside deleteSelectedObjects(), which returns after the answer, so
        // the answerer is set up first. The block ends its life before the tab is used further.
        DialogAnswerer answerer({}, QMessageBox::Yes);
        tab.deleteSelectedObjects();
        QCOMPARE(answerer.messages.size(), 1);
        QCOMPARE(answerer.messages[0].title, QStringLiteral("Delete Object"));
        QCOMPARE(answerer.messages[0].text,
                 QStringLiteral("Delete 'Rectangle Mask 2'?\n\nThis object and its settings will be removed from the "
                                "project."));
    }
    // Two masks are left, so the new one is numbered 2 + 1 = 3, although a 'Rectangle Mask 3' is
    // already there. A name therefore doesn't identify a mask; its id does.
    tab.addRectangleObject();
    QStringList names;
    for (const LidarCurveObject &mask : std::as_const(tab.masks))
        names << mask.name;
    QCOMPARE(names, (QStringList{QStringLiteral("Rectangle Mask 1"), QStringLiteral("Rectangle Mask 3"),
                                 QStringLiteral("Rectangle Mask 3")}));

    LidarTab other;
    // Rectangles, circles and curves share one list and one count: after two rectangles the first
    // circle is number 3 and the first curve number 4.
    other.addRectangleObject();
    other.addRectangleObject();
    other.addCircleObject();
    other.addCurveObject();
    QCOMPARE(other.masks[2].name, QStringLiteral("Circle Mask 3"));
    QCOMPARE(other.masks[3].name, QStringLiteral("Curve Mask 4"));
    // A rectangle starts as a closed outline of four points with straight handles, and a circle
    // has its first point on the positive x axis at 0.85. A curve starts open and empty, because
    // its points are still to be drawn.
    QCOMPARE(other.masks[0].points.size(), 4);
    QVERIFY(other.masks[0].closed && other.masks[0].points[1].handles_linear);
    QVERIFY(nearPoint(other.masks[0].points[2].anchor, QPointF(1, 0.75)));
    QVERIFY(nearPoint(other.masks[2].points[0].anchor, QPointF(0.85, 0), 1e-12));
    QVERIFY(!other.masks[3].closed && other.masks[3].points.isEmpty());
}

void TestLidarTabAdding::ids()
{
    LidarTab tab;
    tab.addTriggerZone();
    // Zones and sensors take ids from separate ranges, so a sensor added after this zone still
    // starts at 1.
    QCOMPARE(tab.triggerZones[0].id, 1000000);
    tab.addRplidarSensor(QJsonObject());
    QCOMPARE(tab.sensors[0]->id, 1);
    tab.addRplidarSensor(QJsonObject());
    // The counter holds the next id to give out: after ids 1 and 2 it stands at 3.
    QCOMPARE(tab.sensorIdCounter, 3);
    tab.addHokuyoSensor(QJsonObject{{QStringLiteral("object_id"), 7}});
    QCOMPARE(tab.sensors[2]->id, 7);
    // A given id above the counter pulls it along: 7 moves it from 3 to 7 + 1 = 8, so the next
    // automatic id can't meet this one.
    QCOMPARE(tab.sensorIdCounter, 8);
    // The number in the name is the length of the whole sensor list, not the id and not the count
    // of this type: this is the third sensor but the first Hokuyo, with id 7.
    QCOMPARE(tab.sensors[2]->name, QStringLiteral("Hokuyo 3"));
    // A given id is taken unchanged; the counter never goes down.
    tab.addRplidarSensor(QJsonObject{{QStringLiteral("object_id"), 2}});
    // The second sensor already has id 2; a given id isn't compared with those in use.
    QCOMPARE(tab.sensors[3]->id, 2);
    // The counter advances by one even when the given id lies below it, here from 8 to 9.
    QCOMPARE(tab.sensorIdCounter, 9);
    tab.addRplidarSensor(QJsonObject{{QStringLiteral("object_id"), 2.5}});
    // 2.5 is no whole number and so doesn't count as a given id; the sensor gets the counter's
    // value, 9.
    QCOMPARE(tab.sensors[4]->id, 9);
    tab.addTuioObject();
    // The region follows the zone's 1000000, so both draw on the same range, and the five sensors
    // added in between haven't moved it.
    QCOMPARE(tab.tuioObjectId, 1000001);
}

void TestLidarTabAdding::sensorDefaults_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("given");
    // Holds just the settings a row cares about. Keys missing here are not compared, so a row
    // can't show that a setting is absent.
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("disconnects");

    // The number 2 in the default names comes from the RPLIDAR that sensorDefaults() adds before
    // the sensor under test.
    QTest::newRow("Hokuyo from nothing")
        << QStringLiteral("hokuyo") << QJsonObject()
        << QJsonObject{{"sensor_type", "hokuyo"}, {"auto_connect", true}, {"connection_type", "tcp"},
                       {"host", "192.168.0.10"}, {"network_port", 10940}, {"minimum_quality", 0}}
        << QStringLiteral("Hokuyo 2") << true << 0;
    // A given connection type of serial is replaced by tcp, while the udp of the next row is kept.
    QTest::newRow("VISIOSCAN never serial")
        << QStringLiteral("visioscan") << QJsonObject{{"connection_type", "serial"}}
        << QJsonObject{{"sensor_type", "visioscan"}, {"auto_connect", true},    {"connection_type", "tcp"},
                       {"host", "192.168.1.2"},      {"network_port", 3050},    {"minimum_quality", 0},
                       {"maximum_range_m", 25.0},    {"point_color", "#ffff8060"}}
        << QStringLiteral("VISIOSCAN 2") << true << 0;
    QTest::newRow("a given host and answers are kept")
        << QStringLiteral("visioscan")
        << QJsonObject{{"host", "10.0.0.9"}, {"auto_connect", false}, {"network_port", 3051}, {"connection_type", "udp"}}
        << QJsonObject{{"sensor_type", "visioscan"}, {"auto_connect", false}, {"connection_type", "udp"},
                       {"host", "10.0.0.9"},         {"network_port", 3051},  {"minimum_quality", 0},
                       {"maximum_range_m", 25.0},    {"point_color", "#ffff8060"}}
        << QStringLiteral("VISIOSCAN 2") << true << 0;
    // The given sensor_type is overwritten by the type of the add call, so settings taken from a
    // Hokuyo yield an RPLIDAR. Name, visibility and loss count are read from the settings into the
    // sensor's own fields too.
    QTest::newRow("RPLIDAR keeps its settings and takes their name, visibility and losses")
        << QStringLiteral("rplidar")
        << QJsonObject{{"sensor_type", "hokuyo"}, {"name", "Front"}, {"visible", false}, {"disconnect_count", 4}}
        << QJsonObject{{"sensor_type", "rplidar"}, {"name", "Front"}, {"visible", false}, {"disconnect_count", 4},
                       {"auto_connect", true}}
        << QStringLiteral("Front") << false << 4;
    // Name and visibility are corrected in the settings as well, but the text "3" stays there as
    // it is, while the sensor's own count falls back to 0.
    QTest::newRow("values of the wrong type fall back")
        << QStringLiteral("rplidar") << QJsonObject{{"name", 5}, {"visible", "no"}, {"disconnect_count", "3"}}
        << QJsonObject{{"sensor_type", "rplidar"}, {"name", "RPLIDAR 2"}, {"visible", true}, {"disconnect_count", "3"},
                       {"auto_connect", true}}
        << QStringLiteral("RPLIDAR 2") << true << 0;
}

void TestLidarTabAdding::sensorDefaults()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, given);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(int, disconnects);
    LidarTab tab;
    // A first sensor makes the one under test the second: its default name ends in 2 and its row
    // in the object list is row 1.
    tab.addRplidarSensor(QJsonObject());
    if (type == QLatin1String("hokuyo"))
        tab.addHokuyoSensor(given);
    else if (type == QLatin1String("visioscan"))
        tab.addVisioscanSensor(given);
    else
        tab.addRplidarSensor(given);
    // The new sensor is appended, so it is the last one whichever add call made it.
    const LidarSensorObject &sensor = *tab.sensors.back();
    // Selected at once, the new sensor's panel is committed back as the frame is made, so its
    // settings then hold every key of the panel as well, the fallbacks included.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(sensor.settings.value(it.key()), it.value());
    QCOMPARE(sensor.name, name);
    QCOMPARE(sensor.visible, visible);
    QCOMPARE(sensor.disconnectCount, disconnects);
    QVERIFY(!sensor.worker); // adding connects nothing
    // The row carries the sensor's id, which ties the list entry to the object even where names
    // repeat.
    QCOMPARE(LayerListWidget::itemId(tab.objectList->item(1)), sensor.id);
}

void TestLidarTabAdding::whatBecomesCurrent()
{
    LidarTab tab;
    // A mode other than the 0 and -1 set by later adds, so that it shows which adds leave the mode
    // alone.
    tab.setTransformMode(2);
    tab.addTriggerZone();
    const int zone = tab.triggerZones[0].id;
    QCOMPARE(tab.selectedObjectIds, QSet<int>{zone});
    QCOMPARE(tab.selectedZoneIndex, 0);
    QCOMPARE(tab.transformMode, 2); // unchanged
    QCOMPARE(tab.zoneNameEdit->text(), QStringLiteral("Trigger Zone 1"));
    QCOMPARE(tab.scanView->selectedZoneId, zone);

    tab.addRectangleObject();
    QCOMPARE(tab.selectedObjectIds, QSet<int>{tab.masks[0].id});
    // Adding the mask clears the zone's index: the current object is held in one index per kind,
    // and the others go back to -1.
    QCOMPARE(tab.selectedZoneIndex, -1);
    QCOMPARE(tab.selectedCurveIndex, 0);
    QCOMPARE(tab.transformMode, 0);
    QCOMPARE(tab.scanView->selectedCurveId, tab.masks[0].id);

    // A guide image shows its panel; the multi-selection stays.
    QImage picture(8, 8, QImage::Format_RGB32);
    // An empty name is replaced by a numbered one. This call also moves the current index from the
    // mask to the image without touching selectedObjectIds, so the two can point at different
    // objects.
    tab.addGuideImageObject(QString(), picture, 4, 1.6, 0.9, QPointF(1, 2), QString(), nullptr);
    QCOMPARE(tab.selectedObjectIds, QSet<int>{tab.masks[0].id});
    QCOMPARE(tab.selectedGuideImageIndex, 0);
    QCOMPARE(tab.selectedCurveIndex, -1);
    QCOMPARE(tab.guideImages[0].name, QStringLiteral("Guide Image 1"));
    QCOMPARE(tab.guideImagePanel->title(), QStringLiteral("Guide Image"));
    QCOMPARE(tab.guideImagePositionYSpin->value(), 2.0);
    // The width field reads 1.0 while the base size keeps the given 1.6 by 0.9: they are separate
    // values.
    QCOMPARE(tab.guideImageWidthSpin->value(), 1.0);
    QCOMPARE(tab.guideImages[0].opacity, 0.35);
    QCOMPARE(tab.guideImages[0].baseSize, QSizeF(1.6, 0.9));
    // Neither a picture nor a texture: nothing is added.
    tab.addGuideImageObject(QStringLiteral("Empty"), QImage(), 4, 1, 1, QPointF(), QString(), nullptr);
    QCOMPARE(tab.guideImages.size(), 1);

    tab.addCurveObject();
    // A new curve goes straight into drawing, with no transform mode active. It is masks[1], since
    // the rectangle took index 0.
    QCOMPARE(tab.transformMode, -1);
    QVERIFY(tab.scanView->curveEditState.drawing);
    QCOMPARE(tab.scanView->selectedCurveId, tab.masks[1].id);
}

void TestLidarTabAdding::tuioTwiceGivesOneRegion()
{
    LidarTab tab;
    tab.addTriggerZone();
    // The region's selection is kept in tuioObjectSelected. Adding it leaves selectedObjectIds as
    // it was, here with the zone's id.
    const QSet<int> selection = tab.selectedObjectIds;
    tab.addTuioObject();
    const int id = tab.tuioObjectId;
    QVERIFY(tab.tuioObjectExists && tab.tuioObjectSelected);
    QCOMPARE(tab.transformMode, -1);
    QCOMPARE(tab.selectedObjectIds, selection);
    // A corner put at an unusual place serves as a mark: a region made anew would lose it.
    tab.scanView->tuioRegion[0] = QPointF(-7, 7);
    tab.selectObjectFromView(false, -1);
    tab.addTuioObject();
    QCOMPARE(tab.tuioObjectId, id);
    QVERIFY(tab.tuioObjectSelected);
    QCOMPARE(tab.scanView->tuioRegion[0], QPointF(-7, 7)); // only selected, not made again
    // Each comparison adds 0 or 1, so the sum is the number of rows named TUIO.
    int rows = 0;
    for (int row = 0; row < tab.objectList->count(); ++row)
        rows += tab.objectList->item(row)->text() == QLatin1String("TUIO");
    QCOMPARE(rows, 1);
}

// 800 x 400 px becomes 2 x 1 m at the origin, 1 x 10 px 2 x 20 m; an unreadable file is
// reported and skipped.
void TestLidarTabAdding::imageFilesFromTheDialog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wide = writePicture(dir.path(), QStringLiteral("floor plan.png"), QSize(800, 400));
    const QString broken = writeNonPicture(dir.path(), QStringLiteral("broken.png"));
    // The width becomes 2 m and the height follows the proportions: 2 x 10 / 1 = 20 m, with no
    // upper limit applied at that size.
    const QString thin = writePicture(dir.path(), QStringLiteral("thin.png"), QSize(1, 10));

    LidarTab tab;
    // Held by pointer so that it can be destroyed before the cancelling answerer takes over
    // further down.
    auto answerer = std::make_unique<DialogAnswerer>(QStringList{wide, broken, thin});
    tab.addImageButton->click();
    QCOMPARE(answerer->fileDialogs, 1);
    // The unreadable file is the middle one, so the count of 2 also shows that loading goes on
    // after the warning.
    QCOMPARE(tab.guideImages.size(), 2);
    QCOMPARE(tab.guideImages[0].name, QStringLiteral("floor plan"));
    QCOMPARE(tab.guideImages[0].size, QSizeF(2, 1));
    // An image from a file has no source id, which is stored as -1; its absolute path is kept
    // instead.
    QCOMPARE(tab.guideImages[0].sourceId, -1);
    QCOMPARE(tab.guideImages[0].sourceFilePath, QFileInfo(wide).absoluteFilePath());
    QCOMPARE(QPointF(tab.guideImages[0].centerX, tab.guideImages[0].centerY), QPointF(0, 0));
    QCOMPARE(tab.guideImages[1].size, QSizeF(2, 20));
    // Of several files the last one loaded becomes current. The panel's title is 'Image' here,
    // against 'Guide Image' for one added by addGuideImageObject().
    QCOMPARE(tab.selectedGuideImageIndex, 1);
    QCOMPARE(tab.guideImagePanel->title(), QStringLiteral("Image"));
    QCOMPARE(answerer->messages.size(), 1);
    QCOMPARE(answerer->messages[0].title, QStringLiteral("Add Image"));
    QCOMPARE(answerer->messages[0].text, QStringLiteral("Failed to load image:\n%1").arg(QDir::toNativeSeparators(broken)));
    answerer.reset();

    // Cancelled: nothing.
    DialogAnswerer cancel;
    tab.addImageFiles();
    QCOMPARE(tab.guideImages.size(), 2);
}

// The user takes longer than the 250 ms after the button's release to choose the files, and
// again to close the warning about the unreadable one: the images come and go as one undo
// step, and the step before stays.
void TestLidarTabAdding::imagesFromTheButtonAreOneUndoStep()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = writePicture(dir.path(), QStringLiteral("first.png"), QSize(40, 20));
    const QString broken = writeNonPicture(dir.path(), QStringLiteral("broken.png"));
    const QString second = writePicture(dir.path(), QStringLiteral("second.png"), QSize(20, 20));

    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    // An ordinary step beneath the images, so that undoing them can be told apart from undoing too
    // much.
    tab->beginUndoStep();
    tab->addRectangleObject();
    tab->commitUndoStep();
    QCOMPARE(tab->undoStack.size(), 1);

    // No window manager under Xvfb: the tab and each dialog are activated as one would.
    QApplication::setActiveWindow(tab.get());
    QVERIFY(tab->isActiveWindow());
    DialogAnswerer answerer({first, broken, second});
    bool timerRanUnderTheBox = false;
    // Decides when the open dialog may be answered: false keeps it open for another look later,
    // true lets the answer through.
    answerer.answerWhen = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer is not read in the round that changes the activation, but on a later call when
        // the dialog is already active.
        if (modal && !modal->isActiveWindow()) {
            // First the window a closed dialog lay over takes the focus back, then the new one.
            QApplication::setActiveWindow(tab.get());
            QApplication::setActiveWindow(modal);
            return false;
        }
        // The dialog stays open for as long as the undo timer runs, so the timer gets to expire
        // under it. That is the slow user, without a fixed waiting time.
        const bool running = tab->undoCommitTimer->isActive();
        // Remembers that the timer was seen running under the warning, not just under the file
        // dialog. The check after the click needs this, or the test could pass without having met
        // that case.
        timerRanUnderTheBox = timerRanUnderTheBox || (running && qobject_cast<QMessageBox *>(modal));
        return !running;
    };
    // A simulated mouse click sends a press and a release, and the release is what starts the undo
    // timing. click() would send no mouse events.
    QTest::mouseClick(tab->addImageButton, Qt::LeftButton);
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(answerer.messages.size(), 1);
    QCOMPARE(tab->guideImages.size(), 2);
    QVERIFY(!tab->undoStepPending);
    // One step for the rectangle and one for both images together; a commit while a dialog was
    // open would have split them.
    QCOMPARE(tab->undoStack.size(), 2);
    QVERIFY(timerRanUnderTheBox);

    QVERIFY(tab->undo());
    QCOMPARE(tab->guideImages.size(), 0);
    QCOMPARE(tab->masks.size(), 1);
    QVERIFY(tab->redo());
    QStringList names;
    for (const LidarGuideImageObject &image : std::as_const(tab->guideImages))
        names << image.name;
    QCOMPARE(names, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // The first undo takes the images away again, the second the rectangle.
    QVERIFY(tab->undo());
    QVERIFY(tab->undo());
    QCOMPARE(tab->masks.size(), 0);
}

// Four files dropped, the second unreadable: the others cascade from the drop point; the drop
// is one undo step; only a drop with nothing readable is reported.
void TestLidarTabAdding::droppedImageFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = writePicture(dir.path(), QStringLiteral("a.png"), QSize(40, 20));
    // Its signature passes the drop's check, its contents do not load.
    const QString truncated = dir.filePath(QStringLiteral("b.png"));
    {
        // The PNG signature is the first 8 bytes, so a copy of the first 40 has it but lacks the
        // rest of the picture.
        QFile source(a);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile file(truncated);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source.read(40));
    }
    const QString c = writePicture(dir.path(), QStringLiteral("c.png"), QSize(20, 20));
    const QString d = writePicture(dir.path(), QStringLiteral("d.png"), QSize(10, 40));

    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    // An earlier step, which undoing the drop must leave in place.
    tab->beginUndoStep();
    tab->addRectangleObject();
    tab->commitUndoStep();
    LidarScanWidget *view = tab->scanView;
    // The events keep just a pointer to the data and don't own it, so it must outlive both and is
    // deleted by hand after the drop.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(truncated), QUrl::fromLocalFile(c), QUrl::fromLocalFile(d)});
    const QPointF at(300, 200);
    DialogAnswerer answerer;
    // A drag enters before it drops; the view has to accept the entry, even with an unreadable
    // file among the four.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    delete mime;
    QCOMPARE(tab->guideImages.size(), 3);
    const QPointF world = view->screenToWorld(at);
    const QList<QPointF> centres = {QPointF(tab->guideImages[0].centerX, tab->guideImages[0].centerY),
                                    QPointF(tab->guideImages[1].centerX, tab->guideImages[1].centerY),
                                    QPointF(tab->guideImages[2].centerX, tab->guideImages[2].centerY)};
    // The offset counts loaded images, not dropped files. The truncated second file uses up no
    // step, so the third lies 0.12 from the drop point and the fourth 2 x 0.12 = 0.24, to the
    // right and down.
    COMPARE_POINTS(centres, (QList<QPointF>{world, world + QPointF(0.12, -0.12), world + QPointF(0.24, -0.24)}));
    // 10 x 40 px gives 2 m across and 2 x 40 / 10 = 8 m in height, the same rule as for files from
    // the dialog.
    QCOMPARE(tab->guideImages[2].size, QSizeF(2, 8));
    // Three files loaded, so the one that failed is passed over without a message, unlike in the
    // dialog's path.
    QVERIFY(answerer.messages.isEmpty());
    QCOMPARE(tab->focusWidget(), view); // the view takes the keys next

    QVERIFY(tab->undo());
    QCOMPARE(tab->guideImages.size(), 0);
    QCOMPARE(tab->masks.size(), 1);
    QVERIFY(tab->redo());
    QCOMPARE(tab->guideImages.size(), 3);

    // The same file alone leaves nothing to add, and now the message does appear.
    tab->addDroppedImageFiles({truncated}, QPoint(10, 10));
    QCOMPARE(tab->guideImages.size(), 3);
    QCOMPARE(answerer.messages.size(), 1);
    QCOMPARE(answerer.messages[0].text, QStringLiteral("No supported image files could be loaded."));
    // An empty list is no failure: the count stays at the one message from the call before.
    tab->addDroppedImageFiles({}, QPoint(10, 10));
    QCOMPARE(answerer.messages.size(), 1);
}

void TestLidarTabAdding::deleteAsks_data()
{
    QTest::addColumn<QString>("selection"); // m: first mask, n: second mask, t: TUIO, z: zone, x: no object
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("masksLeft");
    QTest::addColumn<bool>("tuioLeft");

    // Used for two or more selected objects and gives their number; a single one is asked about by
    // name.
    const QString many = QStringLiteral(
        "Delete the %1 selected objects?\n\nThese objects and their settings will be removed from the project.");
    // The region counts like a mask here: two masks and the region make 3.
    QTest::newRow("the region with two masks") << QStringLiteral("mnt") << true << QStringLiteral("Delete Objects")
                                               << many.arg(3) << 0 << false;
    QTest::newRow("answered No") << QStringLiteral("mn") << false << QStringLiteral("Delete Objects") << many.arg(2)
                                 << 2 << true;
    QTest::newRow("one zone") << QStringLiteral("z") << true << QStringLiteral("Delete Object")
                              << QStringLiteral("Delete 'Trigger Zone 1'?\n\nThis object and its settings will be "
                                                "removed from the project.")
                              << 2 << true;
    // The question is asked even though the id finds nothing; the name in it is then empty, and
    // Yes removes no object.
    QTest::newRow("an id of no object") << QStringLiteral("x") << true << QStringLiteral("Delete Object")
                                        << QStringLiteral("Delete ''?\n\nThis object and its settings will be removed "
                                                          "from the project.")
                                        << 2 << true;
}

void TestLidarTabAdding::deleteAsks()
{
    QFETCH(QString, selection);
    QFETCH(bool, yes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, masksLeft);
    QFETCH(bool, tuioLeft);
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->addRectangleObject();
    tab->addCircleObject();
    tab->addTriggerZone();
    tab->addTuioObject();
    // Sending is switched on first, so that its going off together with the region can be seen.
    tab->tuioSendCheck->setChecked(true);
    QSet<int> ids;
    for (const QChar c : selection) {
        ids.insert(c == QLatin1Char('m')   ? tab->masks[0].id
                   : c == QLatin1Char('n') ? tab->masks[1].id
                   : c == QLatin1Char('t') ? tab->tuioObjectId
                   : c == QLatin1Char('z') ? tab->triggerZones[0].id
                                           : 42);
    }
    // Set directly, because adding objects one by one selects just the newest, and adding the
    // region doesn't put its id in this set.
    tab->selectedObjectIds = ids;
    DialogAnswerer answerer({}, yes ? QMessageBox::Yes : QMessageBox::No);
    tab->deleteSelectedObjects();
    QCOMPARE(answerer.messages.size(), 1);
    QCOMPARE(answerer.messages[0].title, title);
    QCOMPARE(answerer.messages[0].text, text);
    QCOMPARE(tab->masks.size(), masksLeft);
    QCOMPARE(tab->tuioObjectExists, tuioLeft);
    // Deleting the region also unticks sending; in the rows that keep the region the tick stays.
    QCOMPARE(tab->tuioSendCheck->isChecked(), tuioLeft);
    // The view has its own list of masks, which must follow the tab's.
    QCOMPARE(tab->scanView->curveObjects.size(), masksLeft);
    if (!yes) {
        // After No the selection is still whole, so the user can go on with the same objects.
        QCOMPARE(tab->selectedObjectIds, ids);
        return;
    }
    // Nothing is current and only Add Object, Layers and Point Detection remain.
    QVERIFY(tab->selectedObjectIds.isEmpty());
    QCOMPARE(tab->selectedZoneIndex, -1);
    // isVisible() is true only if the parents are shown as well, which is why this test needs a
    // shown tab: on a hidden one these checks would hold whatever the panels did. The casts give
    // the list one element type.
    for (QWidget *w : {static_cast<QWidget *>(tab->selectedObjectBox), static_cast<QWidget *>(tab->sensorPanel),
                       static_cast<QWidget *>(tab->tuioPanel), static_cast<QWidget *>(tab->zonePanel),
                       static_cast<QWidget *>(tab->maskPanel), static_cast<QWidget *>(tab->guideImagePanel)})
        QVERIFY(!w->isVisible());
    QVERIFY(tab->addObjectBox->isVisible() && tab->layersBox->isVisible() && tab->detectionPanel->isVisible());
    // The view's own flag for the region has to agree with the tab's, or it would go on showing a
    // deleted one.
    QCOMPARE(tab->scanView->tuioObjectExists, tuioLeft);
}

// The worker keeps retrying a sensor on a closed loopback port until it is told to stop:
// deleting the sensor stops it.
void TestLidarTabAdding::aConnectedSensorsWorker()
{
    // Listening without a port number lets the system choose a free one. The server closes at the
    // end of the block, and its number is then a port where nobody listens.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        closedPort = server.serverPort();
    }
    LidarTab tab;
    tab.addVisioscanSensor(QJsonObject());
    tab.addRectangleObject();
    // Built by hand in place of the tab's own connecting. The fields are filled in before start(),
    // since the thread runs on its own from there.
    auto *worker = new LidarWorkerThread(&tab);
    worker->sensorId = tab.sensors[0]->id;
    worker->sensorType = LidarWorkerThread::Visioscan;
    worker->connectionType = LidarWorkerThread::Tcp;
    worker->host = QStringLiteral("127.0.0.1");
    worker->networkPort = closedPort;
    // Becomes null when the worker object is destroyed, so the end can be checked without touching
    // a deleted object.
    QPointer<LidarWorkerThread> alive(worker);
    tab.sensors[0]->worker = worker;
    worker->start();
    QTRY_VERIFY(worker->isRunning());
    // The motor speed reaches the running worker as well as the settings.
    tab.selectedSensorIndex = 0;
    tab.sensorMotorSpeedSpin->setValue(300);
    // Read with load() because the value is shared between this thread and the running worker.
    QCOMPARE(worker->requestedMotorSpeed.load(), 300);
    QCOMPARE(tab.sensors[0]->settings.value(QStringLiteral("motor_speed")).toInt(), 300);

    tab.selectedObjectIds = {tab.sensors[0]->id};
    DialogAnswerer answerer({}, QMessageBox::Yes);
    tab.deleteSelectedObjects();
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY(tab.sensors.empty());
    // The worker may end after deleteSelectedObjects() has returned. QTRY_VERIFY keeps processing
    // events while it waits, which a deferred deletion needs.
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(tab.masks.size(), 1);
    // One row is left, the mask's: the sensor's row went with it.
    QCOMPARE(tab.objectList->count(), 1);
}

// Creates the application and runs the slots. As the Q_OBJECT class is declared in a .cpp file,
// its moc output has to be included after it.
QTEST_MAIN(TestLidarTabAdding)
#include "tst_lidartab_adding.moc"
