#pragma once
// Shader text shared by the projector passes (scene/render/ProjectedLight.cpp and
// scene/render/ProjectorHeatmaps.cpp): the constant block, the lookup into a projector's
// image, the shadow test and the projection grid.

// The block every projector shader reads at b0 (448 bytes, matrices for row vectors).
#define PROJECTION_CONSTANTS                                                    \
    "layout(std140, row_major, binding = 0) uniform ProjectionConstants {\n"    \
    "    mat4 mvp;\n"                                                           \
    "    mat4 targetWorld;\n"                                                   \
    "    mat4 shadowMvp;\n"                                                     \
    "    mat4 projectorInverseWorld;\n"                                         \
    "    mat4 projectorWorld;\n"                                                \
    "    vec4 projectorData0;\n"                                                \
    "    vec4 projectorData1;\n"                                                \
    "    vec4 projectorData2;\n"                                                \
    "    vec4 projectorData3;\n"                                                \
    "    vec4 projectorData4;\n"                                                \
    "    vec4 shadowData;\n"                                                    \
    "    vec4 footprintData;\n"                                                 \
    "    vec4 footprintRangeData;\n"                                            \
    "};\n"

// The projector's own image flips, and the ceiling mount turning both; its own inverse.
#define PROJECTOR_FLIP                                                 \
    "vec2 projectorFlippedUv(vec2 uv) {\n"                            \
    "    bool flipU = projectorData3.z > 0.5;\n"                      \
    "    bool flipV = projectorData3.w > 0.5;\n"                      \
    "    if (projectorData4.x > 0.5) {\n"                             \
    "        flipU = !flipU;\n"                                       \
    "        flipV = !flipV;\n"                                       \
    "    }\n"                                                         \
    "    return vec2(flipU ? 1.0 - uv.x : uv.x, flipV ? 1.0 - uv.y : uv.y);\n" \
    "}\n"

// Where a world point falls in the projector's image, and how far it lies from the lens.
#define PROJECTOR_LOOKUP                                                                      \
    PROJECTOR_FLIP                                                                            \
    "bool projectorUvAtWorldPoint(vec3 world, out vec2 uv, out float depth) {\n"              \
    "    vec3 lens = vec3(projectorData2.z, projectorData2.w, projectorData3.x);\n"          \
    "    vec3 p = (vec4(world, 1.0) * projectorInverseWorld).xyz + lens;\n"                  \
    "    depth = lens.z - p.z;\n"                                                            \
    "    float throwDistance = max(0.1, projectorData2.x);\n"                                \
    "    uv = vec2(-1.0);\n"                                                                 \
    "    if (depth <= 0.0001 || depth > throwDistance)\n"                                    \
    "        return false;\n"                                                                \
    "    float throwRatio = clamp(projectorData0.w, 0.1, 10.0);\n"                           \
    "    float aspect = max(0.001, projectorData1.y);\n"                                     \
    "    vec2 shift = clamp(projectorData1.zw, -1.0, 1.0);\n"                                \
    "    float halfWidth = throwDistance / (2.0 * throwRatio) * depth / throwDistance;\n"    \
    "    float halfHeight = halfWidth / aspect;\n"                                           \
    "    float centreX = lens.x + halfWidth * 2.0 * shift.x;\n"                              \
    "    float centreY = lens.y - halfHeight * 2.0 * shift.y;\n"                             \
    "    float left = centreX - halfWidth, right = centreX + halfWidth;\n"                   \
    "    float top = centreY + halfHeight, bottom = centreY - halfHeight;\n"                 \
    "    float u = (p.x - left) / max(0.0001, right - left);\n"                              \
    "    float v = (top - p.y) / max(0.0001, top - bottom);\n"                               \
    "    uv = projectorFlippedUv(vec2(u, v));\n"                                             \
    "    return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;\n"                             \
    "}\n"

// Shadow maps are summarised in square blocks of this many texels a side; the tiles bound
// at t3 hold the nearest and farthest depth of each block and its eight neighbours.
#define SHADOW_TILE_SIDE 16
#define PROJECTOR_SHADER_TEXT(x) #x
#define PROJECTOR_SHADER_NUMBER(x) PROJECTOR_SHADER_TEXT(x)

