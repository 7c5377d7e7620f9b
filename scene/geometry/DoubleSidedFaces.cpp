#include "scene/geometry/DoubleSidedFaces.h"

#include "platform/threads/WorkerPools.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

namespace double_sided {

namespace {

using Point = std::array<std::uint32_t, 3>;

Point pointAt(const float *positions, std::size_t stride, std::size_t vertex)
{
    Point p;
    for (int k = 0; k < 3; ++k)
        p[size_t(k)] = std::bit_cast<std::uint32_t>(positions[vertex * stride + size_t(k)] + 0.0f); // -0 is 0
    return p;
}

// A point's hash, from the bits of its coordinates (0 and -0 alike).
std::uint64_t pointHash(const float *p)
{
    const std::uint64_t x = std::bit_cast<std::uint32_t>(p[0] + 0.0f), y = std::bit_cast<std::uint32_t>(p[1] + 0.0f),
                        z = std::bit_cast<std::uint32_t>(p[2] + 0.0f);
    std::uint64_t h = (x | y << 32) * 0x9e3779b97f4a7c15ull;
    h ^= (z + (h >> 29)) * 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 31);
}

// The keys of a triangle's winding and of its reverse: sums over its three edges, each edge
// from a point's one hash to the next one's other, so that they are the same from whichever
// corner the triangle is read and, but for a rare collision, differ between the two ways round.
struct Keys {
    std::uint64_t forward, backward;
    bool flat; // two equal points (or, very rarely, hashes): no area, never paired
};

Keys keysAt(const float *positions, std::size_t stride, std::size_t t)
{
    std::uint64_t from[3], to[3];
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t h = pointHash(positions + (3 * t + std::size_t(k)) * stride);
        from[k] = h * 0x94d049bb133111ebull;
        to[k] = std::rotl(h * 0xd6e8feb86659fd93ull, 29);
    }
    Keys keys;
    keys.flat = from[0] == from[1] || from[1] == from[2] || from[0] == from[2];
    keys.forward = (from[0] ^ to[1]) + (from[1] ^ to[2]) + (from[2] ^ to[0]);
    keys.backward = (from[1] ^ to[0]) + (from[2] ^ to[1]) + (from[0] ^ to[2]);
    return keys;
}

struct Triangle {
    Point a, b, c;
};

Triangle triangleAt(const float *positions, std::size_t stride, std::size_t t)
{
    return {pointAt(positions, stride, 3 * t), pointAt(positions, stride, 3 * t + 1),
            pointAt(positions, stride, 3 * t + 2)};
}

// Whether q holds p's points wound the other way, from any corner.
bool reverses(const Triangle &p, const Triangle &q)
{
    return (q.a == p.a && q.b == p.c && q.c == p.b) || (q.a == p.c && q.b == p.b && q.c == p.a)
           || (q.a == p.b && q.b == p.a && q.c == p.c);
}

} // namespace

std::vector<std::uint8_t> pairedTriangles(const float *positions, std::size_t stride, std::size_t triangles)
{
    std::vector<std::uint8_t> paired(triangles, 0);
    if (triangles < 2 || !positions)
        return paired;
    // Most surfaces have no pairs: a bit is set for the key of every triangle's winding, and
    // only the triangles whose reverse's key finds its bit set are looked at closely. A pair's
    // two triangles are both among those, so nothing per triangle is kept, and a large mesh
    // costs two passes over its points, shared out over the free threads.
    std::size_t bits = std::size_t(1) << 16;
    while (bits < 16 * triangles && bits < (std::size_t(1) << 27))
        bits <<= 1;
    const std::size_t bitMask = bits - 1;
    std::vector<std::uint64_t> seen(bits / 64, 0);
    const auto word = [&](std::uint64_t key) -> std::uint64_t & { return seen[(key & bitMask) / 64]; };
    constexpr std::size_t kChunk = 1 << 15;
    const int chunks = int((triangles + kChunk - 1) / kChunk);
    // Each bit's word is asked for ahead of its use, a batch of triangles at a time: the table
    // is larger than a core's cache and the keys fall anywhere in it.
    constexpr std::size_t kBatch = 16;
    const auto eachTriangle = [&](int chunk, bool reverse, auto &&use) {
        const std::size_t first = std::size_t(chunk) * kChunk, last = std::min(triangles, first + kChunk);
        Keys batch[kBatch];
        for (std::size_t t = first; t < last; t += kBatch) {
            const std::size_t n = std::min(kBatch, last - t);
            for (std::size_t i = 0; i < n; ++i) {
                batch[i] = keysAt(positions, stride, t + i);
                __builtin_prefetch(&word(reverse ? batch[i].backward : batch[i].forward));
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (!batch[i].flat)
                    use(t + i, batch[i]);
            }
        }
    };
    forEachOnFreePoolThreads(chunks, [&](int chunk) {
        eachTriangle(chunk, false, [&](std::size_t, const Keys &keys) {
            std::atomic_ref<std::uint64_t>(word(keys.forward))
                .fetch_or(std::uint64_t(1) << (keys.forward & 63), std::memory_order_relaxed);
        });
    });
    struct Candidate {
        std::uint64_t forward, backward;
        std::uint32_t triangle;
    };
    std::vector<std::vector<Candidate>> found(static_cast<std::size_t>(chunks));
    forEachOnFreePoolThreads(chunks, [&](int chunk) {
        std::vector<Candidate> &part = found[std::size_t(chunk)];
        part.reserve(kChunk / 8);
        eachTriangle(chunk, true, [&](std::size_t t, const Keys &keys) {
            if (word(keys.backward) >> (keys.backward & 63) & 1)
                part.push_back({keys.forward, keys.backward, std::uint32_t(t)});
        });
    });
    std::vector<Candidate> candidates;
    for (const std::vector<Candidate> &part : found)
        candidates.insert(candidates.end(), part.begin(), part.end());
    if (candidates.empty())
        return paired;
    // Each candidate looks for one whose winding its reverse has.
    std::size_t capacity = 1;
    while (capacity < 2 * candidates.size())
        capacity <<= 1;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    std::vector<std::uint32_t> table(capacity, kEmpty);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::size_t slot = std::size_t(candidates[i].forward >> 17) & mask;
        while (table[slot] != kEmpty)
            slot = (slot + 1) & mask;
        table[slot] = std::uint32_t(i);
    }
    for (const Candidate &candidate : candidates) {
        const Triangle own = triangleAt(positions, stride, candidate.triangle);
        for (std::size_t slot = std::size_t(candidate.backward >> 17) & mask; table[slot] != kEmpty;
             slot = (slot + 1) & mask) {
            const Candidate &other = candidates[table[slot]];
            if (other.forward == candidate.backward && reverses(own, triangleAt(positions, stride, other.triangle))) {
                paired[candidate.triangle] = 1;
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
