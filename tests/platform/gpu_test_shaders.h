#pragma once

// The textured-quad program and the full-screen triangle shared by the GPU layer's tests.
namespace gpu_test {

inline const char *kTextureVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 uv;
void main() { uv = texcoord; gl_Position = vec4(position, 1.0); }
)";

inline const char *kTexturePs = R"(#version 450 core
layout(binding = 0) uniform sampler2D previewTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = texture(previewTexture, uv); }
)";

// One triangle over the whole target from the vertex id, without vertex inputs.
inline const char *kFullScreenVs = R"(#version 450 core
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

} // namespace gpu_test
