// Undo and redo of a lidar tab from the raw input on it, sensors with their workers
// included, and the tab's own clipboard.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "lidar/LidarWorkerThread.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"
#include "tests/platform/rplidar_peer.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

namespace {

// A tab whose constructor's queued history reset has run.
std::unique_ptr<LidarTab> settledTab()
{
    auto tab = shownTab();
    // Were the reset still queued, the first wait in a test, such as a QTRY_COMPARE, would run it
    // and wipe the steps recorded until then.
    QCoreApplication::processEvents();
    return tab;
}

// Real mouse input opens the undo step here, not beginUndoStep(); an edit made right after the
// click falls into that step.
void clickView(LidarTab &tab)
{
    QTest::mouseClick(tab.scanView, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

void wheel(QWidget *widget, int delta)
{
    // Aims at the widget's centre. The pixel delta stays empty and the angle delta carries the
    // movement, 120 being one notch of a common wheel.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers synchronously, so the widget has handled the wheel when this returns.
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Each test builds its own tab, and its own peer where a sensor connects, so no state passes from
// one test to the next.
class TestLidarTabUndo : public QObject {
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object, which is why it is a static
    // function and not a test slot.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void noStepWithoutAChange();
    void editsWithin250msAreOneStep();
    void wheelZoomIsOneStep();
    void depthAndRedo();
    void connectedSensorAddedUndoneAndRedone();
    void motorSpeedReachesTheRunningWorker();
    void shortcutsLeaveFieldsAlone();
    void copyAndPaste();
    void pastedSensorIsNotConnected();
};

void TestLidarTabUndo::noStepWithoutAChange()
{
    auto tab = settledTab();
    tab->redoStack.append(QJsonObject{{"marker", 1}});
    tab->beginUndoStep();
    tab->commitUndoStep();
    QVERIFY(tab->undoStack.isEmpty());
    QCOMPARE(tab->redoStack.size(), 1);
    QVERIFY(!tab->undo());
}

void TestLidarTabUndo::editsWithin250msAreOneStep()
{
    auto tab = settledTab();
    // The edit sits between press and release, as one made by dragging would.
    QTest::mousePress(tab->scanView, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    tab->addRectangleObject();
    QTest::mouseRelease(tab->scanView, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // This press follows without a wait, before the first edit has become a step, so both edits
    // end up in the same one.
    QTest::mousePress(tab->scanView, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    tab->addTriggerZone();
    QTest::mouseRelease(tab->scanView, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Polling runs the event loop, which lets the delayed commit happen; a plain comparison here
    // would come too early.
    QTRY_COMPARE(tab->undoStack.size(), 1);
    QVERIFY(!tab->undoStepPending);
    QVERIFY(tab->undo());
    QVERIFY(tab->masks.isEmpty());
    QVERIFY(tab->triggerZones.isEmpty());
    QVERIFY(tab->redo());
    QCOMPARE(tab->masks.size(), 1);
    QCOMPARE(tab->triggerZones.size(), 1);

    // An edit of the last 250 ms becomes a step before it is undone.
    clickView(*tab);
    tab->addCircleObject();
    QVERIFY(tab->undoStepPending);
    // The redo above left one mask and the circle makes two. Undo has to record the pending edit
    // first and then revert just that, which brings the count back to one.
    QVERIFY(tab->undo());
    QCOMPARE(tab->masks.size(), 1);
}

void TestLidarTabUndo::wheelZoomIsOneStep()
{
    auto tab = settledTab();
    const double zoom = tab->scanView->zoom;
    // Two notches with no event processing between them, so they have to merge into one step that
    // returns to the starting zoom.
    wheel(tab->scanView, 120);
    wheel(tab->scanView, 120);
    QVERIFY(tab->scanView->zoom > zoom);
    QTRY_COMPARE(tab->undoStack.size(), 1);
    QVERIFY(tab->undo());
    QCOMPARE(tab->scanView->zoom, zoom);
}

void TestLidarTabUndo::depthAndRedo()
{
    auto tab = settledTab();
    for (int i = 0; i < 81; ++i) {
        // Explicit begin and commit make every pass a step of its own, without the 250 ms
        // grouping. Pass i starts from i zones, so the steps lead back to 0 to 80 zones, and the
        // limit of 80 drops the one for 0.
        tab->beginUndoStep();
        tab->addTriggerZone();
        tab->commitUndoStep();
    }
    QCOMPARE(tab->undoStack.size(), 80);
    // The oldest step (no zone) is gone: the deepest undo leaves one zone.
    while (tab->undo()) {
    }
    QCOMPARE(tab->triggerZones.size(), 1);
    QCOMPARE(tab->redoStack.size(), 80);
    // One redo goes from one zone to two and leaves 79 entries, so the check after the next edit
    // has something to see emptied.
    QVERIFY(tab->redo());
    QCOMPARE(tab->triggerZones.size(), 2);
    // A recorded change empties redo.
    tab->beginUndoStep();
    tab->addRectangleObject();
    tab->commitUndoStep();
    QVERIFY(tab->redoStack.isEmpty());
}

void TestLidarTabUndo::connectedSensorAddedUndoneAndRedone()
{
    // Declared before the tab so that it is destroyed after it: the worker still has its peer
    // while the tab shuts down.
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, rplidarpeer::Config());
    auto tab = settledTab();
    tab->beginUndoStep();
    tab->addRplidarSensor(QJsonObject{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", int(peer.port())}});
    // Connecting inside the same step as adding makes one undo take back both, and one redo
    // restore both.
    tab->connectSelectedSensor();
    tab->commitUndoStep();
    // Copied by value, because the undo destroys the sensor object it comes from.
    const int id = tab->sensors[0]->id;
    QTRY_VERIFY_WITH_TIMEOUT(tab->sensors[0]->connected, 10000);
    // A QPointer turns null when its object is deleted, so the check after undo() proves the
    // worker is gone by the time undo returns, not merely told to stop.
    QPointer<LidarWorkerThread> worker(tab->sensors[0]->worker);

    QVERIFY(tab->undo());
    QVERIFY(tab->sensors.empty());
    QVERIFY(worker.isNull());
    QVERIFY(tab->redo());
    QCOMPARE(int(tab->sensors.size()), 1);
    QCOMPARE(tab->sensors[0]->id, id);
    QVERIFY(tab->sensors[0]->worker);
    QVERIFY(!tab->sensors[0]->settings.contains("_undo_connected"));
    // Connected again: a worker of its own started for the same sensor.
    QVERIFY(tab->sensors[0]->worker != nullptr);
    // No event loop has run in the test since the redo, so the new worker's connection has not
    // been reported yet.
    QCOMPARE(tab->sensors[0]->status, QStringLiteral("Connecting..."));
    QCOMPARE(tab->sensors[0]->worker->networkPort, int(peer.port()));
    QCOMPARE(tab->sensors[0]->worker->sensorId, id);
    // The destroyed worker's last reports, still queued, leave the new sensor alone.
    QTest::qWait(300);
    QVERIFY2(tab->sensors[0]->status != QStringLiteral("Disconnected"), qPrintable(tab->sensors[0]->status));
    QCOMPARE(tab->sensors[0]->disconnectCount, 0);
}

void TestLidarTabUndo::motorSpeedReachesTheRunningWorker()
{
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, rplidarpeer::Config());
    auto tab = settledTab();
    tab->addRplidarSensor(QJsonObject{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", int(peer.port())},
                                      {"motor_speed", 300}});
    tab->connectSelectedSensor();
    tab->beginUndoStep();
    // The spin box edits the selected sensor, so the step goes from 300 to 500 and its undo must
    // bring 300 back to both the worker and the field.
    tab->sensorMotorSpeedSpin->setValue(500);
    tab->commitUndoStep();
    LidarWorkerThread *worker = tab->sensors[0]->worker;
    QVERIFY(tab->undo());
    QCOMPARE(tab->sensors[0]->worker, worker); // still connected, not restarted
    QCOMPARE(worker->requestedMotorSpeed.load(), 300);
    QCOMPARE(tab->sensorMotorSpeedSpin->value(), 300);
}

void TestLidarTabUndo::shortcutsLeaveFieldsAlone()
{
    auto tab = settledTab();
    tab->activateWindow();
    // Keyboard focus and shortcuts depend on the window being active, so the key presses wait for
    // that.
    QVERIFY(QTest::qWaitForWindowActive(tab.get()));
    tab->beginUndoStep();
    tab->addTriggerZone();
    tab->commitUndoStep();
    tab->zoneNameEdit->setFocus();
    // With focus in the text field the key belongs to the field, and the tab's zone must survive.
    QTest::keyClick(tab->zoneNameEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(tab->triggerZones.size(), 1);
    tab->scanView->setFocus();
    QTest::keyClick(tab->scanView, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(tab->triggerZones.isEmpty());
    // Ctrl+U is the tab's redo and brings the zone back.
    QTest::keyClick(tab->scanView, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(tab->triggerZones.size(), 1);
}

void TestLidarTabUndo::copyAndPaste()
{
    auto tab = settledTab();
    tab->addRectangleObject();
    LidarCurveObject &mask = tab->masks[0];
    // Values other than the defaults, so that the checks below can tell that a pasted mask starts
    // without them.
    mask.inverse = true;
    mask.rotationDeg = 30;
    mask.scaleX = 2;
    tab->addGuideImageObject(QStringLiteral("Plan"), QImage(4, 2, QImage::Format_RGB32), -1, 2.0, 1.0, QPointF(1, 1),
                             QString(), nullptr);
    tab->addTuioObject();
    tab->addTriggerZone();
    // Kept from before the paste, which replaces the region.
    const QList<QPointF> region = tab->scanView->tuioRegion;

    // Only a zone selected: the clipboard ends up empty and a paste does nothing.
    tab->copySelection();
    QVERIFY(tab->clipboardEntries.isEmpty());
    tab->pasteClipboard();
    QCOMPARE(tab->masks.size(), 1);

    tab->setSelectedObjectIds({tab->masks[0].id, tab->guideImages[0].id, tab->tuioObjectId}, tab->masks[0].id);
    tab->copySelection();
    QCOMPARE(tab->clipboardEntries.size(), 3);
    tab->pasteClipboard();
    // Both pastes come from the same clipboard, so both copies lie 0.25 from the original and
    // carry the same name; offsets do not add up to 0.5.
    tab->pasteClipboard();
    // The original and one copy per paste.
    QCOMPARE(tab->masks.size(), 3);
    for (int copy = 1; copy <= 2; ++copy) {
        const LidarCurveObject &pasted = tab->masks[copy];
        QCOMPARE(pasted.name, QStringLiteral("Rectangle Mask 1 Copy"));
        QVERIFY(!pasted.inverse);
        QCOMPARE(pasted.rotationDeg, 0.0);
        QCOMPARE(pasted.scaleX, 1.0);
        QCOMPARE(pasted.points[0].anchor, tab->masks[0].points[0].anchor + QPointF(0.25, -0.25));
        QCOMPARE(tab->guideImages[copy].name, QStringLiteral("Plan Copy"));
        QCOMPARE(tab->guideImages[copy].centerX, 1.25);
        QCOMPARE(tab->guideImages[copy].image.size(), QSize(4, 2));
    }
    // The region is replaced, with a new id that joins the selection of the last paste.
    QCOMPARE(tab->scanView->tuioRegion[0], region[0] + QPointF(0.25, -0.25));
    QVERIFY(tab->selectedObjectIds.contains(tab->tuioObjectId));
    QVERIFY(tab->selectedObjectIds.contains(tab->masks[2].id));
    QVERIFY(!tab->selectedObjectIds.contains(tab->masks[1].id));
}

void TestLidarTabUndo::pastedSensorIsNotConnected()
{
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, rplidarpeer::Config());
    auto tab = settledTab();
    tab->addRplidarSensor(QJsonObject{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", int(peer.port())},
                                      {"translate_x_m", 1.0}});
    // The source has a worker when it is copied, so the missing worker below is the doing of the
    // paste.
    tab->connectSelectedSensor();
    tab->copySelection();
    tab->pasteClipboard();
    QCOMPARE(int(tab->sensors.size()), 2);
    const LidarSensorObject &pasted = *tab->sensors[1];
    QVERIFY(!pasted.worker);
    QCOMPARE(pasted.name, QStringLiteral("RPLIDAR 1 Copy"));
    QCOMPARE(pasted.settings.value("auto_connect").toBool(), false);
    QCOMPARE(pasted.settings.value("translate_x_m").toDouble(), 1.25);
    // The source gave no y translation, so the offset counts from 0: 0 - 0.25 = -0.25, as x goes
    // from 1.0 to 1.25.
    QCOMPARE(pasted.settings.value("translate_y_m").toDouble(), -0.25);
    QVERIFY(pasted.id != tab->sensors[0]->id);
    QCOMPARE(tab->selectedObjectIds, QSet<int>{pasted.id});
}

// Creates the application object the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLidarTabUndo)
#include "tst_lidartab_undo.moc"
