#pragma once
// The frame road of a scan view, on a thread of its own. At the processing rate it merges
// the newest scan of every sensor (or takes the detection points it was handed), tracks the
// objects, sends the frame's TUIO bundle and the trigger-zone events, and hands the frame to
// the view on the GUI thread to draw. Nothing on that road waits for the GUI thread, so a
// slow paint costs the touch stream no frame. Its state lives on its thread: the calls
// below queue their change and return at once, and are carried out in the order made.
#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/LidarTracking.h"
#include "lidar/TuioOutput.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QThread;

// The newest scan of each sensor, written by the sensors' workers and read by the
// processor, so that a scan never waits for the GUI thread on its way to the merge. Only
// the worker that was let in for a sensor may write its scans.
class LidarScanInbox {
public:
    struct Scan {
        QList<QPointF> points;
        QList<int> qualities;
    };
    // The worker known by source feeds the sensor from now on.
    void open(int sensorId, quintptr source);
    // The sensor gets no more scans, and its last one is gone.
    void close(int sensorId);
    // From the worker: the sensor's newest scan.
    void store(int sensorId, quintptr source, QList<QPointF> points, QList<int> qualities);
    // From the worker: its link is down, so the sensor shows nothing.
    void clear(int sensorId, quintptr source);
    // The newest scans; true when something changed since the last call.
    bool take(QHash<int, Scan> *scans);

private:
    std::mutex m_mutex;
    QHash<int, quintptr> m_sources;
    QHash<int, Scan> m_scans;
    bool m_changed = false;
};

// What one pass of the processor hands the view.
struct LidarProcessedFrame {
    bool merged = false;      // the sensors were merged: `combined` holds the frame
    CombinedResult combined;
    QList<LidarTrack> tracks; // after this frame
    int nextTrackId = 1;
    qint64 generation = 0;    // the view's generation the tracks belong to
    QHash<int, QSet<int>> zoneOccupants; // zone id: the confirmed tracks inside it
    quint64 request = 0;      // the last request of the view this pass has seen
};

// The TUIO part of a pass: where the bundle goes and how the region maps.
struct LidarTuioSettings {
    bool send = false; // output on, a region object, an address and a port
    TuioTarget target;
    bool flipX = false;
    bool flipY = false;
    QList<QPointF> region;
};

class LidarProcessor {
public:
    // Frames are handed to onFrame on the thread of context, while context exists.
    LidarProcessor(QObject *context, std::function<void(const LidarProcessedFrame &)> onFrame);
    // Waits for a pass that is under way; the thread is gone afterwards.
    ~LidarProcessor();
    LidarProcessor(const LidarProcessor &) = delete;
    LidarProcessor &operator=(const LidarProcessor &) = delete;

    std::shared_ptr<LidarScanInbox> inbox() const { return m_inbox; }
    std::shared_ptr<TuioSender> tuioSender() const { return m_sender; }

    // One pass every interval when a scan came or a pass was asked for.
    void setInterval(int ms);
    int interval() const { return m_interval; }
    // The tab's merge: the sensors (their points are taken from the inbox), masks and region.
    void setFrameInput(CombinedFrameInput input);
    // A view without a tab: these points are tracked.
    void setDetectionPoints(QList<QPointF> points);
    void setDetection(bool enabled, const LidarDetectionSettings &settings);
    void setScanRate(double hz);
    // Each centre becomes one object of the detection input.
    void setSimulatedPoints(QList<QPointF> centres);
    void setTuio(const LidarTuioSettings &tuio);
    // The zones' occupants are the processor's; a zone keeps its own across changes.
    void setZones(QList<LidarTriggerZone> zones);
    // The tracks are gone (the view cleared them and told the TUIO targets).
    void clearTracks(qint64 generation);
    // The tracks within reach of the point are gone at once.
    void dropTracksNear(const QPointF &point, double reach, qint64 generation);
    // A pass as soon as the changes queued before it are in (requests queued together make
    // one pass); returns the request's number.
    quint64 requestPass();

private:
    class Engine;
    template <typename Change>
    void post(Change change);

    std::shared_ptr<LidarScanInbox> m_inbox = std::make_shared<LidarScanInbox>();
    std::shared_ptr<TuioSender> m_sender = std::make_shared<TuioSender>();
    QThread *m_thread = nullptr;
    Engine *m_engine = nullptr;
    quint64 m_requests = 0;
    int m_interval;
};

// The centres' rings after the points: each centre gives minimumPoints points (at least one)
// on a circle of 2 mm, so that it forms exactly one cluster.
QList<QPointF> withSimulatedObjects(QList<QPointF> points, const QList<QPointF> &centres, int minimumPoints);
