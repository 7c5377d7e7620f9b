/*
 * Holds a by-value record of one scene object and a set of function templates that walk its fields
 * side by side with a second object. The record has no logic of its own; a caller supplies two
 * objects and a callable, and the callable decides whether a walk copies, compares or resets.
 * visitUndoFields covers the shared fields in a fixed order and calls the smaller shape walks
 * along the way, so a shape's fields are listed in one place and can also be walked alone. The
 * walks keep no state and return nothing, so a result has to be collected inside the callable.
 */
#pragma once
// The persistent state of one scene object inside an undo snapshot: the editable fields
// in the object's own units (metres, radians), without GPU objects or caches. Pictures
// and guide textures are shared, not copied; texture layer 2 is held as a layer record
// whose GPU handles are empty.
#include "scene/core/SceneObject.h"

// A new field needs a member here, one of the same name in the object record, and a line in
// visitUndoFields or in a shape walk it calls. A visited name that one type lacks stops the build,
// but a member left out of the walk compiles silently and is then neither captured, compared nor
// restored by it. The members runtimeId, layer2 and uniformScale are outside the walk, so code
// that uses them has to handle them by itself.
struct D3D11SceneWidget::UndoObjectState {
    // Not handed on by visitUndoFields: copying the walked fields leaves the target's id as it
    // was, and two states that differ only here look the same to the walk.
    quint64 runtimeId = 0;
    int kind = 1;
    QString name;
    int sourceCode = NoSourceCode;
    int projectorSource = -1;
    QString projectorSpoutSender;
    QString projectorSpoutAdapter;
    QString projectorNdiSource;
    QString projectorFilePath;
    int viewOutputMode = 0;
    QString viewOutputName;
    int calibrationOutputMode = 0;
    QString calibrationOutputName;
    // Says whether viewMeshSettings carries meaning; hasCalibrationSettings does the same for its
    // block. The walk hands on flag and settings regardless of the flag's value, so values left
    // behind under a false flag still reach a comparison.
    bool hasViewMeshSettings = false;
    TarvolentViewMeshSettings viewMeshSettings;
    bool hasCalibrationSettings = false;
    GuideProjectorCalibrationSettings calibrationSettings;
    bool projectorFlipHorizontal = false;
    bool projectorFlipVertical = false;
    bool projectorRotate180 = false;
    bool projectorNameVisible = true;
    bool projectorInfoTextVisible = true;
    ProjectorPixelFootprintSettings pixelFootprint;
    // A std::vector copies its elements, so each state that holds matches has its own full list,
    // unlike the QImage and QList members, which share their data until one holder writes.
    std::vector<ProjectorCalibrationMatch> calibrationMatches;
    int calibrationImageWidth = 0;
    int calibrationImageHeight = 0;
    // QImage is implicitly shared: copying it into a state raises a reference count, and the
    // pixels are duplicated only when one holder is modified. Older states therefore keep the old
    // picture after an edit.
    QImage image;
    // The shared pointer keeps the texture alive for as long as a state refers to it, even after
    // the live object has dropped it. Its == compares addresses, not contents, so a texture
    // altered in place would not show up as a difference.
    QSharedPointer<SharedGuideTexture> guideTexture;

    bool textureAssigned = false;
    bool textureSourceActive = false;
    bool textureVisible = true;
    int textureSource = -1;
    QString textureFilePath;
    QString textureSpoutSender;
    QString textureSpoutAdapter;
    QString textureNdiSource;
    bool textureMovieHardwareDecoding = true;
    // The defaults, offset 0, scale 1 and rotation 0, leave texture coordinates unchanged. A scale
    // reset to 0 instead would collapse the picture to a single coordinate.
    float textureUvOffsetU = 0.0f;
    float textureUvOffsetV = 0.0f;
    float textureUvScaleU = 1.0f;
    float textureUvScaleV = 1.0f;
    float textureUvRotation = 0.0f;
    // Kept as one nested record and not passed on by visitUndoFields, so capture, comparison and
    // restore each need a step of their own for it.
    TextureLayer layer2;

