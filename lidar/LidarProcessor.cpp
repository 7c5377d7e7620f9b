/*
 * Turns the newest sensor scans into merged points, tracks and zone events on a thread of its own.
 * The public methods queue their change with post() and return; the engine applies the changes one
 * at a time, so its members need no lock. Scans come another way, through the inbox, which threads
 * share behind a mutex. A pass runs from the timer when scans to merge have changed, or after
 * requestPass(), and its frame is queued to the thread of `context`.
 */
#include "lidar/LidarProcessor.h"

#include "lidar/TriggerZones.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>
#include <numbers>

namespace {

constexpr double kSimulatedRingRadius = 0.002;
constexpr int kDefaultIntervalMs = 33;

} // namespace

// Each object brings as many points as a cluster needs. With minimumPoints 4 they lie at 0, 90,
// 180 and 270 degrees, each 0.002 from the centre; 0 or less still gives one point.
QList<QPointF> withSimulatedObjects(QList<QPointF> points, const QList<QPointF> &centres, int minimumPoints)
{
    const int ring = std::max(minimumPoints, 1);
    for (const QPointF &centre : centres) {
        for (int k = 0; k < ring; ++k) {
            const double a = 2.0 * std::numbers::pi * k / ring;
            points.append(centre + kSimulatedRingRadius * QPointF(std::cos(a), std::sin(a)));
        }
    }
    return points;
}

// Makes `source` the only one whose scans are taken for this sensor. The flag is set if an old
// scan was dropped, so the next take() passes the removal on.
void LidarScanInbox::open(int sensorId, quintptr source)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sources.insert(sensorId, source);
    m_changed |= m_scans.remove(sensorId) > 0;
}

void LidarScanInbox::close(int sensorId)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sources.remove(sensorId);
    m_changed |= m_scans.remove(sensorId) > 0;
}

// Keeps just the latest scan per sensor: of three stored between two passes the third counts.
// value() gives 0 for a sensor that is not open, so a source's number has to be nonzero for the
// check to refuse it.
void LidarScanInbox::store(int sensorId, quintptr source, QList<QPointF> points, QList<int> qualities)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sources.value(sensorId) != source)
        return;
    m_scans.insert(sensorId, Scan{std::move(points), std::move(qualities)});
    m_changed = true;
}

void LidarScanInbox::clear(int sensorId, quintptr source)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sources.value(sensorId) != source)
        return;
    m_changed |= m_scans.remove(sensorId) > 0;
}

// Reading and resetting the flag under one lock loses no scan stored meanwhile. Without a change
// `*scans` is left as it was, so the caller keeps its last copy.
bool LidarScanInbox::take(QHash<int, Scan> *scans)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const bool changed = m_changed;
    m_changed = false;
    if (changed)
        *scans = m_scans;
    return changed;
}

// The processor's state, on its thread. Every member is touched only there.
class LidarProcessor::Engine : public QObject {
public:
    Engine(std::shared_ptr<LidarScanInbox> inbox, std::shared_ptr<TuioSender> sender, QObject *context,
           std::function<void(const LidarProcessedFrame &)> onFrame)
        : inbox(std::move(inbox)), sender(std::move(sender)), context(context), onFrame(std::move(onFrame))
    {
    }

