#pragma once
// What the selection of a 3D view is, as the panel's refreshers decide which groups, rows
// and controls apply; and the groups and rows those conditions show.
class D3D11SceneWidget;
struct ThreeDViewWorkingSet;

struct ThreeDViewSelectionConditions {
    bool allProjectors = false;
    bool allCameras = false;
    bool projectorOrCamera = false;
    // Projection source of the current projector or camera; -1 (Default) otherwise.
    int source = -1;
    bool guideImage = false;
    bool plane = false;
    bool person = false;
    bool cylinderWall = false;
    bool box = false;
    bool horseshoe = false;
    bool lShape = false;
    bool dome = false;
    bool sphere = false;
    bool circlePlane = false;
    bool mesh = false; // any kind-6 object: the primitives and imported OBJ meshes
    bool dxf = false;
    bool curve = false;
    bool comment = false;
    bool distance = false;
    bool objWithFile = false;
    bool dxfWithFile = false;
    bool imagePlane = false;
    bool plainPlane = false;
    bool solidDxf = false;
    bool extrudedCurve = false;
    bool closedCurve = false;
    bool wireframeCapable = false;
    bool texturable = false;
    bool hasTexture = false;
    bool shadedSelection = false;
    bool flippableSelection = false;
    bool tuioSelection = false;
};

// All false without a scene or when hasObject is false.
ThreeDViewSelectionConditions threeDViewSelectionConditions(const D3D11SceneWidget *scene, bool hasObject);

// Shows each kind's group and the projector rows that fit the conditions; the projector
// group is titled "Camera" for cameras only. The "Output Name" row is left to the Selected
// Object refresh, which knows the view output.
void showThreeDViewObjectGroups(ThreeDViewWorkingSet &set, const ThreeDViewSelectionConditions &c);