    int guideULines = 0;
    int guideVLines = 0;
    int textureULines = 0;
    int textureVLines = 0;
    QColor meshColor;
    // Separate from textureUvRotation above; the walk hands on both, and neither is derived from
    // the other here.
    float uvRotation = 0.0f;
    QColor projectorColor;
    int widthMm = 0;
    int heightMm = 0;
    int planeULines = 0;
    int planeVLines = 0;
    float planeCornerRadius = 0.0f;
    int planeRoundLines = 36;
    QString sourceFilePath;
    // Where an imported mesh's vertices were centred in its file.
    float objSourceCenterX = 0.0f;
    float objSourceCenterY = 0.0f;
    float objSourceCenterZ = 0.0f;
    // Needed because 0, 0, 0 is also a possible centre: the coordinates alone cannot tell a mesh
    // centred at its file's origin from one with no recorded centre.
    bool objSourceCenterValid = false;
    // Both vertex lists are QLists and share their storage with the list they were copied from.
    // Non-const access, such as a non-const begin(), detaches a shared list and copies all its
    // vertices, so read them through const references.
    QList<ColorVertex> meshColorVertices;
    QList<TexturedVertex> meshTexturedVertices;
    // Half extents, so the full size is twice the value: the defaults describe a body 2.0 wide,
    // 2.0 high and 0.1 deep.
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
    float halfDepth = 0.05f;
    bool pivotBottomCenter = false;
    bool visible = true;
    float objectOpacity = 1.0f;
    bool showDimensions = true;
    bool showWidthDimension = true;
    bool showHeightDimension = true;
    bool showDepthDimension = true;
    bool showRadiusDimension = true;
    bool showCircumferenceDimension = true;
    bool showDistanceDimension = true;
    bool showShading = true;
    bool flipNormals = false;
    bool showWireframe = false;
    float wireframeThickness = 1.0f;
    bool receiveTuio = false;
    // 3333 is the customary TUIO port.
    int tuioPort = 3333;
    int tuioMaxTouches = 32;
    float tuioCircleSize = 0.1f;
    // The last component is alpha, here fully opaque; tuioCircleOpacity is stored separately, so a
    // change to either one is a difference of its own.
    QColor tuioCircleColor = QColor(255, 38, 13, 255);
    float tuioCircleOpacity = 1.0f;
    bool showProjectorFrustum = false;
    bool projectionVisible = true;

    float cylinderAngle = 180.0f;
    int cylinderULines = 0;
    int cylinderVLines = 72;
    bool cylinderWall = true;
    bool cylinderTop = false;
    bool cylinderFloor = false;
    bool cylinderArcLengthLock = false;
    // The projector layout remembered on surfaces: its edits are undo steps too.
    int cylinderProjectorColumns = 2;
    int cylinderProjectorRows = 1;
    float cylinderProjectorThrowDistance = 3000.0f;
    bool cylinderProjectorUseThrowRatio = false;
    bool cylinderProjectorUseDistanceAndRatio = false;
    // Part of the projector layout, not of the cylinder shape: visitCylinderShapeFields leaves the
    // whole layout alone, so resetting the shape does not forget it.
    bool cylinderProjectorSettingsInitialized = false;
    float cylinderProjectorMinimumOverlap = 10.0f;
    float cylinderProjectorRotationOffset = 0.0f;
    bool cylinderProjectorVerticalProjection = false;
    bool cylinderProjectorInside = true;
    int horseshoeProjectorColumns = 2;
    int horseshoeProjectorRows = 1;
    float horseshoeProjectorThrowDistance = 3000.0f;
    // Starts true, while cylinderProjectorUseThrowRatio starts false. The two layouts are separate
    // sets, and the defaults of one cannot stand in for the other's.
    bool horseshoeProjectorUseThrowRatio = true;
    float horseshoeProjectorMinimumOverlap = 10.0f;
    bool horseshoeProjectorVerticalProjection = false;
    bool horseshoeProjectorInside = true;

