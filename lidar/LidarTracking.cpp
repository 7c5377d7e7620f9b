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

// Faster than this (as its whole views show it) a track is walking. Well under a slow walk:
// a body seen long in part teaches a pace below its own, and someone at 0.34 m/s read 0.19.
constexpr double kWalkingSpeed = 0.1; // metres per second

// One step of the zones' path towards the track's position, smoothed by a as the output is.
// Someone walking does not step back along their way: a coast that ran a little ahead, or the
// part of them first seen coming out from behind someone, pulls the position back, and across
// a zone's edge that was an exit and a re-entry. Who turns round is followed once their whole
// views show it.
void stepPath(LidarTrack &t, double a, double te)
{
    QPointF step(a * (t.x - t.pathX), a * (t.y - t.pathY));
    const double perFrame = std::hypot(t.wholeVx, t.wholeVy);
    if (perFrame > kWalkingSpeed * te) {
        const QPointF way(t.wholeVx / perFrame, t.wholeVy / perFrame);
        const double along = QPointF::dotProduct(step, way);
        if (along < 0.0)
            step -= way * along;
    }
    t.pathX += step.x();
    t.pathY += step.y();
}

void oneEuroStep(LidarTrack &t, const LidarDetectionSettings &in, double te)
{
    if (!in.oneEuroEnabled) {
        t.filteredX = t.pathX = t.x;
        t.filteredY = t.pathY = t.y;
        t.filterInitialised = false;
        return;
    }
    if (!t.filterInitialised) {
        t.filteredX = t.pathX = t.x;
        t.filteredY = t.pathY = t.y;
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
    stepPath(t, a, te);
    t.previousX = t.x;
    t.previousY = t.y;
}

// A coast carries the zones' path on as the filter would carry the output; the output itself
// jumps onto the prediction (where TUIO's coasted cursor goes), and back behind the body when
// it is seen again: across a zone's edge that was an exit and a re-entry.
void carryPathOn(LidarTrack &t, const LidarDetectionSettings &in, double te)
{
    if (!in.oneEuroEnabled) {
        t.pathX = t.x;
        t.pathY = t.y;
        return;
    }
    stepPath(t, smoothingFactor(in.minimumCutoff + in.beta * std::hypot(t.derivativeX, t.derivativeY), te), te);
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
// Seen in part for longer than passing behind someone takes, a body has really got smaller
// (one who crouches): from then on its parts wear the whole size down over about a second,
// and it is soon taken whole again.
constexpr double kWholeSizeKeepSeconds = 3.0;
constexpr double kWholeSizeForgetSeconds = 1.0;
// Whole views' velocity is averaged over about this: long enough to quiet one frame's noise,
// short enough to follow someone who turns round.
constexpr double kWholeVelocitySeconds = 0.35;

double towards(double from, double to, double te, double seconds)
{
    return from + (to - from) * std::min(1.0, te / seconds);
}

// How far a whole view's size may stray from the whole size.
double wholeSizeSpread(const LidarTrack &t)
{
    return kScanSizeNoise + kSwingAllowance * t.sizeSwing;
}

bool seenInPart(const LidarTrack &t, const LidarCluster &c)
{
    return c.size < t.wholeSize - wholeSizeSpread(t);
}

// A track seen whole at less than this (one leg, or a sliver of someone coming out from behind
// another) may be part of a person, whose legs together or width reach it.
constexpr double kSmallestWhole = 0.35; // metres

// A part of the body or all of it, by the size tolerance, but no more: two bodies merged, or
// someone beside it.
bool noLargerThanWhole(const LidarTrack &t, const LidarCluster &c, double sizeTolerance)
{
    const double whole = std::max(t.wholeSize > 0.0 ? t.wholeSize : t.size, kSmallestWhole);
    return c.size <= whole * (1.0 + sizeTolerance) + wholeSizeSpread(t);
}

// Whole views teach the whole size, how far it swings and how the body moves; parts wear the
// whole size down only once they have lasted.
void learnWholeSize(LidarTrack &t, const LidarCluster &c, bool inPart, double te)
{
    if (inPart) {
        t.partSeconds += te;
        if (t.partSeconds > kWholeSizeKeepSeconds)
            t.wholeSize = towards(t.wholeSize, c.size, te, kWholeSizeForgetSeconds);
        return;
    }
    t.partSeconds = 0.0;
    t.sizeSwing = std::max(c.size - t.wholeSize, towards(t.sizeSwing, 0.0, te, kSwingSeconds));
    t.wholeSize = towards(t.wholeSize, c.size, te, kWholeSizeSeconds);
    t.wholeVx = towards(t.wholeVx, t.vx, te, kWholeVelocitySeconds);
    t.wholeVy = towards(t.wholeVy, t.vy, te, kWholeVelocitySeconds);
}

// Seen in part or not at all, a body goes on as its whole views showed it going.
void goOnAsSeenWhole(LidarTrack &t)
{
    t.vx = t.wholeVx;
    t.vy = t.wholeVy;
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
    // among the confirmed tracks by position alone, for a cluster no larger than the body whole.
    // *tooLarge tells whether a confirmed track's gate held a cluster larger than its body.
    const auto cheapest = [&](const LidarCluster &c, bool bySize, bool *tooLarge = nullptr) {
        qsizetype best = -1;
        double bestCost = 0.0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const LidarTrack &t = tracks[i];
            if (taken[std::size_t(i)] || (!bySize && t.id < 0))
                continue;
            const bool wholeOrLess = bySize || noLargerThanWhole(t, c, s.sizeTolerance);
            const double dist = std::hypot(c.x - t.x, c.y - t.y);
            // The speed term grows with the frames coasted, as the speed bound does: a body
            // hidden for a second strays from the coast by more than a frame's step.
            const double gate = std::min(s.maximumSpeed * te * (t.missedFrames + 1) + s.matchDistance,
                                         std::hypot(t.vx, t.vy) * s.adaptiveFactor * (t.missedFrames + 1)
                                             + s.matchDistance);
            const double sizeDiff = bySize ? std::abs(c.size - t.size) / std::max(t.size, 0.05) : 0.0;
            if (!(dist <= gate) || !(sizeDiff <= s.sizeTolerance))
                continue;
            if (!wholeOrLess) {
                if (tooLarge)
                    *tooLarge = true;
                continue;
            }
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
    constexpr qsizetype kNone = -1, kMerged = -2;
    std::vector<qsizetype> winner(std::size_t(clusters.size()), kNone);
    for (qsizetype k = 0; k < clusters.size(); ++k)
        winner[std::size_t(k)] = cheapest(clusters[k], true);
    // A body seen in part (going behind another, or coming out) changes its size beyond the
    // tolerance: a confirmed track that no cluster of its size took keeps one no larger than
    // the body whole, or the body would become a second cursor. A larger one is bodies merged
    // (someone beside the body): their tracks coast, and it starts no third cursor.
    for (qsizetype k = 0; k < clusters.size(); ++k) {
        if (winner[std::size_t(k)] >= 0)
            continue;
        bool tooLarge = false;
        winner[std::size_t(k)] = cheapest(clusters[k], false, &tooLarge);
        if (winner[std::size_t(k)] < 0 && tooLarge)
            winner[std::size_t(k)] = kMerged;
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
                goOnAsSeenWhole(t);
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
        if (winner[std::size_t(k)] == kMerged)
            continue;
        LidarTrack t;
        t.x = c.x;
        t.y = c.y;
        t.filteredX = t.previousX = t.pathX = c.x;
        t.filteredY = t.previousY = t.pathY = c.y;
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
        // Coasting at its whole views' velocity: the last frame's, one frame's noise or the
        // first of going behind someone, sent hidden cursors a metre astray within a second.
        goOnAsSeenWhole(t);
        t.partSeconds += te;
        t.filteredX = t.previousX = t.x;
        t.filteredY = t.previousY = t.y;
        t.derivativeX = t.vx / te;
        t.derivativeY = t.vy / te;
        carryPathOn(t, s, te);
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
