// Scenario steps that add objects to the active 3D view, select them and change their options.
// Each step calls the editing operations the 3D view panel calls; the pointer only shows what a
// user would do, so after pointing at a button the step performs its effect itself.
#include "app/TutorialCaptureRun.h"

#include "app/MainWindow.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneShapeSettings.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

using Scene = D3D11SceneWidget;

// Upper limit for one round of event handling, so a steady stream of events cannot hold a step
// here.
constexpr int kSingleEventPassMs = 50;

void runEventsOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSingleEventPassMs);
}

// Looked up again after every wait: the view may have gone meanwhile.
Scene *activeScene(const TutorialCaptureRun &run)
{
    // A result other than null also proves that run.window is set, which is why the steps
    // dereference the window only after this check.
    return run.window ? run.window->active3DView.sceneWidget : nullptr;
}

QString lowerTrimmed(const QJsonObject &step, const QString &key)
{
    // Makes type names in a scenario insensitive to case and outer spaces: " Plane " is read as
    // "plane".
    return scenarioString(step, key).trimmed().toLower();
}

// The step counted from 1 as the warnings name it.
int stepNumber(const TutorialCaptureRun &run)
{
    return run.stepIndex + 1;
}

// Keys present with another JSON type still read as the fallback; absent keys keep the field.
struct FieldReader {
    // Held by reference, so a reader must not outlive the step it was made from.
    const QJsonObject &step;
    void real(const char *key, float &field) const
    {
        // The field's present value serves as the fallback, which is how a step changes only what
        // it names: with width 2000 stored and no "width" key, 2000 is written back.
        field = float(scenarioDouble(step, QLatin1String(key), double(field)));
    }
    void whole(const char *key, int &field) const { field = scenarioInt(step, QLatin1String(key), field); }
    void flag(const char *key, bool &field) const { field = scenarioBool(step, QLatin1String(key), field); }
};

// Points at a panel check box without toggling it; the caller sets the scene's state.
void pointAtPanelCheck(TutorialCaptureRun &run, const QJsonObject &step, QCheckBox *check)
{
    // Pointing is opt-in; without "pointUi" the step changes the scene with no pointer movement.
    if (!scenarioBool(step, QStringLiteral("pointUi"), false) || !check)
        return;
    // Scrolling may let the panel be rebuilt, so the check box is tested again before its position
    // is asked for.
    const QPointer<QCheckBox> guard(check);
    run.scrollOptionPanelTo(check);
    if (guard)
        run.movePointerTo(run.pointerWidgetPoint(guard), scenarioInt(step, QStringLiteral("moveMs"), 320));
}

