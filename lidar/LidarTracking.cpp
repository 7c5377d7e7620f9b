#include "lidar/LidarTracking.h"

#include "lidar/TuioOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace {

qint32 gridCell(double value, double distance)
{
    const double cell = std::floor(value / distance);
    // Out-of-range casts are undefined; far-away points share the edge cells.
    return qint32(std::clamp(cell, double(std::numeric_limits<qint32>::min()),
                             double(std::numeric_limits<qint32>::max())));
}

quint64 gridKey(qint32 cx, qint32 cy)
{
    return (quint64(quint32(cx)) << 32) | quint64(quint32(cy));
}

class DisjointSets {
public:
    explicit DisjointSets(qsizetype n) : parent(std::size_t(n)), rank(std::size_t(n), 0)
    {
        for (std::size_t i = 0; i < parent.size(); ++i)
            parent[i] = int(i);
    }

    int find(int k)
    {
        int root = k;
        while (parent[std::size_t(root)] != root)
            root = parent[std::size_t(root)];
        while (parent[std::size_t(k)] != root) {
            const int next = parent[std::size_t(k)];
            parent[std::size_t(k)] = root;
            k = next;
        }
        return root;
    }

    // On equal ranks the root of k stays the root.
    void unite(int k, int j)
    {
        const int rk = find(k);
        const int rj = find(j);
        if (rk == rj)
            return;
        if (rank[std::size_t(rk)] < rank[std::size_t(rj)]) {
            parent[std::size_t(rk)] = rj;
        } else if (rank[std::size_t(rk)] > rank[std::size_t(rj)]) {
            parent[std::size_t(rj)] = rk;
        } else {
            parent[std::size_t(rj)] = rk;
            ++rank[std::size_t(rk)];
        }
    }

private:
    std::vector<int> parent;
    std::vector<int> rank;
};

double smoothingFactor(double cutoffHz, double te)
{
    return 1.0 / (1.0 + 1.0 / (2.0 * std::numbers::pi * cutoffHz * te));
}

void oneEuroStep(LidarTrack &t, const LidarDetectionSettings &in, double te)
{
    if (!in.oneEuroEnabled) {
        t.filteredX = t.x;
        t.filteredY = t.y;
        t.filterInitialised = false;
        return;
    }
    if (!t.filterInitialised) {
        t.filteredX = t.x;
        t.filteredY = t.y;
        t.derivativeX = 0.0;
        t.derivativeY = 0.0;
        t.filterInitialised = true;
        t.previousX = t.x;
        t.previousY = t.y;
        return;
    }
    const double ad = smoothingFactor(in.derivativeCutoff, te);
    t.derivativeX = ad * (t.x - t.previousX) / te + (1.0 - ad) * t.derivativeX;
    t.derivativeY = ad * (t.y - t.previousY) / te + (1.0 - ad) * t.derivativeY;
    const double speed = std::hypot(t.derivativeX, t.derivativeY);
    const double a = smoothingFactor(in.minimumCutoff + in.beta * speed, te);
    t.filteredX = a * t.x + (1.0 - a) * t.filteredX;
    t.filteredY = a * t.y + (1.0 - a) * t.filteredY;
    t.previousX = t.x;
    t.previousY = t.y;
}

// Without learning the velocity the measurement tells nothing of it: its gain is 0.
void kalmanUpdate(LidarTrack &t, double mx, double my, double r, bool learnVelocity = true)
{
    const double s = t.p00 + r;
    const double k0 = t.p00 / s;
    const double k1 = learnVelocity ? t.p10 / s : 0.0;
    const double ex = mx - t.x;
    const double ey = my - t.y;
    t.x += k0 * ex;
    t.y += k0 * ey;
    t.vx += k1 * ex;
    t.vy += k1 * ey;
    const double p00 = t.p00, p01 = t.p01, p10 = t.p10, p11 = t.p11;
    t.p00 = (1.0 - k0) * p00;
    t.p01 = (1.0 - k0) * p01;
    t.p10 = p10 - k1 * p00;
    t.p11 = p11 - k1 * p01;
}

// A cluster smaller than its body whole, past the scan's noise and the body's own swing
// (legs striding shrink as far as they grow), shows only part of it.
constexpr double kScanSizeNoise = 0.02; // metres
constexpr double kSwingAllowance = 1.5; // x the largest recent rise above the whole size
// Whole views are averaged over about this; a stride's largest rise is kept about this long.
constexpr double kWholeSizeSeconds = 0.25;
constexpr double kSwingSeconds = 1.0;
// A part wears the whole size down over about this, so that a body that really got smaller
// (one who crouches) is in a few seconds taken whole again.
constexpr double kWholeSizeForgetSeconds = 1.0;

