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
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"
#include "view3d/CreateProjectorsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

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
    // of the surface; the surface keeps the layout of the last generation.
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
        QCOMPARE(scene->currentCylinderWallSettings().columns, 4);
    }

    // OK keeps the last set and shows the layout's guide tab, sized by columns, rows and
    // overlap; without Create Guide Image no guide tab remains.
    void okKeepsProjectorsAndGuide_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        QTest::newRow("3 x 1 landscape") << false << true << 5376 << 1200;
        QTest::newRow("3 x 1 vertical") << true << true << 3360 << 1920;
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