    // The shape flags are independent booleans, and nothing in this struct stops two of them from
    // being true at once. Code that turns one shape on has to clear the others, which is what
    // walking the other groups against defaults achieves.
    bool isHorseshoe = false;
    bool horseshoeWall = true;
    bool horseshoeFloor = false;
    float horseshoeCornerRadius = 0.8f;
    float horseshoeHalfWidth = 3.0f;
    float horseshoeHalfHeight = 1.5f;
    float horseshoeHalfDepth = 2.0f;
    // The horseshoe's own rotation and centre offset, stored apart from the object's rotationX to
    // rotationZ and positionX to positionZ; resetting the horseshoe group leaves the object's
    // placement untouched.
    float horseshoeRotationX = 0.0f;
    float horseshoeRotationY = 0.0f;
    float horseshoeRotationZ = 0.0f;
    float horseshoeCenterOffsetX = 0.0f;
    float horseshoeCenterOffsetY = 0.0f;
    float horseshoeCenterOffsetZ = 0.0f;
    int horseshoeULines = 0;
    int horseshoeVLines = 0;
    int horseshoeRoundULines = 36;
    bool isLShape = false;
    float lShapeCornerRadius = 0.8f;
    float lShapeHalfWidth = 2.0f;
    float lShapeHalfHeight = 1.5f;
    float lShapeHalfDepth = 2.0f;
    int lShapeULines = 0;
    int lShapeVLines = 0;
    int lShapeRoundLines = 36;
    bool isDome = false;
    float domeRadius = 2.0f;
    // Height is stored apart from radius, so a dome can be flattened or stretched. The defaults
    // are round: height 2.0 equals the dome's radius, and below, sphereHeight 4.0 is twice
    // sphereRadius 2.0.
    float domeHeight = 2.0f;
    int domeSegments = 48;
    int domeRings = 16;
    bool isSphere = false;
    float sphereRadius = 2.0f;
    float sphereHeight = 4.0f;
    int sphereSegments = 48;
    int sphereRings = 32;
    // The default ranges, 0 to 360 in u and 0 to 180 in v, cover a full sphere in degrees.
    // Narrower ranges describe a part of it: u from 0 to 180 is half the way round.
    float sphereUStart = 0.0f;
    float sphereUEnd = 360.0f;
    float sphereVStart = 0.0f;
    float sphereVEnd = 180.0f;
    bool isCirclePlane = false;
    float circlePlaneRadius = 2.0f;
    // A radius of 0 means no hole.
    float circlePlaneHoleRadius = 0.0f;
    int circlePlaneSegments = 48;
    int circlePlaneRings = 32;
    int circlePlaneMode = 0;
    float circlePlaneAngle = 360.0f;
    bool circlePlanePolarUFlipped = false;
    bool circlePlanePolarVFlipped = false;
    float boxCornerRadius = 0.0f;
    int boxULines = 0;
    int boxVLines = 0;
    int boxRoundLines = 36;
    bool boxWall = true;
    bool boxTop = true;
    bool boxFloor = true;

    // The default end points lie at x -0.5 and 0.5 with y and z at 0, which gives a line of length
    // 1.0 centred on the origin.
    float distanceStartX = -0.5f;
    float distanceStartY = 0.0f;
    float distanceStartZ = 0.0f;
    float distanceEndX = 0.5f;
    float distanceEndY = 0.0f;
    float distanceEndZ = 0.0f;
    QString annotationText;
    float annotationLabelOffsetX = 0.72f;
    float annotationLabelOffsetY = 0.34f;
    float annotationLabelOffsetZ = 0.0f;
    float annotationCircleScale = 1.0f;
    float annotationLabelScale = 1.0f;
    float annotationLabelScaleX = 1.0f;
    float annotationLabelScaleY = 1.0f;
    float annotationLabelFontScale = 1.0f;
    float dxfLineThickness = 0.0f;
    float dxfExtrude = 0.0f;
    // The order of the points is part of the value: the same points in another order compare as a
    // different vector.
    std::vector<CurvePoint> curvePoints;
    float curveExtrude = 0.0f;
    bool curveClosed = false;
    bool curveTop = false;
    bool curveFloor = false;

    float positionX = 0.0f;
    float positionY = 0.0f;
    float positionZ = 0.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    // Left out of visitUndoFields, so a restore has to set it outside the walk, and states that
    // differ only here count as equal there. The per-axis scales that follow are the ones
    // compared.
    float uniformScale = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float throwRatio = 1.0f;
    float projectionOpacity = 1.0f;
    float lensShiftX = 0.0f;
    float lensShiftY = 50.0f;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
    // The surface a generated projector belongs to, as an index into the same snapshot:
    // the live scene's index no longer fits once objects were added or removed.
    int linkedSurfaceIndex = -1;
};