    // Runs on the engine's thread, as the timer and the socket have to be created on the thread
    // that uses them.
    void start()
    {
        udpSocket = new QUdpSocket(this);
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, [this] { tick(); });
        timer->start();
    }

    void setInterval(int ms)
    {
        interval = std::max(ms, 1);
        if (timer)
            timer->setInterval(interval);
    }

    void tick()
    {
        // Taken even when a pass is pending: this resets the inbox's flag, and the scans are then
        // at hand for a merge set later.
        const bool scansChanged = inbox->take(&scans);
        // Without a merge the sensors' scans have nothing to change.
        if (!pending && !(scansChanged && frameInput))
            return;
        pending = false;
        pass();
    }

    // Asked for: a pass at once, after whatever else is queued, so that the requests of one
    // burst of edits make one pass.
    void request(quint64 number)
    {
        // The latest number wins: requests 7 and 8 made before the queued call runs give one pass,
        // whose frame carries 8.
        requested = number;
        pending = true;
        if (passQueued)
            return;
        passQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                passQueued = false;
                if (!pending)
                    return;
                pending = false;
                inbox->take(&scans);
                pass();
            },
            Qt::QueuedConnection);
    }

    void pass()
    {
        LidarProcessedFrame frame;
        frame.request = requested;
        QList<QPointF> points = directPoints;
        bool track = true;
        if (frameInput) {
            CombinedFrameInput input = *frameInput;
            for (SensorSnapshot &sensor : input.sensors) {
                const auto scan = scans.constFind(sensor.id);
                sensor.points = scan != scans.cend() ? scan->points : QList<QPointF>();
                sensor.qualities = scan != scans.cend() ? scan->qualities : QList<int>();
            }
            // A tab without sensors has cleared its tracks and tracks nothing.
            track = !input.sensors.isEmpty();
            frame.combined = buildCombinedFrame(std::move(input));
            frame.merged = true;
            points = frame.combined.detectionPoints;
        }
        // When this is skipped, the tracks stay as they are and still go into the zones and the
        // frame.
        if (detectionEnabled && track) {
            DetectionJobInput job;
            job.points = withSimulatedObjects(std::move(points), simulatedPoints, settings.clusterMinimumPoints);
            job.tracks = tracks;
            job.nextTrackId = nextTrackId;
            job.settings = settings;
            job.scanRateHz = scanRateHz;
            job.tuioSend = tuio.send;
            job.host = tuio.target.host;
            job.port = tuio.target.port;
            job.flipX = tuio.flipX;
            job.flipY = tuio.flipY;
            job.region = tuio.region;
            job.sender = sender;
            job.generation = generation;
            const LidarDetectionResult result = runDetectionJob(std::move(job));
            tracks = result.tracks;
            nextTrackId = result.nextTrackId;
        }

        // Zones follow the tracks' paths, which a coast does not make jump.
        QList<TrackPosition> positions;
        for (const LidarTrack &t : std::as_const(tracks)) {
            if (t.id >= 0)
                positions.append(TrackPosition{t.id, QPointF(t.pathX, t.pathY)});
        }
        const TriggerZoneEvaluation evaluation = evaluateTriggerZones(zones, positions);
        zones = evaluation.zones;
        for (const TriggerZoneEvent &event : evaluation.events)
            sendTriggerZoneEvent(zones[event.zoneIndex], event.trackId, event.event, this, udpSocket);
        for (const LidarTriggerZone &zone : std::as_const(zones))
            frame.zoneOccupants.insert(zone.id, zone.occupants);

        frame.tracks = tracks;
        frame.nextTrackId = nextTrackId;
        frame.generation = generation;
        // The receiver gets its own copy on the thread of `context`, which has to outlive the
        // processor, as the engine uses the pointer up to its last pass.
        QMetaObject::invokeMethod(
            context, [onFrame = onFrame, frame = std::move(frame)] { onFrame(frame); }, Qt::QueuedConnection);
    }

    // Zones are matched by id and take over the engine's occupants, not the caller's, so that
    // editing a zone does not empty it; a zone with a new id starts empty.
    void setZones(QList<LidarTriggerZone> next)
    {
        for (LidarTriggerZone &zone : next) {
            zone.occupants.clear();
            for (const LidarTriggerZone &old : std::as_const(zones)) {
                if (old.id == zone.id)
                    zone.occupants = old.occupants;
            }
        }
        zones = std::move(next);
    }

    std::shared_ptr<LidarScanInbox> inbox;
    std::shared_ptr<TuioSender> sender;
    QObject *context = nullptr;
    std::function<void(const LidarProcessedFrame &)> onFrame;
    QTimer *timer = nullptr;
    QUdpSocket *udpSocket = nullptr;
    int interval = kDefaultIntervalMs;

    bool pending = false;
    bool passQueued = false;
    quint64 requested = 0;
    QHash<int, LidarScanInbox::Scan> scans;
    std::optional<CombinedFrameInput> frameInput;
    QList<QPointF> directPoints;
    QList<QPointF> simulatedPoints;
    bool detectionEnabled = true;
    LidarDetectionSettings settings;
    double scanRateHz = 0.0;
    LidarTuioSettings tuio;
    QList<LidarTriggerZone> zones;
    QList<LidarTrack> tracks;
    int nextTrackId = 1;
    qint64 generation = 0;
};

