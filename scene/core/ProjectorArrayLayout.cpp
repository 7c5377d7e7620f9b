#include "scene/core/ProjectorArrayLayout.h"

#include "guide/ArcThrow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

ProjectorArrayLayout commonLayout(const ProjectorArrayRequest &request)
{
    ProjectorArrayLayout l;
    l.columns = std::clamp(request.columns, 1, 64);
    l.rows = std::clamp(request.rows, 1, 64);
    const int width = std::clamp(request.resolutionWidth, 1, 16384);
    const int height = std::clamp(request.resolutionHeight, 1, 16384);
    l.turned = request.verticalProjection;
    l.pixelsAcross = request.verticalProjection ? height : width;
    l.pixelsDown = request.verticalProjection ? width : height;
    l.aspect = float(l.pixelsAcross) / float(std::max(1, l.pixelsDown));
    l.minimumOverlap = float(std::clamp(request.minimumOverlap / 100.0, 0.0, 0.95));
    // A turned projector's width is its own height: its panel, its card and a guide measure
    // the ratio there, while the lens's spans the projector's own width.
    l.throwRatio = float(std::clamp(request.throwRatio * l.turnFactor(), 0.1, 10.0));
    return l;
}

float throwDistanceMetres(double millimetres)
{
    return float(std::max(millimetres, 1.0) / 1000.0);
}

// A distance given alone sets the ratio that fills `imageSpan`, a ratio given alone sets the
// distance; `bulge` is how far the surface comes towards the projector between the image's
// edges (a cylinder's sagitta).
void settleThrow(ProjectorArrayLayout &l, const ProjectorArrayRequest &request, float imageSpan, float bulge)
{
    l.throwSpan = std::max(imageSpan, 0.001f);
    if (!request.useThrowRatio) {
        l.throwDistance = throwDistanceMetres(request.throwDistanceMm);
        l.wantedThrowRatio = (l.throwDistance - bulge) / l.throwSpan;
        l.throwRatio = std::clamp(l.wantedThrowRatio, 0.1f, 10.0f);
    } else if (request.useDistanceAndRatio) {
        l.throwDistance = throwDistanceMetres(request.throwDistanceMm);
        l.wantedThrowRatio = l.throwRatio;
    } else {
        l.throwDistance = l.throwRatio * imageSpan + bulge;
        l.wantedThrowRatio = l.throwRatio;
    }
}

// From outside a cylinder wall the wall comes towards the projector between the image's
// edges, and beyond some width its curve hides them: a ratio or distance that cannot light
// them gives the widest image it can, whose edges graze the wall.
void settleOutsideThrow(ProjectorArrayLayout &l, const ProjectorArrayRequest &request)
{
    const double radius = std::max(double(l.radius), 0.001);
    const double alpha = l.halfAngle;
    // What float arithmetic leaves at the limit is no reason to speak up.
    const double slack = 1e-5;
    if (!request.useThrowRatio) {
        l.throwDistance = throwDistanceMetres(request.throwDistanceMm);
        l.wantedThrowRatio = (l.throwDistance + l.sagitta) / l.throwSpan;
        l.edgesHidden = outsideWidestHalfAngle(l.wantedThrowRatio) < alpha - slack;
        const double ratio = l.edgesHidden ? outsideGrazingRatio(radius, l.throwDistance) : l.wantedThrowRatio;
        l.throwRatio = float(std::clamp(ratio, 0.1, 10.0));
    } else if (request.useDistanceAndRatio) {
        l.throwDistance = throwDistanceMetres(request.throwDistanceMm);
        l.wantedThrowRatio = l.throwRatio;
        const double grazing = arcThrowDistance(radius, std::numbers::pi / 2.0, l.throwRatio, true);
        l.edgesHidden = l.throwDistance > grazing * (1.0 + slack);
    } else {
        l.wantedThrowRatio = l.throwRatio;
        l.edgesHidden = outsideWidestHalfAngle(l.throwRatio) < alpha - slack;
        l.throwDistance = float(arcThrowDistance(radius, alpha, l.throwRatio, true));
    }
}

// The overlap of neighbours `spacing` apart, which runs either way.
float overlapFraction(int count, float spacing, float imageSize)
{
    return count <= 1 ? 0.0f
                      : std::clamp(1.0f - std::fabs(spacing) / std::max(imageSize, 0.001f), 0.0f, 0.95f);
}

float effectiveCount(int count, float overlapped)
{
    return std::max(float(count) - overlapped, 0.05f);
}

// Columns spread from edge to edge of `span`, as the guide spreads its frames: wider images
// than the layout wants overlap more, narrower ones less, or leave gaps.
void spreadColumns(ProjectorArrayLayout &l, float span)
{
    if (l.columns == 1)
        return;
    l.columnSpacing = (span - l.thrownWidth) / float(l.columns - 1);
    l.columnStart = l.thrownWidth / 2.0f - span / 2.0f;
}

// Rows spread from the top to the bottom the same way, and the overlaps as thrown.
void settleRows(ProjectorArrayLayout &l, float surfaceHeight)
{
    l.surfaceHeight = surfaceHeight;
    l.thrownHeight = l.thrownWidth / std::max(l.aspect, 0.001f);
    l.rowSpacing = l.rows == 1 ? 0.0f : (surfaceHeight - l.thrownHeight) / float(l.rows - 1);
    l.horizontalOverlap = overlapFraction(l.columns, l.columnSpacing, l.thrownWidth);
    l.verticalOverlap = overlapFraction(l.rows, l.rowSpacing, l.thrownHeight);
}

} // namespace