// The fields of one surface kind or mesh preset (its flag first, where it has one), in the
// order visitUndoFields hands them on. A restore walks a group alone to put back the
// defaults of the kinds an object is not.
template <class A, class B, class F>
void visitPlaneShapeFields(A &a, B &b, F &&f)
{
    // The callable receives a's member first and b's second; the direction of a copy depends on
    // which one it writes to. No flag belongs to this group, so walking it alone resets line
    // counts and corner radius but does not change what the object is.
    f(a.planeULines, b.planeULines);
    f(a.planeVLines, b.planeVLines);
    f(a.planeCornerRadius, b.planeCornerRadius);
    f(a.planeRoundLines, b.planeRoundLines);
}

// Like the plane and box groups this one has no flag, so it cannot tell whether the object is a
// cylinder; that has to be known before the walk. The cylinderProjector fields are missing on
// purpose of scope: visitUndoFields passes them on itself.
template <class A, class B, class F>
void visitCylinderShapeFields(A &a, B &b, F &&f)
{
    f(a.cylinderAngle, b.cylinderAngle);
    f(a.cylinderULines, b.cylinderULines);
    f(a.cylinderVLines, b.cylinderVLines);
    f(a.cylinderWall, b.cylinderWall);
    f(a.cylinderTop, b.cylinderTop);
    f(a.cylinderFloor, b.cylinderFloor);
    f(a.cylinderArcLengthLock, b.cylinderArcLengthLock);
}

// Handing on isHorseshoe with the dimensions means that a walk against a default state both
// switches the shape off and restores its sizes. The horseshoeProjector fields are not included
// and survive such a reset.
template <class A, class B, class F>
void visitHorseshoeShapeFields(A &a, B &b, F &&f)
{
    f(a.isHorseshoe, b.isHorseshoe);
    f(a.horseshoeWall, b.horseshoeWall);
    f(a.horseshoeFloor, b.horseshoeFloor);
    f(a.horseshoeCornerRadius, b.horseshoeCornerRadius);
    f(a.horseshoeHalfWidth, b.horseshoeHalfWidth);
    f(a.horseshoeHalfHeight, b.horseshoeHalfHeight);
    f(a.horseshoeHalfDepth, b.horseshoeHalfDepth);
    f(a.horseshoeRotationX, b.horseshoeRotationX);
    f(a.horseshoeRotationY, b.horseshoeRotationY);
    f(a.horseshoeRotationZ, b.horseshoeRotationZ);
    f(a.horseshoeCenterOffsetX, b.horseshoeCenterOffsetX);
    f(a.horseshoeCenterOffsetY, b.horseshoeCenterOffsetY);
    f(a.horseshoeCenterOffsetZ, b.horseshoeCenterOffsetZ);
    f(a.horseshoeULines, b.horseshoeULines);
    f(a.horseshoeVLines, b.horseshoeVLines);
    f(a.horseshoeRoundULines, b.horseshoeRoundULines);
}

// The L shape has no wall or floor switches and no rotation of its own, so a reset touches only
// its flag, sizes and line counts.
template <class A, class B, class F>
void visitLShapeFields(A &a, B &b, F &&f)
{
    f(a.isLShape, b.isLShape);
    f(a.lShapeCornerRadius, b.lShapeCornerRadius);
    f(a.lShapeHalfWidth, b.lShapeHalfWidth);
    f(a.lShapeHalfHeight, b.lShapeHalfHeight);
    f(a.lShapeHalfDepth, b.lShapeHalfDepth);
    f(a.lShapeULines, b.lShapeULines);
    f(a.lShapeVLines, b.lShapeVLines);
    f(a.lShapeRoundLines, b.lShapeRoundLines);
}

// For example, with a default UndoObjectState as a and a callable that assigns its first argument
// to its second, b ends with isDome false, radius and height 2.0, 48 segments and 16 rings,
// whatever it held before.
template <class A, class B, class F>
void visitDomeShapeFields(A &a, B &b, F &&f)
{
    f(a.isDome, b.isDome);
    f(a.domeRadius, b.domeRadius);
    f(a.domeHeight, b.domeHeight);
    f(a.domeSegments, b.domeSegments);
    f(a.domeRings, b.domeRings);
}