// A stand-in for the Add Guide dialog with one row for the remembered guide; it only shows
// what a user would click and is gone when the step ends.
void showGuideSelectionPanel(TutorialCaptureRun &run, const QJsonObject &step, GuideTab *guide)
{
    MainWindow *window = run.window;
    // Comes before guideThumbnail is read further down, so that the row shows the refreshed
    // picture.
    window->refreshGuideThumbnail(guide);

    // The raw guide pointer is used only up to the first wait below; after it, this function
    // touches just the panel, its children and the run.
    QPointer<QFrame> panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("tutorialGuideSelectionPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The style sheet selects the panel and the row by object name, so these names and the
    // selectors must change together.
    panel->setFrameShape(QFrame::StyledPanel);
    panel->resize(460, 240);
    // Centred in the window's own coordinates, since the panel is its child. In a window of 1920 x
    // 1080 the top left corner lands at (730, 420).
    QRect placed(QPoint(0, 0), panel->size());
    placed.moveCenter(window->rect().center());
    panel->move(placed.topLeft());
    panel->setStyleSheet(QStringLiteral("QFrame#tutorialGuideSelectionPanel {"
                                        "  background-color: #202326;"
                                        "  border: 1px solid #66717c;"
                                        "  border-radius: 6px;"
                                        "}"
                                        "QFrame#tutorialGuideSelectionRow {"
                                        "  background-color: #2b3035;"
                                        "  border: 1px solid #4a5562;"
                                        "  border-radius: 4px;"
                                        "}"
                                        "QLabel { color: #f3f6f8; }"
                                        "QPushButton { min-height: 26px; }"));

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("Add Guide"), panel);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2.0);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *row = new QFrame(panel);
    row->setObjectName(QStringLiteral("tutorialGuideSelectionRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 8, 8, 8);
    rowLayout->setSpacing(10);
    auto *check = new QCheckBox(row);
    check->setChecked(false);
    rowLayout->addWidget(check);
    auto *thumbnail = new QLabel(row);
    thumbnail->setFixedSize(128, 72);
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setFrameShape(QFrame::StyledPanel);
    // Three sources in turn: the window's thumbnail, a picture asked of the guide itself, and
    // finally the word "Guide", so the row is never left blank.
    QImage picture = window->guideThumbnail(guide);
    if (picture.isNull())
        picture = guide->guideThumbnail(QSize(160, 90));
    if (picture.isNull())
        thumbnail->setText(QStringLiteral("Guide"));
    else
        thumbnail->setPixmap(QPixmap::fromImage(picture).scaled(thumbnail->size(), Qt::KeepAspectRatio,
                                                                Qt::SmoothTransformation));
    rowLayout->addWidget(thumbnail);
    QString name = guide->settings().explain.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Guide");
    const QSize pixels = guide->guideImageSize();
    auto *text = new QLabel(QStringLiteral("%1\n%2 x %3px").arg(name).arg(pixels.width()).arg(pixels.height()), row);
    text->setWordWrap(true);
    rowLayout->addWidget(text, 1);
    layout->addWidget(row);

    auto *buttons = new QWidget(panel);
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addStretch();
    auto *add = new QPushButton(QStringLiteral("Add Selected"), buttons);
    add->setDefault(true);
    buttonLayout->addWidget(add);
    buttonLayout->addWidget(new QPushButton(QStringLiteral("Cancel"), buttons));
    layout->addWidget(buttons);

    // The event round after showing lets the panel be painted before the pause, so the pause shows
    // it complete.
    panel->show();
    panel->raise();
    runEventsOnce();
    run.waitWithEvents(scenarioInt(step, QStringLiteral("selectionShowMs"), 300));

    // The panel is the window's child: it goes with the window, so every use is guarded.
    if (panel) {
        // check and add are children of the panel, so the test of the panel guards these raw
        // pointers as well.
        run.clickWithPointer(check, scenarioInt(step, QStringLiteral("selectionMoveMs"), 520),
                             scenarioInt(step, QStringLiteral("selectionClickHoldMs"), 180));
    }
    // The pointer click is only a show; the tick has to be set by hand. The panel is tested anew
    // because the click took time in which it may have gone.
    if (panel)
        check->setChecked(true);
    runEventsOnce();
    run.waitWithEvents(scenarioInt(step, QStringLiteral("selectionHoldMs"), 520));
    if (panel) {
        run.clickWithPointer(add, scenarioInt(step, QStringLiteral("selectionAddMoveMs"), 420),
                             scenarioInt(step, QStringLiteral("selectionAddHoldMs"), 180));
    }
    // Closing only schedules the deletion, and the run returns to no event loop before it
    // ends; the panel must not outlive its step.
    if (panel) {
        panel->close();
        // Deleting at once is compatible with the deletion that close() has scheduled, as Qt
        // discards the pending events of a destroyed object.
        delete panel;
    }
    runEventsOnce();
    run.waitWithEvents(scenarioInt(step, QStringLiteral("selectionCloseMs"), 260));
}

bool addGuideImage(TutorialCaptureRun &run, const QJsonObject &step)
{
    // Watched by a QPointer because the waits below process events, during which the guide tab may
    // be closed.
    const QPointer<GuideTab> guide = run.guideTab;
    if (!activeScene(run) || !guide)
        return false;
    // Copied before the first wait, so name, size, columns and rows describe the guide as it was
    // when the step began. The texture is fetched only after the waits.
    const GuideSettings settings = guide->settings();

    if (scenarioBool(step, QStringLiteral("clickButton"), false)) {
        QPushButton *button =
            run.findVisibleButtonByText(run.window->active3DView.panel.addGuideImageButton, QStringLiteral("Guide Image"));
        run.clickWithPointer(button, scenarioInt(step, QStringLiteral("buttonMoveMs"), 420),
                             scenarioInt(step, QStringLiteral("clickHoldMs"), 120));
        run.waitWithEvents(scenarioInt(step, QStringLiteral("postClickMs"), 180));
    }
    if (guide && scenarioBool(step, QStringLiteral("showGuideSelection"), false))
        showGuideSelectionPanel(run, step, guide);

    // The earlier check no longer holds after the clicks and pauses, so both the scene and the
    // guide are tested again.
    Scene *scene = activeScene(run);
    if (!scene || !guide)
        return false;
    const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
    if (!texture || !texture->isValid())
        return false;
    // Without a "name" key the object takes the guide's explain text as its name, and the pivot
    // sits at the bottom centre unless the step says otherwise.
    scene->addGuideImage(texture, scenarioString(step, QStringLiteral("name"), settings.explain), settings.real_width,
                         settings.real_height, MainWindow::guideSourceId(guide), 0.0f,
                         scenarioBool(step, QStringLiteral("pivotBottomCenter"), true), settings.col, settings.row);
    run.refresh3DObjectPanel();
    runEventsOnce();

    const QPointer<QGroupBox> options = run.window->active3DView.selected.guideImagePanel;
    // From here on the step only shows the options panel. The image has been added, so a panel
    // that cannot be pointed at does not turn the result into false.
    if (options && scenarioBool(step, QStringLiteral("pointGuideOptions"), false)) {
        run.scrollOptionPanelTo(options);
        const QPoint point = options ? run.pointerWidgetPoint(options) : QPoint();
        // QPoint() marks "nowhere to point", so the movement and its pause are skipped together.
        if (!point.isNull()) {
            run.movePointerTo(point, scenarioInt(step, QStringLiteral("optionsMoveMs"), 360));
            run.waitWithEvents(scenarioInt(step, QStringLiteral("optionsHoldMs"), 600));
        }
    }
    return true;
}

bool generateProjectors(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    const int postClickMs = scenarioInt(step, QStringLiteral("postClickMs"), 120);
    // The number of objects before the click is the reference for telling whether anything was
    // created in the meantime.
    const qsizetype before = scene->objectDisplayNames().size();
    bool animated = false;
    bool grew = false;
    if (scenarioBool(step, QStringLiteral("clickButton"), false)) {
        run.scrollOptionPanelTo(run.window->active3DView.selected.guideImagePanel);
        QPushButton *button = run.findVisibleButtonByText(run.window->active3DView.panel.createProjectorsButton,
                                                          QStringLiteral("Create Projectors"));
        animated = run.clickWithPointer(button, scenarioInt(step, QStringLiteral("buttonMoveMs"), 420),
                                        scenarioInt(step, QStringLiteral("clickHoldMs"), 120));
        run.waitWithEvents(postClickMs);
        scene = activeScene(run);
        // Example: 3 objects before and 5 after the click means the work is done, and the call
        // below is left out so that no second set is made. With 3 still there, that call runs.
        if (animated && scene)
            grew = scene->objectDisplayNames().size() > before;
    }
    if (!scene)
        return false;
    // The pointer never presses the button, so this call is what creates the projectors.
    if (!grew) {
        run.window->generateProjectorsForGuideImage();
        run.waitWithEvents(postClickMs);
    }
    run.refresh3DObjectPanel();
    // Reports that the view still exists, not that projectors were created.
    return activeScene(run) != nullptr;
}

bool addPeople(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    // Adds one person for each step. The default height of 1700 fits the default name "Person 170
    // cm"; a step that changes the height alone keeps that name, so it should give both.
    scene->addPerson(scenarioString(step, QStringLiteral("name"), QStringLiteral("Person 170 cm")),
                     scenarioInt(step, QStringLiteral("realWidth"), 500),
                     scenarioInt(step, QStringLiteral("realHeight"), 1700), scenarioInt(step, QStringLiteral("sourceId"), -1));
    run.refresh3DObjectPanel();
    return true;
}

bool add3DObject(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!activeScene(run))
        return false;
    const QString type = lowerTrimmed(step, QStringLiteral("type"));
    using Command = void (MainWindow::*)();
    // Maps each type name to the window command to run. Names must be in lower case, because the
    // type from the step is lowered before the comparison. Several names may share one command, as
    // "lshape", "l-shape" and "roundedl" do.
    static const struct {
        const char *type;
        Command command;
    } kinds[] = {
        {"plane", &MainWindow::add3DPlane},
        {"cylinder", &MainWindow::add3DCylinder},
        {"box", &MainWindow::add3DBox},
        {"horseshoe", &MainWindow::add3DHorseshoe},
        {"lshape", &MainWindow::add3DLShape},
        {"l-shape", &MainWindow::add3DLShape},
        {"roundedl", &MainWindow::add3DLShape},
        {"sphere", &MainWindow::add3DSphere},
        {"projector", &MainWindow::add3DProjector},
        {"camera", &MainWindow::add3DCamera},
        {"person", &MainWindow::add3DPerson},
        {"curve", &MainWindow::add3DCurve},
        {"distance", &MainWindow::add3DDistanceMeasure},
        {"comment", &MainWindow::add3DComment},
        {"annotation", &MainWindow::add3DComment},
    };
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                   [&type](const auto &entry) { return type == QLatin1String(entry.type); });
    // An unknown type stops the step before anything is changed, and the warning names the step as
    // counted from 1.
    if (kind == std::end(kinds)) {
        qWarning().noquote() << QStringLiteral("Unknown 3D object type at step %1: %2").arg(stepNumber(run)).arg(type);
        return false;
    }
    (run.window->*kind->command)();
    // Success here means that a command was found and called; unlike add3DFileObject, the step
    // does not compare the number of objects.
    run.refresh3DObjectPanel();
    return true;
}

