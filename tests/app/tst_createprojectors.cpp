// Create Projectors on the real window under Xvfb: the panel's buttons open the dialog for a
// plane or a cylinder wall, settled edits regenerate the projectors once, Show Frustum acts
// at once, rejecting removes the projectors and the hidden guide tab, OK keeps them and
// shows the guide tab, the dialog stays with its own view and closes with it; projectors
// from a guide image's guide.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "guide/ProjectorLayout.h"
#include "project/ProjectDocument.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"
#include "view3d/CreateProjectorsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <numbers>

using Scene = D3D11SceneWidget;

namespace {

using threedview_test::showAndActivate;
using threedview_test::addView;
using threedview_test::sceneOf;

QPushButton *buttonIn(QWidget *panel, const QString &text)
{
    for (QPushButton *button : panel->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QList<CreateProjectorsDialog *> openDialogs(MainWindow &window)
{
    QList<CreateProjectorsDialog *> open;
    for (CreateProjectorsDialog *dialog : window.findChildren<CreateProjectorsDialog *>()) {
        if (dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

// A view with one standing plane (or cylinder wall) named as given, current.
ThreeDViewTab *viewWithSurface(MainWindow &window, bool cylinder, const QString &name = QString())
{
    ThreeDViewTab *view = addView(window);
    window.activate3DViewTab(view);
    if (cylinder)
        window.add3DCylinder();
    else
        window.add3DPlane();
    Scene *scene = sceneOf(view);
    scene->selectObject(scene->objectCount() - 1);
    if (!name.isEmpty())
        scene->renameObject(scene->currentObjectIndex(), name);
    return view;
}

// A view with a closed ring "Ring" of radius 4 m, current.
ThreeDViewTab *viewWithRing(MainWindow &window)
{
    ThreeDViewTab *view = viewWithSurface(window, true, QStringLiteral("Ring"));
    Scene *scene = sceneOf(view);
    Scene::CylinderWallSettings ring = scene->currentCylinderWallSettings();
    ring.angleDeg = 360.0f;
    ring.radiusMm = 4000.0f;
    scene->setCylinderWallSettings(ring, false, false, 0);
    return view;
}

// Clicks the surface panel's Create Projectors button; the new dialog, after its first
// generation has added the projectors.
CreateProjectorsDialog *openFromPanel(MainWindow &window, ThreeDViewTab *view, bool cylinder, int expectedObjects)
{
    const ThreeDViewSelectedObjectWidgets &s = view->state()->selected;
    QPushButton *button = buttonIn(cylinder ? static_cast<QWidget *>(s.cylinderPanel) : s.planePanel,
                                   QStringLiteral("Create Projectors"));
    if (!button)
        return nullptr;
    const QList<CreateProjectorsDialog *> before = openDialogs(window);
    button->click();
    CreateProjectorsDialog *opened = nullptr;
    for (CreateProjectorsDialog *dialog : openDialogs(window)) {
        if (!before.contains(dialog))
            opened = dialog;
    }
    if (!opened)
        return nullptr;
    QElapsedTimer clock;
    clock.start();
    while (sceneOf(view)->objectCount() != expectedObjects && clock.elapsed() < 5000)
        QTest::qWait(20);
    return sceneOf(view)->objectCount() == expectedObjects ? opened : nullptr;
}

QList<GuideTab *> hiddenGuideTabs(MainWindow &window)
{
    QList<GuideTab *> hidden;
    for (int i = 0; i < window.mainTabs->count(); ++i) {
        auto *tab = dynamic_cast<GuideTab *>(window.mainTabs->widget(i));
        if (tab && !window.mainTabs->isTabVisible(i))
            hidden.append(tab);
    }
    return hidden;
}

Scene::DocumentObjectState objectState(const Scene *scene, int index)
{
    return scene->captureDocumentState().objects.at(size_t(index));
}

// The surface's first texture layer shows the guide of that id.
bool surfaceShowsGuide(Scene *scene, int surface, int guideId)
{
    scene->selectObject(surface);
    return scene->isTextureLayerActive(0) && scene->textureSource(0) == guideId;
}

// The arc one image covers on a cylinder wall of radius r (metres) from a projector d metres
// from the wall with ratio t: the ratio spans the chord, the distance reaches its middle.
double coveredArc(double r, double d, double t)
{
    double low = 0.0, high = std::numbers::pi;
    for (int i = 0; i < 80; ++i) {
        const double a = (low + high) / 2.0;
        (2.0 * r * std::sin(a) * t + r * (1.0 - std::cos(a)) < d ? low : high) = a;
    }
    return 2.0 * r * low;
}

// What the placed projectors give on their surface, metres.
struct Placed {
    double distance = 0.0;
    double imageWidth = 0.0;
    double spacing = 0.0; // between the first two columns, along the surface
    int pixelsAcross = 0;
    float throwRatio = 0.0f;
};

Placed placedOn(const Scene &scene, int surface, bool cylinder)
{
    const Scene::GuideObject &s = *scene.objectAt(surface);
    const Scene::GuideObject &a = *scene.objectAt(surface + 1);
    const Scene::GuideObject &b = *scene.objectAt(surface + 2);
    Placed p;
    p.pixelsAcross = a.resolutionWidth;
    p.throwRatio = a.throwRatio;
    const double dx = a.positionX - s.positionX, dz = a.positionZ - s.positionZ;
    if (cylinder) {
        const double radius = double(s.widthMm) / 1000.0 / (s.cylinderAngle * std::numbers::pi / 180.0);
        p.distance = radius - std::hypot(dx, dz);
        p.imageWidth = coveredArc(radius, p.distance, a.throwRatio);
        const double turn = std::atan2(b.positionX - s.positionX, -(b.positionZ - s.positionZ))
                            - std::atan2(dx, -dz);
        p.spacing = radius * std::abs(std::remainder(turn, 2.0 * std::numbers::pi));
        return p;
    }
    SceneVector3 n = transformVector({0.0f, 0.0f, 1.0f}, modelMatrix(s));
    const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    p.distance = std::abs((dx * n.x + (a.positionY - s.positionY) * n.y + dz * n.z) / length);
    p.imageWidth = p.distance / double(a.throwRatio);
    p.spacing = std::sqrt(std::pow(b.positionX - a.positionX, 2) + std::pow(b.positionY - a.positionY, 2)
                          + std::pow(b.positionZ - a.positionZ, 2));
    return p;
}

bool near(double value, double expected, double tolerance)
{
    return std::abs(value - expected) <= tolerance * std::max(std::abs(expected), 1.0);
}

// The world point of a guide point (normalised guide coordinates) on the surface that shows
// the guide: a plane, or a cylinder wall of `angle` degrees, whose arc the guide's width is.
SceneVector3 surfacePoint(const Scene::GuideObject &s, double angle, QPointF g)
{
    const float height = 2.0f * s.halfHeight;
    SceneVector3 local{float((g.x() - 0.5) * 2.0 * s.halfWidth), float((0.5 - g.y()) * height), 0.0f};
    if (angle > 0.0) {
        const double a = angle * std::numbers::pi / 180.0;
        const double radius = double(s.widthMm) / 1000.0 / a;
        const double t = (g.x() - 0.5) * a;
        local = {float(radius * std::sin(t)), local.y, float(-radius * std::cos(t))};
    }
    return transformPoint(local, modelMatrix(s));
}

// Each of the `count` projectors after the surface lights what one frame of the guide's own
// layout frames: at the frame's left and right edges its image's u is 0 and 1; on a plane
// its v is 0 and 1 at the frame's top and bottom; on a curved wall, whose images are not
// rectangles there, the middle of the frame is the middle of the image. Empty when so, else
// what is off.
QString imagesOnFrames(const Scene &scene, int surface, int count, const GuideSettings &g, double angle)
{
    const Scene::GuideObject &s = *scene.objectAt(surface);
    const QSizeF one = normalizedProjectorSize(g, QSizeF(g.pixel_width, g.pixel_height));
    const ProjectorLayout layout =
        computeProjectorLayout(QRectF(0, 0, 1, 1), one.width(), one.height(), g.projector_count,
                               g.projector_count_y, g.projector_floor, g.projector_closed_ring,
                               projectorLayoutShift(g));
    if (layout.rects.size() != count)
        return QStringLiteral("%1 frames for %2 projectors").arg(layout.rects.size()).arg(count);
    QStringList off;
    for (int i = 0; i < count; ++i) {
        const Scene::GuideObject &p = *scene.objectAt(surface + 1 + i);
        const auto uv = [&](QPointF at) {
            float u = -1.0f, v = -1.0f;
            projectorUvAtWorldPoint(p, surfacePoint(s, angle, at), u, v, 1000.0f);
            return QPointF(u, v);
        };
        // The frame this projector lights: on a turned ring its images keep their order but
        // need not start with the first projector's.
        QRectF frame;
        for (const QRectF &r : layout.rects) {
            if (std::abs(uv(r.center()).x() - 0.5) < 0.01)
                frame = r;
        }
        if (frame.isNull()) {
            off << QStringLiteral("%1: no frame").arg(p.name);
            continue;
        }
        const double middle = frame.center().y();
        QList<QPair<double, double>> pairs{{uv({frame.left(), middle}).x(), 0.0}, {uv({frame.right(), middle}).x(), 1.0}};
        if (angle > 0.0) {
            pairs.append({uv(frame.center()).y(), 0.5});
        } else {
            pairs.append({uv({frame.center().x(), frame.top()}).y(), 0.0});
            pairs.append({uv({frame.center().x(), frame.bottom()}).y(), 1.0});
        }
        for (const auto &[got, expected] : pairs) {
            if (std::abs(got - expected) > 2e-3)
                off << QStringLiteral("%1: %2 for %3").arg(p.name).arg(got).arg(expected);
        }
    }
    return off.join(QStringLiteral("; "));
}

// A project with one 10 x 6 m screen standing on the floor and the two portrait projectors a
// 0.5 lens on 1920 x 1200 gives it with the Throw Ratio basis and 10 % overlap: images
// 100/19 m across (two of them cover 10 m), so 0.8 across the screen and 80/19 m away.
QJsonObject portraitLayoutView()
{
    QJsonObject screen{{"guide_index", -2},
                       {"name", "Screen"},
                       {"plane_width", 10000},
                       {"plane_height", 6000},
                       {"throw_rate", 0.5},
                       {"projector_resolution_width", 1920},
                       {"projector_resolution_height", 1200},
                       {"lens_shift_x", 0},
                       {"lens_shift_y", 0},
                       {"cylinder_projector_columns", 2},
                       {"cylinder_projector_rows", 1},
                       {"cylinder_projector_throw_distance", 3000},
                       {"cylinder_projector_use_throw_ratio", true},
                       {"cylinder_projector_use_distance_and_ratio", false},
                       {"cylinder_projector_settings_initialized", true},
                       {"cylinder_projector_minimum_overlap", 10},
                       {"cylinder_projector_vertical_projection", true},
                       {"cylinder_projector_inside", true}};
    QJsonArray objects{screen};
    for (int i = 0; i < 2; ++i) {
        objects.append(QJsonObject{{"guide_index", -3},
                                   {"name", QStringLiteral("Screen Projector %1").arg(i + 1)},
                                   {"translate_x", (i == 0 ? -45.0 : 45.0) / 19.0},
                                   {"translate_y", 34.0 / 19.0},
                                   {"translate_z", 80.0 / 19.0},
                                   {"throw_rate", 0.8},
                                   {"projector_resolution_width", 1200},
                                   {"projector_resolution_height", 1920},
                                   {"lens_shift_x", 0},
                                   {"lens_shift_y", 0}});
    }
    return QJsonObject{{"title", "Hall"}, {"objects", objects}};
}

} // namespace

class TestCreateProjectors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_createprojectors"));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    void init() { QSettings().clear(); }

    // The first generation comes right after the dialog, with a hidden guide tab on the
    // surface; a burst of edits generates once, 500 ms after the last; Show Frustum acts at
    // once without generating.
    void liveGenerationSettlesOnce()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, false);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Projectors - Plane"));
        QCOMPARE(hiddenGuideTabs(window).size(), 1);
        const int guideId = MainWindow::guideSourceId(hiddenGuideTabs(window).constFirst());
        QVERIFY(surfaceShowsGuide(scene, 0, guideId));
        for (int i = 1; i < 3; ++i) {
            const Scene::DocumentObjectState p = objectState(scene, i);
            QCOMPARE(p.name, QStringLiteral("Plane Projector %1").arg(i));
            QCOMPARE(p.sourceCode, int(Scene::ProjectorSourceCode));
            QVERIFY(p.show_projector_frustum);
            QVERIFY(!p.projection_visible);
        }

        dialog->createGuideImageCheck->setChecked(false);
        QVERIFY(hiddenGuideTabs(window).isEmpty());
        QCOMPARE(window.guideTabCount(), 0);
        QVERIFY(!surfaceShowsGuide(scene, 0, guideId));

        const int undoSteps = scene->undoCount();
        dialog->columnsSpin->setValue(3);
        dialog->rowsSpin->setValue(2);
        dialog->minimumOverlapSpin->setValue(15.0);
        dialog->lensShiftXSpin->setValue(5.0);
        QCOMPARE(scene->objectCount(), 3);
        QTRY_COMPARE(scene->objectCount(), 7);
        QTest::qWait(800);
        QCOMPARE(scene->objectCount(), 7);
        QCOMPARE(scene->undoCount(), undoSteps + 1);
        QCOMPARE(scene->currentObjectIndex(), 0);
        const Scene::PlaneSettings stored = scene->currentPlaneSettings();
        QCOMPARE(stored.columns, 3);
        QCOMPARE(stored.rows, 2);
        QCOMPARE(stored.minimumOverlap, 15.0f);

        dialog->showFrustumCheck->setChecked(false);
        for (int i = 1; i < 7; ++i) {
            QVERIFY(!objectState(scene, i).show_projector_frustum);
            QVERIFY(objectState(scene, i).projection_visible);
        }
        QCOMPARE(scene->undoCount(), undoSteps + 1);
        QTest::qWait(700);
        QCOMPARE(scene->undoCount(), undoSteps + 1);
        dialog->reject();
    }

    // Every way of rejecting removes the projectors and the hidden guide tab, which lets go
    // of the surface; the surface keeps the layout it had before the dialog opened.
    void rejectingRemovesWhatWasBuilt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close button") << "close";
    }
    void rejectingRemovesWhatWasBuilt()
    {
        QFETCH(QString, how);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, true);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, true, 3);
        QVERIFY(dialog);
        dialog->columnsSpin->setValue(4);
        QTRY_COMPARE(scene->objectCount(), 5);
        QCOMPARE(hiddenGuideTabs(window).size(), 1);
        const int guideId = MainWindow::guideSourceId(hiddenGuideTabs(window).constFirst());
        QVERIFY(surfaceShowsGuide(scene, 0, guideId));