// The range limits are handed on as they are, with no ordering or clamping, so a start above its
// end passes through a capture and a restore unchanged.
template <class A, class B, class F>
void visitSphereShapeFields(A &a, B &b, F &&f)
{
    f(a.isSphere, b.isSphere);
    f(a.sphereRadius, b.sphereRadius);
    f(a.sphereHeight, b.sphereHeight);
    f(a.sphereSegments, b.sphereSegments);
    f(a.sphereRings, b.sphereRings);
    f(a.sphereUStart, b.sphereUStart);
    f(a.sphereUEnd, b.sphereUEnd);
    f(a.sphereVStart, b.sphereVStart);
    f(a.sphereVEnd, b.sphereVEnd);
}

// Includes the mode, the angle and both polar flips along with the sizes; a reset that missed a
// flip would let it reappear when the object next becomes a circle plane.
template <class A, class B, class F>
void visitCirclePlaneShapeFields(A &a, B &b, F &&f)
{
    f(a.isCirclePlane, b.isCirclePlane);
    f(a.circlePlaneRadius, b.circlePlaneRadius);
    f(a.circlePlaneHoleRadius, b.circlePlaneHoleRadius);
    f(a.circlePlaneSegments, b.circlePlaneSegments);
    f(a.circlePlaneRings, b.circlePlaneRings);
    f(a.circlePlaneMode, b.circlePlaneMode);
    f(a.circlePlaneAngle, b.circlePlaneAngle);
    f(a.circlePlanePolarUFlipped, b.circlePlanePolarUFlipped);
    f(a.circlePlanePolarVFlipped, b.circlePlanePolarVFlipped);
}

// Box wall, top and floor all default to true, while a cylinder's top and floor default to false,
// so a reset must read its values from a default object and not simply clear them. The half
// extents are not in this group and keep their values.
template <class A, class B, class F>
void visitBoxShapeFields(A &a, B &b, F &&f)
{
    f(a.boxCornerRadius, b.boxCornerRadius);
    f(a.boxULines, b.boxULines);
    f(a.boxVLines, b.boxVLines);
    f(a.boxRoundLines, b.boxRoundLines);
    f(a.boxWall, b.boxWall);
    f(a.boxTop, b.boxTop);
    f(a.boxFloor, b.boxFloor);
}