bool add3DFileObject(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    const QString type = lowerTrimmed(step, QStringLiteral("type"));
    // The window's functions take a list of files, so the single path is wrapped in one.
    const QStringList paths{run.resolveScenarioPath(scenarioString(step, QStringLiteral("file")).trimmed())};
    // The two add functions are called without looking at a result, so the object count before
    // them is kept to judge success at the end.
    const int before = scene->objectCount();
    if (type == QLatin1String("image")) {
        run.window->add3DImageFiles(paths);
    } else if (type == QLatin1String("obj") || type == QLatin1String("dxf")) {
        // Both mesh types share one call. The "type" key picks the route here; the file's
        // extension is not looked at.
        run.window->add3DMeshFiles(paths);
    } else {
        qWarning().noquote()
            << QStringLiteral("Unknown 3D file object type at step %1: %2").arg(stepNumber(run)).arg(type);
        return false;
    }
    run.refresh3DObjectPanel();
    scene = activeScene(run);
    // With 4 objects before, a loaded file gives 5 and true, while a file that added nothing
    // leaves 4 and gives false.
    return scene && scene->objectCount() > before;
}

bool selectObject(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    // A step without "index" passes -1 to the scene. The step reports true whatever the index was,
    // as the scene's answer is not checked.
    scene->setCurrentObjectIndex(scenarioInt(step, QStringLiteral("index"), -1));
    run.refresh3DObjectPanel();
    return true;
}