// The share of a 5 x 5 neighbourhood of the shadow map that sees the point; needs the lookup
// and the point's screen derivatives, taken where every pixel of a block still runs. The
// samples reach at most 2 x 2.25 texels and a rounding from the point, less than a block, so
// they all lie in the tile of the point's block: where it shows the receiver nearer than every
// stored depth, or farther than all of them, the answer is 1 or 0 without the samples.
#define SHADOW_TEST                                                                                    \
    "layout(binding = 3) uniform sampler2D shadowTiles;\n"                                             \
    "const int shadowTileSide = " PROJECTOR_SHADER_NUMBER(SHADOW_TILE_SIDE) ";\n"                      \
    "float shadowDepthBiasAtWorldPoint(float projectorDepth) {\n"                                      \
    "    float nearZ = 0.025;\n"                                                                       \
    "    float farZ = max(nearZ + 0.001, projectorData2.x);\n"                                         \
    "    float d = max(0.0001, projectorDepth);\n"                                                     \
    "    return clamp(max(0.0, shadowData.x) * (nearZ * farZ / max(0.0001, farZ - nearZ))\n"           \
    "                 / max(0.000001, d * d), 0.000001, 0.0002);\n"                                    \
    "}\n"                                                                                              \
    "vec3 shadowMapStep(vec4 clip, vec3 worldStep) {\n"                                                \
    "    vec4 step = vec4(worldStep, 0.0) * shadowMvp;\n"                                              \
    "    vec3 ndc = (step.xyz * clip.w - clip.xyz * step.w) / (clip.w * clip.w);\n"                    \
    "    return vec3(0.5 * ndc.x, -0.5 * ndc.y, ndc.z);\n"                                             \
    "}\n"                                                                                              \
    "vec2 receiverDepthSlope(vec4 clip, vec3 worldDx, vec3 worldDy) {\n"                               \
    "    vec3 x = shadowMapStep(clip, worldDx);\n"                                                     \
    "    vec3 y = shadowMapStep(clip, worldDy);\n"                                                     \
    "    float det = x.x * y.y - x.y * y.x;\n"                                                         \
    "    if (!(abs(det) > 1e-30))\n"                                                                   \
    "        return vec2(0.0);\n"                                                                      \
    "    vec2 slope = vec2(y.y * x.z - x.y * y.z, x.x * y.z - y.x * x.z) / det;\n"                     \
    "    return all(lessThan(abs(slope), vec2(1e6))) ? slope : vec2(0.0);\n"                           \
    "}\n"                                                                                              \
    "float shadowMapVisibility(vec3 world, float projectorDepth, vec3 worldDx, vec3 worldDy) {\n"      \
    "    if (shadowData.y < 0.5)\n"                                                                    \
    "        return 1.0;\n"                                                                            \
    "    vec4 clip = vec4(world, 1.0) * shadowMvp;\n"                                                  \
    "    if (clip.w <= 0.0001)\n"                                                                      \
    "        return 1.0;\n"                                                                            \
    "    vec3 ndc = clip.xyz / clip.w;\n"                                                              \
    "    if (ndc.x < -1.0 || ndc.x > 1.0 || ndc.y < -1.0 || ndc.y > 1.0 || ndc.z < 0.0 || ndc.z > 1.0)\n" \
    "        return 1.0;\n"                                                                            \
    "    vec2 shadowUv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);\n"                                \
    "    float receiverDepth = ndc.z - shadowDepthBiasAtWorldPoint(projectorDepth);\n"                 \
    "    float side = max(1.0, shadowData.z);\n"                                                       \
    "    float texel = 1.0 / side;\n"                                                                  \
    "    float radius = max(0.5, shadowData.w);\n"                                                     \
    /* Each sample is weighed against the receiver's own plane at the texel it reads: a */             \
    /* surface the light meets at a slant is farther at some of its neighbours' texels and */          \
    /* nearer at others, by more than the bias, and would shadow itself in bands. */                   \
    "    vec2 slope = receiverDepthSlope(clip, worldDx, worldDy);\n"                                   \
    "    float spread = dot(abs(slope), vec2(2.0 * texel * radius + texel));\n"                        \
    "    vec2 low = shadowUv - 2.0 * texel * radius;\n"                                                \
    "    vec2 high = shadowUv + 2.0 * texel * radius;\n"                                               \
    "    float known = -1.0;\n"                                                                        \
    "    if (all(greaterThanEqual(low, vec2(texel))) && all(lessThanEqual(high, vec2(1.0 - texel)))) {\n" \
    "        ivec2 tiles = textureSize(shadowTiles, 0);\n"                                             \
    "        ivec2 tile = clamp(ivec2(floor(shadowUv * side)) / shadowTileSide, ivec2(0), tiles - 1);\n" \
    "        vec2 range = texelFetch(shadowTiles, tile, 0).rg;\n"                                      \
    "        if (receiverDepth + spread <= range.x)\n"                                                 \
    "            known = 1.0;\n"                                                                       \
    "        else if (receiverDepth - spread > range.y)\n"                                             \
    "            known = 0.0;\n"                                                                       \
    "    }\n"                                                                                          \
    /* A software rasteriser runs a branch for its whole block of pixels but leaves a loop */         \
    /* once no pixel is left in it: the rows are such a loop, its bound read from the block */        \
    /* (shadowData.y is 1 here) so that the compiler does not unroll it into branches. Its */         \
    /* first row still runs for every block: the points the tile decided read it at the map's */      \
    /* first texel, which stays in the cache, instead of loading the map under each of them. */       \
    "    float lit = 0.0;\n"                                                                           \
    "    vec2 reach = known < 0.0 ? shadowUv : vec2(0.5 * texel);\n"                                   \
    "    int lastRow = int(min(shadowData.y, 1.0)) * 2;\n"                                             \
    "    for (int y = -2; y <= lastRow && known < 0.0; ++y) {\n"                                       \
    "        for (int x = -2; x <= 2; ++x) {\n"                                                        \
    "            vec2 at = reach + vec2(float(x), float(y)) * texel * radius;\n"                       \
    "            if (at.x < 0.0 || at.x > 1.0 || at.y < 0.0 || at.y > 1.0)\n"                          \
    "                continue;\n"                                                                      \
    "            vec2 centre = (floor(at * side) + 0.5) * texel;\n"                                    \
    "            if (receiverDepth + dot(slope, centre - shadowUv) <= textureLod(shadowMap, at, 0.0).r)\n" \
    "                lit += 1.0;\n"                                                                    \
    "        }\n"                                                                                      \
    "    }\n"                                                                                          \
    "    return known >= 0.0 ? known : lit / 25.0;\n"                                                  \
    "}\n"                                                                                              \
    "float projectorVisibility(vec3 world, float projectorDepth, vec3 worldDx, vec3 worldDy) {\n"      \
    "    return smoothstep(0.60, 0.96, clamp(shadowMapVisibility(world, projectorDepth, worldDx, worldDy), 0.0, 1.0));\n" \
    "}\n"                                                                                              \
    /* Surfaces take light on both faces, so a rear-projection screen shows its image to the */   \
    /* audience on the other side. */                                                                \
    "bool projectorLightReaches(vec3 world, vec3 worldDx, vec3 worldDy, out vec2 uv, out float depth, out float visibility) {\n" \
    "    visibility = 0.0;\n"                                                                          \
    "    if (!projectorUvAtWorldPoint(world, uv, depth))\n"                                            \
    "        return false;\n"                                                                          \
    "    visibility = projectorVisibility(world, depth, worldDx, worldDy);\n"                          \
    "    return visibility > 0.01;\n"                                                                  \
    "}\n"

// Faint lines every grid step of projector pixels, counted from the image centre.
#define PROJECTION_GRID                                                                     \
    "float projectionGridMask(vec2 uv) {\n"                                                 \
    "    float step = max(1.0, footprintData.z);\n"                                         \
    "    vec2 resolution = vec2(max(1.0, projectorData4.y), max(1.0, projectorData4.z));\n" \
    "    vec2 g = (uv * resolution - resolution * 0.5) / step;\n"                           \
    "    vec2 distance = min(fract(g), 1.0 - fract(g));\n"                                  \
    "    vec2 width = max(fwidth(g) * 1.35, vec2(0.001));\n"                                \
    "    vec2 line = 1.0 - smoothstep(vec2(0.0), width, distance);\n"                       \
    "    return clamp(max(line.x, line.y), 0.0, 1.0);\n"                                    \
    "}\n"