// Every field an undo state shares with the object record, named alike in both, handed
// pairwise to f (the uniform scale apart: it is derived and never compared). Capture,
// comparison and restore walk this one list, so a field added here is kept by all three.
template <class A, class B, class F>
void visitUndoFields(A &a, B &b, F &&f)
{
    // The callable has to accept every member type in the list, from bool and QString to QImage,
    // vectors and settings structs, so it is typically a generic lambda or a set of overloads. Its
    // return value is ignored and the walk never stops early: a comparison must store its result
    // in captured state, and can skip costly work once a difference is found.
    f(a.kind, b.kind);
    f(a.name, b.name);
    f(a.sourceCode, b.sourceCode);
    f(a.projectorSource, b.projectorSource);
    f(a.projectorSpoutSender, b.projectorSpoutSender);
    f(a.projectorSpoutAdapter, b.projectorSpoutAdapter);
    f(a.projectorNdiSource, b.projectorNdiSource);
    f(a.projectorFilePath, b.projectorFilePath);
    f(a.viewOutputMode, b.viewOutputMode);
    f(a.viewOutputName, b.viewOutputName);
    f(a.calibrationOutputMode, b.calibrationOutputMode);
    f(a.calibrationOutputName, b.calibrationOutputName);
    f(a.hasViewMeshSettings, b.hasViewMeshSettings);
    f(a.viewMeshSettings, b.viewMeshSettings);
    f(a.hasCalibrationSettings, b.hasCalibrationSettings);
    f(a.calibrationSettings, b.calibrationSettings);
    f(a.projectorFlipHorizontal, b.projectorFlipHorizontal);
    f(a.projectorFlipVertical, b.projectorFlipVertical);
    f(a.projectorRotate180, b.projectorRotate180);
    f(a.projectorNameVisible, b.projectorNameVisible);
    f(a.projectorInfoTextVisible, b.projectorInfoTextVisible);
    f(a.pixelFootprint, b.pixelFootprint);
    f(a.calibrationMatches, b.calibrationMatches);
    f(a.calibrationImageWidth, b.calibrationImageWidth);
    f(a.calibrationImageHeight, b.calibrationImageHeight);
    // With ==, QImage compares the picture contents when the two images do not share the same
    // data, which can be slow for large pictures; images that still share their data compare
    // quickly.
    f(a.image, b.image);
    f(a.guideTexture, b.guideTexture);
    f(a.textureAssigned, b.textureAssigned);
    f(a.textureSourceActive, b.textureSourceActive);
    f(a.textureVisible, b.textureVisible);
    f(a.textureSource, b.textureSource);
    f(a.textureFilePath, b.textureFilePath);
    f(a.textureSpoutSender, b.textureSpoutSender);
    f(a.textureSpoutAdapter, b.textureSpoutAdapter);
    f(a.textureNdiSource, b.textureNdiSource);
    f(a.textureMovieHardwareDecoding, b.textureMovieHardwareDecoding);
    f(a.textureUvOffsetU, b.textureUvOffsetU);
    f(a.textureUvOffsetV, b.textureUvOffsetV);
    f(a.textureUvScaleU, b.textureUvScaleU);
    f(a.textureUvScaleV, b.textureUvScaleV);
    f(a.textureUvRotation, b.textureUvRotation);
    f(a.guideULines, b.guideULines);
    f(a.guideVLines, b.guideVLines);
    f(a.textureULines, b.textureULines);
    f(a.textureVLines, b.textureVLines);
    f(a.meshColor, b.meshColor);
    f(a.uvRotation, b.uvRotation);
    f(a.projectorColor, b.projectorColor);
    f(a.widthMm, b.widthMm);
    f(a.heightMm, b.heightMm);
    // Passed as a plain lvalue and not forwarded, so the nested walk uses the same callable object
    // and whatever it has collected carries on into the lines after it. Forwarding it could let an
    // early call consume it.
    visitPlaneShapeFields(a, b, f);
    f(a.sourceFilePath, b.sourceFilePath);
    f(a.objSourceCenterX, b.objSourceCenterX);
    f(a.objSourceCenterY, b.objSourceCenterY);
    f(a.objSourceCenterZ, b.objSourceCenterZ);
    f(a.objSourceCenterValid, b.objSourceCenterValid);
    // With an element-wise comparison, these two lists cost time in proportion to the vertex
    // count, unlike the scalar fields around them.
    f(a.meshColorVertices, b.meshColorVertices);
    f(a.meshTexturedVertices, b.meshTexturedVertices);
    f(a.halfWidth, b.halfWidth);
    f(a.halfHeight, b.halfHeight);
    f(a.halfDepth, b.halfDepth);
    f(a.pivotBottomCenter, b.pivotBottomCenter);
    f(a.visible, b.visible);
    f(a.objectOpacity, b.objectOpacity);
    f(a.showDimensions, b.showDimensions);
    f(a.showWidthDimension, b.showWidthDimension);
    f(a.showHeightDimension, b.showHeightDimension);
    f(a.showDepthDimension, b.showDepthDimension);
    f(a.showRadiusDimension, b.showRadiusDimension);
    f(a.showCircumferenceDimension, b.showCircumferenceDimension);
    f(a.showDistanceDimension, b.showDistanceDimension);
    f(a.showShading, b.showShading);
    f(a.flipNormals, b.flipNormals);
    f(a.showWireframe, b.showWireframe);
    f(a.wireframeThickness, b.wireframeThickness);
    f(a.receiveTuio, b.receiveTuio);
    f(a.tuioPort, b.tuioPort);
    f(a.tuioMaxTouches, b.tuioMaxTouches);
    f(a.tuioCircleSize, b.tuioCircleSize);
    f(a.tuioCircleColor, b.tuioCircleColor);
    f(a.tuioCircleOpacity, b.tuioCircleOpacity);
    f(a.showProjectorFrustum, b.showProjectorFrustum);
    f(a.projectionVisible, b.projectionVisible);
    visitCylinderShapeFields(a, b, f);
    // The layout fields are listed here and not in the shape walk above, so they are captured and
    // compared while a reset of the cylinder group passes them by.
    f(a.cylinderProjectorColumns, b.cylinderProjectorColumns);
    f(a.cylinderProjectorRows, b.cylinderProjectorRows);
    f(a.cylinderProjectorThrowDistance, b.cylinderProjectorThrowDistance);
    f(a.cylinderProjectorUseThrowRatio, b.cylinderProjectorUseThrowRatio);
    f(a.cylinderProjectorUseDistanceAndRatio, b.cylinderProjectorUseDistanceAndRatio);
    f(a.cylinderProjectorSettingsInitialized, b.cylinderProjectorSettingsInitialized);
    f(a.cylinderProjectorMinimumOverlap, b.cylinderProjectorMinimumOverlap);
    f(a.cylinderProjectorRotationOffset, b.cylinderProjectorRotationOffset);
    f(a.cylinderProjectorVerticalProjection, b.cylinderProjectorVerticalProjection);
    f(a.cylinderProjectorInside, b.cylinderProjectorInside);
    f(a.horseshoeProjectorColumns, b.horseshoeProjectorColumns);
    f(a.horseshoeProjectorRows, b.horseshoeProjectorRows);
    f(a.horseshoeProjectorThrowDistance, b.horseshoeProjectorThrowDistance);
    f(a.horseshoeProjectorUseThrowRatio, b.horseshoeProjectorUseThrowRatio);
    f(a.horseshoeProjectorMinimumOverlap, b.horseshoeProjectorMinimumOverlap);
    f(a.horseshoeProjectorVerticalProjection, b.horseshoeProjectorVerticalProjection);
    f(a.horseshoeProjectorInside, b.horseshoeProjectorInside);
    // All shape groups are visited whichever shape the object has. A leftover value therefore
    // counts: two plain boxes whose domeRadius is 2.0 and 3.0 differ in this walk, although
    // neither is a dome.
    visitHorseshoeShapeFields(a, b, f);
    visitLShapeFields(a, b, f);
    visitDomeShapeFields(a, b, f);
    visitSphereShapeFields(a, b, f);
    visitCirclePlaneShapeFields(a, b, f);
    visitBoxShapeFields(a, b, f);
    f(a.distanceStartX, b.distanceStartX);
    f(a.distanceStartY, b.distanceStartY);
    f(a.distanceStartZ, b.distanceStartZ);
    f(a.distanceEndX, b.distanceEndX);
    f(a.distanceEndY, b.distanceEndY);
    f(a.distanceEndZ, b.distanceEndZ);
    f(a.annotationText, b.annotationText);
    f(a.annotationLabelOffsetX, b.annotationLabelOffsetX);
    f(a.annotationLabelOffsetY, b.annotationLabelOffsetY);
    f(a.annotationLabelOffsetZ, b.annotationLabelOffsetZ);
    f(a.annotationCircleScale, b.annotationCircleScale);
    f(a.annotationLabelScale, b.annotationLabelScale);
    f(a.annotationLabelScaleX, b.annotationLabelScaleX);
    f(a.annotationLabelScaleY, b.annotationLabelScaleY);
    f(a.annotationLabelFontScale, b.annotationLabelFontScale);
    f(a.dxfLineThickness, b.dxfLineThickness);
    f(a.dxfExtrude, b.dxfExtrude);
    f(a.curvePoints, b.curvePoints);
    f(a.curveExtrude, b.curveExtrude);
    f(a.curveClosed, b.curveClosed);
    f(a.curveTop, b.curveTop);
    f(a.curveFloor, b.curveFloor);
    f(a.positionX, b.positionX);
    f(a.positionY, b.positionY);
    f(a.positionZ, b.positionZ);
    f(a.rotationX, b.rotationX);
    f(a.rotationY, b.rotationY);
    f(a.rotationZ, b.rotationZ);
    // Only the three axis scales are handed on; uniformScale has to be brought into line with them
    // separately after a restore.
    f(a.scaleX, b.scaleX);
    f(a.scaleY, b.scaleY);
    f(a.scaleZ, b.scaleZ);
    f(a.throwRatio, b.throwRatio);
    f(a.projectionOpacity, b.projectionOpacity);
    f(a.lensShiftX, b.lensShiftX);
    f(a.lensShiftY, b.lensShiftY);
    f(a.resolutionWidth, b.resolutionWidth);
    f(a.resolutionHeight, b.resolutionHeight);
    // Passed on as a plain number, with no translation between live and snapshot positions, so
    // that has to be done outside the walk. For example, a surface at index 5 in the snapshot sits
    // at 4 in the live scene once an object before it has been deleted.
    f(a.linkedSurfaceIndex, b.linkedSurfaceIndex);
}
