// The road of one lidar frame on one core: four sensors of 1081 points each at 40 Hz
// around a 10 m room with five people walking, two masks, a TUIO region with pin warp.
// Each frame is merged, clustered and tracked, and its TUIO bundle encoded; the tracks
// carry over from frame to frame as they do in the view.

#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTracking.h"
#include "lidar/TuioOutput.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int kSensors = 4;
constexpr int kPointsPerScan = 1081; // 270 degrees in quarter degrees
constexpr double kScanRateHz = 40.0;
constexpr int kFrames = 80;          // two seconds of scans, replayed in a loop
constexpr int kPeople = 5;
constexpr double kPersonRadius = 0.18;
constexpr double kRoomHalf = 5.0;

struct Scene {
    QList<CombinedFrameInput> frames;
};

QPointF personAt(int person, int frame)
{
    const double t = frame / kScanRateHz;
    const double phase = person * 2.0 * std::numbers::pi / kPeople;
    const double radius = 1.0 + 0.6 * person;
    const double speed = 0.5 + 0.1 * person; // rad/s
    return QPointF(radius * std::cos(phase + speed * t), radius * std::sin(phase + speed * t));
}

// Distance along a ray to the first person or the room's walls.
double castRay(const QPointF &origin, const QPointF &dir, const QList<QPointF> &people)
{
    double best = 1e9;
    for (const double wall : {-kRoomHalf - 1.0, kRoomHalf + 1.0}) {
        if (std::abs(dir.x()) > 1e-12) {
            const double t = (wall - origin.x()) / dir.x();
            if (t > 0)
                best = std::min(best, t);
        }
        if (std::abs(dir.y()) > 1e-12) {
            const double t = (wall - origin.y()) / dir.y();
            if (t > 0)
                best = std::min(best, t);
        }
    }
    for (const QPointF &c : people) {
        const QPointF oc = origin - c;
        const double b = QPointF::dotProduct(oc, dir);
        const double disc = b * b - (QPointF::dotProduct(oc, oc) - kPersonRadius * kPersonRadius);
        if (disc < 0)
            continue;
        const double t = -b - std::sqrt(disc);
        if (t > 0)
            best = std::min(best, t);
    }
    return best;
}

LidarCurveObject rectangle(const QRectF &r, bool inverse)
{
    LidarCurveObject mask;
    mask.closed = true;
    mask.inverse = inverse;
    for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        CurveMaskPoint p;
        p.anchor = p.inHandle = p.outHandle = corner;
        mask.points.append(p);
    }
    return mask;
}

Scene buildScene()
{
    Scene scene;
    // Sensors in the corners, each facing the middle of the room.
    const QList<QPointF> positions = {QPointF(-kRoomHalf, -kRoomHalf), QPointF(kRoomHalf, -kRoomHalf),
                                      QPointF(kRoomHalf, kRoomHalf), QPointF(-kRoomHalf, kRoomHalf)};
    QList<QPointF> pins = regularPinGrid(3, 3);
    pins[4] = QPointF(0.52, 0.49);
    for (int f = 0; f < kFrames; ++f) {
        QList<QPointF> people;
        for (int p = 0; p < kPeople; ++p)
            people << personAt(p, f);
        CombinedFrameInput input;
        for (int s = 0; s < kSensors; ++s) {
            const QPointF origin = positions[s];
            // Heading so that the sensor's +y axis (angle 0) points at the room centre.
            const double heading = std::atan2(-origin.y(), -origin.x()) - std::numbers::pi / 2;
            SensorSnapshot sensor;
            sensor.id = s + 1;
            sensor.name = QStringLiteral("Sensor %1").arg(s + 1);
            sensor.selected = s == 0;
            sensor.settings = QJsonObject{{"translate_x_m", origin.x()},
                                          {"translate_y_m", origin.y()},
                                          {"rotation_deg", heading * 180.0 / std::numbers::pi},
                                          {"maximum_range_m", 20.0},
                                          {"show_lines", s == 0}};
            for (int i = 0; i < kPointsPerScan; ++i) {
                // Sensor angle a (clockwise from +y), point (sin a * d, cos a * d) in its frame.
                const double a = (-135.0 + 0.25 * i) * std::numbers::pi / 180.0;
                const QPointF local(std::sin(a), std::cos(a));
                const double c = std::cos(heading), sn = std::sin(heading);
                const QPointF dir(local.x() * c - local.y() * sn, local.x() * sn + local.y() * c);
                const double d = castRay(origin, dir, people);
                sensor.points << d * local;
                sensor.qualities << 40;
            }
            input.sensors << sensor;
        }
        input.curves << rectangle(QRectF(-5.5, -5.5, 11, 11), true) // keep the room, drop the walls
                     << rectangle(QRectF(3.0, 3.0, 1.0, 1.0), false); // a pillar
        input.region = {QPointF(-4, 4), QPointF(4, 4), QPointF(4, -4), QPointF(-4, -4)};
        input.hasRegion = true;
        input.pinWarpEnabled = true;
        input.pinPoints = pins;
        scene.frames << input;
    }
    return scene;
}

