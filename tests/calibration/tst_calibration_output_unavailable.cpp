// The calibration window's Output list where no NDI runtime exists: only "Off", the Name row
// hidden, nothing published, and a projector stored as NDI keeps its choice.
#include <QtTest>

#include "calibration/ProjectorCalibrationWindow.h"
#include "scene/live/NdiRuntime.h"
#include "tests/calibration/calibration_scene.h"
#include "tests/scene/fake_ndi_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

class CalibrationOutputUnavailableTest : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        // An empty folder in place of the runtime's, and no runtime on the loader's path.
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void storedNdiShowsOffAndKeepsItsChoice();
};

void CalibrationOutputUnavailableTest::storedNdiShowsOffAndKeepsItsChoice()
{
    CalibrationScene scene;
    const int projector = scene.addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0, 40, 24);
    QVERIFY(scene.setProjectorCalibrationOutput(projector, 2, QStringLiteral("Feed")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^NDI sender support is unavailable:")));
    ProjectorCalibrationWindow window(&scene, {}, nullptr, projector);
    QVERIFY(!ndiSenderAvailable());
    QCOMPARE(window.outputList->count(), 1);
    QCOMPARE(window.outputList->itemText(0), QStringLiteral("Off"));
    QCOMPARE(window.outputList->currentData().toInt(), 0);
    QVERIFY(!window.outputNameEdit->isVisibleTo(&window) && !window.outputNameLabel->isVisibleTo(&window));
    QVERIFY(!window.outputTimer->isActive());
    QVERIFY(!window.pointView->isOutputActive());
    window.sendOutputFrame();
    QCOMPARE(window.activeOutputMode, 0);
    QCOMPARE(scene.projectorCalibrationOutputMode(projector), 2);
    QCOMPARE(scene.projectorCalibrationOutputName(projector), QStringLiteral("Feed"));
}

QTEST_MAIN(CalibrationOutputUnavailableTest)
#include "tst_calibration_output_unavailable.moc"
