#pragma once
// Keeps the Create Projectors dialog consistent with its throw basis and its surface: the
// derived controls disabled, columns and rows that cover the surface, and the throw ratio
// that makes the chosen counts cover it from the given distance. Values are written with
// the target's signals blocked, so a synchronisation neither runs itself again nor starts
// the generation.
class CreateProjectorsDialog;

// The surface as captured when the dialog opened, millimetres and degrees.
struct CylinderSurfaceGeometry {
    double heightMm = 3000.0;
    double radiusMm = 4000.0;
    double arcLengthMm = 12566.0;
    double angleDeg = 180.0;
};

struct PlaneSurfaceGeometry {
    double widthMm = 6000.0;
    double heightMm = 3000.0;
};

void syncCylinderProjectorControls(CreateProjectorsDialog &dialog, const CylinderSurfaceGeometry &surface);
void syncPlaneProjectorControls(CreateProjectorsDialog &dialog, const PlaneSurfaceGeometry &surface);