        QPointer<CreateProjectorsDialog> guard(dialog);
        if (how == QLatin1String("cancel")) {
            dialog->cancelButton->click();
        } else if (how == QLatin1String("escape")) {
            // Without a window manager the dialog does not take the activation by itself.
            QApplication::setActiveWindow(dialog);
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(dialog));
            QTest::keyClick(dialog->columnsSpin->findChild<QLineEdit *>(), Qt::Key_Escape);
        } else {
            dialog->close();
        }
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 1);
        QCOMPARE(window.guideTabCount(), 0);
        QCOMPARE(scene->currentObjectIndex(), 0);
        QVERIFY(!surfaceShowsGuide(scene, 0, guideId));
        QVERIFY(!scene->isTextureLayerActive(0));
        QCOMPARE(scene->currentCylinderWallSettings().columns, 2);
    }

    // Outside a ring of radius 4 m, four columns with 15 % at ratio 1.2 stand 6.072 m off it,
    // where their images' edges meet the arc's ends, which lie 1.590 m beyond its middle; the
    // dialog's greyed distance follows the placement as it is changed.
    void outsideRingThrowIsShownAndPlaced()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithRing(window);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, true, 3);
        QVERIFY(dialog);
        dialog->throwBasisCombo->setCurrentIndex(CreateProjectorsDialog::ThrowRatioBasis);
        dialog->throwRatioSpin->setValue(1.2);
        dialog->columnsSpin->setValue(4);
        dialog->minimumOverlapSpin->setValue(15.0);
        QVERIFY(std::abs(dialog->throwDistanceSpin->value() - 9.251) < 1e-3); // inside
        dialog->placementCombo->setCurrentIndex(dialog->placementCombo->findData(false));
        // The wall's arc is kept in whole millimetres: its radius is 4000.04 mm.
        QCOMPARE(dialog->throwDistanceSpin->value(), 6.072);
        QTRY_COMPARE(scene->objectCount(), 5);
        QTRY_VERIFY(std::abs(std::hypot(scene->objectAt(1)->positionX, scene->objectAt(1)->positionZ) - 10.0716)
                    < 1e-3);
        QVERIFY(dialog->throwWarningLabel->isHidden());
        QCOMPARE(hiddenGuideTabs(window).size(), 1);
        QVERIFY(hiddenGuideTabs(window).constFirst()->settings().projector_arc_outside);
        dialog->reject();
    }

    // Cancel after a live preview leaves the scene as it was when the dialog opened: a ring
    // that shows the guide of its projectors keeps showing it, its stored layout is the one
    // its projectors were placed with, the saved project is the same to the byte, and no undo
    // step of the preview is left to bring its projectors back.
    void cancelLeavesTheSceneAsItWas()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithRing(window);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *first = openFromPanel(window, view, true, 3);
        QVERIFY(first);
        first->throwBasisCombo->setCurrentIndex(CreateProjectorsDialog::ThrowRatioBasis);
        first->throwRatioSpin->setValue(0.3);
        first->columnsSpin->setValue(4);
        QPointer<CreateProjectorsDialog> guard(first);
        first->okButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 5);
        QCOMPARE(window.guideTabCount(), 1);
        const int shown = MainWindow::guideSourceId(window.guideTabs().constFirst());
        QVERIFY(surfaceShowsGuide(scene, 0, shown));

        QTemporaryDir dir;
        const QString before = dir.filePath(QStringLiteral("before.tvp"));
        QVERIFY(window.saveProjectToPath(before, false));
        const int undoSteps = scene->undoCount();

        scene->selectObject(0);
        window.update3DObjectOptionRows(true);
        CreateProjectorsDialog *again = openFromPanel(window, view, true, 9);
        QVERIFY(again);
        again->throwRatioSpin->setValue(1.2);
        QTRY_VERIFY(std::abs(scene->objectAt(5)->throwRatio - 1.2f) < 1e-4f);
        QCOMPARE(hiddenGuideTabs(window).size(), 1);
        QVERIFY(!surfaceShowsGuide(scene, 0, shown));
        QCOMPARE(scene->currentCylinderWallSettings().throwRatio, 1.2f);

        guard = again;
        again->cancelButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 5);
        QCOMPARE(window.guideTabCount(), 1);
        QVERIFY(surfaceShowsGuide(scene, 0, shown));
        QCOMPARE(scene->currentCylinderWallSettings().throwRatio, 0.3f);
        QCOMPARE(scene->undoCount(), undoSteps);
        const QString after = dir.filePath(QStringLiteral("after.tvp"));
        QVERIFY(window.saveProjectToPath(after, false));
        QFile a(before), b(after);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.readAll() == b.readAll());
    }

    // OK keeps the last set and shows the layout's guide tab, as many pixels as the
    // projectors put on the surface; without Create Guide Image no guide tab remains.
    void okKeepsProjectorsAndGuide_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        // 4.8 m images from 3 m, turned 2.14 m ones: 0.4 and 0.56 pixels per millimetre.
        QTest::newRow("3 x 1 landscape") << false << true << 2400 << 1200;
        QTest::newRow("3 x 1 vertical") << true << true << 3360 << 1680;
        QTest::newRow("no guide image") << false << false << 0 << 0;
    }
    void okKeepsProjectorsAndGuide()
    {
        QFETCH(bool, vertical);
        QFETCH(bool, guide);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, false, QStringLiteral("Stage"));
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Create Projectors - Stage"));
        dialog->columnsSpin->setValue(3);
        dialog->verticalProjectionCheck->setChecked(vertical);
        dialog->createGuideImageCheck->setChecked(guide);
        QPointer<CreateProjectorsDialog> guard(dialog);
        dialog->okButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 4);
        QVERIFY(hiddenGuideTabs(window).isEmpty());
        QCOMPARE(window.guideTabCount(), guide ? 1 : 0);
        QTest::qWait(700);
        QCOMPARE(scene->objectCount(), 4);
        if (!guide)
            return;
        GuideTab *tab = window.guideTabs().constFirst();
        const GuideSettings s = tab->settings();
        QTEST(s.pixel_width, "pixelWidth");
        QTEST(s.pixel_height, "pixelHeight");
        QCOMPARE(s.explain, QStringLiteral("Stage"));
        QCOMPARE(s.projector_count, 3);
        QCOMPARE(s.real_width, 6000);
        QCOMPARE(s.real_height, 3000);
        QVERIFY(surfaceShowsGuide(scene, 0, MainWindow::guideSourceId(tab)));
    }

    // The guide Create Projectors makes is the guide the placed projectors show: its size the
    // pixels they put on the surface, the same per millimetre across and down; their throw;
    // their overlaps, as many as projectors on a closed ring; one ratio for one footprint;
    // every frame where its projector's image lands, on a turned ring too.
    void guideMatchesThePlacedProjectors_data()
    {
        QTest::addColumn<int>("surface"); // 0 wall, 1 cylinder wall, 2 floor
        QTest::addColumn<double>("widthMm"); // plane width, or the cylinder's radius
        QTest::addColumn<double>("heightMm");
        QTest::addColumn<double>("angle"); // the cylinder wall's
        QTest::addColumn<double>("offset"); // the ring's rotation offset
        QTest::addColumn<int>("resolutionWidth");
        QTest::addColumn<int>("resolutionHeight");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("basis");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QSize>("pixels"); // the guide as the tab keeps it, multiples of 4
        QTest::addColumn<double>("throwMm");
        QTest::addColumn<double>("minimumOverlap");
        QTest::addColumn<double>("overlap"); // of neighbouring images, percent
        QTest::addColumn<int>("seamAt"); // guide pixels from the left to a ring's last seam
        QTest::addColumn<bool>("warned"); // the dialog says the throw cannot give the layout

        QTest::newRow("14 x 4.5 m wall, 3 columns, ratio 1.0")
            << 0 << 14000.0 << 4500.0 << 0.0 << 0.0 << 1920 << 1200 << false << 1 << 3.0 << 1.0 << 3
            << QSize(3732, 1200) << 7200.0 << 25.0 << 52.78 << -1 << false;
        // The ratio that 3 m gives, 0.4167, not the 0.42 the dialog shows.
        QTest::newRow("14 x 4.5 m wall, 3 columns from 3 m")
            << 0 << 14000.0 << 4500.0 << 0.0 << 0.0 << 1920 << 1200 << false << 0 << 3.0 << 1.0 << 3
            << QSize(3732, 1200) << 3000.0 << 25.0 << 52.78 << -1 << false;
        QTest::newRow("closed 360-degree cylinder, 4 projectors")
            << 1 << 4000.0 << 3500.0 << 360.0 << 0.0 << 1920 << 1200 << false << 1 << 3.0 << 0.25 << 4
            << QSize(5744, 800) << 0.0 << 25.0 << 25.0 << 0 << false;
        // A 1.0 lens turned throws 1.78 times its image's width across the floor; each image
        // is 10.16 m long on the 6 m floor and runs 2.08 m past both of its edges.
        QTest::newRow("10 x 6 m floor, 2 portrait projectors")
            << 2 << 10000.0 << 6000.0 << 0.0 << 0.0 << 1920 << 1080 << true << 1 << 3.0 << 1.0 << 2
            << QSize(1884, 1132) << 10158.7 << 25.0 << 25.0 << -1 << false;
        // A ring of radius 4 m from 4 m: 0.38 over the chord of the 7.39 m arc each image
        // covers, four seams of 15 %, the fourth across the guide's two ends.
        QTest::newRow("closed 360-degree cylinder, 4 projectors from 4 m")
            << 1 << 4000.0 << 4500.0 << 360.0 << 0.0 << 1920 << 1200 << false << 0 << 4.0 << 1.0 << 4
            << QSize(6520, 1168) << 4000.0 << 15.0 << 15.0 << 0 << false;
        // Half a ring of radius 4 m, 3 m high: 4.8 m images (their height is the wall's) 3.883 m
        // apart along its 12.566 m, 19.1 % or 367 px of overlap, 2.054 m away with the chord's
        // 0.30, 0.4 px per millimetre.
        QTest::newRow("180-degree wall, 3 columns, ratio 0.3")
            << 1 << 4000.0 << 3000.0 << 180.0 << 0.0 << 1920 << 1200 << false << 1 << 3.0 << 0.3 << 3
            << QSize(5024, 1200) << 2053.8 << 15.0 << 19.10 << -1 << false;
        // Turned 30 degrees, the ring's seams move 30/360 of its 6500 px guide: 542 px.
        QTest::newRow("closed 360-degree cylinder turned 30 degrees")
            << 1 << 4000.0 << 3000.0 << 360.0 << 30.0 << 1920 << 1200 << false << 1 << 3.0 << 0.3 << 4
            << QSize(6500, 776) << 3504.7 << 15.0 << 15.0 << 542 << false;
        // The dialog's defaults on a ring of radius 4 m: from 3 m, less than the 4.69 m sagitta
        // of the 13.96 m images two columns need, even ratio 0.10 lights 9.00 m each, with gaps.
        QTest::newRow("closed 360-degree cylinder from too short a throw")
            << 1 << 4000.0 << 3000.0 << 360.0 << 0.0 << 1920 << 1200 << false << 0 << 3.0 << 0.25 << 2
            << QSize(5360, 640) << 3000.0 << 10.0 << -39.54 << 0 << true;
    }
    void guideMatchesThePlacedProjectors()
    {
        QFETCH(int, surface);
        QFETCH(double, widthMm);
        QFETCH(double, heightMm);
        QFETCH(double, angle);
        QFETCH(double, offset);
        QFETCH(int, basis);
        QFETCH(double, ratio);
        QFETCH(int, columns);
        QFETCH(QSize, pixels);
        QFETCH(double, throwMm);
        QFETCH(double, minimumOverlap);
        QFETCH(double, overlap);
        QFETCH(int, seamAt);
        QFETCH(bool, warned);
        const bool cylinder = surface == 1;
        const bool ring = cylinder && angle >= 360.0;
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, cylinder, QStringLiteral("Hall"));
        Scene *scene = sceneOf(view);
        if (cylinder) {
            Scene::CylinderWallSettings c = scene->currentCylinderWallSettings();
            c.radiusMm = float(widthMm);
            c.heightMm = float(heightMm);
            c.angleDeg = float(angle);
            c.arcLengthMm = float(widthMm * angle * std::numbers::pi / 180.0);
            scene->setCylinderWallSettings(c, false, false, 0);
        } else {
            Scene::PlaneSettings p = scene->currentPlaneSettings();
            p.widthMm = float(widthMm);
            p.heightMm = float(heightMm);
            scene->setPlaneSettings(p, false, false, 0);
            if (surface == 2) {
                Scene::TransformState t = scene->transformState();
                t.rotationX = -float(std::numbers::pi) / 2.0f;
                scene->setTransformState(t);
                QVERIFY(scene->isCurrentPlaneHorizontal());
            }
        }
        CreateProjectorsDialog *dialog = nullptr;
        {
            const ThreeDViewSelectedObjectWidgets &w = view->state()->selected;
            QPushButton *button = buttonIn(cylinder ? static_cast<QWidget *>(w.cylinderPanel) : w.planePanel,
                                           QStringLiteral("Create Projectors"));
            QVERIFY(button);
            button->click();
            QVERIFY(!openDialogs(window).isEmpty());
            dialog = openDialogs(window).constFirst();
        }
        dialog->autoColumnsRowsCheck->setChecked(false);
        dialog->throwBasisCombo->setCurrentIndex(basis);
        QFETCH(int, resolutionWidth);
        QFETCH(int, resolutionHeight);
        QFETCH(bool, vertical);
        QFETCH(double, distance);
        dialog->resolutionWidthSpin->setValue(resolutionWidth);
        dialog->resolutionHeightSpin->setValue(resolutionHeight);
        dialog->verticalProjectionCheck->setChecked(vertical);
        dialog->throwDistanceSpin->setValue(distance);
        dialog->throwRatioSpin->setValue(ratio);
        dialog->columnsSpin->setValue(columns);
        dialog->rowsSpin->setValue(1);
        dialog->minimumOverlapSpin->setValue(minimumOverlap);
        dialog->rotationOffsetSpin->setValue(offset);
        // On a curved wall a shifted lens's image climbs with the distance across it, so only an
        // unshifted one has one middle to compare.
        if (cylinder)
            dialog->lensShiftYSpin->setValue(0.0);
        dialog->createGuideImageCheck->setChecked(true);
        const double shownRatio = dialog->throwRatioSpin->value();
        QTRY_COMPARE(!dialog->throwWarningLabel->isHidden(), warned);
        QCOMPARE(dialog->throwWarningLabel->text().isEmpty(), !warned);
        QPointer<CreateProjectorsDialog> guard(dialog);
        dialog->okButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 1 + columns);
        QCOMPARE(window.guideTabCount(), 1);
        const GuideSettings g = window.guideTabs().constFirst()->settings();
        const Placed placed = placedOn(*scene, 0, cylinder);
        const double turn = vertical ? double(resolutionWidth) / resolutionHeight : 1.0;
        // The dialog shows the lens's ratio the projectors were placed with.
        QCOMPARE(shownRatio, std::round(placed.throwRatio / turn * 100.0) / 100.0);

        // One footprint, one ratio: what the dialog was given is what the projectors got,
        // measured across the surface, which for a turned projector is its own height.
        if (basis == 1)
            QVERIFY(near(placed.throwRatio, ratio * (vertical ? double(resolutionWidth) / resolutionHeight : 1.0), 1e-5));
        // Size: the pixels the projectors put on the surface.
        QVERIFY(g.fixed_ratio);
        QCOMPARE(QSize(g.pixel_width, g.pixel_height), pixels);
        const double pixelsPerMm = placed.pixelsAcross / (placed.imageWidth * 1000.0);
        QVERIFY2(near(g.pixel_width, pixelsPerMm * g.real_width, 0.005), qPrintable(QString::number(pixelsPerMm)));
        QVERIFY(near(g.pixel_height, pixelsPerMm * g.real_height, 0.005));
        // Throw: where they stand, and the image width that gives on the guide.
        if (throwMm > 0.0)
            QVERIFY2(near(g.projector_throw_distance, throwMm, 1e-4), qPrintable(QString::number(g.projector_throw_distance)));
        QVERIFY(near(g.projector_throw_distance, placed.distance * 1000.0, 1e-4));
        // Their ratio, and the width their images cover, which on a cylinder wall is the arc
        // whose chord that ratio spans.
        QVERIFY2(near(g.projector_throw_ratio, placed.throwRatio, 1e-4), qPrintable(QString::number(g.projector_throw_ratio)));
        QCOMPARE(g.projector_closed_ring, ring);
        QCOMPARE(g.projector_arc_angle, cylinder && !ring ? angle : 0.0);
        QCOMPARE(g.projector_rotation_offset, offset);
        QVERIFY(near(projectorImageWidth(g), placed.imageWidth * 1000.0, 1e-4));
        // Overlaps: the placed ones, which the guide's own layout draws.
        const double placedOverlap = 1.0 - placed.spacing / placed.imageWidth;
        QVERIFY2(near(100.0 * placedOverlap, overlap, 0.002), qPrintable(QString::number(100.0 * placedOverlap)));
        const QSizeF guideSize(g.pixel_width, g.pixel_height);
        const QSizeF one = normalizedProjectorSize(g, guideSize);
        const ProjectorLayout layout = computeProjectorLayout(QRectF(0, 0, 1, 1), one.width(), one.height(), columns, 1,
                                                              g.projector_floor, g.projector_closed_ring,
                                                              projectorLayoutShift(g));
        const double drawn = (layout.rects.at(0).right() - layout.rects.at(1).left()) / one.width();
        QVERIFY2(near(drawn, placedOverlap, 0.002), qPrintable(QString::number(drawn)));
        // Every frame of the guide where its projector lights.
        const QString off = imagesOnFrames(*scene, 0, columns, g, cylinder ? angle : 0.0);
        QVERIFY2(off.isEmpty(), qPrintable(off));
        if (ring) {
            // A closed ring overlaps as often as it has projectors: the last image over the
            // first across the guide's ends, which the turn of the ring moves along it.
            QVERIFY(near(g.pixel_width, columns * placed.pixelsAcross * (1.0 - placedOverlap), 0.005));
            const QRectF &first = layout.rects.constFirst(), &last = layout.rects.at(columns - 1);
            const double seamCentre = std::remainder((first.left() + 1.0 + last.right()) / 2.0, 1.0);
            QCOMPARE(int(std::lround(seamCentre * g.pixel_width)), seamAt);
            if (placedOverlap > 0.0) {
                QCOMPARE(layout.ringSeams.size(), 1);
                const ProjectorRingSeam seam = layout.ringSeams.constFirst();
                QVERIFY(near(seam.width / one.width(), placedOverlap, 0.002));
                QVERIFY(near(seam.atEnd.width() + seam.atStart.width(), seam.width, 1e-9));
            } else {
                QVERIFY(layout.ringSeams.isEmpty());
            }
        }
        // The guide's own count of distinct pixels; it counts a stretch that three images
        // cover as doubly covered, so it only holds while the images meet and no more than
        // two overlap. The aspect lock takes the width from the height, a multiple of 4, which
        // on a ring's long guide moves it by a few times 4.
        const QSize effective = effectiveGuideResolution(g, guideSize);
        const double slack = cylinder ? 4.0 * (1.0 + double(g.real_width) / g.real_height) : 4.0;
        if (placedOverlap >= 0.0 && placedOverlap <= 0.5)
            QVERIFY2(std::abs(effective.width() - g.pixel_width) <= slack
                         && std::abs(effective.height() - g.pixel_height) <= 4,
                     qPrintable(QStringLiteral("%1 x %2").arg(effective.width()).arg(effective.height())));

        // Saved and opened again, the guide is the same guide, its layout shown.
        window.guideTabs().constFirst()->showProjectorsCheck->setChecked(true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hall.tvp"));
        QVERIFY(window.saveProjectToPath(path, false));
        MainWindow reopened;
        reopened.setProperty("skipStartupSample", true);
        QVERIFY(showAndActivate(&reopened));
        QVERIFY(reopened.loadProject(path, true));
        reopened.mainTabs->setCurrentWidget(reopened.guideTabs().constFirst());
        QTest::qWait(300);
        QCOMPARE(reopened.guideTabs().size(), 1);
        const GuideSettings back = reopened.guideTabs().constFirst()->settings();
        QCOMPARE(QSize(back.pixel_width, back.pixel_height), pixels);
        QCOMPARE(back.projector_throw_ratio, g.projector_throw_ratio);
        QCOMPARE(back.projector_throw_distance, g.projector_throw_distance);
        QCOMPARE(back.projector_closed_ring, g.projector_closed_ring);
        QCOMPARE(back.projector_arc_angle, g.projector_arc_angle);
        QCOMPARE(back.projector_rotation_offset, g.projector_rotation_offset);
    }

    // The ratio typed is the lens's, over the projector's own image width, which a turned
    // projector puts upright: a 0.5 lens at 3 m throws portrait images 3.75 m wide and 6 m
    // high. The projectors carry 0.8, their ratio across the wall, and the dialog says both.
    void portraitProjectorsThrowTheirLensRatio()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, false, QStringLiteral("Wall"));
        Scene *scene = sceneOf(view);
        Scene::PlaneSettings wall = scene->currentPlaneSettings();
        wall.widthMm = 10000.0f;
        wall.heightMm = 6000.0f;
        scene->setPlaneSettings(wall, false, false, 0);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3);
        QVERIFY(dialog);
        dialog->throwBasisCombo->setCurrentIndex(CreateProjectorsDialog::ThrowDistanceAndRatioBasis);
        dialog->autoColumnsRowsCheck->setChecked(false);
        dialog->resolutionWidthSpin->setValue(1920);
        dialog->resolutionHeightSpin->setValue(1200);
        dialog->verticalProjectionCheck->setChecked(true);
        dialog->throwDistanceSpin->setValue(3.0);
        dialog->throwRatioSpin->setValue(0.5);
        dialog->columnsSpin->setValue(2);
        const CreateProjectorsPreview::Texts texts = CreateProjectorsPreview::textsFor(dialog->preview->stateProvider());
        QCOMPARE(texts.imageWidth, QStringLiteral("3.75 m"));
        QCOMPARE(texts.imageHeight, QStringLiteral("6.00 m"));
        QVERIFY2(texts.summary.endsWith(QStringLiteral("Ratio 0.50 (0.80 across)")), qPrintable(texts.summary));
        QPointer<CreateProjectorsDialog> guard(dialog);
        dialog->okButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 3);
        for (int i = 1; i < 3; ++i) {
            const Scene::GuideObject &p = *scene->objectAt(i);
            QCOMPARE(QSize(p.resolutionWidth, p.resolutionHeight), QSize(1200, 1920));
            QVERIFY2(near(p.throwRatio, 0.8, 1e-5), qPrintable(QString::number(p.throwRatio)));
        }
        const Placed placed = placedOn(*scene, 0, false);
        QVERIFY(near(placed.distance, 3.0, 1e-4));
        QVERIFY2(near(placed.imageWidth, 3.75, 1e-4), qPrintable(QString::number(placed.imageWidth)));
        QVERIFY(near(placed.imageWidth * 1920.0 / 1200.0, 6.0, 1e-4));
        // Their guide measures across the wall, as they do.
        QCOMPARE(window.guideTabCount(), 1);
        QVERIFY(near(window.guideTabs().constFirst()->settings().projector_throw_ratio, 0.8, 1e-5));
    }

    // A portrait layout saved with the Throw Ratio basis keeps its meaning: opening its
    // dialog again regenerates the projectors the file holds, with their lens, aim and
    // distance. Only their height is new: their 8.42 m images, taller than the 6 m screen,
    // are centred on it as their guide frames them, 1.21 m past both edges, where an older
    // build put their top edge on the screen's.
    void storedPortraitLayoutRegeneratesItsProjectors()
    {
        QTemporaryDir dir;
        ProjectDocument document;
        document.views.append(Stored3DView{portraitLayoutView(), true});
        document.entries = {{QStringLiteral("3dView"), 0, {}}};
        const QString path = dir.filePath(QStringLiteral("portrait.tvp"));
        QString error;
        QVERIFY2(writeProjectFile(document, path, &error), qPrintable(error));
        MainWindow window;
        window.setProperty("skipStartupSample", true);
        QVERIFY(showAndActivate(&window));
        QVERIFY(window.loadProject(path, true));
        QCOMPARE(window.threeDViewTabs.size(), 1);
        ThreeDViewTab *view = window.threeDViewTabs.constFirst();
        window.mainTabs->setCurrentWidget(view);
        window.activate3DViewTab(view);
        Scene *scene = sceneOf(view);
        QCOMPARE(scene->objectCount(), 3);
        scene->selectObject(0);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 5);
        QVERIFY(dialog);
        QCOMPARE(dialog->throwBasisCombo->currentData().toInt(), int(CreateProjectorsDialog::ThrowRatioBasis));
        QCOMPARE(dialog->throwRatioSpin->value(), 0.5);
        QVERIFY(dialog->verticalProjectionCheck->isChecked());
        for (int i = 1; i < 3; ++i) {
            const Scene::DocumentObjectState stored = objectState(scene, i);
            const Scene::DocumentObjectState made = objectState(scene, i + 2);
            const QString which = made.name;
            QVERIFY2(near(made.throw_rate, stored.throw_rate, 1e-5), qPrintable(which));
            QCOMPARE(made.projector_resolution_width, stored.projector_resolution_width);
            QCOMPARE(made.projector_resolution_height, stored.projector_resolution_height);
            QVERIFY2(near(made.translate_x, stored.translate_x, 1e-4), qPrintable(which));
            QVERIFY2(near(stored.translate_y, 34.0 / 19.0, 1e-4), qPrintable(which));
            QVERIFY2(near(made.translate_y, 3.0, 1e-4), qPrintable(QString::number(made.translate_y)));
            QVERIFY2(near(made.translate_z, stored.translate_z, 1e-4), qPrintable(QString::number(made.translate_z)));
            QVERIFY(near(made.rotate_x, stored.rotate_x, 1e-5) && near(made.rotate_y, stored.rotate_y, 1e-5));
        }
        dialog->reject();
    }

    // A new layout guide is named apart from the guide tabs there are, so the guide lists
    // can tell them apart: a second run on the same surface, a guide already named so.
    void layoutGuidesAreNamedApart()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        threedview_test::addGuide(window, QStringLiteral("Stage"));
        ThreeDViewTab *view = viewWithSurface(window, false, QStringLiteral("Stage"));
        for (int run = 0; run < 2; ++run) {
            CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3 + 2 * run);
            QVERIFY(dialog);
            QPointer<CreateProjectorsDialog> guard(dialog);
            dialog->okButton->click();
            QTRY_VERIFY(!guard);
            sceneOf(view)->selectObject(0);
        }
        QStringList titles;
        for (const GuideTab *tab : window.guideTabs())
            titles << tab->title();
        QCOMPARE(titles, (QStringList{"Stage", "Stage 2", "Stage 3"}));
    }

    // The option panel stays where the user scrolled it through a regeneration.
    void panelKeepsItsScrollPosition()
    {
        MainWindow window;
        window.resize(1200, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ThreeDViewTab *view = viewWithSurface(window, false);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3);
        QVERIFY(dialog);
        auto *area = view->findChild<QScrollArea *>(QStringLiteral("threeDOptionScrollArea"));
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->maximum() > 40);
        const int position = bar->maximum() / 2;
        // After the panel's own scroll to the selected plane has run.
        QTest::qWait(100);
        bar->setValue(position);
        QTest::qWait(50);
        QCOMPARE(bar->value(), position);
        dialog->rowsSpin->setValue(2);
        QTRY_COMPARE(scene->objectCount(), 5);
        QTest::qWait(50);
        QCOMPARE(bar->value(), position);
        dialog->reject();
    }

    // A dialog stays with the view it was opened for: another view made active meanwhile
    // keeps its objects and stays the active one; closing the dialog's view closes it and
    // its hidden guide tab.
    void dialogStaysWithItsView()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        window.confirmTabDeletion = [](const QString &) { return true; };
        ThreeDViewTab *first = viewWithSurface(window, false);
        CreateProjectorsDialog *dialog = openFromPanel(window, first, false, 3);
        QVERIFY(dialog);
        ThreeDViewTab *second = viewWithSurface(window, false);
        QCOMPARE(window.activeThreeDViewTab, second);
        QCOMPARE(sceneOf(second)->objectCount(), 1);

        dialog->columnsSpin->setValue(4);
        QTRY_COMPARE(sceneOf(first)->objectCount(), 5);
        QCOMPARE(sceneOf(second)->objectCount(), 1);
        QCOMPARE(window.activeThreeDViewTab, second);
        QCOMPARE(window.active3DView.sceneWidget, sceneOf(second));

        dialog->showFrustumCheck->setChecked(false);
        QVERIFY(!objectState(sceneOf(first), 1).show_projector_frustum);
        QCOMPARE(window.activeThreeDViewTab, second);

        QCOMPARE(hiddenGuideTabs(window).size(), 1);
        QPointer<CreateProjectorsDialog> guard(dialog);
        window.deleteTab(window.mainTabs->indexOf(first));
        QTRY_VERIFY(!guard);
        QCOMPARE(window.guideTabCount(), 0);
        QCOMPARE(sceneOf(second)->objectCount(), 1);
    }

    // The dialog follows its surface and its projectors, not their places in the list: with
    // an earlier plane deleted, an edit regenerates on the same surface and Cancel removes
    // exactly the projectors it made; with its surface deleted the dialog closes.
    void dialogFollowsItsSurfaceThroughDeletions_data()
    {
        QTest::addColumn<bool>("deleteSurface");
        QTest::newRow("an earlier plane deleted") << false;
        QTest::newRow("its own surface deleted") << true;
    }
    void dialogFollowsItsSurfaceThroughDeletions()
    {
        QFETCH(bool, deleteSurface);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, false, QStringLiteral("A"));
        Scene *scene = sceneOf(view);
        for (const QString &name : {QStringLiteral("Stage"), QStringLiteral("C")}) {
            window.add3DPlane();
            scene->renameObject(scene->objectCount() - 1, name);
        }
        scene->setDeleteConfirmationCallback([](const QString &) { return true; });
        scene->selectObject(2);
        const Scene::PlaneSettings plainC = scene->currentPlaneSettings();
        scene->selectObject(1);
        window.update3DObjectOptionRows(true);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 5);
        QVERIFY(dialog);
        QCOMPARE(objectState(scene, 3).name, QStringLiteral("Stage Projector 1"));

        scene->selectObject(deleteSurface ? 1 : 0);
        QVERIFY(scene->deleteSelectedObjects());
        QCOMPARE(scene->objectCount(), 4);
        QPointer<CreateProjectorsDialog> guard(dialog);
        dialog->columnsSpin->setValue(3);
        if (deleteSurface) {
            // Nothing is generated for another plane, and its projectors leave with it.
            QTRY_VERIFY(!guard);
            QCOMPARE(scene->objectCount(), 2);
            QCOMPARE(objectState(scene, 0).name, QStringLiteral("A"));
            QCOMPARE(objectState(scene, 1).name, QStringLiteral("C"));
            scene->selectObject(1);
            QCOMPARE(scene->currentPlaneSettings().columns, plainC.columns);
            QCOMPARE(scene->currentPlaneSettings().settingsInitialized, plainC.settingsInitialized);
            QVERIFY(!scene->isTextureLayerActive(0));
            QCOMPARE(window.guideTabCount(), 0);
            return;
        }
        // Stage is now at 0 and C at 1; the new set is Stage's.
        QTRY_COMPARE(scene->objectCount(), 5);
        QCOMPARE(objectState(scene, 0).name, QStringLiteral("Stage"));
        QCOMPARE(objectState(scene, 1).name, QStringLiteral("C"));
        for (int i = 2; i < 5; ++i)
            QCOMPARE(objectState(scene, i).name, QStringLiteral("Stage Projector %1").arg(i - 1));
        scene->selectObject(0);
        QCOMPARE(scene->currentPlaneSettings().columns, 3);
        scene->selectObject(1);
        QCOMPARE(scene->currentPlaneSettings().columns, plainC.columns);
        QCOMPARE(scene->currentPlaneSettings().settingsInitialized, plainC.settingsInitialized);
        QVERIFY(!scene->isTextureLayerActive(0));

        dialog->cancelButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 2);
        QCOMPARE(objectState(scene, 0).name, QStringLiteral("Stage"));
        QCOMPARE(objectState(scene, 1).name, QStringLiteral("C"));
        QCOMPARE(window.guideTabCount(), 0);
    }

    // Reset asks first; Yes puts the defaults back and generates from them at once.
    void resetAsksThenRegenerates()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, false);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, false, 3);
        QVERIFY(dialog);
        dialog->columnsSpin->setValue(5);
        QTRY_COMPARE(scene->objectCount(), 6);

        for (const bool yes : {false, true}) {
            auto asked = std::make_shared<QString>();
            whenShown<QMessageBox>([asked, yes](QMessageBox *box) {
                *asked = box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            dialog->resetButton->click();
            QCOMPARE(*asked, QStringLiteral("Reset|Reset Create Projectors settings to their default values?"));
            QCOMPARE(dialog->columnsSpin->value(), yes ? 2 : 5);
            QCOMPARE(scene->objectCount(), yes ? 3 : 6);
        }
        dialog->reject();
    }

    // Reopening on the same surface starts from the layout of the last generation, with
    // automatic counts exactly when the stored basis is distance and ratio.
    void reopeningStartsFromTheStoredLayout()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *view = viewWithSurface(window, true);
        Scene *scene = sceneOf(view);
        CreateProjectorsDialog *dialog = openFromPanel(window, view, true, 3);
        QVERIFY(dialog);
        dialog->throwBasisCombo->setCurrentIndex(2);
        dialog->autoColumnsRowsCheck->setChecked(true);
        dialog->rotationOffsetSpin->setValue(30.0);
        dialog->lensShiftYSpin->setValue(20.0);
        const int columns = dialog->columnsSpin->value();
        QPointer<CreateProjectorsDialog> guard(dialog);
        dialog->okButton->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(scene->objectCount(), 1 + columns);

        window.activate3DViewTab(view);
        scene->selectObject(0);
        CreateProjectorsDialog *again = openFromPanel(window, view, true, 1 + 2 * columns);
        QVERIFY(again);
        QCOMPARE(again->throwBasisCombo->currentData().toInt(), 2);
        QVERIFY(again->autoColumnsRowsCheck->isChecked());
        QCOMPARE(again->columnsSpin->value(), columns);
        QCOMPARE(again->rotationOffsetSpin->value(), 30.0);
        QCOMPARE(again->lensShiftYSpin->value(), 20.0);
        QCOMPARE(again->placementCombo->currentText(), QStringLiteral("Inside -> Cylinder"));
        again->reject();
        QTRY_COMPARE(scene->objectCount(), 1 + columns);
    }

    // A guide hung in the view as its Guide Image is lit top to bottom by the projectors its
    // layout places, each image where the guide frames it: a 12 x 2.5 m guide of three
    // 1920 x 1200 projectors with 15 % and ratio 1.2 stands them 5.333 m away, 3.778 m apart,
    // half their 2.78 m image above its row, the lens throwing it down by that half.
    void projectorsFromAGuideLightItsImage()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        GuideSettings settings;
        settings.real_width = 12000;
        settings.real_height = 2500;
        settings.pixel_width = 4800;
        settings.pixel_height = 1000;
        settings.projector_count = 3;
        settings.projector_count_y = 1;
        settings.projector_width = 1920;
        settings.projector_height = 1200;
        settings.projector_auto_placement = false;
        settings.projector_auto_layout_enabled = false;
        settings.projector_auto_layout_overlap = 0.15;
        settings.projector_throw_ratio = 1.2;
        settings.projector_throw_distance = 1.2 * 12000.0 / 2.7;
        GuideTab *guide = window.addGuideTab(&settings, true, false, true);
        QVERIFY(guide);
        const GuideSettings g = guide->settings();
        ThreeDViewTab *view = addView(window);
        window.activate3DViewTab(view);
        Scene *scene = sceneOf(view);
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        QVERIFY(texture && texture->isValid());
        scene->addGuideImage(texture, QStringLiteral("Wall Guide"), g.real_width, g.real_height,
                             MainWindow::guideSourceId(guide), 0.0f, false, g.col, g.row);
        scene->selectObject(0);
        QCOMPARE(scene->objectAt(0)->positionY, 1.25f);
        view->state()->panel.createProjectorsButton->click();
        QCOMPARE(scene->objectCount(), 4);
        for (int i = 0; i < 3; ++i) {
            const Scene::GuideObject &p = *scene->objectAt(1 + i);
            QVERIFY(near(p.positionX, (i - 1) * 3.7778, 1e-4));
            QVERIFY(near(p.positionY, 1.25 + 2.7778 / 2.0, 1e-4));
            QVERIFY(near(p.positionZ, 5.3333, 1e-4));
            QCOMPARE(p.lensShiftY, 50.0f);
        }
        const QString off = imagesOnFrames(*scene, 0, 3, g, 0.0);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // A guide image places projectors from its guide's layout; without its guide tab the
    // command says so.
    void projectorsFromAGuideImage()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        GuideSettings settings;
        settings.projector_count = 3;
        settings.projector_count_y = 2;
        GuideTab *guide = window.addGuideTab(&settings, true, false, true);
        QVERIFY(guide);
        const int id = MainWindow::guideSourceId(guide);
        ThreeDViewTab *view = addView(window);
        window.activate3DViewTab(view);
        Scene *scene = sceneOf(view);
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        QVERIFY(texture && texture->isValid());
        scene->addGuideImage(texture, QStringLiteral("Wall Guide"), 1920, 1200, id, 0.0f, false, 32, 20);
        scene->selectObject(0);
        QPushButton *button = view->state()->panel.createProjectorsButton;
        QVERIFY(button);
        button->click();
        QCOMPARE(scene->objectCount(), 7);
        QCOMPARE(objectState(scene, 1).name, QStringLiteral("Wall Guide Projector 1"));

        // Gone from the tab widget while the object still names it; closing a tab the usual
        // way turns its guide images into planes.
        window.mainTabs->removeTab(window.mainTabs->indexOf(guide));
        delete guide;
        scene->selectObject(0);
        QVERIFY(scene->isCurrentGuideImage());
        auto shown = std::make_shared<QString>();
        whenShown<QMessageBox>([shown](QMessageBox *box) {
            *shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        });
        button->click();
        QCOMPARE(*shown, QStringLiteral("Create Projectors|The selected guide tab is not available."));
        QCOMPARE(scene->objectCount(), 7);
    }
};

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestCreateProjectors test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_createprojectors.moc"
