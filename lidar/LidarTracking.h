#pragma once
// Detection and tracking of one combined frame: grid-hash clustering, cluster medians,
// greedy association with a constant-velocity Kalman filter and One Euro smoothing,
// confirmation and coasting. One job runs at a time on the thread pool; it may send the
// frame's TUIO bundle.
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>

struct LidarTrack {
    int id = -1;         // -1 while tentative
    double x = 0, y = 0; // Kalman position, metres
    double vx = 0, vy = 0; // metres per frame
    double filteredX = 0, filteredY = 0;
    // Where trigger zones see the track: the filtered output, carried on smoothly through
    // coasts (filtered jumps onto the prediction there, as TUIO's coasted cursor needs).
    double pathX = 0, pathY = 0;
    double previousX = 0, previousY = 0;
    double derivativeX = 0, derivativeY = 0; // metres per second
    bool filterInitialised = false;
    int missedFrames = 0;
    int hits = 0;
    double p00 = 1, p01 = 0, p10 = 0, p11 = 1; // covariance of (position, velocity), both axes
    double size = 0; // smoothed cluster size, metres
    // The size the body shows when seen whole, which a part of it (the rest hidden behind
    // someone) does not teach; 0 until the track has taken a cluster.
    double wholeSize = 0;
    double sizeSwing = 0; // largest recent rise of a whole view above wholeSize, metres
    double partSeconds = 0; // seen in part or not at all since the last whole view
    // The velocity whole views show, averaged over a third of a second (metres per frame):
    // what a part of the body or a coast goes on with, where one frame's velocity is mostly noise.
    double wholeVx = 0, wholeVy = 0;
};

class TuioSender;

// The detection settings of a view (clamped to their ranges by the view's setter).
struct LidarDetectionSettings {
    double clusterDistance = 0.5;  // metres; also the grid cell size
    int clusterMinimumPoints = 3;
    double matchDistance = 0.5;    // metres
    int holdFrames = 5;            // frames a confirmed track coasts
    int confirmationScans = 2;
    double processNoise = 0.02;
    double measurementNoise = 0.08;
    double maximumSpeed = 10.0;    // metres per second
    double adaptiveFactor = 1.5;
    double sizeTolerance = 0.5;    // fraction of max(size, 0.05 m)
    bool oneEuroEnabled = true;
    double minimumCutoff = 1.0;    // Hz
    double beta = 0.05;
    double derivativeCutoff = 1.0; // Hz
};

struct DetectionJobInput {
    QList<QPointF> points;
    QList<LidarTrack> tracks;
    int nextTrackId = 1;
    LidarDetectionSettings settings;
    double scanRateHz = 0.0;
    bool tuioSend = false;
    QString host;
    quint16 port = 0;
    bool flipX = false;
    bool flipY = false;
    QList<QPointF> region;
    // The view's sender, shared by all of its jobs: a number is taken only when a bundle goes
    // out, so a dropped result never makes the next bundle repeat it. None: the job makes one.
    std::shared_ptr<TuioSender> sender;
    qint64 generation = 0;
};

struct LidarDetectionResult {
    QList<LidarTrack> tracks;
    int nextTrackId = 1;
    qint32 frameSequence = 0; // the sequence the next bundle will carry
    qint64 generation = 0;
};

// A detected object of one frame.
struct LidarCluster {
    double x = 0, y = 0; // per-axis medians
    double size = 0;     // diagonal of the points' bounding box
};

// Clusters of at least minimumPoints points whose members chain within distance.
QList<LidarCluster> clusterDetectionPoints(const QList<QPointF> &points, double distance, int minimumPoints);

// The job rate: the scan rate when above 1 Hz, else 20 Hz.
double detectionRateHz(double scanRateHz);

LidarDetectionResult runDetectionJob(DetectionJobInput input);
