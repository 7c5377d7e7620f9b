/*
 * Reads a scene's current selection into one flat set of conditions, then shows or hides the
 * object groups and rows to match. The first function asks the scene and touches no widget. The
 * second works only from those conditions and the two runtime checks, so both have to run again,
 * in that order, after the selection changes.
 */
#include "app/ThreeDViewSelectionConditions.h"

#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTabState.h"
#include "platform/spout/Spout.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/live/NdiRuntime.h"

#include <QGroupBox>
#include <QWidget>

namespace {

// In millimetres, and compared with a strict greater-than, so a rounding residue near 0 still
// counts as flat.
constexpr float kThicknessEpsilon = 0.0001f;

// Skips a null pointer, since the records start with their widget pointers null.
void showIf(QWidget *widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

} // namespace

ThreeDViewSelectionConditions threeDViewSelectionConditions(const D3D11SceneWidget *scene, bool hasObject)
{
    ThreeDViewSelectionConditions c;
    if (!scene || !hasObject)
        return c;
    c.allProjectors = scene->areAllSelectedProjectors();
    c.allCameras = scene->areAllSelectedCameras();
    // When neither test holds, source stays -1 even if the current object is a projector, and the
    // file, Spout and NDI rows are all hidden.
    c.projectorOrCamera = c.allProjectors || c.allCameras;
    c.source = c.projectorOrCamera ? scene->currentProjectorSource() : -1;
    c.guideImage = scene->isCurrentGuideImage();
    c.plane = scene->isCurrentPlane();
    c.person = scene->isCurrentPerson();
    c.cylinderWall = scene->isCurrentCylinderWall();
    c.box = scene->isCurrentBox();
    c.horseshoe = scene->isCurrentHorseshoe();
    c.lShape = scene->isCurrentLShape();
    c.dome = scene->isCurrentDome();
    c.sphere = scene->isCurrentSphere();
    c.circlePlane = scene->isCurrentCirclePlane();
    c.mesh = scene->isCurrentMesh();
    c.dxf = scene->isCurrentDxf();
    c.curve = scene->isCurrentCurve();
    c.comment = scene->isCurrentComment();
    c.distance = scene->isDistanceMeasureSelected();
    // One path serves meshes and DXF objects; a mesh without a path sets mesh but not objWithFile,
    // so it gets no OBJ panel.
    const bool meshFile = !scene->currentMeshFilePath().isEmpty();
    c.objWithFile = c.mesh && meshFile;
    c.dxfWithFile = c.dxf && meshFile;
    const bool imageFile = !scene->currentImageFilePath().isEmpty();
    // A plane sets exactly one of these two; other kinds set neither.
    c.imagePlane = c.plane && imageFile;
    c.plainPlane = c.plane && !imageFile;
    if (c.dxf) {
        const D3D11SceneWidget::DxfSettings dxf = scene->currentDxfSettings();
        // Either value is enough: thickness 0 with extrusion 50 is solid, 0 with 0 is not.
        c.solidDxf = dxf.lineThicknessMm > kThicknessEpsilon || dxf.extrudeMm > kThicknessEpsilon;
    }
    if (c.curve) {
        const D3D11SceneWidget::CurveSettings curve = scene->currentCurveSettings();
        c.extrudedCurve = curve.extrudeMm > kThicknessEpsilon;
        c.closedCurve = curve.closed;
    }
    // Has to follow the two blocks above: before them solidDxf and extrudedCurve are still false,
    // and DXF and curve objects would drop out.
    c.wireframeCapable = c.guideImage || c.plane || c.cylinderWall || c.mesh || c.solidDxf || c.extrudedCurve;
    c.texturable = scene->isCurrentTexturable();
    c.hasTexture = scene->hasCurrentTexture();
    c.shadedSelection = scene->hasSelectedShadedObject();
    c.flippableSelection = scene->hasSelectedFlippableSurface();
    c.tuioSelection = scene->hasSelectedTuioSurface();
    return c;
}

void showThreeDViewObjectGroups(ThreeDViewWorkingSet &set, const ThreeDViewSelectionConditions &c)
{
    ThreeDViewSelectedObjectWidgets &s = set.selected;
    if (QGroupBox *projector = s.projectorPanel) {
        // Written on each call, so a title left from a camera selection does not stay on a
        // projector.
        projector->setTitle(c.allCameras ? threeDPanelText("Camera") : threeDPanelText("Projector"));
        projector->setVisible(c.projectorOrCamera);
    }
    showIf(s.throwRatioRow, c.allProjectors);
    showIf(s.cameraOpticsRow, c.allCameras);
    showIf(s.presetRow, c.projectorOrCamera);
    showIf(s.lensShiftRow, c.allProjectors);
    showIf(s.outputSizeRow, c.projectorOrCamera);
    showIf(s.projectionFilePathRow, c.source == -3 || c.source == -5);
    // A stored Spout or NDI choice without its runtime keeps its entry but has no live rows,
    // as the source panel shows it.
    const bool spoutRows = c.source == -2 && spoutAvailable();
    showIf(s.projectionSpoutSenderRow, spoutRows);
    showIf(s.projectionSpoutGpuRow, spoutRows);
    showIf(s.projectionNdiSourceRow, c.source == -4 && ndiReceiverAvailable());
    showIf(s.guideImagePanel, c.guideImage);
    showIf(s.planePanel, c.plainPlane);
    showIf(s.imagePanel, c.imagePlane);
    showIf(s.cylinderPanel, c.cylinderWall);
    showIf(s.boxPanel, c.box);
    showIf(s.horseshoePanel, c.horseshoe);
    showIf(s.lShapePanel, c.lShape);
    showIf(s.domePanel, c.dome);
    showIf(s.spherePanel, c.sphere);
    showIf(s.circlePlanePanel, c.circlePlane);
    showIf(s.personPanel, c.person);
    showIf(s.objPanel, c.objWithFile);
    showIf(s.dxfPanel, c.dxfWithFile);
    showIf(s.dimensionPanel, c.distance);
    showIf(s.commentPanel, c.comment);
    showIf(s.curvePanel, c.curve);
}
