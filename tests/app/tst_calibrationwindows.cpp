// The main window's registry of open calibration windows as the view capture walks it,
// and the view-mesh endpoint fields of a live 3D View tab, under Xvfb. The windows are
// written for the test: the registry sees only their queries.
#include <QtTest>

#include "app/MainWindow.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "tests/app/calibration_test_window.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QLineEdit>
#include <QSpinBox>

#include <memory>

namespace {

// A calibration window as the registry sees it, written for the test.
class TestCalibrationWindow : public CallbackKeepingCalibrationWindow {
public:
    TestCalibrationWindow(const D3D11SceneWidget *scene, int circleSize) : scene(scene)
    {
        settings.circleSize = circleSize;
    }
    bool isForScene(const D3D11SceneWidget *other) const override { return scene && other == scene; }
    int projectorIndex() const override { return 0; }
    QString projectorName() const override { return QStringLiteral("Projector"); }
    void detachScene() override { scene = nullptr; }
    void flushMatchesToProjector() override {}
    GuideProjectorCalibrationSettings calibrationSettings() const override { return settings; }
    bool handleObjectChanged(int) override { return false; }

    const D3D11SceneWidget *scene = nullptr;
    GuideProjectorCalibrationSettings settings;
};

D3D11SceneWidget *activeScene(const MainWindow &window)
{
    return window.active3DView.sceneWidget;
}

} // namespace

class TestCalibrationWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    D3D11SceneWidget *freshView()
    {
        window = std::make_unique<MainWindow>();
        window->show3DView(nullptr);
        return activeScene(*window);
    }

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calibrationwindows"));
    }

    void cleanup() { window.reset(); }

    // The view capture takes the calibration options of an open window on its scene and
    // passes over windows of other scenes and entries whose window is gone.
    void captureReadsOpenCalibrationWindow()
    {
        D3D11SceneWidget *scene = freshView();
        QVERIFY(scene);
        QCOMPARE(window->capture3DViewSettings(scene).projector_calibration_settings.circleSize,
                 GuideProjectorCalibrationSettings().circleSize);

        auto *gone = new TestCalibrationWindow(scene, 30);
        window->calibrationDialogs.insert(QStringLiteral("gone:0"), gone);
        delete gone;
        window->show3DView(nullptr);
        D3D11SceneWidget *otherScene = activeScene(*window);
        QVERIFY(otherScene && otherScene != scene);
        auto other = std::make_unique<TestCalibrationWindow>(otherScene, 40);
        window->calibrationDialogs.insert(QStringLiteral("other:0"), other.get());
        QCOMPARE(window->calibrationDialogsForScene(scene).size(), 0);
        QCOMPARE(window->capture3DViewSettings(scene).projector_calibration_settings.circleSize,
                 GuideProjectorCalibrationSettings().circleSize);

        auto own = std::make_unique<TestCalibrationWindow>(scene, 21);
        window->calibrationDialogs.insert(QStringLiteral("own:0"), own.get());
        QCOMPARE(window->calibrationDialogsForScene(scene), QList<ProjectorCalibrationDialog *>{own.get()});
        QCOMPARE(window->capture3DViewSettings(scene).projector_calibration_settings.circleSize, 21);
        QVERIFY(window->calibrationDialogsForScene(nullptr).isEmpty());

        own->detachScene();
        QCOMPARE(window->capture3DViewSettings(scene).projector_calibration_settings.circleSize,
                 GuideProjectorCalibrationSettings().circleSize);
    }

    // An endpoint is shown normalised, without the fields' handlers hearing of it, and a
    // field's own signal blocking is what it was before.
    void viewMeshSettingsPanel()
    {
        QVERIFY(freshView());
        const ThreeDViewSelectedObjectWidgets &s = window->active3DView.selected;
        int edits = 0;
        connect(s.viewMeshServerAddressEdit, &QLineEdit::textChanged, this, [&edits] { ++edits; });
        connect(s.viewMeshPlayerAddressEdit, &QLineEdit::textChanged, this, [&edits] { ++edits; });
        connect(s.viewMeshWarpSpin, &QSpinBox::valueChanged, this, [&edits] { ++edits; });
        TarvolentViewMeshSettings raw;
        raw.serverIp = QStringLiteral("  192.168.1.20 ");
        raw.playerIp = QStringLiteral("   ");
        raw.warp = 12;
        s.viewMeshWarpSpin->blockSignals(true);
        window->setViewMeshSettingsPanel(raw);
        QVERIFY(s.viewMeshWarpSpin->signalsBlocked());
        s.viewMeshWarpSpin->blockSignals(false);
        QCOMPARE(s.viewMeshServerAddressEdit->text(), QStringLiteral("192.168.1.20"));
        QCOMPARE(s.viewMeshPlayerAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.viewMeshWarpSpin->value(), 8);
        QVERIFY(!s.viewMeshServerAddressEdit->signalsBlocked());
        QCOMPARE(edits, 0);

        window->clearActive3DViewState();
        window->setViewMeshSettingsPanel(raw); // no view active: nothing to fill
    }
};

QTEST_MAIN(TestCalibrationWindows)
#include "tst_calibrationwindows.moc"