bool selectObjectByName(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    const int index = indexOfName(scene->objectDisplayNames(), scenarioString(step, QStringLiteral("name")));
    // An unknown name fails the step before the scene is touched, so the earlier selection
    // remains.
    if (index < 0)
        return false;
    scene->setCurrentObjectIndex(index);
    run.refresh3DObjectPanel();
    return true;
}

bool selectObjectsByName(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    // One snapshot of the names serves every lookup, so all the indices refer to the same order of
    // objects.
    const QStringList names = scene->objectDisplayNames();
    std::vector<int> indices;
    for (const QJsonValue &entry : step.value(QStringLiteral("names")).toArray()) {
        const int index = indexOfName(names, entry.toString());
        // Unknown names are passed over and repeats dropped, with the order of the step kept. If A
        // is object 0 and B object 1, the names A, B, A, X give the indices 0 and 1.
        if (index >= 0 && std::find(indices.begin(), indices.end(), index) == indices.end())
            indices.push_back(index);
    }
    // Fails only when no name matched at all; this includes a "names" key that is absent or not an
    // array, since toArray() is then empty.
    if (indices.empty())
        return false;
    // The primary object is looked up among all names, not just the chosen ones. If it is not
    // found, the last matched object takes the role; in the example of A and B, that is B.
    const int primary = indexOfName(names, scenarioString(step, QStringLiteral("primaryName")));
    scene->setSelectedObjectIndices(indices, primary >= 0 ? primary : indices.back());
    run.refresh3DObjectPanel();
    return true;
}

bool frameAll(TutorialCaptureRun &run, const QJsonObject &)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    scene->frameAllObjects();
    run.refresh3DObjectPanel();
    return true;
}

