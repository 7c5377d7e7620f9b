#include "view3d/CreateProjectorsGuide.h"

#include "guide/ProjectorLayout.h"
#include "scene/core/ProjectorArrayLayout.h"

#include <algorithm>
#include <cmath>

ProjectorLayoutGuide projectorLayoutGuide(const ProjectorArrayLayout &layout, int surfaceWidthMm,
                                          int surfaceHeightMm, bool floor, double arcAngleDegrees,
                                          double rotationOffset)
{
    ProjectorLayoutGuide g;
    g.resolutionWidth = layout.turned ? layout.pixelsDown : layout.pixelsAcross;
    g.resolutionHeight = layout.turned ? layout.pixelsAcross : layout.pixelsDown;
    g.columns = layout.columns;
    g.rows = layout.rows;
    g.minimumOverlap = 100.0 * double(layout.minimumOverlap);
    g.verticalProjection = layout.turned;
    // The guide takes the throw the projectors were placed with, not the dialog's controls:
    // the derived one of distance and ratio is only shown rounded there.
    g.throwDistanceMm = double(layout.throwDistance) * 1000.0;
    g.throwRatio = double(layout.throwRatio);
    g.surfaceWidthMm = surfaceWidthMm;
    g.surfaceHeightMm = surfaceHeightMm;
    g.floor = floor;
    g.arcAngleDegrees = arcAngleDegrees;
    g.rotationOffset = rotationOffset;
    g.closedRing = layout.closedRing;
    g.outside = layout.outside;
    return g;
}

GuideSettings projectorLayoutGuideSettings(const ProjectorLayoutGuide &guide)
{
    const int width = std::clamp(guide.resolutionWidth, 1, 16384);
    const int height = std::clamp(guide.resolutionHeight, 1, 16384);
    const int across = guide.verticalProjection ? height : width;

    GuideSettings settings;
    settings.real_width = std::max(guide.surfaceWidthMm, 1);
    settings.real_height = std::max(guide.surfaceHeightMm, 1);
    settings.auto_col = true;
    settings.projector_count = std::clamp(guide.columns, 1, 64);
    settings.projector_count_y = std::clamp(guide.rows, 1, 64);
    settings.projector_width = width;
    settings.projector_height = height;
    settings.projector_vertical_projection = guide.verticalProjection;
    settings.projector_floor = guide.floor;
    settings.projector_auto_placement = false;
    settings.projector_auto_layout_enabled = false;
    settings.projector_auto_layout_overlap = std::clamp(guide.minimumOverlap / 100.0, 0.0, 0.95);
    settings.projector_throw_distance = std::max(guide.throwDistanceMm, 1.0);
    settings.projector_throw_ratio = std::clamp(guide.throwRatio, 0.1, 10.0);
    // A cylinder wall's guide knows the wall's angle, the ring's turn and the projectors'
    // side, so it takes their own ratio over the chord of the arc an image covers, and its
    // images stand where they are thrown.
    const double angle = std::isfinite(guide.arcAngleDegrees) ? std::clamp(guide.arcAngleDegrees, 0.0, 360.0) : 0.0;
    settings.projector_closed_ring = guide.closedRing;
    settings.projector_arc_angle = guide.closedRing ? 0.0 : angle;
    if (angle > 0.0 && std::isfinite(guide.rotationOffset))
        settings.projector_rotation_offset = std::clamp(guide.rotationOffset, -360.0, 360.0);
    settings.projector_arc_outside = angle > 0.0 && guide.outside;
    settings.fixed_ratio = true;
    // As many pixels as the projectors put on the surface, the same per millimetre across
    // and down; counting overlaps by the minimum would miss the real ones, and a closed
    // ring overlaps as often as it has projectors.
    const double pixelsPerMm = double(across) / projectorImageWidth(settings);
    settings.pixel_width = std::clamp(int(std::lround(pixelsPerMm * settings.real_width)), 1, 32768);
    settings.pixel_height = std::clamp(int(std::lround(pixelsPerMm * settings.real_height)), 1, 32768);
    return settings;
}
