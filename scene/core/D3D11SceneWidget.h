#pragma once
// The 3D view. The class spans the whole scene library: its nested records and value
// types are declared here, each larger record is defined in the header of its concern
// (the object record in scene/core/SceneObject.h), and the static geometry services are
// defined in scene/geometry. The view itself (frame, camera, selection, editing API,
// renderer, live video) grows into this class without moving what is here.
#include "d3d/TexturedVertex.h"

#include <QList>

// The coloured textured vertex of the scene's GPU surfaces and of the OBJ package export.
struct TexturedColorVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(TexturedColorVertex) == 36);

class D3D11SceneWidget {
public:
    struct Vector3 {
        float x = 0, y = 0, z = 0;
    };

    // The stride of every coloured vertex buffer; lists are triangle or line lists.
    struct ColorVertex {
        float x = 0, y = 0, z = 0;
        float r = 0, g = 0, b = 0, a = 0;
    };

    // One control point of a curve; handles are absolute local positions in the x-z plane.
    struct CurvePoint {
        Vector3 anchor;
        Vector3 inHandle;
        Vector3 outHandle;
        bool handlesBroken = false;
        bool handlesLinear = false;
    };

    // Pixel-density and brightness overlays of one projector.
    struct ProjectorPixelFootprintSettings {
        bool heatmapVisible = false;
        bool brightnessMapVisible = false;
        float ansiLumens = 5000.0f;
        bool gridVisible = false;
        bool labelsVisible = false;
        bool heatmapAutoRange = true;
        float heatmapOpacity = 0.35f;
        float rangeMinMmPerPixel = 2.0f;
        float rangeMaxMmPerPixel = 20.0f;
        int sampleStepPixels = 40;
        int metric = 0;
    };

    // How an object came to be (GuideObject::sourceCode); 0 or more is a guide source id.
    enum ObjectSourceCode : int {
        NoSourceCode = -1,
        PlaneSourceCode = -200000,
        ProjectorSourceCode = -200001,
        CylinderWallSourceCode = -200002,
        PersonSourceCode = -200003,
        ObjMeshSourceCode = -200004,
        BoxSourceCode = -200006,
        HorseshoeSourceCode = -200007,
        DistanceMeasureSourceCode = -200008,
        CommentSourceCode = -200009,
        DxfSourceCode = -200010,
        ImageFileSourceCode = -200011,
        CurveSourceCode = -200012,
        CameraSourceCode = -200013,
        LShapeSourceCode = -200014,
        DomeSourceCode = -200015,
        SphereSourceCode = -200016,
        CirclePlaneSourceCode = -200017,
    };

    struct TextureLayer; // scene/core/SceneObject.h
    struct GuideObject;  // scene/core/SceneObject.h

    // Geometry services shared by the renderer, picking and the exporters; pure functions
    // of the object (scene/geometry/SurfaceCollectors.cpp, scene/geometry/DeviceModels.cpp).
    static QList<TexturedVertex> objectSurfaceTriangles(const GuideObject &object);
    static QList<TexturedColorVertex> objectColorTriangles(const GuideObject &object);
    static QList<ColorVertex> projectorModelVertices(const GuideObject &object);
    static QList<ColorVertex> cameraModelVertices(const GuideObject &object);
    static QList<ColorVertex> personModelVertices(const GuideObject &object);
};

static_assert(sizeof(D3D11SceneWidget::ColorVertex) == 28);
static_assert(sizeof(D3D11SceneWidget::Vector3) == 12);
