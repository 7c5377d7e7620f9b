// The main window's calibration windows on real 3D View tabs under Xvfb: opened or raised
// from the panel, one per projector and view, wired to their scene, closed with their view,
// the project or the main window; the registry as the view capture walks it; and the
// view-mesh endpoint fields. The windows are written for the test: the main window sees only
// their queries and the callbacks it hands them.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "calibration/ProjectorCalibrationWindow.h"
#include "tests/app/calibration_test_window.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "guidetab/LayerListWidget.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <limits>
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

// What the opened windows were told, across all of them, in order.
QStringList events;

// A window as the main window opens it, titled as the real window titles itself.
class OpenedWindow : public RecordingCalibrationWindow {
public:
    OpenedWindow(const D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &options, int index,
                 const QString &name)
        : RecordingCalibrationWindow(&events, scene, index, name, options)
    {
        setWindowTitle(QStringLiteral("Projector Calibration"));
    }
};

// A view whose projectors are named as given, in order, followed by a box.
D3D11SceneWidget *addViewWithProjectors(MainWindow &window, const QStringList &projectors)
{
    window.show3DView(nullptr);
    D3D11SceneWidget *scene = window.threeDViewTabs.constLast()->state()->sceneWidget;
    for (const QString &name : projectors)
        scene->addProjector(name, 520, 260, -200001);
    scene->addBox(QStringLiteral("Target"), 1000, 1000, 1000, -200006);
    return scene;
}

QString keyOf(const D3D11SceneWidget *scene, int index)
{
    return QStringLiteral("%1:%2").arg(quintptr(scene), 0, 16).arg(index);
}

// Presses the view's "Projector Calibration" button with the object current.
void pressCalibration(MainWindow &window, int view, int object)
{
    ThreeDViewTab *page = window.threeDViewTabs.at(view);
    window.activate3DViewTab(page);
    page->state()->sceneWidget->selectObject(object);
    window.activate3DViewTab(page);
    QPushButton *button = window.active3DView.selected.projectorCalibrationButton;
    QVERIFY(button);
    button->click();
}

void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ProjectorCalibrationWindow *realWindowOf(const MainWindow &window, const D3D11SceneWidget *scene, int index)
{
    return dynamic_cast<ProjectorCalibrationWindow *>(window.calibrationDialogs.value(keyOf(scene, index)).data());
}

// A row for each of the target's first eight vertices where the projector shows it, then
// Calibrate Projector: the projector holds eight matches, and the scene an undo step.
void calibrateWithEightRows(ProjectorCalibrationWindow &window)
{
    for (int v = 0; v < 8; ++v)
        window.addMatchRowForVertex(v);
    window.fillFromProjection(false, false);
    window.calibrateButton->click();
}

// A new 3D view with a box target and one projector, the projector's calibration window open
// and calibrated with eight rows; null when no window opened.
ProjectorCalibrationWindow *calibratedWindowOf(MainWindow &main, const QString &projector)
{
    main.show3DView(nullptr);
    D3D11SceneWidget *scene = activeScene(main);
    scene->addBox(QStringLiteral("Target"), 1000, 1000, 1000, -200006);
    scene->addProjector(projector, 520, 260, -200001);
    pressCalibration(main, 0, 1);
    ProjectorCalibrationWindow *window = realWindowOf(main, scene, 1);
    if (window)
        calibrateWithEightRows(*window);
    return window;
}

