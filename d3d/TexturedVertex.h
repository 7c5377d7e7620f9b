#pragma once
// The textured vertex of the 2D views (position in NDC) and of the 3D scene (position in
// an object's local metres): tightly packed floats, the stride of every textured buffer.
struct TexturedVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(TexturedVertex) == 20);