const Scene &scene()
{
    static const Scene s = buildScene();
    return s;
}

DetectionJobInput detectionInput(const QList<QPointF> &points, const LidarDetectionResult &previous)
{
    DetectionJobInput input;
    input.points = points;
    input.tracks = previous.tracks;
    input.nextTrackId = previous.nextTrackId;
    input.settings.clusterDistance = 0.2;
    input.scanRateHz = kScanRateHz;
    return input;
}

const QList<QPointF> kRegion = {QPointF(-4, 4), QPointF(4, 4), QPointF(4, -4), QPointF(-4, -4)};

void mergeFrame(benchmark::State &state)
{
    const Scene &s = scene();
    int f = 0;
    qint64 points = 0;
    // The view holds the last frame until the next one replaces it.
    CombinedResult shown;
    for (auto _ : state) {
        shown = buildCombinedFrame(s.frames[f]);
        points += shown.detectionPoints.size();
        benchmark::DoNotOptimize(shown);
        f = (f + 1) % kFrames;
    }
    state.counters["detection points/frame"] = double(points) / double(state.iterations());
}

void detectAndTrack(benchmark::State &state)
{
    const Scene &s = scene();
    QList<QList<QPointF>> detection;
    for (const CombinedFrameInput &frame : s.frames)
        detection << buildCombinedFrame(frame).detectionPoints;
    LidarDetectionResult previous;
    int f = 0;
    qint64 tracks = 0;
    for (auto _ : state) {
        previous = runDetectionJob(detectionInput(detection[f], previous));
        tracks += previous.tracks.size();
        f = (f + 1) % kFrames;
    }
    state.counters["tracks/frame"] = double(tracks) / double(state.iterations());
}

void encodeTuio(benchmark::State &state)
{
    const Scene &s = scene();
    LidarDetectionResult previous;
    for (int f = 0; f < kFrames; ++f)
        previous = runDetectionJob(detectionInput(buildCombinedFrame(s.frames[f]).detectionPoints, previous));
    qint32 sequence = 0;
    for (auto _ : state) {
        QList<TuioCursor> cursors;
        tuioCursorsForTracks(previous.tracks, kRegion, false, false, kScanRateHz, &cursors);
        QByteArray bundle = encodeTuioBundle(cursors, sequence++);
        benchmark::DoNotOptimize(bundle);
    }
}

void wholeFrame(benchmark::State &state)
{
    const Scene &s = scene();
    LidarDetectionResult previous;
    int f = 0;
    qint32 sequence = 0;
    CombinedResult shown;
    for (auto _ : state) {
        shown = buildCombinedFrame(s.frames[f]);
        previous = runDetectionJob(detectionInput(shown.detectionPoints, previous));
        QList<TuioCursor> cursors;
        tuioCursorsForTracks(previous.tracks, kRegion, false, false, kScanRateHz, &cursors);
        QByteArray bundle = encodeTuioBundle(cursors, sequence++);
        benchmark::DoNotOptimize(bundle);
        f = (f + 1) % kFrames;
    }
    state.counters["points/frame"] = kSensors * kPointsPerScan;
}

} // namespace

BENCHMARK(mergeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(detectAndTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(encodeTuio)->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
