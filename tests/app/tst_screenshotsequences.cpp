// The built-in screenshot sequences on the real window under Xvfb: the demonstration
// project each leaves behind, in the order its steps rely on, and the Auto Layout dialog
// shot with its timer, which must neither hold the run nor act after its step.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ScreenshotSequenceRun.h"
#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

QStringList tabTexts(const MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.mainTabs->count(); ++i)
        texts << window.mainTabs->tabText(i);
    return texts;
}

QStringList objectNames(const D3D11SceneWidget &scene)
{
    QStringList names;
    for (int i = 0; i < scene.objectCount(); ++i)
        names << scene.objectAt(i)->name;
    return names;
}

bool near(float a, float b)
{
    return std::abs(a - b) < 1e-4f;
}

// Share of the rectangle's pixels in the picture that are not the canvas background.
double drawnShare(const QImage &picture, const QRect &area, const QColor &background)
{
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return 0.0;
    qint64 drawn = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            drawn += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                             + std::abs(c.blue() - background.blue())
                         > 24;
        }
    }
    return double(drawn) / (double(inside.width()) * inside.height());
}

// What the guide tab's "Auto Layout" push button does when the sequence clicks it.
enum class AutoLayoutButton { None, OpensAutoLayoutDialog, OpensOtherDialog, OpensNothing };

} // namespace

Q_DECLARE_METATYPE(AutoLayoutButton)

