// Tutorial scenario steps that move, turn and scale the current object of the active 3D view:
// the gizmo's mode and space, named transforms kept for the run, transforms set or added
// from the step, and a gizmo drag shown the way a user makes it.
#include "app/TutorialCaptureRun.h"

#include "app/MainWindow.h"

#include <QPointer>

#include <cmath>

namespace {

// Scenario steps give angles in degrees, while the rotation fields of the transform state receive
// radians: 90 becomes about 1.5708.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// False means only that there is no active scene. A mode name that isn't recognised doesn't fail
// the step; it selects Translate.
bool setTransformMode(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    scene->setTransformMode(transformModeFromName(scenarioString(step, QStringLiteral("mode"))));
    run.refresh3DObjectPanel();
    return true;
}

bool setTransformSpace(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!tutorialActiveScene(run))
        return false;
    const QString space = scenarioString(step, QStringLiteral("space"), QStringLiteral("local")).trimmed().toLower();
    // Only "world" or "1", in any letter case and with outer spaces ignored, selects space 1.
    // Anything else, a misspelling included, selects 0.
    run.window->set3DTransformSpace(space == QLatin1String("world") || space == QLatin1String("1") ? 1 : 0);
    run.refresh3DObjectPanel();
    return true;
}

bool storeTransform(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    // The snapshot is kept in the run, so a later restoreTransform can bring it back, or
    // setTransform can start from it by naming it as "base".
    run.storedTransforms.insert(scenarioString(step, QStringLiteral("name")), scene->transformState());
    return true;
}

bool restoreTransform(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    const QString name = scenarioString(step, QStringLiteral("name"));
    // An unknown name fails the step before the scene is touched, unlike setTransform, which falls
    // back to the current transform.
    if (!scene || !run.storedTransforms.contains(name))
        return false;
    scene->setTransformState(run.storedTransforms.value(name));
    run.refresh3DObjectPanel();
    return true;
}

// The members x, y, z of the object under key, times factor, replace (or, with add, increase)
// the components. A member that is no number adds 0; set, it leaves the component unless
// it counts as 0.
void readComponents(const QJsonObject &step, const QString &key, float (&components)[3], bool add, double factor,
                    bool nonNumberIsZero)
{
    const QJsonValue value = step.value(key);
    if (!value.isObject())
        return;
    const QJsonObject members = value.toObject();
    const char *names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        const QJsonValue member = members.value(QLatin1String(names[i]));
        // An absent member is skipped in both modes, so a step may name a single axis. For a
        // member such as "y": "a", "rotateDegrees" sets y to 0, whereas "translate" and "scale"
        // leave y as it was.
        if (member.isUndefined() || (!add && !member.isDouble() && !nonNumberIsZero))
            continue;
        const double amount = member.toDouble(0.0) * factor;
        components[i] = float(add ? components[i] + amount : amount);
    }
}

void readDegrees(const QJsonObject &step, const QString &key, float &x, float &y, float &z, bool add)
{
    float components[3] = {x, y, z};
    readComponents(step, key, components, add, kRadiansPerDegree, true);
    x = components[0], y = components[1], z = components[2];
}

