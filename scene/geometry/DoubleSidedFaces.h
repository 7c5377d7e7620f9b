#pragma once
// The two faces of a double-sided wall are two triangles on the same three points, wound the
// opposite ways. Drawn both, they fight over the same depths and blend or take light twice;
// the passes draw only the one turned towards the eye instead.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace double_sided {

// For every triangle of a list (vertex i's x, y and z at positions[i * stride + 0..2]): 1 when
// another triangle of the list has the same three points wound the other way, else 0. Points
// are the same when their coordinates are (0 and -0 alike); a triangle with two equal points
// has no area and is never paired. Shared out over the global pool's free threads.
std::vector<std::uint8_t> pairedTriangles(const float *positions, std::size_t stride, std::size_t triangles);

// Reorders a triangle list given as three vertex indices per triangle (triangle i of the
// surface being vertices 3i..3i+2) so that the unpaired triangles come first, each part in its
// own order; returns how many are unpaired.
std::size_t unpairedFirst(std::vector<std::uint32_t> &indices, const std::vector<std::uint8_t> &paired);

} // namespace double_sided