class TestScreenshotSequences : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_screenshotsequences"));
        QVERIFY(m_folder.isValid());
    }

    // Two guides, a canvas showing both and a 3D view with the wall, the cylinder, the
    // projector and the person, appended in that order.
    void manualSequenceLeavesItsDemonstrationProject()
    {
        MainWindow window;
        window.setProperty("skipStartupSample", true);
        const QString output = m_folder.filePath(QStringLiteral("manual"));
        QVERIFY(window.captureManualScreenshots(output));

        QCOMPARE(tabTexts(window),
                 (QStringList{"Front Guide", "Back Guide", "Manual Canvas", "3D View", "+"}));
        const QList<GuideTab *> guides = window.guideTabs();
        QCOMPARE(guides.size(), 2);
        QCOMPARE(guides.at(0)->settings().guide_pattern, int(GuidePatternDefault));
        QVERIFY(guides.at(0)->settings().display_projector_info);
        QCOMPARE(guides.at(0)->settings().projector_count, 3);
        QCOMPARE(guides.at(1)->settings().guide_pattern, int(GuidePatternTarvolent));
        QVERIFY(!guides.at(1)->settings().display_projector_info);

        QCOMPARE(window.canvasTabs().size(), 1);
        const CanvasTabSettings canvas = window.canvasTabs().first()->settings(window.guideIndexMapping());
        QCOMPARE(canvas.objects.size(), 2);
        QCOMPARE(canvas.objects.at(0).guideIndex, 0);
        QCOMPARE(canvas.objects.at(0).translateX, 0.0);
        QCOMPARE(canvas.objects.at(1).guideIndex, 1);
        QCOMPARE(canvas.objects.at(1).translateX, 2.15);
        QCOMPARE(canvas.objects.at(1).scaleX, 0.78);
        QCOMPARE(canvas.objects.at(1).scaleY, 0.78);
        QVERIFY(canvas.snap);

        // The three canvas pictures show each guide large: the guide's area is a fair share
        // of the picture, and what lies there is the guide, not the background. The preview
        // is the view cropped to what it draws, at the view's zoom: there the guides' sizes
        // are known but not their places.
        CanvasWidget *view = window.canvasTabs().first()->canvas();
        QVERIFY(view);
        QCOMPARE(view->objects.size(), 2);
        const QPoint inWindow = view->mapTo(&window, QPoint(0, 0));
        const QPoint inFrame = window.geometry().topLeft() - window.frameGeometry().topLeft();
        const struct {
            const char *file;
            QPoint offset;
            bool placed;
        } pictures[] = {{"actual_canvas_preview.png", QPoint(), false},
                        {"actual_canvas_tab.png", inWindow, true},
                        {"actual_canvas_screen.png", inWindow + inFrame, true}};
        for (const auto &picture : pictures) {
            const QImage image(QDir(output).filePath(QLatin1String(picture.file)));
            QVERIFY2(!image.isNull(), picture.file);
            for (int i = 0; i < 2; ++i) {
                const QRect area = view->mappedObjectBounds(view->objects.at(i), [view](const QPointF &p) {
                                           return view->canvasToWidget(p);
                                       }).toAlignedRect().translated(picture.offset);
                const double share = double(area.width()) * area.height() / (double(image.width()) * image.height());
                QVERIFY2(share > 0.04, qPrintable(QStringLiteral("%1: guide %2 covers %3 of the picture")
                                                      .arg(QLatin1String(picture.file)).arg(i).arg(share)));
                if (!picture.placed)
                    continue;
                const double drawn = drawnShare(image, area.adjusted(2, 2, -2, -2), canvas.backgroundColor);
                QVERIFY2(drawn > 0.7, qPrintable(QStringLiteral("%1: guide %2 drawn on %3 of its area")
                                                     .arg(QLatin1String(picture.file)).arg(i).arg(drawn)));
            }
        }

        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        QVERIFY(scene);
        QCOMPARE(objectNames(*scene),
                 (QStringList{"Front Guide Wall", "Cylinder Wall", "Projector", "Person 170 cm"}));
        QCOMPARE(scene->objectAt(0)->kind, 0);
        QCOMPARE(scene->objectAt(1)->sourceCode, int(D3D11SceneWidget::CylinderWallSourceCode));
        QCOMPARE(scene->objectAt(2)->sourceCode, int(D3D11SceneWidget::ProjectorSourceCode));
        QCOMPARE(scene->objectAt(3)->sourceCode, int(D3D11SceneWidget::PersonSourceCode));
        QCOMPARE(scene->currentObjectIndex(), 0);
        QVERIFY(scene->isGridVisible());
        QVERIFY(QFileInfo::exists(QDir(output).filePath(QStringLiteral("actual_3d_view_preview.png"))));
    }

    // The guide wall goes back to where it stood after being moved, turned and scaled; the
    // second generated projector is moved and gets its throw ratio; orbit, zoom and pan
    // build on each other from the framed camera.
    void twoProjectorSequenceTransformsAndNavigates()
    {
        MainWindow window;
        window.setProperty("skipStartupSample", true);
        const QString output = m_folder.filePath(QStringLiteral("two"));
        QVERIFY(window.captureProjection2pjTutorialScreenshots(output));
        // The guide tab's "Auto Layout" is a check box, not a push button: no dialog shot.
        QVERIFY(!QFileInfo::exists(QDir(output).filePath(QStringLiteral("option_03_auto_layout_dialog.png"))));

        const GuideSettings guide = window.guideTabs().first()->settings();
        QCOMPARE(guide.pixel_width, 3084);
        QCOMPARE(guide.projector_count, 2);
        QCOMPARE(guide.viewport_offset_x, 0.0); // the pan shot's offsets are not kept

        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        QVERIFY(scene);
        QCOMPARE(scene->objectCount(), 4);
        QCOMPARE(scene->objectAt(0)->name, QStringLiteral("Projection Surface 9000 x 3500"));
        QCOMPARE(scene->objectAt(1)->kind, 3);
        QCOMPARE(scene->objectAt(2)->kind, 3);
        QCOMPARE(scene->objectAt(3)->name, QStringLiteral("Person 170 cm"));
        QCOMPARE(scene->currentObjectIndex(), 2);

        const D3D11SceneWidget::GuideObject &wall = *scene->objectAt(0);
        QVERIFY(near(wall.rotationY, 0.0f));
        QVERIFY(near(wall.scaleX, 1.0f));
        const D3D11SceneWidget::GuideObject &first = *scene->objectAt(1);
        const D3D11SceneWidget::GuideObject &second = *scene->objectAt(2);
        QVERIFY(near(first.throwRatio, 1.2f));
        QVERIFY(near(second.throwRatio, 1.6f));
        QVERIFY2(near(second.positionZ - first.positionZ, 1.2f),
                 qPrintable(QStringLiteral("%1 %2").arg(first.positionZ).arg(second.positionZ)));
        QVERIFY(second.showProjectorFrustum);

        const D3D11SceneWidget::CameraState final = scene->cameraState();
        D3D11SceneWidget::CameraState unturned = final;
        unturned.rotationX -= 0.1f;
        unturned.rotationY -= 0.85f;
        scene->setCameraState(unturned);
        scene->frameAllObjects();
        const D3D11SceneWidget::CameraState framed = scene->cameraState();
        QVERIFY(near(final.rotationX, orbitedCameraPitch(framed.rotationX)));
        QVERIFY(near(final.focusDistance, std::max(framed.focusDistance * 0.55f, 0.5f)));
        QVERIFY(near(final.targetX, framed.targetX + 1.8f));
        QVERIFY(near(final.targetY, framed.targetY + 0.8f));
        QVERIFY(near(final.targetZ, framed.targetZ));
    }

    void autoLayoutDialogShot_data()
    {
        QTest::addColumn<AutoLayoutButton>("button");
        QTest::addColumn<bool>("okBefore");
        QTest::addColumn<bool>("okAfter");
        QTest::addColumn<bool>("shot");
        QTest::newRow("dialog shot") << AutoLayoutButton::OpensAutoLayoutDialog << true << true << true;
        QTest::newRow("no button") << AutoLayoutButton::None << true << true << false;
        QTest::newRow("no button, failed before") << AutoLayoutButton::None << false << false << false;
        QTest::newRow("click opens nothing") << AutoLayoutButton::OpensNothing << true << false << false;
        QTest::newRow("another dialog") << AutoLayoutButton::OpensOtherDialog << true << false << false;
    }
    void autoLayoutDialogShot()
    {
        QFETCH(AutoLayoutButton, button);
        QFETCH(bool, okBefore);
        QFETCH(bool, okAfter);
        QFETCH(bool, shot);

        MainWindow window;
        window.setProperty("skipStartupSample", true);
        GuideTab *tab = window.addGuideTab(nullptr, false, true, true);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int dialogResult = -1;
        QSize dialogSize;
        if (button != AutoLayoutButton::None) {
            auto *push = new QPushButton(QStringLiteral("Auto Layout"), tab);
            connect(push, &QPushButton::clicked, &window, [&, button] {
                if (button == AutoLayoutButton::OpensNothing)
                    return;
                QDialog dialog(&window);
                dialog.setWindowTitle(button == AutoLayoutButton::OpensAutoLayoutDialog ? QStringLiteral("Auto Layout")
                                                                                       : QStringLiteral("Projectors"));
                dialog.resize(320, 180);
                dialogSize = dialog.size();
                dialogResult = dialog.exec();
            });
        }

        QTemporaryDir output;
        ScreenshotSequenceRun run(&window, output.path(), 1, 1);
        run.guideTab = tab;
        run.allOk = okBefore;
        run.captureAutoLayoutDialog();
        QCOMPARE(run.allOk, okAfter);

        const QString file = output.filePath(QStringLiteral("option_03_auto_layout_dialog.png"));
        QCOMPARE(QFileInfo::exists(file), shot);
        if (shot)
            QCOMPARE(QImage(file).size(), dialogSize * QImage(file).devicePixelRatio());
        if (button == AutoLayoutButton::OpensAutoLayoutDialog || button == AutoLayoutButton::OpensOtherDialog)
            QCOMPARE(dialogResult, int(QDialog::Rejected));

        // A dialog that turns up after the step has ended is not the step's business.
        QDialog late(&window);
        late.setWindowTitle(QStringLiteral("Auto Layout"));
        late.show();
        QTest::qWait(600);
        QVERIFY(late.isVisible());
        QCOMPARE(run.allOk, okAfter);
        QCOMPARE(QFileInfo::exists(file), shot);
    }

    void navigationAndZoomRules_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("zoomed");
        QTest::addColumn<float>("pitch");
        QTest::addColumn<float>("orbited");
        QTest::newRow("small zoom, level pitch") << 0.5 << 2.0 << 0.0f << 0.1f;
        QTest::newRow("large zoom, pitch at the top") << 3.0 << 6.0 << 1.15f << 1.2f;
        QTest::newRow("unit zoom, pitch below the bottom") << 1.0 << 2.0 << -1.35f << -1.2f;
    }
    void navigationAndZoomRules()
    {
        QFETCH(double, zoom);
        QFETCH(double, zoomed);
        QFETCH(float, pitch);
        QFETCH(float, orbited);
        QCOMPARE(zoomedGuideViewZoom(zoom), zoomed);
        QVERIFY(near(orbitedCameraPitch(pitch), orbited));
    }

private:
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestScreenshotSequences)
#include "tst_screenshotsequences.moc"
