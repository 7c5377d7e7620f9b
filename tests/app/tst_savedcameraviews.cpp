// Saved camera views of a 3D View on the real window under Xvfb: the panel's buttons save,
// overwrite and delete, a click on an entry's box applies it once, edits rename it, drags
// reorder it, and applying gives back the camera, a projector's display flags and only the
// visibility of other objects. The scene's own document capture is the witness.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/threedview_fixture.h"
#include "view3d/SavedCameraViews.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

using Scene = D3D11SceneWidget;

using threedview_test::showAndActivate;

Scene::CameraState camera(int mode, float yaw, float focus)
{
    Scene::CameraState state;
    state.viewMode = mode;
    state.rotationX = 0.4f;
    state.rotationY = yaw;
    state.focusDistance = focus;
    state.targetX = 1.0f;
    state.targetY = 0.5f;
    state.targetZ = -2.0f;
    return state;
}

SavedCameraView viewInMode(int mode)
{
    SavedCameraView view;
    view.view_mode = mode;
    return view;
}

// Every status message the window shows that starts with the prefix.
struct StatusLog {
    explicit StatusLog(MainWindow &window)
    {
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                         [this](const QString &text) { messages << text; });
    }
    int count(const QString &prefix) const
    {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&prefix](const QString &m) { return m.startsWith(prefix); }));
    }
    QStringList messages;
};

// A shown window with one 3D View built as the window builds it.
struct Fixture {
    MainWindow window;
    ThreeDViewTab *page = nullptr;
    Scene *scene = nullptr;
    LayerListWidget *list = nullptr;
    QPushButton *save = nullptr;
    QPushButton *overwrite = nullptr;
    QPushButton *remove = nullptr;

