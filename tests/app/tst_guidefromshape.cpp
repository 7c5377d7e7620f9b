// Create Guide Image on the real window under Xvfb: the guide tab made from a shape's
// unrolled size at the confirmed resolution, painted onto the shape; kinds without a
// surface to unroll do nothing; a guide that cannot be shown leaves no tab behind.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "tests/dialog_answers.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <cmath>
#include <memory>
#include <numbers>

using Scene = D3D11SceneWidget;

namespace {

// What the resolution question showed, and its answer.
struct Question {
    QString title;
    int shownWidth = 0;
    int shownHeight = 0;
    // Stays false when no dialog came up, which sets that case apart from a dialog whose sizes
    // could not be read and stayed 0.
    bool asked = false;
};

// Answers the next resolution question with the values (or cancels it), after running
// `meanwhile` while it is open.
std::shared_ptr<Question> answerResolution(int width, int height, bool accept = true,
                                           std::function<void()> meanwhile = {})
{
    // Shared between the handler and the test: the handler fills it in later, from the dialog's
    // event loop, and the test reads it once the dialog has closed.
    auto question = std::make_shared<Question>();
    whenShown<QDialog>([question, width, height, accept, meanwhile](QDialog *dialog) {
        question->asked = true;
        question->title = dialog->windowTitle();
        const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
        // A dialog without exactly two spin boxes is closed so that the test does not hang. asked
        // is then true but both sizes stay 0, and the size comparison in the test fails.
        if (spins.size() != 2) {
            dialog->reject();
            return;
        }
        // The first spin box is taken as the width and the second as the height. The offered
        // values are read before the answer overwrites them.
        question->shownWidth = spins.at(0)->value();
        question->shownHeight = spins.at(1)->value();
        spins.at(0)->setValue(width);
        spins.at(1)->setValue(height);
        // Runs with the answer already entered but not yet confirmed, so whatever it changes is
        // met by the code that goes on after the dialog.
        if (meanwhile)
            meanwhile();
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    return question;
}

// Borrowed pointers to the view and its scene, both reached through the window, which must stay
// alive while they are used.
struct Shape {
    ThreeDViewTab *view = nullptr;
    Scene *scene = nullptr;
};

// A view with one object of the kind, current.
Shape viewWith(MainWindow &window, const QString &kind)
{
    window.show3DView(nullptr);
    Shape shape;
    // The view just opened is taken to be the last in the window's list.
    shape.view = window.threeDViewTabs.constLast();
    shape.scene = shape.view->state()->sceneWidget;
    window.activate3DViewTab(shape.view);
    // Maps a kind to the menu handler that adds it. "floor plane" shares the adder of "plane" and
    // differs only in the rotation below. A kind must be listed here, because value() returns a
    // null member pointer for an unknown key and that must not be called.
    const QHash<QString, void (MainWindow::*)()> adders{
        {"plane", &MainWindow::add3DPlane},         {"floor plane", &MainWindow::add3DPlane},
        {"cylinder", &MainWindow::add3DCylinder},   {"sphere", &MainWindow::add3DSphere},
        {"circle plane", &MainWindow::add3DCirclePlane}, {"box", &MainWindow::add3DBox},
        {"horseshoe", &MainWindow::add3DHorseshoe}, {"projector", &MainWindow::add3DProjector},
        {"camera", &MainWindow::add3DCamera},       {"comment", &MainWindow::add3DComment},
        {"distance", &MainWindow::add3DDistanceMeasure}};
    (window.*adders.value(kind))();
    // The added object is the last one, so its index is the count minus one. Selecting it makes it
    // the current object, which the guide command works on.
    shape.scene->selectObject(shape.scene->objectCount() - 1);
    // A quarter turn about X, -π/2 or about -1.571 radians, lays the standing plane flat. The
    // guide is then expected to be marked as a floor projection.
    if (kind == QLatin1String("floor plane"))
        shape.scene->currentObject()->rotationX = float(-std::numbers::pi / 2.0);
    return shape;
}

} // namespace

// Each test builds its own window, adds one object through viewWith(), arms the dialog answer and
// then calls generateGuideImageFromSelection(). The answer has to be armed first because the
// dialog runs inside that call.
class TestGuideFromShape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_guidefromshape"));
        // Keeps dialogs as Qt widgets, so that the handlers can find and answer them as QDialog
        // and QMessageBox objects.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    // Runs before each test and each data row, so nothing stored by one row can change what the
    // next one is offered.
    void init() { QSettings().clear(); }

    void guideOfTheShape_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<bool>("floor");
        QTest::addColumn<QString>("explain");

        // 12566 mm is a full turn around a diameter of 4000 mm: 4000 × π = 12566.37, kept as a
        // whole number. The sphere row pairs it with half a turn, 6283 mm.
        QTest::newRow("cylinder wall") << "cylinder" << "" << "Cylinder" << 12566 << 3000 << false << "Cylinder Guide";
        // A named shape passes its name to the guide, while the dialog title and the status
        // message still use the label of the kind: "Dome Sky Guide", but "Create Guide Image -
        // Sphere".
        QTest::newRow("sphere") << "sphere" << "Dome Sky" << "Sphere" << 12566 << 6283 << false << "Dome Sky Guide";
        QTest::newRow("circle plane") << "circle plane" << "" << "Circle Plane" << 4000 << 4000 << false
                                      << "Circle Plane Guide";
        // Same size as the standing plane below; the rotation alone must switch the floor flag.
        QTest::newRow("floor plane") << "floor plane" << "Stage" << "Plane" << 6000 << 3000 << true << "Stage Guide";
        QTest::newRow("standing plane") << "plane" << "" << "Plane" << 6000 << 3000 << false << "Plane Guide";
        QTest::newRow("box") << "box" << "" << "Box" << 1000 << 1000 << false << "Box Guide";
    }
    void guideOfTheShape()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, label);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Shape shape = viewWith(window, kind);
        if (!name.isEmpty()) {
            shape.scene->renameObject(shape.scene->currentObjectIndex(), name);
        } else {
            // Nameless: the kind's label names the guide.
            shape.scene->renameObject(shape.scene->currentObjectIndex(), QString());
        }
        // Kept so that the shape can be selected again after the guide has been made.
        const int surface = shape.scene->currentObjectIndex();
        // Counted after the renaming, so that only steps made by the guide command can raise it.
        const int undoSteps = shape.scene->undoCount();

        // The answer differs from the offered 1920 x 1200, so the checks below show that the
        // confirmed values are used and not the defaults.
        const auto question = answerResolution(2560, 1600);
        window.generateGuideImageFromSelection();
        QVERIFY(question->asked);
        QCOMPARE(question->title, QStringLiteral("Create Guide Image - %1").arg(label));
        QCOMPARE(question->shownWidth, 1920);
        QCOMPARE(question->shownHeight, 1200);

        QCOMPARE(window.guideTabCount(), 1);
        GuideTab *tab = window.guideTabs().constFirst();
        QVERIFY(window.mainTabs->isTabVisible(window.mainTabs->indexOf(tab)));
        const GuideSettings s = tab->settings();
        // QTEST compares with the named column of the current row, which is why these columns are
        // not fetched at the top.
        QTEST(s.real_width, "widthMm");
        QTEST(s.real_height, "heightMm");
        QCOMPARE(s.pixel_width, 2560);
        QCOMPARE(s.pixel_height, 1600);
        // One projector in each direction, as large as the picture itself, so a single projector
        // covers the whole guide.
        QCOMPARE(s.projector_count, 1);
        QCOMPARE(s.projector_count_y, 1);
        QCOMPARE(s.projector_width, 2560);
        QCOMPARE(s.projector_height, 1600);
        QTEST(s.projector_floor, "floor");
        QTEST(s.explain, "explain");
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Created %1 guide image: 2560 x 1600").arg(label));

        // The texture and layout checks below ask the scene about its current object, so the shape
        // is made current again first.
        shape.scene->selectObject(surface);
        QVERIFY(shape.scene->isTextureLayerActive(0));
        // The shape's first layer must point at the new tab by its source id, which ties the
        // texture to that guide and not merely to some picture.
        QCOMPARE(shape.scene->textureSource(0), MainWindow::guideSourceId(tab));
        // Planes and cylinder walls keep the resolution in their layout, as an undo step.
        if (kind.contains(QLatin1String("plane")) && kind != QLatin1String("circle plane"))
            QCOMPARE(shape.scene->currentPlaneSettings().resolutionWidth, 2560);
        if (kind == QLatin1String("cylinder"))
            QCOMPARE(shape.scene->currentCylinderWallSettings().resolutionHeight, 1600);
        // Only growth is required, since the number of steps one guide takes is not part of what
        // is checked.
        QVERIFY(shape.scene->undoCount() > undoSteps);
    }

    // A plane starts the question with the resolution of its layout; cancelling changes nothing.
    void planeStartsFromItsLayout()
    {
        MainWindow window;
        const Shape shape = viewWith(window, QStringLiteral("plane"));
        Scene::PlaneSettings p = shape.scene->currentPlaneSettings();
        p.resolutionWidth = 3840;
        p.resolutionHeight = 2160;
        shape.scene->setPlaneSettings(p, false, true, -1);
        // Taken after the layout was changed, so a cancelled question must leave exactly this
        // count.
        const int undoSteps = shape.scene->undoCount();

        // The handler types 1024 x 768 before it cancels, so the test also shows that typed but
        // unconfirmed values do not reach the layout.
        const auto question = answerResolution(1024, 768, false);
        window.generateGuideImageFromSelection();
        QVERIFY(question->asked);
        QCOMPARE(question->shownWidth, 3840);
        QCOMPARE(question->shownHeight, 2160);
        QCOMPARE(window.guideTabCount(), 0);
        QCOMPARE(shape.scene->undoCount(), undoSteps);
        QCOMPARE(shape.scene->currentPlaneSettings().resolutionWidth, 3840);
    }

    // Kinds without a surface to unroll ask nothing and make nothing.
    void otherKindsDoNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("projector") << "projector";
        QTest::newRow("camera") << "camera";
        QTest::newRow("comment") << "comment";
        QTest::newRow("distance measure") << "distance";
    }
    void otherKindsDoNothing()
    {
        QFETCH(QString, kind);
        MainWindow window;
        const Shape shape = viewWith(window, kind);
        // Makes sure there is a selected object, so that the missing question is due to its kind
        // and not to an empty selection.
        QVERIFY(shape.scene->hasCurrentObject());
        auto asked = std::make_shared<bool>(false);
        whenShown<QDialog>(
            [asked](QDialog *dialog) {
                *asked = true;
                dialog->reject();
            },
            500);
        window.generateGuideImageFromSelection();
        // Gives a question that opens late the time to be caught before the flag is read.
        QTest::qWait(700);
        QVERIFY(!*asked);
        QCOMPARE(window.guideTabCount(), 0);
    }

    // The shape gone while the question is open: the new guide cannot be shown, so its tab
    // goes again and a warning says so.
    void aFailingGuideRemovesItsTab()
    {
        MainWindow window;
        const Shape shape = viewWith(window, QStringLiteral("cylinder"));
        Scene *scene = shape.scene;
        auto warning = std::make_shared<QString>();
        const auto question = answerResolution(1920, 1200, true, [scene, warning] {
            // The view holds just this one object, so removing one from index 0 empties the scene
            // while the dialog still waits for OK.
            scene->removeObjects(0, 1);
            // Armed before the resolution is confirmed, because the warning opens within the same
            // generateGuideImageFromSelection() call.
            whenShown<QMessageBox>([warning](QMessageBox *box) {
                *warning = box->windowTitle() + QLatin1Char('|') + box->text();
                box->accept();
            });
        });
        window.generateGuideImageFromSelection();
        QVERIFY(question->asked);
        // The message still names the kind although the shape no longer exists.
        QCOMPARE(*warning, QStringLiteral("Create Guide Image|Failed to create the Cylinder guide image."));
        QCOMPARE(window.guideTabCount(), 0);
        QCOMPARE(scene->objectCount(), 0);
    }
};

int main(int argc, char **argv)
{
    // Has to come before the QApplication is constructed, the same order that initMain() gives in
    // tests built on QTEST_MAIN.
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestGuideFromShape test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_guidefromshape.moc"