double ProjectorArrayLayout::pixelsPerMetre() const
{
    return double(pixelsAcross) / std::max(double(imageWidth), 1e-6);
}

double ProjectorArrayLayout::turnFactor() const
{
    return turned ? double(pixelsDown) / double(std::max(1, pixelsAcross)) : 1.0;
}

double ProjectorArrayLayout::lensThrowRatio() const
{
    return double(throwRatio) / std::max(turnFactor(), 0.001);
}

bool ProjectorArrayLayout::throwReachesLayout() const
{
    // What float arithmetic leaves of a ratio at the ends is no reason to speak up.
    return !edgesHidden && wantedThrowRatio >= 0.1f * (1.0f - 1e-4f) && wantedThrowRatio <= 10.0f * (1.0f + 1e-4f);
}

double ProjectorArrayLayout::outsideLeastRatio() const
{
    const double alpha = halfAngle;
    if (alpha >= std::numbers::pi / 2.0 - 1e-6)
        return std::numeric_limits<double>::infinity();
    return std::max(std::tan(alpha) / 2.0, 0.1);
}

double ProjectorArrayLayout::throwDistanceForRatio(double ratio) const
{
    return ratio * double(throwSpan) + (outside ? -double(sagitta) : double(sagitta));
}

float ProjectorArrayLayout::rowCentre(int row) const
{
    // A lone row is centred, as the guide draws it, where the first of several touches the top.
    if (rows == 1)
        return 0.0f;
    return (surfaceHeight / 2.0f - thrownHeight / 2.0f) - float(row) * rowSpacing;
}

float ProjectorArrayLayout::lensRise(float lensShiftFraction) const
{
    const double aimedHeight =
        double(throwDistance) / std::max(double(throwRatio), 0.1) / std::max(double(aspect), 0.001);
    return float(double(lensShiftFraction) * aimedHeight);
}

ProjectorArrayLayout planeProjectorArrayLayout(const ProjectorArrayRequest &request, float widthMetres,
                                               float heightMetres)
{
    ProjectorArrayLayout l = commonLayout(request);
    const int c = l.columns, r = l.rows;
    const float q = l.minimumOverlap, a = l.aspect;
    const float fitted = std::max(heightMetres / effectiveCount(r, q * float(r - 1)) * a,
                                  widthMetres / effectiveCount(c, q * float(c - 1)));
    l.fittedWidth = fitted;
    settleThrow(l, request, fitted, 0.0f);
    l.imageWidth = l.throwDistance / std::max(l.throwRatio, 0.1f);
    l.imageHeight = l.imageWidth / std::max(a, 0.001f);
    l.thrownWidth = l.imageWidth;
    spreadColumns(l, widthMetres);
    settleRows(l, heightMetres);
    return l;
}

ProjectorArrayLayout cylinderProjectorArrayLayout(const ProjectorArrayRequest &request, float arcMetres,
                                                  float heightMetres, float radiusMetres, float angleDegrees)
{
    ProjectorArrayLayout l = commonLayout(request);
    const int c = l.columns, r = l.rows;
    const float q = l.minimumOverlap, a = l.aspect;
    const float arc = std::max(0.001f, arcMetres);
    const float angle = std::clamp(angleDegrees, 1.0f, 360.0f);
    l.radius = radiusMetres;
    l.closedRing = angle >= 359.999f;
    l.outside = request.outside;
    const float overlapped = float(l.closedRing ? c : c - 1) * q;
    l.imageWidth = std::max(heightMetres / effectiveCount(r, q * float(r - 1)) * a, arc / effectiveCount(c, overlapped));
    l.imageHeight = l.imageWidth / std::max(a, 0.001f);
    l.fittedWidth = l.imageWidth;
    l.halfAngle =
        std::min(l.imageWidth / (2.0f * std::max(l.radius, 0.001f)), angle * float(std::numbers::pi) / 360.0f);
    const float halfChord = l.radius * std::sin(l.halfAngle);
    l.sagitta = (1.0f - std::cos(l.halfAngle)) * l.radius;
    if (l.outside) {
        l.throwSpan = std::max(2.0f * halfChord, 0.001f);
        settleOutsideThrow(l, request);
    } else {
        settleThrow(l, request, 2.0f * halfChord, l.sagitta);
    }
    // The arc where the frustum's edges meet the wall: the layout's image unless its throw
    // could not give it (a ratio held to its range, both distance and ratio given, or a
    // curve that hides its edges).
    const double radius = std::max(double(l.radius), 0.001);
    l.thrownWidth = float(2.0 * radius * arcHalfAngleForThrow(radius, l.throwDistance, l.throwRatio, l.outside));
    if (l.closedRing && c > 1) {
        l.columnSpacing = arc / float(c);
        l.columnStart = l.columnSpacing / 2.0f - arc / 2.0f;
    } else {
        spreadColumns(l, arc);
    }
    settleRows(l, heightMetres);
    return l;
}