// What a user typing a new IX into a row does.
void typeImageX(ProjectorCalibrationWindow &window, int row, double x)
{
    window.table->item(row, ProjectorCalibrationWindow::IxColumn)->setText(QString::number(x, 'f', 2));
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

    void init() { events.clear(); }
    void cleanup() { window.reset(); }

    // The button opens one window per projector and view, with the projector's stored
    // options; asking again raises it; once the user closed it the next request opens a new
    // one. Without a projector there is only the hint.
    void openingAndRaising()
    {
        MainWindow main;
        int made = 0;
        GuideProjectorCalibrationSettings openedWith;
        main.createCalibrationDialog = [&](D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &options,
                                           int index) {
            ++made;
            openedWith = options;
            return new OpenedWindow(scene, options, index, index == 0 ? QStringLiteral(" Left ") : QString());
        };
        QPixmap icon(16, 16);
        icon.fill(Qt::darkCyan);
        main.setWindowIcon(QIcon(icon));
        D3D11SceneWidget *scene = addViewWithProjectors(main, {QStringLiteral("Left"), QStringLiteral("Right")});
        D3D11SceneWidget *other = addViewWithProjectors(main, {QStringLiteral("Elsewhere")});
        GuideProjectorCalibrationSettings stored;
        stored.circleSize = 19;
        QVERIFY(scene->setProjectorCalibrationSettings(0, stored, false));

        // On the box the button is disabled; the command itself says what is missing.
        pressCalibration(main, 0, 2);
        QVERIFY(!main.active3DView.selected.projectorCalibrationButton->isEnabled());
        {
            MessageBoxRecorder boxes;
            main.calibrateSelectedProjector();
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Projector Calibration"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Select a projector object first."));
        }
        QCOMPARE(made, 0);
        QVERIFY(main.calibrationDialogs.isEmpty());

        pressCalibration(main, 0, 0);
        QCOMPARE(made, 1);
        QCOMPARE(openedWith.circleSize, 19);
        QPointer<ProjectorCalibrationDialog> left = main.calibrationDialogs.value(keyOf(scene, 0));
        QVERIFY(left && left->isVisible());
        QCOMPARE(left->windowTitle(), QStringLiteral("Projector Calibration - Left"));
        QVERIFY(left->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!left->isModal());
        QCOMPARE(left->windowModality(), Qt::NonModal);
        QCOMPARE(left->windowIcon().cacheKey(), main.windowIcon().cacheKey());

        // Again, from the other view in between: the same window.
        pressCalibration(main, 1, 0);
        QCOMPARE(made, 2);
        pressCalibration(main, 0, 0);
        QCOMPARE(made, 2);
        QCOMPARE(main.calibrationDialogs.size(), 2);
        QVERIFY(main.calibrationDialogs.value(keyOf(other, 0)));
        QVERIFY(main.calibrationDialogs.value(keyOf(other, 0)) != left);

        // A projector without a name keeps the window's own title; it opened with defaults.
        pressCalibration(main, 0, 1);
        QCOMPARE(made, 3);
        QCOMPARE(openedWith.circleSize, GuideProjectorCalibrationSettings().circleSize);
        QCOMPARE(main.calibrationDialogs.value(keyOf(scene, 1))->windowTitle(), QStringLiteral("Projector Calibration"));

        // The user closes it: it stores its options on its projector and leaves the registry.
        static_cast<OpenedWindow *>(left.data())->options.circleSize = 33;
        left->close();
        deleteLaterNow();
        QVERIFY(left.isNull());
        QVERIFY(!main.calibrationDialogs.contains(keyOf(scene, 0)));
        QCOMPARE(scene->projectorCalibrationSettings(0, {}).circleSize, 33);
        pressCalibration(main, 0, 0);
        QCOMPARE(made, 4);
        QCOMPARE(openedWith.circleSize, 33);
        QVERIFY(main.calibrationDialogs.value(keyOf(scene, 0)));
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // Without a seam the button opens the calibration window itself, on its projector, with
    // the LUT buttons on; Export LUT opens the LUT command of that projector.
    void theRealWindow()
    {
        MainWindow main;
        D3D11SceneWidget *scene = addViewWithProjectors(main, {QStringLiteral("Left"), QStringLiteral("Right")});
        pressCalibration(main, 0, 1);
        auto *window = dynamic_cast<ProjectorCalibrationWindow *>(main.calibrationDialogs.value(keyOf(scene, 1)).data());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Projector Calibration - Right"));
        QCOMPARE(window->projectorIndex(), 1);
        QVERIFY(window->exportLutButton->isEnabled());
        QString output;
        whenShown<QDialog>([&output](QDialog *dialog) {
            if (dialog->windowTitle() == QLatin1String("Export Camera UV LUT"))
                output = dialog->findChild<QLabel *>()->text();
            dialog->reject();
        });
        window->exportLutButton->click();
        QCOMPARE(output, QStringLiteral("Output Projector: Right"));
        QVERIFY(scene->projectorCalibrationSettings(1, {}).uvLutAaSamples >= 1);
        // An object added while the window is open can be chosen at once; the chosen target stays.
        const int target = window->targetIndex();
        const int rows = window->table->rowCount();
        scene->addBox(QStringLiteral("Added"), 500, 500, 500, -200006);
        QCOMPARE(window->targetList->count(), 2);
        QCOMPARE(window->targetList->itemText(1), QStringLiteral("Added"));
        QCOMPARE(window->targetIndex(), target);
        QCOMPARE(window->table->rowCount(), rows);
        window->close();
        deleteLaterNow();
        QVERIFY(main.calibrationDialogs.isEmpty());
    }

    // Undo and redo in the 3D view with the projector's window open. Walked back to an empty
    // scene, the window closes as for a deletion and stores nothing; walked back only to where
    // the projector had no matches yet, the window shows that, and the projector's rows again
    // once redo brings them. A row typed afterwards is stored beside the other seven.
    void undoAndRedoKeepTheMatches_data()
    {
        QTest::addColumn<bool>("toEmptyScene");
        QTest::newRow("back to the empty scene and forward again") << true;
        QTest::newRow("back to the projector without matches and forward again") << false;
    }
    void undoAndRedoKeepTheMatches()
    {
        QFETCH(bool, toEmptyScene);
        MainWindow main;
        main.show3DView(nullptr);
        D3D11SceneWidget *scene = activeScene(main);
        scene->addBox(QStringLiteral("Target"), 1000, 1000, 1000, -200006);
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        pressCalibration(main, 0, 1);
        QPointer<ProjectorCalibrationWindow> window = realWindowOf(main, scene, 1);
        QVERIFY(window);
        // A projector option set before calibrating: a step where the projector has no matches yet.
        QVERIFY(scene->setProjectorNameVisible(false));
        calibrateWithEightRows(*window);
        QCOMPARE(scene->projectorCalibrationMatches(1, 0).size(), size_t(8));
        const float typed = scene->projectorCalibrationMatches(1, 0)[2].imageX + 3.0f;
        // An undo that leaves the matches as they are leaves the table and its own history.
        window->setRowImagePoint(3, QPointF(window->imageCell(3, ProjectorCalibrationWindow::IxColumn) + 1.0,
                                            window->imageCell(3, ProjectorCalibrationWindow::IyColumn)),
                                 true);
        QCOMPARE(window->undoStack.size(), size_t(1));
        scene->recordUndoState();
        GuideProjectorCalibrationSettings options = scene->projectorCalibrationSettings(1, {});
        options.circleSize = 21;
        QVERIFY(scene->setProjectorCalibrationSettings(1, options, true));
        QVERIFY(scene->undo());
        QCOMPARE(window->table->rowCount(), 8);
        QCOMPARE(window->undoStack.size(), size_t(1));

        if (toEmptyScene) {
            while (scene->undo()) {
            }
            QCOMPARE(scene->objectCount(), 0);
            deleteLaterNow();
            QVERIFY(window.isNull());
            QVERIFY(main.calibrationDialogs.isEmpty());
        } else {
            while (scene->projectorCalibrationMatches(1, 0).size() == 8)
                QVERIFY(scene->undo());
            QCOMPARE(scene->objectCount(), 2);
            QVERIFY(window);
            QCOMPARE(window->table->rowCount(), 0);
            QCOMPARE(window->projectorIndex(), 1);
        }
        while (scene->redo()) {
        }
        QCOMPARE(scene->objectCount(), 2);
        QCOMPARE(scene->projectorCalibrationMatches(1, 0).size(), size_t(8));
        if (toEmptyScene) {
            pressCalibration(main, 0, 1);
            window = realWindowOf(main, scene, 1);
            QVERIFY(window);
        }
        QCOMPARE(window->table->rowCount(), 8);
        // No apply follows rows brought back by redo: the status counts them, all of them.
        if (!toEmptyScene)
            QCOMPARE(window->statusLabel->text(),
                     QStringLiteral("Click wireframe vertices, then click matching real points. Need 6 or more. "
                                    "Current: 8"));
        typeImageX(*window, 2, typed);
        const std::vector<ProjectorCalibrationMatch> stored = scene->projectorCalibrationMatches(1, 0);
        QCOMPARE(stored.size(), size_t(8));
        QCOMPARE(stored[2].imageX, typed);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // A row typed after an undo is an edit of the scene as any other: one undo step of its own,
    // which ends the redo that would have put the older rows back over it.
    void aRowTypedAfterAnUndoOutlivesRedo()
    {
        MainWindow main;
        QPointer<ProjectorCalibrationWindow> window = calibratedWindowOf(main, QStringLiteral("Left"));
        QVERIFY(window);
        D3D11SceneWidget *scene = activeScene(main);
        // Previews only from here: no apply of the projector follows an edit of the rows, which
        // would drop the redo by itself.
        window->projectorUpdateBox->setChecked(false);
        // Two more steps: a row moved by 2 px, the projector's name hidden.
        constexpr int Ix = ProjectorCalibrationWindow::IxColumn;
        constexpr int Iy = ProjectorCalibrationWindow::IyColumn;
        window->setRowImagePoint(4, QPointF(window->imageCell(4, Ix) + 2.0, window->imageCell(4, Iy)), true);
        QTRY_VERIFY(!window->autoApplyPending);
        QVERIFY(scene->setProjectorNameVisible(false));
        // The stored image x of a row; not a number when the projector holds no such row.
        const auto storedX = [scene](size_t row) {
            const std::vector<ProjectorCalibrationMatch> stored = scene->projectorCalibrationMatches(1, 0);
            return row < stored.size() ? stored[row].imageX : std::numeric_limits<float>::quiet_NaN();
        };
        const float moved = storedX(4);

        // Back to before the move: the window shows the rows the projector held then.
        while (storedX(4) == moved)
            QVERIFY(scene->undo());
        QVERIFY(window);
        const float earlier = storedX(2);
        QVERIFY(std::isfinite(earlier));
        QCOMPARE(float(window->imageCell(2, Ix)), earlier);

        const float typed = float(std::round((earlier + 3.0) * 100.0) / 100.0); // as the cell shows it
        typeImageX(*window, 2, typed);
        QTRY_VERIFY(!window->autoApplyPending);
        QCOMPARE(storedX(2), typed);
        const bool redone = scene->redo();
        QCOMPARE(storedX(2), typed);
        QCOMPARE(float(window->imageCell(2, Ix)), typed);
        QVERIFY(!redone);

        // The typed row undoes as a step of its own, and redo brings it back.
        int undos = 0;
        while (std::abs(storedX(2) - typed) < 0.005f && undos < 3) {
            QVERIFY(scene->undo());
            ++undos;
        }
        QCOMPARE(storedX(2), earlier);
        QCOMPARE(float(window->imageCell(2, Ix)), earlier);
        while (scene->redo()) {
        }
        QCOMPARE(storedX(2), typed);
        QCOMPARE(float(window->imageCell(2, Ix)), typed);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // Position X typed into the panel while the projector's calibration window is open: the
    // window draws the target where the projector now shows it, Fill From Projection fills
    // those points, and the solve after it leaves the projector at 1.0.
    void aPoseTypedInThePanelStandsInTheWindow()
    {
        MainWindow main;
        main.show();
        QPointer<ProjectorCalibrationWindow> window = calibratedWindowOf(main, QStringLiteral("Left"));
        QVERIFY(window);
        QTRY_VERIFY(!window->autoApplyPending && window->hasPreviewPose);
        D3D11SceneWidget *scene = activeScene(main);
        QCOMPARE(scene->currentObjectIndex(), 1);
        QDoubleSpinBox *x = main.active3DView.selected.positionXSpin;
        QVERIFY(x);
        QVERIFY(std::abs(x->value() - 1.0) > 0.1);
        x->setFocus();
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("1"));
        QTest::keyClick(x, Qt::Key_Return);
        D3D11SceneWidget::TransformState typed;
        QVERIFY(scene->projectorTransformState(1, &typed));
        QCOMPARE(typed.positionX, 1.0f);

        // What the projector shows now, vertex by vertex.
        const QSize size(window->outputWidthBox->value(), window->outputHeightBox->value());
        const CalibrationProjectionData now = scene->calibrationProjectionData(1, 0, size, nullptr);
        const auto &shown = window->pointView->wireframeVertices();
        QCOMPARE(shown.size(), now.vertices.size());
        for (size_t v = 0; v < shown.size(); ++v)
            QVERIFY2(std::hypot(shown[v].projectedX - now.vertices[v].projectedX,
                                shown[v].projectedY - now.vertices[v].projectedY) < 0.01,
                     qPrintable(QStringLiteral("%1 shown at %2, %3; the projector shows it at %4, %5")
                                    .arg(now.vertices[v].label)
                                    .arg(shown[v].projectedX)
                                    .arg(shown[v].projectedY)
                                    .arg(now.vertices[v].projectedX)
                                    .arg(now.vertices[v].projectedY)));

        window->fillFromProjectionButton->click();
        for (int row = 0; row < window->table->rowCount(); ++row) {
            const CalibrationVertex &v = now.vertices[size_t(window->rowVertexIndex(row))];
            QVERIFY(std::hypot(window->imageCell(row, ProjectorCalibrationWindow::IxColumn) - v.projectedX,
                               window->imageCell(row, ProjectorCalibrationWindow::IyColumn) - v.projectedY) < 0.01);
        }
        QTRY_VERIFY(!window->autoApplyPending);
        QVERIFY2(window->statusLabel->text().startsWith(QStringLiteral("Auto Calibration applied.")),
                 qPrintable(window->statusLabel->text()));
        D3D11SceneWidget::TransformState after;
        QVERIFY(scene->projectorTransformState(1, &after));
        QVERIFY2(std::abs(after.positionX - 1.0f) < 1e-4f, qPrintable(QString::number(after.positionX)));
        QVERIFY(std::abs(after.positionY - typed.positionY) < 1e-4f);
        QVERIFY(std::abs(after.positionZ - typed.positionZ) < 1e-4f);
        QVERIFY(std::abs(after.throwRatio - typed.throwRatio) < 1e-4f);
        QCOMPARE(x->value(), 1.0);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    void optionsStandThroughUndoAndRedo_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("marker size typed") << "marker";
        QTest::newRow("UV LUT U scale typed") << "scale";
        QTest::newRow("UV LUT AA samples chosen") << "samples";
        QTest::newRow("projector view Shade ticked") << "shade";
    }

    // An option changed in the window after an earlier edit is a step of its own: one undo
    // takes back the option alone, and the window shows what the projector holds then; a
    // redo gives the option back as typed. Changed after an undo, it ends the redo, which
    // would otherwise put the older option back over it.
    void optionsStandThroughUndoAndRedo()
    {
        QFETCH(QString, option);
        MainWindow main;
        main.show();
        QPointer<ProjectorCalibrationWindow> window = calibratedWindowOf(main, QStringLiteral("Left"));
        QVERIFY(window);
        D3D11SceneWidget *scene = activeScene(main);
        window->projectorUpdateBox->setChecked(false); // previews only: no apply ends a redo
        QTRY_VERIFY(!window->autoApplyPending);
        // The option as the projector holds it and as the window shows it.
        const auto held = [&] {
            const GuideProjectorCalibrationSettings s = scene->projectorCalibrationSettings(1, {});
            return option == QLatin1String("marker")    ? double(s.circleSize)
                   : option == QLatin1String("scale")   ? s.uvLutScale
                   : option == QLatin1String("samples") ? double(s.uvLutAaSamples)
                                                        : double(s.projectorShowShading);
        };
        const auto shown = [&] {
            return option == QLatin1String("marker")    ? double(window->markerSizeBox->value())
                   : option == QLatin1String("scale")   ? window->uvLutScaleBox->value()
                   : option == QLatin1String("samples") ? window->uvLutAaSamplesList->currentData().toDouble()
                                                        : double(window->projectorShadeBox->isChecked());
        };
        const auto change = [&](int n) {
            if (option == QLatin1String("samples") || option == QLatin1String("shade")) {
                if (option == QLatin1String("samples"))
                    window->uvLutAaSamplesList->setCurrentIndex(n);
                else
                    QTest::mouseClick(window->projectorShadeBox, Qt::LeftButton);
                return;
            }
            QAbstractSpinBox *box = option == QLatin1String("marker") ? static_cast<QAbstractSpinBox *>(window->markerSizeBox)
                                                                      : window->uvLutScaleBox;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, option == QLatin1String("marker") ? QString::number(10 + n)
                                                                    : QStringLiteral("%1.5").arg(n));
            QTest::keyClick(box, Qt::Key_Return);
        };
        constexpr int Ix = ProjectorCalibrationWindow::IxColumn;
        const auto storedX = [scene] { return scene->projectorCalibrationMatches(1, 0)[4].imageX; };
        const double before = held();
        QCOMPARE(shown(), before);

        // The earlier edit, then the option.
        window->setRowImagePoint(4, QPointF(window->imageCell(4, Ix) + 2.0, window->imageCell(4, Ix + 1)), true);
        QTRY_VERIFY(!window->autoApplyPending);
        const float moved = storedX();
        change(1);
        const double typed = held();
        QVERIFY(typed != before);
        QCOMPARE(shown(), typed);
        QVERIFY(scene->undo());
        QCOMPARE(storedX(), moved); // the earlier edit stands
        QCOMPARE(held(), before);
        QCOMPARE(shown(), before);
        QVERIFY(scene->redo());
        QCOMPARE(held(), typed);
        QCOMPARE(shown(), typed);

        // Back past the earlier edit, then the option again: no redo brings the old one back.
        QVERIFY(scene->undo());
        while (storedX() == moved)
            QVERIFY(scene->undo());
        change(2);
        const double typedAgain = held();
        QVERIFY(typedAgain != before);
        QVERIFY(!scene->redo());
        QCOMPARE(held(), typedAgain);
        QCOMPARE(shown(), typedAgain);
        QVERIFY(storedX() != moved);
        // Closing stores what the window shows, which the projector holds already.
        const int depth = scene->undoCount();
        window->close();
        deleteLaterNow();
        QCOMPARE(scene->undoCount(), depth);
        QCOMPARE(held(), typedAgain);
    }

    // Two projectors: an undo that takes away the projector of an open window closes that
    // window. It does not pass to the projector that is left, whose own window stays on it.
    void undoRemovingItsProjectorClosesItsWindowOnly()
    {
        MainWindow main;
        QPointer<ProjectorCalibrationWindow> right = calibratedWindowOf(main, QStringLiteral("Right"));
        QVERIFY(right);
        D3D11SceneWidget *scene = activeScene(main);
        const std::vector<ProjectorCalibrationMatch> rightRows = scene->projectorCalibrationMatches(1, 0);
        QCOMPARE(rightRows.size(), size_t(8));
        // The last step: Left made. Its window opens on it, with rows of its own on the way.
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        pressCalibration(main, 0, 2);
        QPointer<ProjectorCalibrationWindow> left = realWindowOf(main, scene, 2);
        QVERIFY(left && left != right);
        QCOMPARE(left->projectorName(), QStringLiteral("Left"));
        for (int v = 0; v < 5; ++v)
            left->addMatchRowForVertex(v);
        left->fillFromProjection(false, false);
        while (scene->objectCount() == 3)
            QVERIFY(scene->undo());
        QCOMPARE(scene->objectCount(), 2);
        deleteLaterNow();
        QVERIFY(left.isNull());
        QVERIFY(right);
        QCOMPARE(right->projectorIndex(), 1);
        QCOMPARE(right->projectorName(), QStringLiteral("Right"));
        QCOMPARE(right->table->rowCount(), 8);
        QCOMPARE(main.calibrationDialogs.size(), 1);
        QCOMPARE(realWindowOf(main, scene, 1), right.data());
        const std::vector<ProjectorCalibrationMatch> kept = scene->projectorCalibrationMatches(1, 0);
        QCOMPARE(kept.size(), rightRows.size());
        for (size_t i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i].imageX, rightRows[i].imageX);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // Deleting an object listed before the projector renumbers it: the window follows its own
    // projector, is found under the projector's new place, and stores into it, not into the
    // projector that took its old place.
    void windowFollowsItsProjectorWhenObjectsBeforeItGo()
    {
        MainWindow main;
        main.show3DView(nullptr);
        D3D11SceneWidget *scene = activeScene(main);
        scene->addBox(QStringLiteral("Target"), 1000, 1000, 1000, -200006);
        scene->addBox(QStringLiteral("Spare"), 500, 500, 500, -200006);
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        scene->addProjector(QStringLiteral("Right"), 520, 260, -200001);
        pressCalibration(main, 0, 2);
        QPointer<ProjectorCalibrationWindow> window = realWindowOf(main, scene, 2);
        QVERIFY(window);
        QCOMPARE(window->targetIndex(), 0);
        calibrateWithEightRows(*window);
        QCOMPARE(scene->projectorCalibrationMatches(2, 0).size(), size_t(8));
        const float typed = scene->projectorCalibrationMatches(2, 0)[0].imageX + 2.0f;

        scene->selectObject(1);
        {
            MessageBoxAnswerer yes(QMessageBox::Yes);
            QVERIFY(scene->deleteSelectedObjects());
        }
        deleteLaterNow();
        QVERIFY(window);
        QCOMPARE(window->projectorIndex(), 1);
        QCOMPARE(window->targetIndex(), 0);
        QCOMPARE(window->projectorName(), QStringLiteral("Left"));
        QCOMPARE(main.calibrationDialogs.size(), 1);
        QCOMPARE(realWindowOf(main, scene, 1), window.data());
        QCOMPARE(window->table->rowCount(), 8);

        typeImageX(*window, 0, typed);
        QCOMPARE(scene->projectorCalibrationMatches(1, 0).size(), size_t(8));
        // Its options go to it too, not to the projector now where it stood.
        window->markerSizeBox->setValue(23);
        QCOMPARE(scene->projectorCalibrationSettings(1, {}).circleSize, 23);
        QCOMPARE(scene->projectorCalibrationSettings(2, {}).circleSize, GuideProjectorCalibrationSettings().circleSize);
        QCOMPARE(scene->projectorCalibrationMatches(1, 0)[0].imageX, typed);
        QVERIFY(scene->projectorCalibrationMatches(2, 0).empty());
        // Asking for Left's window again raises this one.
        pressCalibration(main, 0, 1);
        QCOMPARE(main.calibrationDialogs.size(), 1);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // The ways the main window closes windows: each window is detached before it closes,
    // so its closing stores nothing into the scene, and it is deleted afterwards.
    void closingWithViewProjectOrMainWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("closed");
        QTest::newRow("first view's tab removed") << QStringLiteral("delete tab")
                                                  << QStringList{QStringLiteral("A0"), QStringLiteral("A1")};
        QTest::newRow("project reset") << QStringLiteral("reset")
                                       << QStringList{QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("B0")};
        QTest::newRow("main window closed") << QStringLiteral("close")
                                            << QStringList{QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("B0")};
        QTest::newRow("close cancelled at the question") << QStringLiteral("cancel") << QStringList();
        QTest::newRow("main window destroyed")
            << QStringLiteral("destroy") << QStringList{QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("B0")};
    }
    void closingWithViewProjectOrMainWindow()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, closed);
        auto main = std::make_unique<MainWindow>();
        main->createCalibrationDialog = [](D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &options,
                                           int index) {
            const QString view = index == 0 && options.circleSize == 5 ? QStringLiteral("B") : QStringLiteral("A");
            return new OpenedWindow(scene, options, index, view + QString::number(index));
        };
        addViewWithProjectors(*main, {QStringLiteral("P"), QStringLiteral("Q")});
        D3D11SceneWidget *second = addViewWithProjectors(*main, {QStringLiteral("R")});
        GuideProjectorCalibrationSettings marked;
        marked.circleSize = 5;
        QVERIFY(second->setProjectorCalibrationSettings(0, marked, false));
        pressCalibration(*main, 0, 0);
        pressCalibration(*main, 0, 1);
        pressCalibration(*main, 1, 0);
        QHash<QString, QPointer<ProjectorCalibrationDialog>> windows;
        for (const QPointer<ProjectorCalibrationDialog> &dialog : std::as_const(main->calibrationDialogs)) {
            // Options changed in the window after it last reported them.
            static_cast<OpenedWindow *>(dialog.data())->options.circleSize = 40;
            windows.insert(dialog->projectorName(), dialog);
        }
        QCOMPARE(windows.size(), 3);
        main->markProjectSaved();
        events.clear();

        bool asked = false;
        main->askProjectQuestion = [&asked](const MainWindow::ProjectQuestion &) {
            asked = true;
            return QMessageBox::Cancel;
        };
        if (how == QLatin1String("delete tab")) {
            main->confirmTabDeletion = [](const QString &) { return true; };
            main->deleteTab(main->mainTabs->indexOf(main->threeDViewTabs.constFirst()));
        } else if (how == QLatin1String("reset")) {
            main->resetProject();
        } else if (how == QLatin1String("close")) {
            main->show();
            QVERIFY(main->close());
            QVERIFY(!asked);
        } else if (how == QLatin1String("cancel")) {
            main->show();
            second->addBox(QStringLiteral("Unsaved"), 100, 100, 100, -200006);
            QVERIFY(main->hasUnsavedChanges());
            QVERIFY(!main->close());
            QVERIFY(asked);
        } else {
            main.reset();
        }
        deleteLaterNow();

        for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
            const bool gone = closed.contains(it.key());
            QVERIFY2(gone == it.value().isNull(), qPrintable(it.key()));
            QVERIFY2(gone == events.contains(QStringLiteral("close %1 detached").arg(it.key())), qPrintable(it.key()));
            if (gone)
                QVERIFY(events.indexOf(QStringLiteral("detach %1").arg(it.key()))
                        < events.indexOf(QStringLiteral("close %1 detached").arg(it.key())));
        }
        QVERIFY(!events.join(QLatin1Char(' ')).contains(QLatin1String("attached")));
        if (!main)
            return;
        for (const QPointer<ProjectorCalibrationDialog> &dialog : std::as_const(main->calibrationDialogs))
            QVERIFY(dialog && !closed.contains(dialog->projectorName()));
        QCOMPARE(main->calibrationDialogs.size(), 3 - int(closed.size()));
        // Nothing was stored on the way out; a view that stays keeps what it had.
        if (how == QLatin1String("delete tab") || how == QLatin1String("cancel"))
            QCOMPARE(second->projectorCalibrationSettings(0, {}).circleSize, 5);
        if (how == QLatin1String("delete tab"))
            QVERIFY(windows.value(QStringLiteral("B0"))->isVisible());
        main->closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // The callbacks a window is handed: its option changes go to its own projector, a
    // changed projector refreshes the active view's list, and Export or Update LUT first
    // makes the window's view active and stores the window's options.
    void callbacksReachTheWindowsProjector()
    {
        MainWindow main;
        OpenedWindow *opened = nullptr;
        main.createCalibrationDialog = [&opened](D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &options,
                                                 int index) {
            opened = new OpenedWindow(scene, options, index, QStringLiteral("Right"));
            return opened;
        };
        D3D11SceneWidget *scene = addViewWithProjectors(main, {QStringLiteral("Left"), QStringLiteral("Right")});
        D3D11SceneWidget *other = addViewWithProjectors(main, {QStringLiteral("Elsewhere")});
        pressCalibration(main, 0, 1);
        QVERIFY(opened && opened->settingsChanged && opened->exportUvLut && opened->updateUvLut
                && opened->projectorChanged);

        GuideProjectorCalibrationSettings changed;
        changed.vertexSize = 12;
        opened->settingsChanged(changed);
        QCOMPARE(scene->projectorCalibrationSettings(1, {}).vertexSize, 12);
        QCOMPARE(scene->projectorCalibrationSettings(0, {}).vertexSize, GuideProjectorCalibrationSettings().vertexSize);

        QListWidget *list = main.active3DView.panel.objectList;
        list->clear();
        opened->projectorChanged();
        QCOMPARE(list->count(), scene->objectCount());

        // Update LUT from the window while the other view is active: the project has no
        // file, so the command stops at its first question, parented to the window.
        main.activate3DViewTab(main.threeDViewTabs.at(1));
        QCOMPARE(activeScene(main), other);
        opened->options.uvLutScale = 2.5;
        {
            MessageBoxRecorder boxes;
            opened->updateUvLut();
            QTRY_COMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update LUT"));
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Save the project first so the LUT can be created in the project folder."));
        }
        QCOMPARE(activeScene(main), scene);
        QCOMPARE(scene->projectorCalibrationSettings(1, {}).uvLutScale, 2.5);

        // Export LUT, the other view active again: the LUT dialog opens on the window's
        // projector; it is cancelled.
        main.activate3DViewTab(main.threeDViewTabs.at(1));
        opened->options.uvLutScale = 4.0;
        QString output;
        whenShown<QDialog>([&output](QDialog *dialog) {
            if (dialog->windowTitle() == QLatin1String("Export Camera UV LUT"))
                output = dialog->findChild<QLabel *>()->text();
            dialog->reject();
        });
        opened->exportUvLut();
        QCOMPARE(output, QStringLiteral("Output Projector: Right"));
        QCOMPARE(activeScene(main), scene);
        QCOMPARE(scene->projectorCalibrationSettings(1, {}).uvLutScale, 4.0);

        // Detached, the option changes go nowhere.
        opened->detachScene();
        QVERIFY(!opened->settingsChanged && !opened->projectorChanged);
        main.closeAllCalibrationDialogs();
        deleteLaterNow();
    }

    // Closing a window in which a calibration was applied refreshes the list of its own view
    // and gives its scene the keyboard focus. Storing the window's options makes its view the
    // active one first, so another view active at the time is left alone.
    void closingAfterAnApplyRefreshesItsView_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("ownViewActive");
        QTest::newRow("applied, own view active") << true << true;
        QTest::newRow("applied, other view active") << true << false;
        QTest::newRow("nothing applied") << false << true;
    }
    void closingAfterAnApplyRefreshesItsView()
    {
        QFETCH(bool, applied);
        QFETCH(bool, ownViewActive);
        MainWindow main;
        main.createCalibrationDialog = [](D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &options,
                                          int index) { return new OpenedWindow(scene, options, index, QStringLiteral("P")); };
        main.show();
        D3D11SceneWidget *scene = addViewWithProjectors(main, {QStringLiteral("P")});
        addViewWithProjectors(main, {QStringLiteral("Q")});
        main.mainTabs->setCurrentWidget(main.threeDViewTabs.at(0));
        pressCalibration(main, 0, 0);
        auto *window = static_cast<OpenedWindow *>(main.calibrationDialogs.constBegin().value().data());
        window->applied = applied;
        LayerListWidget *ownList = main.threeDViewTabs.at(0)->state()->panel.objectList;
        LayerListWidget *otherList = main.threeDViewTabs.at(1)->state()->panel.objectList;
        main.activate3DViewTab(main.threeDViewTabs.at(ownViewActive ? 0 : 1));
        ownList->clear();
        otherList->clear();
        window->setFocus();
        window->close();
        deleteLaterNow();
        QVERIFY(main.calibrationDialogs.isEmpty());
        QCOMPARE(activeScene(main), scene);
        QCOMPARE(ownList->count(), applied ? scene->objectCount() : 0);
        QCOMPARE(otherList->count(), 0);
        if (applied)
            QCOMPARE(main.focusWidget(), scene);
    }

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
