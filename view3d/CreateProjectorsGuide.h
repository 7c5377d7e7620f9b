#pragma once
// The guide Create Projectors writes for the projectors it placed: the surface's size, the
// projectors' layout and their throw as placed, so that its frames are where their images
// land and its pixels as many as they put on the surface.
#include "guide/GuideSettings.h"

struct ProjectorArrayLayout;

struct ProjectorLayoutGuide {
    int resolutionWidth = 1920; // the projector's own, before any turn
    int resolutionHeight = 1200;
    int columns = 1;
    int rows = 1;
    double minimumOverlap = 10.0; // percent
    bool verticalProjection = false;
    double throwDistanceMm = 3000.0; // as placed
    double throwRatio = 1.0;         // as placed, across the surface
    int surfaceWidthMm = 1;          // along the arc of a cylinder wall
    int surfaceHeightMm = 1;
    bool floor = false;
    // A cylinder wall's angle in degrees (0: a flat surface), how far its projectors are
    // turned round it, whether its layout is a closed ring and whether they stand outside.
    double arcAngleDegrees = 0.0;
    double rotationOffset = 0.0;
    bool closedRing = false;
    bool outside = false;
};

// The guide of a placed layout on its surface: `arcAngleDegrees` and `rotationOffset` as
// for ProjectorLayoutGuide, the rest from the layout.
ProjectorLayoutGuide projectorLayoutGuide(const ProjectorArrayLayout &layout, int surfaceWidthMm,
                                          int surfaceHeightMm, bool floor, double arcAngleDegrees,
                                          double rotationOffset);

// Its settings, all but the title (`explain`), which the window makes unique among its tabs.
GuideSettings projectorLayoutGuideSettings(const ProjectorLayoutGuide &guide);
