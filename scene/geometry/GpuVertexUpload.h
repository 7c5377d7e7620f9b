#pragma once
// Vertex lists into GPU vertex buffers, the textured quad of a label, and the thick lines
// of the floor grid drawn as flat quads. Used by the renderer's geometry updaters with the
// scene's device.
#include "platform/gpu/GpuDevice.h"
#include "scene/geometry/GeometryRoutines.h"

#include <QImage>

#include <functional>
#include <span>
#include <vector>

// Replaces the slot's buffer with one holding the list (none for an empty list, a failed
// creation or a byte width past 32 bits); count is the vertex count of what the slot holds.
void uploadVertexList(const gpu::Device &device, const SceneColorVertices &vertices, gpu::Buffer &slot, int &count);
void uploadVertexList(const gpu::Device &device, const SceneTexturedVertices &vertices, gpu::Buffer &slot,
                      int &count);
void uploadVertexList(const gpu::Device &device, const QList<TexturedColorVertex> &vertices, gpu::Buffer &slot,
                      int &count);
void uploadVertexList(const gpu::Device &device, std::span<const D3D11SceneWidget::ColorVertex> vertices,
                      gpu::Buffer &slot, int &count);
// A buffer of count vertices that fill(first, n, out) writes a block of whole triangles at a
// time, through one block of memory used again: a large mesh's vertices in the form the
// shaders read need no second list of their own on the CPU. Replaces the slot's buffer as
// uploadVertexList does.
template <class Vertex>
using VertexBlockFill = std::function<void(qsizetype first, qsizetype n, Vertex *out)>;
void uploadVertexBlocks(const gpu::Device &device, qsizetype count,
                        const VertexBlockFill<D3D11SceneWidget::ColorVertex> &fill, gpu::Buffer &slot, int &written);
void uploadVertexBlocks(const gpu::Device &device, qsizetype count, const VertexBlockFill<TexturedColorVertex> &fill,
                        gpu::Buffer &slot, int &written);
// The same without a count: true when a buffer was created.
bool tryUploadVertexList(const gpu::Device &device, const SceneColorVertices &vertices, gpu::Buffer &slot);
bool tryUploadVertexList(const gpu::Device &device, const SceneTexturedVertices &vertices, gpu::Buffer &slot);

// Four TexturedVertex of a triangle strip at z 0.03, just in front of the object's own
// plane. A null picture or a half size of 0 or less empties the slot; a failed creation
// keeps what the slot held.
void uploadImageQuad(const gpu::Device &device, const QImage &image, float centerX, float centerY, float halfWidth,
                     float halfHeight, gpu::Buffer &slot);

// The triangle list of the grid builder while it is being rebuilt, with the width of its
// thick lines and the height of the floor.
struct GridQuadTarget {
    std::vector<D3D11SceneWidget::ColorVertex> *triangles = nullptr;
    bool enabled = false;
    float lineWidth = 0.0f;
    float floorHeight = 0.0f;

    // Triangles (a, b, c) and (a, c, d) while enabled.
    void appendQuadIfEnabled(const D3D11SceneWidget::ColorVertex &a, const D3D11SceneWidget::ColorVertex &b,
                             const D3D11SceneWidget::ColorVertex &c, const D3D11SceneWidget::ColorVertex &d);
    // A line of lineWidth on the floor (x, z at floorHeight), or upright in the plane z = 0.
    void appendFloorLineQuad(float x1, float z1, float x2, float z2, float r, float g, float b);
    void appendVerticalLineQuad(float x1, float y1, float x2, float y2, float r, float g, float b);
};