// The first kind that matches takes its keys; kinds without a row keep their shape.
void applyShapeOptions(Scene *scene, const FieldReader &read)
{
    // A plane that carries an image file is left out on purpose of the test, so its size cannot be
    // changed here. Every branch with a settings struct works alike: read the current settings,
    // replace the fields whose keys are present, write the whole struct back.
    if (scene->isCurrentPlane() && scene->currentImageFilePath().isEmpty()) {
        Scene::PlaneSettings s = scene->currentPlaneSettings();
        read.real("width", s.widthMm);
        read.real("height", s.heightMm);
        read.real("cornerRadius", s.cornerRadiusMm);
        read.whole("roundLines", s.roundLines);
        read.whole("uLines", s.uLines);
        read.whole("vLines", s.vLines);
        scene->setPlaneSettings(s, true, false, -1);
    } else if (scene->isCurrentCylinderWall()) {
        // "radius" is the radius of the wall here, while the horseshoe and the L shape take the
        // same key as their corner radius.
        Scene::CylinderWallSettings s = scene->currentCylinderWallSettings();
        read.real("height", s.heightMm);
        read.real("radius", s.radiusMm);
        read.real("angle", s.angleDeg);
        read.whole("uLines", s.uLines);
        read.whole("vLines", s.vLines);
        read.flag("wall", s.wall);
        read.flag("top", s.top);
        read.flag("floor", s.floor);
        scene->setCylinderWallSettings(s, true, false, -1);
    } else if (scene->isCurrentBox()) {
        // The corner radius goes by the key "cornerRadius", as for the plane.
        Scene::BoxSettings s = scene->currentBoxSettings();
        read.real("width", s.width);
        read.real("height", s.height);
        read.real("depth", s.depth);
        read.real("cornerRadius", s.cornerRadius);
        read.whole("uLines", s.uLines);
        read.whole("vLines", s.vLines);
        read.whole("roundLines", s.roundLines);
        read.flag("wall", s.wall);
        read.flag("top", s.top);
        read.flag("floor", s.floor);
        scene->setBoxSettings(s);
    } else if (scene->isCurrentHorseshoe()) {
        Scene::HorseshoeSettings s = scene->currentHorseshoeSettings();
        read.real("width", s.widthMm);
        read.real("height", s.heightMm);
        read.real("depth", s.depthMm);
        read.real("radius", s.cornerRadiusMm);
        read.real("rotationX", s.rotationXDeg);
        read.real("rotationY", s.rotationYDeg);
        read.real("rotationZ", s.rotationZDeg);
        read.whole("uLines", s.uLines);
        read.whole("vLines", s.vLines);
        // The shared key "roundLines" feeds a field with a different name in this struct.
        read.whole("roundLines", s.roundULines);
        read.flag("wall", s.wall);
        read.flag("floor", s.floor);
        scene->setHorseshoeSettings(s, true, false);
    } else if (scene->isCurrentLShape()) {
        Scene::LShapeSettings s = scene->currentLShapeSettings();
        read.real("width", s.widthMm);
        read.real("height", s.heightMm);
        read.real("depth", s.depthMm);
        read.real("radius", s.cornerRadiusMm);
        read.whole("uLines", s.uLines);
        read.whole("vLines", s.vLines);
        read.whole("roundLines", s.roundLines);
        scene->setLShapeSettings(s);
    } else if (scene->isCurrentSphere()) {
        Scene::SphereSettings s = scene->currentSphereSettings();
        read.real("radius", s.radiusMm);
        read.real("height", s.heightMm);
        // The line keys set the segment counts of the sphere, so a scenario can use "uLines" and
        // "vLines" for all meshes alike.
        read.whole("uLines", s.uSegments);
        read.whole("vLines", s.vSegments);
        read.real("uStart", s.uStartDeg);
        read.real("uEnd", s.uEndDeg);
        read.real("vStart", s.vStartDeg);
        read.real("vEnd", s.vEndDeg);
        scene->setSphereSettings(s);
    } else if (scene->isCurrentPerson()) {
        Scene::PersonSettings s = scene->currentPersonSettings();
        read.real("height", s.heightMm);
        scene->setPersonSettings(s);
    } else if (scene->isCurrentDxf()) {
        Scene::DxfSettings s = scene->currentDxfSettings();
        read.real("lineThickness", s.lineThicknessMm);
        read.real("extrude", s.extrudeMm);
        scene->setDxfSettings(s);
    } else if (scene->isCurrentCurve()) {
        Scene::CurveSettings s = scene->currentCurveSettings();
        read.real("extrude", s.extrudeMm);
        scene->setCurveSettings(s);
    } else if (scene->isCurrentComment()) {
        const QString text = scenarioString(read.step, QStringLiteral("text"));
        // An absent or empty text keeps the present comment, so a step cannot blank it.
        if (!text.isEmpty())
            scene->setCommentText(text);
        // The fallback is a fixed 1.0, not the current scale, so the key must be present before
        // the setter is called; otherwise every step would reset the scale.
        if (read.step.contains(QStringLiteral("fontScale")))
            scene->setCommentFontScale(float(scenarioDouble(read.step, QStringLiteral("fontScale"), 1.0)));
    }
}

