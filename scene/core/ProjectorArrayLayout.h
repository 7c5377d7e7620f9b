#pragma once
// The layout of a projector array on a plane or a cylinder wall: how large each image is on
// the surface, how far the projectors stand, their throw ratio and how much neighbouring
// images overlap. The generators place their projectors from it, and the Create Projectors
// dialog and its guide show the same numbers, so what a designer reads is what is placed.

struct ProjectorArrayRequest {
    int columns = 2;
    int rows = 1;
    int resolutionWidth = 1920; // the projector's own, before any turn
    int resolutionHeight = 1200;
    bool verticalProjection = false; // turned by 90 degrees: a portrait image
    double throwDistanceMm = 3000.0;
    // The lens's ratio, over the projector's own image width (what a datasheet gives). A
    // turned projector puts that width down the surface, so across it the ratio is larger.
    double throwRatio = 1.0;
    bool useThrowRatio = false; // the ratio is given
    bool useDistanceAndRatio = false; // both are given
    double minimumOverlap = 10.0; // percent
    bool outside = false; // a cylinder wall's projectors stand outside it
};

// Lengths in metres; on a cylinder wall widths and column spacing run along the arc.
struct ProjectorArrayLayout {
    int columns = 1;
    int rows = 1;
    int pixelsAcross = 1920; // one image's pixels across and down the surface
    int pixelsDown = 1200;
    bool turned = false; // vertical projection
    float aspect = 1.6f; // across over down
    float minimumOverlap = 0.1f; // fraction
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    float throwDistance = 0.0f; // projector to the surface point it aims at
    float throwRatio = 1.0f;    // across the surface: what the placed projectors get
    // The ratio the layout needs from the given distance, before it is held to 0.1..10: when
    // it lies outside, no lens gives the layout and the images are not what it wants.
    float wantedThrowRatio = 1.0f;
    // What one placed image covers on the surface (along the arc), which differs from the
    // image the layout wants only when its throw cannot give it.
    float thrownWidth = 0.0f;
    float thrownHeight = 0.0f;
    float fittedWidth = 0.0f; // the image width the layout wants, along the arc
    // Across the surface from its middle, along the arc of a cylinder wall: where the first
    // column's image is centred (negative: left of the middle), and the step to the next.
    // Images wider than their share of the surface give a negative step: the columns run
    // from the far edge, as their guide draws them.
    float columnStart = 0.0f;
    float columnSpacing = 0.0f;
    float rowSpacing = 0.0f; // down the surface; negative as the columns' step
    float horizontalOverlap = 0.0f; // fraction of one placed image
    float verticalOverlap = 0.0f;
    float surfaceHeight = 0.0f;
    bool closedRing = false; // a full cylinder: the last column overlaps the first too
    bool outside = false;    // cylinder wall only: the projectors stand outside it
    // Outside a cylinder wall only: the wall's curve hides the edges of the images the layout
    // wants from every projector, or the images given run past what they can see of it.
    bool edgesHidden = false;
    // Cylinder wall only: the radius, half the angle one image spans, and how far the wall
    // comes towards the projector between the image's edges.
    float radius = 0.0f;
    float halfAngle = 0.0f;
    float sagitta = 0.0f;
    // The width the ratio spans (a plane's image, a cylinder's chord): a ratio r throws from
    // r * throwSpan + sagitta inside, r * throwSpan - sagitta outside.
    float throwSpan = 0.0f;

    // Pixels per metre the projectors put on the surface, the same across and down.
    double pixelsPerMetre() const;
    // How much wider a turned projector's ratio is across the surface than its lens's:
    // its own width over its height, 1 unturned.
    double turnFactor() const;
    // The lens's ratio that gives throwRatio.
    double lensThrowRatio() const;
    // False when the distance is too short or too long for any ratio in 0.1..10 to give the
    // layout's images, or when from outside a curved wall no throw puts their edges on it.
    bool throwReachesLayout() const;
    // Outside a curved wall, the smallest ratio across the surface whose images' edges are on
    // the wall at the layout's width (it sees them past the curve); above 10 when none is.
    double outsideLeastRatio() const;
    // The throw distance that gives the layout's images with the ratio across the surface.
    double throwDistanceForRatio(double ratio) const;
    // Where row `row`'s image is centred, up from the surface's middle: the first row touches
    // the top, the last the bottom; a lone row is centred, as its guide draws it.
    float rowCentre(int row) const;
    // How far above its image's middle a projector stands for a vertical lens shift of that
    // fraction: the shift moves the image by that much of its height where the lens is
    // aimed, which on a curved wall is not the height along the arc.
    float lensRise(float lensShiftFraction) const;
};

ProjectorArrayLayout planeProjectorArrayLayout(const ProjectorArrayRequest &request, float widthMetres,
                                               float heightMetres);
ProjectorArrayLayout cylinderProjectorArrayLayout(const ProjectorArrayRequest &request, float arcMetres,
                                                  float heightMetres, float radiusMetres, float angleDegrees);