LidarProcessor::LidarProcessor(QObject *context, std::function<void(const LidarProcessedFrame &)> onFrame)
    : m_thread(new QThread), m_engine(new Engine(m_inbox, m_sender, context, std::move(onFrame))),
      m_interval(kDefaultIntervalMs)
{
    m_thread->setObjectName(QStringLiteral("LidarProcessor"));
    m_engine->moveToThread(m_thread);
    m_thread->start();
    // Queued before anything a caller can post, so the timer and socket exist when later changes
    // run.
    post([](Engine &e) { e.start(); });
}

LidarProcessor::~LidarProcessor()
{
    // The engine and its sockets go on their own thread as it ends.
    m_engine->deleteLater();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Changes run in the order they were posted. The setters do not ask for a pass themselves, so a
// change shows at the next pass, whatever causes it.
template <typename Change>
void LidarProcessor::post(Change change)
{
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, change = std::move(change)]() mutable { change(*engine); }, Qt::QueuedConnection);
}

void LidarProcessor::setInterval(int ms)
{
    m_interval = std::max(ms, 1);
    post([ms = m_interval](Engine &e) { e.setInterval(ms); });
}

void LidarProcessor::setFrameInput(CombinedFrameInput input)
{
    post([input = std::move(input)](Engine &e) mutable { e.frameInput = std::move(input); });
}

void LidarProcessor::setDetectionPoints(QList<QPointF> points)
{
    post([points = std::move(points)](Engine &e) mutable { e.directPoints = std::move(points); });
}

void LidarProcessor::setDetection(bool enabled, const LidarDetectionSettings &settings)
{
    post([enabled, settings](Engine &e) {
        e.detectionEnabled = enabled;
        e.settings = settings;
    });
}

void LidarProcessor::setScanRate(double hz)
{
    post([hz](Engine &e) { e.scanRateHz = hz; });
}

void LidarProcessor::setSimulatedPoints(QList<QPointF> centres)
{
    post([centres = std::move(centres)](Engine &e) mutable { e.simulatedPoints = std::move(centres); });
}

void LidarProcessor::setTuio(const LidarTuioSettings &tuio)
{
    post([tuio](Engine &e) { e.tuio = tuio; });
}

void LidarProcessor::setZones(QList<LidarTriggerZone> zones)
{
    post([zones = std::move(zones)](Engine &e) mutable { e.setZones(std::move(zones)); });
}

// Later frames carry the new generation, so one computed before the clearing can be told by its
// older number. nextTrackId is not reset.
void LidarProcessor::clearTracks(qint64 generation)
{
    post([generation](Engine &e) {
        e.tracks.clear();
        e.generation = generation;
    });
}

// A track exactly at `reach` goes too: with the point at (0, 0) and reach 5, one filtered to (3,
// 4) is dropped.
void LidarProcessor::dropTracksNear(const QPointF &point, double reach, qint64 generation)
{
    post([point, reach, generation](Engine &e) {
        e.tracks.removeIf([&](const LidarTrack &track) {
            return std::hypot(track.filteredX - point.x(), track.filteredY - point.y()) <= reach;
        });
        e.generation = generation;
    });
}

// Changes posted before this call are in place when the request runs. Since requests are merged,
// the answer may be a frame with a higher number, so a caller has to wait for this number or more.
quint64 LidarProcessor::requestPass()
{
    const quint64 request = ++m_requests;
    post([request](Engine &e) { e.request(request); });
    return request;
}