bool set3DObjectOptions(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    // Everything below works on the current object, so a selecting step has to come first.
    if (!scene || !scene->hasCurrentObject())
        return false;
    const FieldReader read{step};

    const QString name = scenarioString(step, QStringLiteral("name")).trimmed();
    if (!name.isEmpty())
        scene->renameCurrentObject(name);
    // As with the font scale, the presence test protects the current value from the fixed fallback
    // of 1.0. The wireframe thickness follows the same rule.
    if (step.contains(QStringLiteral("opacity")))
        scene->setObjectOpacity(float(scenarioDouble(step, QStringLiteral("opacity"), 1.0)));
    if (step.contains(QStringLiteral("wireframeThickness")))
        scene->setWireframeThickness(float(scenarioDouble(step, QStringLiteral("wireframeThickness"), 1.0)));
    if (step.contains(QStringLiteral("meshColor"))) {
        const QColor colour(scenarioString(step, QStringLiteral("meshColor")));
        // Text that QColor cannot parse gives an invalid colour; it is ignored without a warning
        // and the step carries on.
        if (colour.isValid())
            scene->setMeshColor(colour);
    }

    // Read as a whole and written back as a whole, so parts of the transform that the step has no
    // key for return unchanged. This happens for every kind of object, not just for projectors.
    Scene::TransformState optics = scene->transformState();
    read.real("throwRate", optics.throwRatio);
    read.real("projectionOpacity", optics.projectionOpacity);
    read.real("lensShiftX", optics.lensShiftX);
    read.real("lensShiftY", optics.lensShiftY);
    read.whole("outputWidth", optics.resolutionWidth);
    read.whole("outputHeight", optics.resolutionHeight);
    // Keeps both output dimensions at one pixel or more: an "outputWidth" of 0 or -5 becomes 1.
    optics.resolutionWidth = std::max(optics.resolutionWidth, 1);
    optics.resolutionHeight = std::max(optics.resolutionHeight, 1);
    scene->setTransformState(optics);

    applyShapeOptions(scene, read);

    // The projector setters below serve cameras too, but only when the whole selection consists of
    // cameras. For the two flags the current state is the fallback, so a step without the keys
    // writes back what is shown.
    if (scene->isCurrentProjector() || scene->areAllSelectedCameras()) {
        scene->setProjectorNameVisible(
            scenarioBool(step, QStringLiteral("showName"), scene->isCurrentProjectorNameVisible()));
        scene->setProjectorInfoTextVisible(
            scenarioBool(step, QStringLiteral("showInfo"), scene->isCurrentProjectorInfoTextVisible()));
        const QColor colour(scenarioString(step, QStringLiteral("defaultColor")).trimmed());
        // No presence test is needed here: a missing key gives text that is no colour name, and
        // the invalid colour is skipped.
        if (colour.isValid())
            scene->setProjectorDefaultColor(colour);
    }
    run.refresh3DObjectPanel();
    return true;
}

// The panel's check box is only pointed at; the scene setter makes the change.
bool setSelectionFlag(TutorialCaptureRun &run, const QJsonObject &step, QCheckBox *ThreeDViewPanelWidgets::*check,
                      void (Scene::*setter)(bool))
{
    if (!activeScene(run))
        return false;
    // The check box is given as a pointer to member and resolved only now, after the scene test
    // has proved that the window exists.
    pointAtPanelCheck(run, step, run.window->active3DView.panel.*check);
    // Looked up afresh, because moving the pointer takes time in which the view may close.
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    (scene->*setter)(scenarioBool(step, QStringLiteral("visible"), true));
    run.refresh3DObjectPanel();
    return true;
}