double towards(double from, double to, double te, double seconds)
{
    return from + (to - from) * std::min(1.0, te / seconds);
}

bool seenInPart(const LidarTrack &t, const LidarCluster &c)
{
    return c.size < t.wholeSize - (kScanSizeNoise + kSwingAllowance * t.sizeSwing);
}

// Whole views teach the whole size and how far it swings; a part only wears it down slowly.
void learnWholeSize(LidarTrack &t, const LidarCluster &c, bool inPart, double te)
{
    if (inPart) {
        t.wholeSize = towards(t.wholeSize, c.size, te, kWholeSizeForgetSeconds);
        return;
    }
    t.sizeSwing = std::max(c.size - t.wholeSize, towards(t.sizeSwing, 0.0, te, kSwingSeconds));
    t.wholeSize = towards(t.wholeSize, c.size, te, kWholeSizeSeconds);
}

// The body's centre lies within half the missing size of a part's centre, on the hidden side,
// which the cluster cannot tell: the point of that disc nearest the prediction.
QPointF partMeasurement(const LidarTrack &t, const LidarCluster &c)
{
    const double reach = std::max(0.0, (t.wholeSize - c.size) / 2.0);
    const QPointF offset(t.x - c.x, t.y - c.y);
    const double distance = std::hypot(offset.x(), offset.y());
    if (distance <= reach)
        return QPointF(t.x, t.y);
    return QPointF(c.x, c.y) + offset * (reach / distance);
}

} // namespace

double detectionRateHz(double scanRateHz)
{
    return scanRateHz > 1.0 ? scanRateHz : 20.0;
}

QList<LidarCluster> clusterDetectionPoints(const QList<QPointF> &points, double d, int minimumPoints)
{
    QList<LidarCluster> clusters;
    const qsizetype n = points.size();
    if (n == 0 || !(d > 0.0))
        return clusters;
    const double d2 = d * d;
    DisjointSets sets(n);
    std::unordered_map<quint64, std::vector<int>> grid;
    grid.reserve(std::size_t(n));
    for (int k = 0; k < int(n); ++k) {
        const QPointF &p = points[k];
        const qint32 cx = gridCell(p.x(), d);
        const qint32 cy = gridCell(p.y(), d);
        for (qint64 yy = qint64(cy) - 1; yy <= qint64(cy) + 1; ++yy) {
            for (qint64 xx = qint64(cx) - 1; xx <= qint64(cx) + 1; ++xx) {
                const auto cell = grid.find(gridKey(qint32(xx), qint32(yy)));
                if (cell == grid.end())
                    continue;
                for (const int j : cell->second) {
                    const double dx = points[j].x() - p.x();
                    const double dy = points[j].y() - p.y();
                    if (dx * dx + dy * dy <= d2)
                        sets.unite(k, j);
                }
            }
        }
        grid[gridKey(cx, cy)].push_back(k);
    }

    // Groups in the order of their first point.
    std::vector<int> groupOfRoot(std::size_t(n), -1);
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < int(n); ++k) {
        const int root = sets.find(k);
        int &g = groupOfRoot[std::size_t(root)];
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back();
        }
        groups[std::size_t(g)].push_back(k);
    }

    std::vector<double> xs;
    std::vector<double> ys;
    for (const std::vector<int> &group : groups) {
        if (qsizetype(group.size()) < qsizetype(minimumPoints))
            continue;
        xs.clear();
        ys.clear();
        for (const int k : group) {
            xs.push_back(points[k].x());
            ys.push_back(points[k].y());
        }
        const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
        const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
        LidarCluster cluster;
        cluster.size = std::hypot(*maxX - *minX, *maxY - *minY);
        const std::size_t mid = group.size() / 2;
        std::nth_element(xs.begin(), xs.begin() + std::ptrdiff_t(mid), xs.end());
        std::nth_element(ys.begin(), ys.begin() + std::ptrdiff_t(mid), ys.end());
        cluster.x = xs[mid];
        cluster.y = ys[mid];
        clusters.append(cluster);
    }
    return clusters;
}