    bool build()
    {
        if (!showAndActivate(&window))
            return false;
        window.show3DView(nullptr);
        page = window.threeDViewTabs.constLast();
        window.mainTabs->setCurrentWidget(page);
        const ThreeDViewTabState &s = *page->state();
        scene = s.sceneWidget;
        list = s.panel.savedCameraViewList;
        save = s.panel.saveCameraViewButton;
        overwrite = s.panel.overwriteCameraViewButton;
        remove = s.panel.deleteCameraViewButton;
        return scene && list && save && overwrite && remove;
    }
    QList<SavedCameraView> &views() { return page->state()->savedCameraViews; }
    Guide3DObjectSettings record(int index) const { return window.capture3DViewSettings(scene).objects.value(index); }
    void click(QListWidgetItem *item) { item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

void compareCamera(const Scene::CameraState &actual, const Scene::CameraState &expected)
{
    QCOMPARE(actual.viewMode, expected.viewMode);
    QCOMPARE(actual.rotationY, expected.rotationY);
    QCOMPARE(actual.focusDistance, expected.focusDistance);
    QCOMPARE(actual.targetZ, expected.targetZ);
}

} // namespace

class TestSavedCameraViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_savedcameraviews"));
        QSettings().clear();
    }

    void defaultNames_data()
    {
        QTest::addColumn<QList<int>>("savedModes");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("first perspective") << QList<int>{} << 0 << "Perspective 1";
        QTest::newRow("third perspective") << QList<int>{0, 3, 0} << 0 << "Perspective 3";
        QTest::newRow("first top among perspectives") << QList<int>{0, 0, 0} << 3 << "Top 1";
        QTest::newRow("front and side") << QList<int>{1, 2, 1} << 1 << "Front 3";
        QTest::newRow("side") << QList<int>{1, 2, 1} << 2 << "Side 2";
        // Modes outside 0..3 count under the nearest one, on both sides.
        QTest::newRow("stored mode above range") << QList<int>{7, 3} << 3 << "Top 3";
        QTest::newRow("asked mode below range") << QList<int>{0} << -4 << "Perspective 2";
    }
    void defaultNames()
    {
        QFETCH(QList<int>, savedModes);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QList<SavedCameraView> views;
        for (int saved : savedModes)
            views << viewInMode(saved);
        QCOMPARE(defaultSavedCameraViewName(views, mode), name);
    }

    // The button names views by their mode, keeps every object's code, name and flags, and
    // Overwrite takes the scene again under the old name.
    void saveAndOverwrite()
    {
        Fixture f;
        QVERIFY(f.build());
        StatusLog status(f.window);
        f.scene->addProjector(QStringLiteral("Beamer"), 520, 260, Scene::ProjectorSourceCode);
        f.scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, Scene::BoxSourceCode);
        QVERIFY(!f.overwrite->isEnabled() && !f.remove->isEnabled());
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(f.save, Qt::LeftButton);
        f.scene->setCameraState(camera(3, 0.25f, 7.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);

        QCOMPARE(f.list->count(), 4);
        const QStringList expected{"Perspective 1", "Perspective 2", "Perspective 3", "Top 1"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(f.views().at(row).name, expected.at(row));
            QCOMPARE(f.list->item(row)->text(), expected.at(row));
        }
        QCOMPARE(f.list->currentRow(), 3);
        QVERIFY(f.overwrite->isEnabled() && f.remove->isEnabled());
        QVERIFY(status.messages.contains(QStringLiteral("Saved camera view: Top 1")));
        QVERIFY(f.scene->hasFocus());

        const SavedCameraView &top = f.views().at(3);
        QCOMPARE(top.view_mode, 3);
        QCOMPARE(top.view_rotation_y, 0.25);
        QCOMPARE(top.focus_distance, 7.0);
        QCOMPARE(top.object_show_settings.size(), 2);
        QCOMPARE(top.object_show_settings.at(0).guide_index, int(ProjectorKindCode));
        QCOMPARE(top.object_show_settings.at(0).name, QStringLiteral("Beamer"));
        QCOMPARE(top.object_show_settings.at(1).guide_index, int(BoxKindCode));
        // Only the code, the name and the flags: the rest of the record is the default one.
        QCOMPARE(top.object_show_settings.at(1).translate_y, Guide3DObjectSettings().translate_y);

        f.list->setCurrentRow(1);
        f.scene->setCameraState(camera(2, -0.5f, 9.0f));
        QTest::mouseClick(f.overwrite, Qt::LeftButton);
        QCOMPARE(f.views().size(), 4);
        QCOMPARE(f.views().at(1).name, QStringLiteral("Perspective 2"));
        QCOMPARE(f.views().at(1).view_mode, 2);
        QCOMPARE(f.views().at(1).focus_distance, 9.0);
        QCOMPARE(f.list->currentRow(), 1);
        QVERIFY(status.messages.contains(QStringLiteral("Updated camera view: Perspective 2")));
    }

    // A click on an entry's box checks it alone and applies it once the event loop runs;
    // unchecking applies nothing. Edits rename; a blank text shows the label again.
    void checkingAndRenaming()
    {
        Fixture f;
        QVERIFY(f.build());
        StatusLog status(f.window);
        f.scene->setCameraState(camera(0, 0.1f, 5.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);
        f.scene->setCameraState(camera(1, 0.2f, 6.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);
        f.scene->setCameraState(camera(3, 0.3f, 8.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);

        f.click(f.list->item(2));
        f.click(f.list->item(0));
        QCOMPARE(f.page->property("activeSavedCameraViewRow").toInt(), 0);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(f.list->item(row)->checkState(), row == 0 ? Qt::Checked : Qt::Unchecked);
            QCOMPARE(f.list->item(row)->data(Qt::UserRole + 10).toInt(), int(f.list->item(row)->checkState()));
        }
        QCOMPARE(status.count(QStringLiteral("Applied")), 0); // not yet: queued
        QTRY_COMPARE(status.count(QStringLiteral("Applied")), 1);
        QVERIFY(status.messages.contains(QStringLiteral("Applied camera view: Perspective 1")));
        compareCamera(f.scene->cameraState(), camera(0, 0.1f, 5.0f));
        QCOMPARE(f.list->currentRow(), 0);
        QCOMPARE(f.page->state()->panel.cameraViewModeCombo->currentData().toInt(), 0);

        f.click(f.list->item(0));
        QCOMPARE(f.page->property("activeSavedCameraViewRow").toInt(), -1);
        QTest::qWait(50);
        QCOMPARE(status.count(QStringLiteral("Applied")), 1);

        f.list->item(1)->setText(QStringLiteral("  Balcony  "));
        QCOMPARE(f.views().at(1).name, QStringLiteral("Balcony"));
        QCOMPARE(f.list->item(1)->text(), QStringLiteral("Balcony"));
        f.list->item(1)->setText(QStringLiteral("   "));
        QCOMPARE(f.list->item(1)->text(), QStringLiteral("Balcony"));
        QCOMPARE(f.views().at(1).name, QStringLiteral("Balcony"));
        f.views()[2].name = QString();
        f.window.updateSavedCameraViewList(2);
        f.list->item(2)->setText(QString());
        QCOMPARE(f.list->item(2)->text(), QStringLiteral("Camera View 3"));
        QVERIFY(f.views().at(2).name.isEmpty());
        QCOMPARE(status.count(QStringLiteral("Applied")), 1);
    }

    // A projector gets all its display flags back; other objects only whether they are seen.
    // Objects are found by place, then by name; a renamed object is not found.
    void applyingRestoresShowSettings()
    {
        Fixture f;
        QVERIFY(f.build());
        f.scene->addProjector(QStringLiteral("Beamer"), 520, 260, Scene::ProjectorSourceCode);
        f.scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, Scene::BoxSourceCode);
        f.scene->addBox(QStringLiteral("Riser"), 1000, 1000, 1000, Scene::BoxSourceCode);
        f.scene->selectObject(0);
        f.scene->setProjectionFrustumVisible(true);
        f.scene->setProjectorNameVisible(false);
        f.scene->selectObject(1);
        f.scene->setWireframeVisible(true);
        f.scene->setObjectVisible(2, false);
        f.scene->setCameraState(camera(0, 0.7f, 5.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);

        f.scene->selectObject(0);
        f.scene->setProjectionFrustumVisible(false);
        f.scene->setProjectorNameVisible(true);
        f.scene->selectObject(1);
        f.scene->setWireframeVisible(false);
        f.scene->setObjectVisible(1, false);
        f.scene->setObjectVisible(2, true);
        QVERIFY(f.scene->renameObject(2, QStringLiteral("Riser moved")));
        f.scene->setCameraState(camera(2, 0.0f, 12.0f));

        f.list->setCurrentRow(0);
        f.window.applySavedCameraView();
        QCOMPARE(f.scene->objectCount(), 3);
        const Guide3DObjectSettings projector = f.record(0);
        QVERIFY(projector.show_projector_frustum);
        QVERIFY(!projector.projector_name_visible);
        const Guide3DObjectSettings crate = f.record(1);
        QVERIFY(crate.visible);
        QVERIFY(!crate.show_wireframe); // its flags stay as they are now
        const Guide3DObjectSettings riser = f.record(2);
        QCOMPARE(riser.name, QStringLiteral("Riser moved"));
        QVERIFY(riser.visible); // renamed: the saved entry no longer reaches it
        compareCamera(f.scene->cameraState(), camera(0, 0.7f, 5.0f));
        QCOMPARE(f.list->currentRow(), 0);

        // A view saved without objects gives back the camera alone.
        f.views().append(SavedCameraView(QStringLiteral("Empty"), camera(3, 1.0f, 20.0f)));
        f.window.updateSavedCameraViewList(1);
        f.scene->setObjectVisible(1, false);
        f.window.applySavedCameraView();
        QVERIFY(!f.record(1).visible);
        compareCamera(f.scene->cameraState(), camera(3, 1.0f, 20.0f));
        QCOMPARE(f.list->currentRow(), 1);
    }

    // Saved while looking through a projector, a view is named after it and keeps the orbit
    // the look returns to; applying it looks through the projector again, from its lens with
    // its optics, instead of a perspective from inside its body. Orbit views are not counted
    // under the projector's name, nor it under theirs.
    void projectorViewComesBack()
    {
        Fixture f;
        QVERIFY(f.build());
        f.scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, Scene::BoxSourceCode);
        f.scene->addProjector(QStringLiteral("Beamer"), 520, 260, Scene::ProjectorSourceCode);
        f.scene->addCamera(QString(), 520, 260, Scene::CameraSourceCode);
        f.scene->setCameraState(camera(0, 0.7f, 5.0f));
        QVERIFY(f.scene->enterProjectorView(1));
        QTest::mouseClick(f.save, Qt::LeftButton);
        QTest::mouseClick(f.save, Qt::LeftButton);
        QVERIFY(f.scene->enterProjectorView(2));
        QTest::mouseClick(f.save, Qt::LeftButton);
        f.scene->setCameraState(camera(0, 0.2f, 6.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);
        QStringList names;
        for (const SavedCameraView &view : f.views())
            names << view.name;
        QCOMPARE(names, (QStringList{"Beamer View 1", "Beamer View 2", "Camera View 1", "Perspective 1"}));
        const SavedCameraView through = f.views().at(0);
        QCOMPARE(through.projector_camera_view_object_index, 1);
        QCOMPARE(through.object_show_settings.size(), 3);
        QCOMPARE(through.view_mode, 0);
        QCOMPARE(through.view_rotation_y, double(0.7f));
        QCOMPARE(through.focus_distance, 5.0);
        QCOMPARE(f.views().at(2).projector_camera_view_object_index, 2);
        QCOMPARE(f.views().at(3).projector_camera_view_object_index, -1);

        f.list->setCurrentRow(0);
        f.window.applySavedCameraView();
        QCOMPARE(f.scene->viewedProjectorIndex(), 1);
        QCOMPARE(f.scene->cameraViewCaption(), QStringLiteral("Beamer View"));
        const Scene::GuideObject *beamer = f.scene->objectAt(1);
        const Scene::Vector3 eye = f.scene->cameraEyePosition();
        QCOMPARE(eye.x, beamer->positionX);
        QCOMPARE(eye.y, beamer->positionY);
        QCOMPARE(eye.z, beamer->positionZ);
        QCOMPARE(f.page->state()->panel.cameraViewModeCombo->currentData().toInt(), 0);
        // Leaving the look goes back to the orbit it was saved from.
        f.scene->setCameraViewMode(Scene::Perspective);
        compareCamera(f.scene->cameraState(), camera(0, 0.7f, 5.0f));

        // A view whose projector is no longer found comes back as that orbit alone.
        QVERIFY(f.scene->renameObject(1, QStringLiteral("Spare")));
        f.scene->setCameraState(camera(3, 0.0f, 9.0f));
        f.window.applySavedCameraView();
        QCOMPARE(f.scene->viewedProjectorIndex(), -1);
        compareCamera(f.scene->cameraState(), camera(0, 0.7f, 5.0f));
    }

    // The document's first object is a projector: a view saved while looking through it names
    // object 0, which is no "none", in the file and after opening it again; so does the
    // view's own look.
    void viewThroughTheFirstObjectOutlivesSaveAndReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hall.tvp"));
        {
            Fixture f;
            QVERIFY(f.build());
            f.scene->addProjector(QStringLiteral("Beamer"), 520, 260, Scene::ProjectorSourceCode);
            f.scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, Scene::BoxSourceCode);
            f.scene->setCameraState(camera(0, 0.7f, 5.0f));
            QVERIFY(f.scene->enterProjectorView(0));
            QTest::mouseClick(f.save, Qt::LeftButton);
            QCOMPARE(f.views().size(), 1);
            QCOMPARE(f.views().at(0).projector_camera_view_object_index, 0);
            f.window.askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Ok; };
            QVERIFY(f.window.saveProjectToPath(path, false));
        }
        MainWindow window;
        window.setProperty("skipStartupSample", true);
        QVERIFY(showAndActivate(&window));
        QVERIFY(window.loadProject(path, false));
        ThreeDViewTab *page = window.threeDViewTabs.value(0);
        QVERIFY(page);
        window.mainTabs->setCurrentWidget(page);
        Scene *scene = page->state()->sceneWidget;
        QCOMPARE(scene->viewedProjectorIndex(), 0);
        const QList<SavedCameraView> &views = page->state()->savedCameraViews;
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).projector_camera_view_object_index, 0);
        scene->setCameraViewMode(Scene::Perspective);
        QCOMPARE(scene->viewedProjectorIndex(), -1);
        page->state()->panel.savedCameraViewList->setCurrentRow(0);
        window.applySavedCameraView();
        QCOMPARE(scene->viewedProjectorIndex(), 0);
        const Scene::Vector3 eye = scene->cameraEyePosition();
        QCOMPARE(eye.x, scene->objectAt(0)->positionX);
        QCOMPARE(eye.z, scene->objectAt(0)->positionZ);
    }

    // The delete button asks, then applies the view that is selected afterwards; the last
    // view gone leaves the buttons off and the scene focused.
    void deletingAppliesTheNextView()
    {
        Fixture f;
        QVERIFY(f.build());
        StatusLog status(f.window);
        f.window.askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Yes; };
        const QList<float> yaws{0.1f, 0.2f, 0.3f};
        for (float yaw : yaws) {
            f.scene->setCameraState(camera(0, yaw, 5.0f));
            QTest::mouseClick(f.save, Qt::LeftButton);
        }
        f.scene->setCameraState(camera(1, 0.9f, 15.0f));
        f.list->setCurrentRow(0);
        QTest::mouseClick(f.remove, Qt::LeftButton);
        QCOMPARE(f.views().size(), 2);
        QCOMPARE(f.list->currentRow(), 0);
        QCOMPARE(f.views().at(0).name, QStringLiteral("Perspective 2"));
        compareCamera(f.scene->cameraState(), camera(0, 0.2f, 5.0f));
        QVERIFY(status.messages.contains(QStringLiteral("Deleted camera view: Perspective 1")));
        QVERIFY(status.messages.contains(QStringLiteral("Applied camera view: Perspective 2")));

        QTest::mouseClick(f.remove, Qt::LeftButton);
        f.scene->setCameraState(camera(1, 0.9f, 15.0f));
        QTest::mouseClick(f.remove, Qt::LeftButton);
        QVERIFY(f.views().isEmpty());
        QCOMPARE(f.list->count(), 0);
        QVERIFY(!f.overwrite->isEnabled() && !f.remove->isEnabled());
        compareCamera(f.scene->cameraState(), camera(1, 0.9f, 15.0f));
        QVERIFY(f.scene->hasFocus());
    }

    // A drag within the list reorders the views; one that would lose a view changes nothing.
    void reordering()
    {
        Fixture f;
        QVERIFY(f.build());
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(f.save, Qt::LeftButton);
        QVERIFY(f.list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
        QStringList names;
        for (const SavedCameraView &view : f.views())
            names << view.name;
        QCOMPARE(names, (QStringList{"Perspective 3", "Perspective 1", "Perspective 2"}));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(LayerListWidget::itemId(f.list->item(row)), row);

        f.list->item(1)->setData(Qt::UserRole, 9);
        QVERIFY(f.list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
        names.clear();
        for (const SavedCameraView &view : f.views())
            names << view.name;
        QCOMPARE(names, (QStringList{"Perspective 3", "Perspective 1", "Perspective 2"}));
    }

    // The caption menu's submenu: one entry per view that applies it, or one disabled line.
    void captionMenuEntries()
    {
        Fixture f;
        QVERIFY(f.build());
        QMenu empty;
        f.window.addSavedCameraViewsMenu(&empty);
        QCOMPARE(empty.actions().size(), 1);
        QMenu *none = empty.actions().constFirst()->menu();
        QVERIFY(none);
        QCOMPARE(none->title(), QStringLiteral("Saved Camera Views"));
        QCOMPARE(none->actions().size(), 1);
        QCOMPARE(none->actions().constFirst()->text(), QStringLiteral("(No saved views)"));
        QVERIFY(!none->actions().constFirst()->isEnabled());

        f.scene->setCameraState(camera(0, 0.4f, 5.0f));
        QTest::mouseClick(f.save, Qt::LeftButton);
        f.views().append(SavedCameraView(QStringLiteral("  "), camera(3, 0.6f, 9.0f)));
        f.window.updateSavedCameraViewList(0);
        QMenu menu;
        f.window.addSavedCameraViewsMenu(&menu);
        QMenu *saved = menu.actions().constFirst()->menu();
        QCOMPARE(saved->actions().size(), 2);
        QCOMPARE(saved->actions().at(0)->text(), QStringLiteral("Perspective 1"));
        QCOMPARE(saved->actions().at(1)->text(), QStringLiteral("Camera View 2"));
        saved->actions().at(1)->trigger();
        QCOMPARE(f.list->currentRow(), 1);
        compareCamera(f.scene->cameraState(), camera(3, 0.6f, 9.0f));
    }
};

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestSavedCameraViews test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savedcameraviews.moc"