bool setProjectorFrustum(TutorialCaptureRun &run, const QJsonObject &step)
{
    return setSelectionFlag(run, step, &ThreeDViewPanelWidgets::showProjectionFrustumCheck,
                            &Scene::setProjectionFrustumVisible);
}

bool setProjectorProjectionVisible(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!setSelectionFlag(run, step, &ThreeDViewPanelWidgets::showProjectionCheck, &Scene::setProjectionVisible))
        return false;
    // The pause follows the change, so "durationMs" is the time for which the new state is held
    // before the next step; zero or less means no pause.
    const int durationMs = scenarioInt(step, QStringLiteral("durationMs"), 0);
    if (durationMs > 0)
        run.waitWithEvents(durationMs);
    return true;
}

bool setSelectedDimensions(TutorialCaptureRun &run, const QJsonObject &step)
{
    return setSelectionFlag(run, step, &ThreeDViewPanelWidgets::showDimensionsCheck, &Scene::setDimensionsVisible);
}

bool setProjectorImageToCurrentGuide(TutorialCaptureRun &run, const QJsonObject &)
{
    Scene *scene = activeScene(run);
    GuideTab *guide = run.guideTab;
    if (!scene || !guide)
        return false;
    // Comes before the texture is taken, so that pending edits of the guide are drawn into what
    // the projectors will show.
    guide->updatePreviewIfDirty();
    const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
    const int id = MainWindow::guideSourceId(guide);
    // An id below 0 is refused, as -1 is what setProjectorImageDefault hands over for "no guide".
    if (!texture || !texture->isValid() || id < 0)
        return false;
    // The scene reports false also when its projectors show that guide already; that is
    // the state the step asks for, so only a selection without projectors fails.
    const bool projected = scene->setProjectionFromGuide(texture, id) || scene->currentProjectorSource() == id;
    run.refresh3DObjectPanel();
    return projected;
}

bool setProjectorImageDefault(TutorialCaptureRun &run, const QJsonObject &)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    // A null image together with source -1 detaches the projectors from any guide. No guide set by
    // the step above can carry that id, since it accepts only ids from 0 up.
    scene->setProjectionSource(QImage(), -1, QString(), QString(), QString(), QString());
    run.refresh3DObjectPanel();
    return true;
}

bool setProjectorPixelFootprint(TutorialCaptureRun &run, const QJsonObject &step)
{
    Scene *scene = activeScene(run);
    if (!scene)
        return false;
    const FieldReader read{step};
    // Starts from the present settings, so a step may switch the heat map on and leave grid,
    // labels and opacity as they are.
    Scene::ProjectorPixelFootprintSettings footprint = scene->currentProjectorPixelFootprintSettings();
    read.flag("heatmap", footprint.heatmapVisible);
    read.flag("grid", footprint.gridVisible);
    read.flag("labels", footprint.labelsVisible);
    read.flag("autoRange", footprint.heatmapAutoRange);
    read.real("opacity", footprint.heatmapOpacity);
    // Opacity and metric go to the scene as the step gives them; no range is applied here.
    read.whole("metric", footprint.metric);
    scene->setProjectorPixelFootprintSettings(footprint);
    run.refresh3DObjectPanel();
    return true;
}

} // namespace

// Pairs each action name with its handler. All handlers share one signature, which is why frameAll
// and others take a step they do not use. The names are plain text compared at run time, so the
// compiler will not notice a misspelt or renamed one.
QList<TutorialScenarioActionEntry> tutorial3DObjectScenarioActions()
{
    return {
        {"addGuideImage", addGuideImage},
        {"selectObject", selectObject},
        {"selectObjectByName", selectObjectByName},
        {"selectObjectsByName", selectObjectsByName},
        {"frameAll", frameAll},
        {"set3DObjectOptions", set3DObjectOptions},
        {"generateProjectors", generateProjectors},
        {"addPeople", addPeople},
        {"add3DObject", add3DObject},
        {"add3DFileObject", add3DFileObject},
        {"setProjectorFrustum", setProjectorFrustum},
        {"setProjectorProjectionVisible", setProjectorProjectionVisible},
        {"setProjectorImageToCurrentGuide", setProjectorImageToCurrentGuide},
        {"setProjectorImageDefault", setProjectorImageDefault},
        {"setProjectorPixelFootprint", setProjectorPixelFootprint},
        {"setSelectedDimensions", setSelectedDimensions},
    };
}