LidarDetectionResult runDetectionJob(DetectionJobInput input)
{
    if (!input.sender) {
        input.sender = std::make_shared<TuioSender>();
        input.sender->setTarget(TuioTarget{input.host, input.port});
    }
    LidarDetectionResult result;
    result.nextTrackId = input.nextTrackId;
    result.generation = input.generation;

    const LidarDetectionSettings &s = input.settings;
    const QList<LidarCluster> clusters = clusterDetectionPoints(input.points, s.clusterDistance, s.clusterMinimumPoints);
    const double rate = detectionRateHz(input.scanRateHz);
    const double te = 1.0 / rate;

    QList<LidarTrack> tracks = input.tracks;
    const double q = s.processNoise;
    for (LidarTrack &t : tracks) {
        t.x += t.vx;
        t.y += t.vy;
        const double p00 = t.p00, p01 = t.p01, p10 = t.p10, p11 = t.p11;
        t.p00 = p00 + p01 + p10 + p11 + q;
        t.p01 = p01 + p11;
        t.p10 = p10 + p11;
        t.p11 = p11 + q;
    }

    std::vector<bool> taken(std::size_t(tracks.size()), false);
    // The cheapest track not taken yet whose gate holds the cluster: by position and size, or
    // among the confirmed tracks by position alone.
    const auto cheapest = [&](const LidarCluster &c, bool bySize) {
        qsizetype best = -1;
        double bestCost = 0.0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const LidarTrack &t = tracks[i];
            if (taken[std::size_t(i)] || (!bySize && t.id < 0))
                continue;
            const double dist = std::hypot(c.x - t.x, c.y - t.y);
            const double gate = std::min(s.maximumSpeed * te * (t.missedFrames + 1) + s.matchDistance,
                                         std::hypot(t.vx, t.vy) * s.adaptiveFactor + s.matchDistance);
            const double sizeDiff = bySize ? std::abs(c.size - t.size) / std::max(t.size, 0.05) : 0.0;
            if (!(dist <= gate) || !(sizeDiff <= s.sizeTolerance))
                continue;
            const double cost = dist / std::max(gate, 0.001) + sizeDiff;
            if (best < 0 || cost < bestCost) {
                best = i;
                bestCost = cost;
            }
        }
        if (best >= 0)
            taken[std::size_t(best)] = true;
        return best;
    };
    std::vector<qsizetype> winner(std::size_t(clusters.size()), -1);
    for (qsizetype k = 0; k < clusters.size(); ++k)
        winner[std::size_t(k)] = cheapest(clusters[k], true);
    // A body seen in part (going behind another, or coming out) changes its size beyond the
    // tolerance: a confirmed track that no cluster of its size took keeps it, or the body
    // would become a second cursor.
    for (qsizetype k = 0; k < clusters.size(); ++k) {
        if (winner[std::size_t(k)] < 0)
            winner[std::size_t(k)] = cheapest(clusters[k], false);
    }

    QList<LidarTrack> output;
    output.reserve(clusters.size() + tracks.size());
    for (qsizetype k = 0; k < clusters.size(); ++k) {
        const LidarCluster &c = clusters[k];
        if (const qsizetype best = winner[std::size_t(k)]; best >= 0) {
            LidarTrack t = tracks[best];
            if (!(t.wholeSize > 0.0)) // a track made before it could learn one
                t.wholeSize = c.size;
            const bool inPart = seenInPart(t, c);
            if (inPart) {
                // Going behind someone or coming out, the visible side's shift is no motion of
                // the body: learnt as one, it sent the coasting track through a zone's edge and back.
                const QPointF m = partMeasurement(t, c);
                kalmanUpdate(t, m.x(), m.y(), s.measurementNoise, false);
            } else {
                kalmanUpdate(t, c.x, c.y, s.measurementNoise);
            }
            learnWholeSize(t, c, inPart, te);
            t.size = 0.3 * c.size + 0.7 * t.size;
            t.missedFrames = 0;
            t.hits += 1;
            if (t.id < 0 && t.hits >= s.confirmationScans)
                t.id = result.nextTrackId++;
            oneEuroStep(t, s, te);
            output.append(t);
            continue;
        }
        LidarTrack t;
        t.x = c.x;
        t.y = c.y;
        t.filteredX = t.previousX = c.x;
        t.filteredY = t.previousY = c.y;
        t.filterInitialised = s.oneEuroEnabled;
        t.size = t.wholeSize = c.size;
        t.hits = 1;
        if (s.confirmationScans <= 1)
            t.id = result.nextTrackId++;
        output.append(t);
    }
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (taken[std::size_t(i)])
            continue;
        LidarTrack t = tracks[i];
        t.missedFrames += 1;
        t.hits = 0;
        t.filteredX = t.previousX = t.x;
        t.filteredY = t.previousY = t.y;
        t.derivativeX = t.vx / te;
        t.derivativeY = t.vy / te;
        if (t.id >= 0 && t.missedFrames <= s.holdFrames)
            output.append(t);
    }
    result.tracks = output;

    if (input.tuioSend) {
        QList<TuioCursor> cursors;
        if (tuioCursorsForTracks(result.tracks, input.region, input.flipX, input.flipY, rate, &cursors))
            input.sender->sendFrame(cursors, TuioTarget{input.host, input.port}, input.generation);
    }
    result.frameSequence = input.sender->nextSequence();
    return result;
}
