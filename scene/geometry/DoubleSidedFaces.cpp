#include "scene/geometry/DoubleSidedFaces.h"

#include <algorithm>
#include <array>
#include <bit>

namespace double_sided {

namespace {

using Point = std::array<std::uint32_t, 3>;
using Corners = std::array<Point, 3>;

Point pointAt(const float *positions, std::size_t stride, std::size_t vertex)
{
    Point p;
    for (int k = 0; k < 3; ++k)
        p[size_t(k)] = std::bit_cast<std::uint32_t>(positions[vertex * stride + size_t(k)] + 0.0f); // -0 is 0
    return p;
}

// The corners turned so that the least comes first: the same for every start of one winding.
Corners canonical(const Point &a, const Point &b, const Point &c)
{
    if (a <= b && a <= c)
        return {a, b, c};
    if (b <= a && b <= c)
        return {b, c, a};
    return {c, a, b};
}

std::uint64_t hashOf(const Corners &corners)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const Point &p : corners)
        for (const std::uint32_t v : p) {
            h ^= v;
            h *= 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
    return h;
}

} // namespace

std::vector<std::uint8_t> pairedTriangles(const float *positions, std::size_t stride, std::size_t triangles)
{
    std::vector<std::uint8_t> paired(triangles, 0);
    if (triangles < 2 || !positions)
        return paired;
    const auto cornersOf = [&](std::size_t t) {
        return canonical(pointAt(positions, stride, 3 * t), pointAt(positions, stride, 3 * t + 1),
                         pointAt(positions, stride, 3 * t + 2));
    };
    const auto flat = [](const Corners &c) { return c[0] == c[1] || c[1] == c[2] || c[0] == c[2]; };
    std::vector<std::uint64_t> hashes(triangles);
    std::vector<char> degenerate(triangles, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const Corners corners = cornersOf(t);
        degenerate[t] = flat(corners);
        hashes[t] = hashOf(corners);
    }
    // Open addressing over the triangles' own windings, then each looks up its reverse.
    std::size_t capacity = 1;
    while (capacity < 2 * triangles)
        capacity <<= 1;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    std::vector<std::uint32_t> table(capacity, kEmpty);
    const std::size_t mask = capacity - 1;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (degenerate[t])
            continue;
        std::size_t slot = std::size_t(hashes[t]) & mask;
        while (table[slot] != kEmpty)
            slot = (slot + 1) & mask;
        table[slot] = std::uint32_t(t);
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        if (degenerate[t])
            continue;
        // The least corner stays first; the other two change places.
        const Corners own = cornersOf(t);
        const Corners reverse{own[0], own[2], own[1]};
        const std::uint64_t hash = hashOf(reverse);
        for (std::size_t slot = std::size_t(hash) & mask; table[slot] != kEmpty; slot = (slot + 1) & mask) {
            const std::uint32_t other = table[slot];
            if (hashes[other] == hash && cornersOf(other) == reverse) {
                paired[t] = 1;
                break;
            }
        }
    }
    return paired;
}

std::size_t unpairedFirst(std::vector<std::uint32_t> &indices, const std::vector<std::uint8_t> &paired)
{
    const std::size_t triangles = indices.size() / 3;
    std::vector<std::uint32_t> sorted;
    sorted.reserve(indices.size());
    std::size_t unpaired = 0;
    for (const bool wantPaired : {false, true}) {
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::size_t triangle = indices[3 * t] / 3;
            const bool isPaired = triangle < paired.size() && paired[triangle];
            if (isPaired != wantPaired)
                continue;
            sorted.insert(sorted.end(), indices.begin() + std::ptrdiff_t(3 * t), indices.begin() + std::ptrdiff_t(3 * t + 3));
            unpaired += wantPaired ? 0 : 1;
        }
    }
    indices.swap(sorted);
    return unpaired;
}

} // namespace double_sided
