#pragma once
// What one projector or camera sees, as an OBJ mesh in its image space: the options of the
// writer (D3D11SceneWidget::exportProjectorViewMesh, export3d/ViewMeshExport.cpp) and the
// settings keys they persist under.

struct ViewMeshExportOptions {
    bool flattenTo2D = true;           // every Z written as 0; otherwise the depth from the lens
    bool cropToProjector = false;      // cut triangles at the frame instead of keeping them whole
    bool normalizeCoordinates = true;  // X in -aspect..aspect, Y in -1..1; otherwise pixels
    bool writeMaterialFile = true;     // usemtl lines, textures and the MTL file; never stored
    float frameMarginPixels = 0.0f;    // border around the frame; negative counts as 0
};

// The stored options (export/viewMesh/...); writeMaterialFile is always true.
ViewMeshExportOptions loadViewMeshExportOptions();
void saveViewMeshExportOptions(const ViewMeshExportOptions &options);