bool setTransform(TutorialCaptureRun &run, const QJsonObject &step)
{
    D3D11SceneWidget *scene = tutorialActiveScene(run);
    if (!scene)
        return false;
    // A "base" that names no stored transform is not an error: the edits then start from the
    // scene's current state.
    const QString base = scenarioString(step, QStringLiteral("base"));
    D3D11SceneWidget::TransformState t =
        run.storedTransforms.contains(base) ? run.storedTransforms.value(base) : scene->transformState();
    // Each absolute value is read before its Add counterpart, so a step may hold both: "translate"
    // x 2 with "translateAdd" x 0.5 gives 2.5. In the other order the absolute value would
    // overwrite the sum.
    readVector3(step, QStringLiteral("translate"), t.positionX, t.positionY, t.positionZ, false);
    readVector3(step, QStringLiteral("translateAdd"), t.positionX, t.positionY, t.positionZ, true);
    readVector3(step, QStringLiteral("scale"), t.scaleX, t.scaleY, t.scaleZ, false);
    readVector3(step, QStringLiteral("scaleAdd"), t.scaleX, t.scaleY, t.scaleZ, true);
    readDegrees(step, QStringLiteral("rotateDegrees"), t.rotationX, t.rotationY, t.rotationZ, false);
    readDegrees(step, QStringLiteral("rotateDegreesAdd"), t.rotationX, t.rotationY, t.rotationZ, true);
    // The value already in the state is passed as the default, so a step without the key keeps it.
    t.throwRatio = float(scenarioDouble(step, QStringLiteral("throwRate"), t.throwRatio));
    t.projectionOpacity = float(scenarioDouble(step, QStringLiteral("projectionOpacity"), t.projectionOpacity));
    // The key is tested first because an absent name would resolve to Translate and change the
    // gizmo's mode in steps that only edit the transform.
    if (step.contains(QStringLiteral("mode")))
        scene->setTransformMode(transformModeFromName(scenarioString(step, QStringLiteral("mode"))));
    scene->setTransformState(t);
    run.refresh3DObjectPanel();
    return true;
}

bool dragSelectedTransform(TutorialCaptureRun &run, const QJsonObject &step)
{
    // The guarded pointer becomes null if the view is destroyed while the pointer is being moved;
    // the second test of scene below then yields false instead of a call on a dead widget.
    QPointer<D3D11SceneWidget> scene = tutorialActiveScene(run);
    if (!scene || !scene->hasCurrentObject())
        return false;
    const QPoint delta(scenarioInt(step, QStringLiteral("dx"), 0), scenarioInt(step, QStringLiteral("dy"), 0));
    const int durationMs = scenarioInt(step, QStringLiteral("durationMs"), 1200);
    // The pointer only illustrates: it starts at the view's centre, the drag at the gizmo.
    const QPoint start = run.pointerTargetPoint();
    run.movePointerTo(start, 240);
    run.dragPointer(start, start + delta, durationMs, true);
    // The object is moved here, by the scene's own drag with the same delta and duration as the
    // pointer's.
    const bool result =
        scene
        && scene->dragSelectedTransform(
            transformModeFromName(scenarioString(step, QStringLiteral("mode"), QStringLiteral("translate"))),
            scenarioString(step, QStringLiteral("handle"), QStringLiteral("center")), delta,
            scenarioInt(step, QStringLiteral("steps"), 60), durationMs);
    // The pointer comes to rest at the end of the path even when the scene's drag failed. With dx
    // 100 and dy -40 that is 100 right of the start and 40 above it.
    if (run.pointer)
        run.pointer->stopAt(start + delta, false);
    run.refresh3DObjectPanel();
    return result;
}

} // namespace

// Accepts the full names or the keys e and r, ignoring case and outer spaces. Everything else, the
// empty string included, means Translate.
D3D11SceneWidget::TransformMode transformModeFromName(const QString &text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("rotate") || name == QLatin1String("e"))
        return D3D11SceneWidget::Rotate;
    if (name == QLatin1String("scale") || name == QLatin1String("r"))
        return D3D11SceneWidget::Scale;
    return D3D11SceneWidget::Translate;
}

// The three references pass through an array and are written back, so a step without the key
// leaves them unchanged.
void readVector3(const QJsonObject &step, const QString &key, float &x, float &y, float &z, bool add)
{
    float components[3] = {x, y, z};
    readComponents(step, key, components, add, 1.0, false);
    x = components[0], y = components[1], z = components[2];
}

// The handlers are local to this file and reach the scenario runner only through this table; the
// string is the action name paired with each.
QList<TutorialScenarioActionEntry> tutorialTransformScenarioActions()
{
    return {
        {"setTransformMode", setTransformMode},
        {"setTransformSpace", setTransformSpace},
        {"storeTransform", storeTransform},
        {"restoreTransform", restoreTransform},
        {"setTransform", setTransform},
        {"dragSelectedTransform", dragSelectedTransform},
    };
}
