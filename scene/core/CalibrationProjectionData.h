#pragma once
// A calibration target seen through a projector: the labelled vertices with their
// projected pixels, the wireframe edges and shaded triangles, and the target's texture.
#include "platform/gpu/GpuObjects.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

// A named reference point of a target object, world coordinates in metres.
struct CalibrationAnchor {
    QString name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct CalibrationVertex {
    QString label; // "V1", "V2", ...
    float x = 0.0f, y = 0.0f, z = 0.0f; // world, metres
    float projectedX = 0.0f, projectedY = 0.0f; // projector pixels, top-left origin
    bool visible = false; // in front of the projector with a finite projection
};

// Vertex indices of one wireframe edge, the smaller first.
struct CalibrationWireframeEdge {
    int a = -1;
    int b = -1;
};

struct CalibrationWireframeTriangle {
    int a = -1, b = -1, c = -1;
    QColor color; // alpha 0 hides the triangle
    double u[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
    bool textured = false;
};

struct CalibrationProjectionData {
    std::vector<CalibrationVertex> vertices;
    std::vector<CalibrationWireframeEdge> edges;
    std::vector<CalibrationWireframeTriangle> triangles;
    QImage image; // the target's texture when no GPU view is used
    gpu::ShaderResourceView textureView;
    gpu::ShaderResourceView chromaView; // NV12 only
    int textureFormat = 0; // 103 NV12, 0 for an image or none
};

// The texture format code of an NV12 frame (luma and chroma views).
inline constexpr int kNv12TextureFormat = 103;
