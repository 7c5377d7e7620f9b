// Detection and tracking of combined frames: clusters and their medians, confirmation,
// coasting and loss of tracks, the association gate, and a moving object followed over
// many frames.
#include <QtTest>

#include "lidar/LidarTracking.h"
#include "lidar/TuioOutput.h"
#include "tests/lidar/lidar_test_support.h"

#include <algorithm>
#include <cmath>

namespace {

// The job with confirmation 1, so every cluster becomes a track with an id at once.
DetectionJobInput clusteringJob(const QList<QPointF> &points, double distance, int minimumPoints)
{
    DetectionJobInput input;
    input.points = points;
    input.settings.clusterDistance = distance;
    input.settings.clusterMinimumPoints = minimumPoints;
    input.settings.confirmationScans = 1;
    return input;
}

QList<QPointF> trackPositions(const QList<LidarTrack> &tracks)
{
    QList<QPointF> positions;
    for (const LidarTrack &t : tracks)
        positions << QPointF(t.x, t.y);
    return positions;
}

QList<int> trackIds(const QList<LidarTrack> &tracks)
{
    QList<int> ids;
    for (const LidarTrack &t : tracks)
        ids << t.id;
    return ids;
}

// Runs frames one after the other, each job starting from the previous result.
struct Tracker {
    DetectionJobInput input;
    LidarDetectionResult last;

    LidarDetectionResult frame(const QList<QPointF> &points)
    {
        input.points = points;
        last = runDetectionJob(input);
        input.tracks = last.tracks;
        input.nextTrackId = last.nextTrackId;
        return last;
    }
};

} // namespace

Q_DECLARE_METATYPE(DetectionJobInput)
Q_DECLARE_METATYPE(QList<LidarTrack>)

class TestLidarTracking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clusters_data();
    void clusters();
    void confirmation_data();
    void confirmation();
    void tentativeTrackVanishesAtFirstMiss();
    void confirmedTrackCoastsThenGoes();
    void coastingGate_data();
    void coastingGate();
    void zonePathOfACoast();
    void association_data();
    void association();
    void sizeChange_data();
    void sizeChange();
    void oneMatchedFrame_data();
    void oneMatchedFrame();
    void partOfABody_data();
    void partOfABody();
    void bodyThatGotSmaller();
    void hiddenWalkerCoastsAtTheirPace_data();
    void hiddenWalkerCoastsAtTheirPace();
    void movingObjectKeepsItsId();
    void walkerFollowed_data();
    void walkerFollowed();
    void resultCarriesTheInputState();
};

void TestLidarTracking::clusters_data()
{
    QTest::addColumn<DetectionJobInput>("input");
    QTest::addColumn<QList<QPointF>>("centres");
    QTest::addColumn<QList<double>>("sizes");

    QTest::newRow("two points exactly the distance apart")
        << clusteringJob({QPointF(0, 0), QPointF(0.5, 0)}, 0.5, 2) << QList<QPointF>{QPointF(0.5, 0)}
        << QList<double>{0.5};
    QTest::newRow("two points just beyond it")
        << clusteringJob({QPointF(0, 0), QPointF(0.5001, 0)}, 0.5, 1)
        << QList<QPointF>{QPointF(0, 0), QPointF(0.5001, 0)} << QList<double>{0, 0};

    QList<QPointF> chain;
    for (int i = 0; i <= 25; ++i)
        chain << QPointF(0.4 * i, 0.1 * (i % 2));
    QTest::newRow("a long chain over many cells is one cluster")
        << clusteringJob(chain, 0.5, 3) << QList<QPointF>{QPointF(5.2, 0.1)} << QList<double>{std::hypot(10.0, 0.1)};

    // Grown from both ends towards the middle: the join happens late, across two roots.
    QList<QPointF> twoEnds = {QPointF(0, 0), QPointF(3.2, 0), QPointF(0.4, 0), QPointF(2.8, 0), QPointF(0.8, 0),
                              QPointF(2.4, 0), QPointF(1.2, 0), QPointF(2.0, 0), QPointF(1.6, 0)};
    QTest::newRow("chain joined in the middle")
        << clusteringJob(twoEnds, 0.45, 1) << QList<QPointF>{QPointF(1.6, 0)} << QList<double>{3.2};

    QTest::newRow("median is element floor(n/2) on each axis")
        << clusteringJob({QPointF(0.3, 0.1), QPointF(0.1, 0.4), QPointF(0.4, 0.2), QPointF(0.2, 0.3)}, 0.5, 3)
        << QList<QPointF>{QPointF(0.3, 0.3)} << QList<double>{std::hypot(0.3, 0.3)};
    QTest::newRow("odd count takes the middle value")
        << clusteringJob({QPointF(0.05, 0.9), QPointF(0.0, 1.0), QPointF(0.3, 0.95)}, 0.5, 3)
        << QList<QPointF>{QPointF(0.05, 0.95)} << QList<double>{std::hypot(0.3, 0.1)};
    QTest::newRow("too few points make no cluster")
        << clusteringJob({QPointF(0, 0), QPointF(0.1, 0)}, 0.5, 3) << QList<QPointF>() << QList<double>();
    QTest::newRow("points on both sides of zero")
        << clusteringJob({QPointF(-0.05, -0.05), QPointF(0.05, 0.05), QPointF(-0.05, 0.05)}, 0.12, 3)
        << QList<QPointF>{QPointF(-0.05, 0.05)} << QList<double>{std::hypot(0.1, 0.1)};
}

void TestLidarTracking::clusters()
{
    QFETCH(DetectionJobInput, input);
    QFETCH(QList<QPointF>, centres);
    QFETCH(QList<double>, sizes);

    const LidarDetectionResult r = runDetectionJob(input);
    COMPARE_POINTS(trackPositions(r.tracks), centres);
    QCOMPARE(r.tracks.size(), sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i)
        QVERIFY2(std::abs(r.tracks[i].size - sizes[i]) < 1e-9, qPrintable(QString::number(r.tracks[i].size)));
}

void TestLidarTracking::confirmation_data()
{
    QTest::addColumn<int>("confirmationScans");
    QTest::addColumn<QList<int>>("idPerFrame");
    QTest::newRow("confirmed in its first frame") << 1 << QList<int>{1, 1, 1};
    QTest::newRow("confirmed in its second frame") << 2 << QList<int>{-1, 1, 1};
    QTest::newRow("confirmed in its third frame") << 3 << QList<int>{-1, -1, 1};
}

void TestLidarTracking::confirmation()
{
    QFETCH(int, confirmationScans);
    QFETCH(QList<int>, idPerFrame);
    Tracker tracker;
    tracker.input.settings.confirmationScans = confirmationScans;
    for (const int expected : idPerFrame) {
        const LidarDetectionResult r = tracker.frame(objectPoints(QPointF(1, 1)));
        QCOMPARE(trackIds(r.tracks), QList<int>{expected});
    }
    QCOMPARE(tracker.last.nextTrackId, 2);
}

void TestLidarTracking::tentativeTrackVanishesAtFirstMiss()
{
    Tracker tracker;
    QCOMPARE(trackIds(tracker.frame(objectPoints(QPointF(1, 1))).tracks), QList<int>{-1});
    QVERIFY(tracker.frame({}).tracks.isEmpty());
    // A new object later starts tentative again; no id was spent on the lost one.
    tracker.frame(objectPoints(QPointF(1, 1)));
    QCOMPARE(trackIds(tracker.frame(objectPoints(QPointF(1, 1))).tracks), QList<int>{1});
}

// A confirmed track coasts at the velocity its whole views showed, not at its last frame's
// (one frame's noise, or the first of it going behind someone), and goes after the hold frames.
void TestLidarTracking::confirmedTrackCoastsThenGoes()
{
    Tracker tracker;
    tracker.input.settings.confirmationScans = 1;
    tracker.input.settings.holdFrames = 3;
    tracker.input.settings.oneEuroEnabled = false;
    LidarTrack moving = trackAt(4, 0, 0);
    moving.vx = 0.16;
    moving.wholeVx = 0.1;
    tracker.input.tracks = {moving};
    tracker.input.nextTrackId = 5;

    double x = 0.16; // the first coasted frame is the prediction made before the miss was known
    for (int missed = 1; missed <= 3; ++missed, x += 0.1) {
        const LidarDetectionResult r = tracker.frame({});
        QCOMPARE(r.tracks.size(), 1);
        const LidarTrack &t = r.tracks[0];
        QCOMPARE(t.id, 4);
        QCOMPARE(t.missedFrames, missed);
        QCOMPARE(t.hits, 0);
        QVERIFY2(std::abs(t.x - x) < 1e-12, qPrintable(QString::number(t.x)));
        QCOMPARE(t.vx, 0.1);
        // The output is the coasted position, where TUIO sends the cursor.
        QCOMPARE(t.filteredX, t.x);
        QVERIFY(std::abs(t.derivativeX - 0.1 / 0.05) < 1e-9);
    }
    QVERIFY(tracker.frame({}).tracks.isEmpty());
    QCOMPARE(tracker.last.nextTrackId, 5);
}

// The speed term of a track's gate grows with the frames it coasted, as the maximum-speed term
// does: hidden for a second, a walker strays from the coast by more than one frame's step.
void TestLidarTracking::coastingGate_data()
{
    QTest::addColumn<int>("missedFrames");
    QTest::addColumn<double>("ahead"); // metres past the prediction
    QTest::addColumn<bool>("taken");
    // 1.2 m/s at 40 Hz, match distance 0.1 m, adaptive factor 1.5: 0.145 m seen every frame.
    QTest::newRow("seen last frame: 0.14 m") << 0 << 0.14 << true;
    QTest::newRow("seen last frame: 0.3 m is outside") << 0 << 0.3 << false;
    QTest::newRow("coasted 10 frames: 0.55 m") << 10 << 0.55 << true;
    QTest::newRow("coasted 10 frames: 0.65 m is outside") << 10 << 0.65 << false;
}

void TestLidarTracking::coastingGate()
{
    QFETCH(int, missedFrames);
    QFETCH(double, ahead);
    QFETCH(bool, taken);
    LidarTrack walker = trackAt(1, 0, 2.0, 0.14);
    walker.vx = walker.wholeVx = 1.2 / 40.0;
    walker.missedFrames = missedFrames;
    DetectionJobInput input;
    input.scanRateHz = 40.0;
    input.settings.matchDistance = 0.1;
    input.settings.holdFrames = 40;
    input.points = objectPoints(QPointF(walker.vx + ahead, 2.0));
    input.tracks = {walker};
    input.nextTrackId = 9;
    const LidarDetectionResult r = runDetectionJob(input);
    QCOMPARE(trackIds(r.tracks), taken ? QList<int>{1} : (QList<int>{-1, 1}));
}

void TestLidarTracking::association_data()
{
    QTest::addColumn<DetectionJobInput>("input");
    QTest::addColumn<bool>("matched");

    const auto job = [&](const QPointF &clusterCentre, const LidarTrack &track, double arm = 0.05) {
        DetectionJobInput input;
        input.points = objectPoints(clusterCentre, arm);
        input.tracks = {track};
        input.nextTrackId = 9;
        input.settings.matchDistance = 0.5;
        input.settings.maximumSpeed = 10.0;
        return input;
    };
    const LidarTrack still = trackAt(1, 0, 0, 0.14);

    QTest::newRow("stationary track takes a cluster at the match distance") << job(QPointF(0.5, 0), still) << true;
    QTest::newRow("stationary track refuses a cluster just beyond it") << job(QPointF(0.51, 0), still) << false;
    {
        DetectionJobInput input = job(QPointF(0.5, 0), still);
        input.settings.maximumSpeed = 100.0;
        QTest::newRow("a higher maximum speed does not widen a stationary gate") << input << true;
        input.points = objectPoints(QPointF(0.6, 0));
        QTest::newRow("a higher maximum speed still refuses beyond the match distance") << input << false;
    }

    const LidarTrack small = trackAt(1, 0, 0, 0.2);
    QTest::newRow("a cluster 45 % larger matches") << job(QPointF(0, 0), small, 0.29 / std::sqrt(8.0)) << true;

    // A fast track: the maximum-speed term decides, with Te = 1 / rate.
    LidarTrack fast = trackAt(1, 0, 0, 0.14);
    fast.vx = 1.0;
    const auto gateJob = [&](double ahead, double scanRate) {
        DetectionJobInput input = job(QPointF(1.0 + ahead, 0), fast);
        input.settings.maximumSpeed = 2.0;
        input.settings.matchDistance = 0.1;
        input.scanRateHz = scanRate;
        return input;
    };
    QTest::newRow("no rate: Te 0.05 s, gate 0.2 m, 0.19 m ahead matches") << gateJob(0.19, 0.0) << true;
    QTest::newRow("no rate: 0.21 m ahead is outside") << gateJob(0.21, 0.0) << false;
    QTest::newRow("1 Hz counts as no rate") << gateJob(0.21, 1.0) << false;
    QTest::newRow("10 Hz: Te 0.1 s, gate 0.3 m") << gateJob(0.21, 10.0) << true;
}

void TestLidarTracking::association()
{
    QFETCH(DetectionJobInput, input);
    QFETCH(bool, matched);
    const LidarDetectionResult r = runDetectionJob(input);
    if (matched) {
        QCOMPARE(trackIds(r.tracks), QList<int>{1});
        QCOMPARE(r.tracks[0].hits, 4);
        QCOMPARE(r.tracks[0].missedFrames, 0);
    } else {
        // A new tentative track, and the old one coasting.
        QCOMPARE(trackIds(r.tracks), (QList<int>{-1, 1}));
        QCOMPARE(r.tracks[1].missedFrames, 1);
    }
    QCOMPARE(r.nextTrackId, 9);
}

void TestLidarTracking::sizeChange_data()
{
    QTest::addColumn<QList<LidarTrack>>("tracks");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("size");
    QTest::addColumn<QList<int>>("ids"); // of the result, in order; 9 is the next id
    QTest::addColumn<bool>("taken");     // the first of them took the cluster

    LidarTrack tentative = trackAt(-1, 0, 0, 0.2);
    tentative.hits = 1;
    const LidarTrack confirmed = trackAt(1, 0, 0, 0.2);
    QTest::newRow("a tentative track refuses a cluster 75 % larger, which starts a new one")
        << QList<LidarTrack>{tentative} << QPointF(0, 0) << 0.35 << QList<int>{-1} << false;
    QTest::newRow("a tentative track takes one 45 % larger") << QList<LidarTrack>{tentative} << QPointF(0, 0) << 0.29
                                                             << QList<int>{9} << true;
    // A body coming out from behind another, or going behind it.
    QTest::newRow("a confirmed track keeps a cluster 75 % larger that no track of its size takes")
        << QList<LidarTrack>{confirmed} << QPointF(0.1, 0) << 0.35 << QList<int>{1} << true;
    QTest::newRow("and one a quarter of its size") << QList<LidarTrack>{confirmed} << QPointF(0.1, 0) << 0.05
                                                   << QList<int>{1} << true;
    QTest::newRow("but not one beyond its gate") << QList<LidarTrack>{confirmed} << QPointF(0.51, 0) << 0.35
                                                 << (QList<int>{-1, 1}) << false;
    QTest::newRow("a farther track of the cluster's size goes first")
        << QList<LidarTrack>{trackAt(1, 0, 0, 0.6), trackAt(2, 0.3, 0, 0.2)} << QPointF(0.05, 0) << 0.2
        << (QList<int>{2, 1}) << true;
    // Someone 0.4 m wide whole, seen in part (behind someone) until now.
    LidarTrack inPart = trackAt(1, 0, 0, 0.15);
    inPart.wholeSize = 0.4;
    QTest::newRow("a body seen in part is taken whole again") << QList<LidarTrack>{inPart} << QPointF(0.1, 0) << 0.4
                                                              << QList<int>{1} << true;
    LidarTrack whole = inPart;
    whole.size = 0.4;
    QTest::newRow("but two bodies merged are no part of it: it coasts, and they make no third cursor")
        << QList<LidarTrack>{whole} << QPointF(0.1, 0) << 0.9 << QList<int>{1} << false;
    LidarTrack beside = whole;
    beside.id = 2;
    beside.x = beside.filteredX = beside.previousX = 0.5;
    QTest::newRow("nor in the gates of both their tracks")
        << QList<LidarTrack>{whole, beside} << QPointF(0.25, 0) << 1.0 << (QList<int>{1, 2}) << false;
}

// The size tolerance tells objects apart; a confirmed track no cluster of its size took
// keeps one in its gate that is part of its body, or all of it, but no more: merged bodies
// leave their tracks coasting.
void TestLidarTracking::sizeChange()
{
    QFETCH(QList<LidarTrack>, tracks);
    QFETCH(QPointF, centre);
    QFETCH(double, size);
    QFETCH(QList<int>, ids);
    QFETCH(bool, taken);
    DetectionJobInput input;
    input.points = objectPoints(centre, size / std::sqrt(8.0));
    input.tracks = tracks;
    input.nextTrackId = 9;
    const LidarDetectionResult r = runDetectionJob(input);
    QCOMPARE(trackIds(r.tracks), ids);
    const auto before = std::find_if(tracks.cbegin(), tracks.cend(), [&](const LidarTrack &t) { return t.id == ids.first(); });
    if (before == tracks.cend())
        return;
    if (taken) {
        // The match is a match like any other: the track's size follows the cluster.
        QCOMPARE(r.tracks[0].missedFrames, 0);
        QVERIFY(std::abs(r.tracks[0].size - (0.3 * size + 0.7 * before->size)) < 1e-9);
    } else {
        for (const LidarTrack &t : r.tracks)
            QCOMPARE(t.missedFrames, t.id < 0 ? 0 : 1);
    }
}

void TestLidarTracking::oneMatchedFrame_data()
{
    QTest::addColumn<double>("processNoise");
    QTest::addColumn<double>("measurementNoise");
    QTest::addColumn<double>("minimumCutoff");
    QTest::addColumn<double>("beta");
    QTest::addColumn<double>("derivativeCutoff");
    // x, y, vx, vy, p00, p01, p10, p11, size, derivative x and y, filtered x and y: worked
    // by hand from the prediction, the Kalman update, the size smoothing and the One Euro step.
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("defaults") << 0.02 << 0.08 << 1.0 << 0.05 << 1.0
                              << QList<double>{0.244285714286, 0.096190476190, 0.157142857143, 0.038095238095,
                                               0.076952380952, 0.026666666667, 0.030476190476, 0.253333333333,
                                               0.182426406871, 1.928908068887, 0.459900563518, 0.062702200648,
                                               0.024689755421};
    QTest::newRow("more process noise, a strong beta")
        << 0.5 << 0.08 << 1.0 << 1.0 << 1.0
        << QList<double>{0.245348837209, 0.096899224806, 0.146511627907, 0.031007751938, 0.077519379845,
                         0.021705426357, 0.024806201550, 0.782945736434, 0.182426406871, 1.933991013177,
                         0.463289193044, 0.118810585721, 0.046923612054};
    QTest::newRow("derivative cut-off apart from the minimum cut-off")
        << 0.02 << 0.3 << 0.5 << 0.05 << 5.0
        << QList<double>{0.230603448276, 0.087068965517, 0.151724137931, 0.034482758621, 0.261206896552,
                         0.090517241379, 0.103448275862, 0.278620689655, 0.182426406871, 3.207030017908,
                         1.064009698371, 0.040046609358, 0.015120402038};
}

// One frame of a moving track whose covariance has four different entries: every field the
// frame writes, so that each coefficient of the filters shows.
void TestLidarTracking::oneMatchedFrame()
{
    QFETCH(double, processNoise);
    QFETCH(double, measurementNoise);
    QFETCH(double, minimumCutoff);
    QFETCH(double, beta);
    QFETCH(double, derivativeCutoff);
    QFETCH(QList<double>, expected);
    LidarTrack track = trackAt(1, 0, 0, 0.2);
    track.vx = 0.1;
    track.p00 = 1.0;
    track.p01 = 0.2;
    track.p10 = 0.3;
    track.p11 = 0.5;
    track.derivativeX = 1.0;
    DetectionJobInput input;
    input.points = objectPoints(QPointF(0.25, 0.1)); // size 0.1 x sqrt(2)
    input.tracks = {track};
    LidarDetectionSettings &s = input.settings;
    s.processNoise = processNoise;
    s.measurementNoise = measurementNoise;
    s.minimumCutoff = minimumCutoff;
    s.beta = beta;
    s.derivativeCutoff = derivativeCutoff;
    const LidarDetectionResult r = runDetectionJob(input);
    QCOMPARE(r.tracks.size(), 1);
    const LidarTrack &t = r.tracks[0];
    const QList<double> actual = {t.x,    t.y,          t.vx,         t.vy,        t.p00,       t.p01,      t.p10,
                                  t.p11,  t.size,       t.derivativeX, t.derivativeY, t.filteredX, t.filteredY};
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(actual[i] - expected[i]) < 1e-9,
                 qPrintable(QStringLiteral("field %1: %2, not %3").arg(i).arg(actual[i], 0, 'g', 12).arg(expected[i])));
    QCOMPARE(t.previousX, t.x);
    QCOMPARE(t.previousY, t.y);
}

void TestLidarTracking::partOfABody_data()
{
    QTest::addColumn<LidarTrack>("track");
    QTest::addColumn<double>("clusterX");
    QTest::addColumn<double>("clusterSize");
    QTest::addColumn<bool>("part");
    QTest::addColumn<double>("nearestX"); // of the body's possible centres, for a part

    // Someone 0.4 m wide walking right at 0.25 m/s (40 scans a second), at x = 0 after this
    // frame's prediction; the one in front hides their left side, so what is seen lies right.
    LidarTrack person = trackAt(1, -0.25 / 40.0, 3.0, 0.4);
    person.vx = person.wholeVx = 0.25 / 40.0;
    person.wholeSize = 0.4;
    person.sizeSwing = 0.01;
    QTest::newRow("half of them, its centre within their reach: held at the prediction")
        << person << 0.1 << 0.2 << true << 0.0;
    QTest::newRow("half of them, farther off: moved as far as they must have")
        << person << 0.2 << 0.2 << true << 0.1;
    QTest::newRow("a sliver at their right edge") << person << 0.19 << 0.02 << true << 0.0;
    // The frame before, the first of going behind, disturbed the velocity (its visible side
    // shrank): the part goes on as the whole views showed it going.
    LidarTrack disturbed = person;
    disturbed.vx = 3.0 * person.vx;
    disturbed.x = disturbed.filteredX = disturbed.previousX = -disturbed.vx;
    QTest::newRow("half of them after a disturbed frame") << disturbed << 0.1 << 0.2 << true << 0.0;
    QTest::newRow("a little smaller, as the scan's noise makes it: whole") << person << 0.01 << 0.37 << false << 0.0;
    QTest::newRow("larger: whole") << person << 0.1 << 0.6 << false << 0.0;
    LidarTrack legs = person;
    legs.sizeSwing = 0.15; // striding
    QTest::newRow("legs together, of a size that swings: whole") << legs << 0.1 << 0.2 << false << 0.0;
}

// A cluster clearly smaller than its body seen whole shows part of it: its centre's shift is no
// motion of the body, so the track learns no velocity from it and measures the body's nearest
// possible centre; whole views update as ever.
void TestLidarTracking::partOfABody()
{
    QFETCH(LidarTrack, track);
    QFETCH(double, clusterX);
    QFETCH(double, clusterSize);
    QFETCH(bool, part);
    QFETCH(double, nearestX);
    DetectionJobInput input;
    input.scanRateHz = 40.0;
    input.points = objectPoints(QPointF(clusterX, 3.0), clusterSize / std::sqrt(8.0));
    input.tracks = {track};
    const LidarDetectionResult r = runDetectionJob(input);
    QCOMPARE(trackIds(r.tracks), QList<int>{1});
    const LidarTrack &t = r.tracks[0];
    const double predicted = track.x + track.vx;
    // The smoothed size follows every match.
    QVERIFY(std::abs(t.size - (0.3 * clusterSize + 0.7 * track.size)) < 1e-9);
    if (!part) {
        QVERIFY2(t.vx > track.vx, qPrintable(QString::number(t.vx)));
        QVERIFY(t.x > predicted);
        return;
    }
    QCOMPARE(t.vx, track.wholeVx);
    QCOMPARE(t.vy, track.wholeVy);
    if (nearestX == predicted) {
        QCOMPARE(t.x, predicted);
    } else {
        QVERIFY2(t.x > predicted && t.x <= nearestX + 1e-12, qPrintable(QString::number(t.x)));
    }
    QVERIFY(std::abs(t.y - 3.0) < 1e-12);
    // A part leaves the whole size as it was, until parts have lasted longer than passing
    // behind someone takes.
    QCOMPARE(t.wholeSize, 0.4);
}

// Someone who really got smaller (crouching) is seen in part at first, longer than passing
// behind someone takes, and whole again a few seconds later: then the track learns their motion
// again.
void TestLidarTracking::bodyThatGotSmaller()
{
    Tracker tracker;
    tracker.input.scanRateHz = 40.0;
    LidarTrack person = trackAt(1, 0.0, 3.0, 0.4);
    person.wholeSize = 0.4;
    tracker.input.tracks = {person};
    for (int f = 1; f <= 320; ++f) {
        const LidarDetectionResult r = tracker.frame(objectPoints(QPointF(0.25 * f / 40.0, 3.0), 0.2 / std::sqrt(8.0)));
        QCOMPARE(trackIds(r.tracks), QList<int>{1});
        if (f == 100) {
            QCOMPARE(r.tracks[0].vx, 0.0);
            QCOMPARE(r.tracks[0].wholeSize, 0.4);
        }
    }
    const LidarTrack &t = tracker.last.tracks[0];
    QVERIFY2(std::abs(t.vx * 40.0 - 0.25) < 0.05, qPrintable(QString::number(t.vx * 40.0)));
    QVERIFY2(std::abs(t.wholeSize - 0.2) < 0.01, qPrintable(QString::number(t.wholeSize)));
}

// While a track coasts, its output jumps onto the prediction, where TUIO sends the coasted
// cursor; the path trigger zones follow goes on smoothly, and someone walking never steps back
// along it, also when seen again behind where the coast went. Who turns round is followed.
void TestLidarTracking::zonePathOfACoast()
{
    Tracker tracker;
    tracker.input.scanRateHz = 40.0;
    tracker.input.settings.holdFrames = 40;
    const double step = 1.2 / 40.0;
    double x = -2.0;
    const auto seenAt = [&](double at) {
        x = at;
        const LidarDetectionResult r = tracker.frame(objectPoints(QPointF(x, 2.0)));
        return r.tracks.value(0);
    };
    LidarTrack t;
    for (int f = 0; f < 60; ++f)
        t = seenAt(x + step);
    QVERIFY(t.id >= 0);
    QCOMPARE(t.pathX, t.filteredX); // seen all along, the path is the output
    QVERIFY2(t.x - t.filteredX > 0.05, qPrintable(QString::number(t.x - t.filteredX)));

    double path = t.pathX;
    for (int k = 0; k < 10; ++k) {
        t = tracker.frame({}).tracks.value(0);
        QCOMPARE(t.missedFrames, k + 1);
        QCOMPARE(t.filteredX, t.x);
        QVERIFY2(t.pathX > path && t.pathX - path < 1.5 * step, qPrintable(QString::number(t.pathX - path)));
        path = t.pathX;
    }

    double output = t.filteredX;
    bool outputStepsBack = false;
    t = seenAt(t.x - 0.15);
    for (int f = 0; f < 40; ++f) {
        QCOMPARE(t.missedFrames, 0);
        outputStepsBack = outputStepsBack || t.filteredX < output;
        output = t.filteredX;
        QVERIFY2(t.pathX >= path - 1e-12, qPrintable(QStringLiteral("scan %1: %2 back").arg(f).arg(path - t.pathX)));
        path = t.pathX;
        t = seenAt(x + step);
    }
    QVERIFY(outputStepsBack);

    const double farthest = t.pathX;
    for (int f = 0; f < 60; ++f)
        t = seenAt(x - step);
    QVERIFY2(t.pathX < farthest - 0.5, qPrintable(QString::number(farthest - t.pathX)));
}

namespace {

// Two people walking to and fro on parallel lines in front of a Hokuyo at the origin, turning
// together, the near one passing in front of the far one in the middle of every leg.
struct TwoWalkers {
    double nearY, nearHalfSpan, nearSpeed, nearWidth;
    double farY, farSpeed, farWidth;
    bool sameWay;

    double legSeconds() const { return 2.0 * nearHalfSpan / nearSpeed; }
    QPointF nearAt(double t) const { return QPointF(toAndFro(t, -nearHalfSpan, nearHalfSpan, nearSpeed), nearY); }
    QPointF farAt(double t) const
    {
        const double half = nearHalfSpan * farSpeed / nearSpeed;
        return QPointF(toAndFro(t + (sameWay ? 0.0 : legSeconds()), -half, half, farSpeed), farY);
    }
};

} // namespace

Q_DECLARE_METATYPE(TwoWalkers)

void TestLidarTracking::hiddenWalkerCoastsAtTheirPace_data()
{
    QTest::addColumn<TwoWalkers>("walk");
    QTest::newRow("same way at 0.77 m/s") << TwoWalkers{2.81, 2.13, 0.77, 0.37, 3.76, 0.77, 0.37, true};
    QTest::newRow("same way, the far one at twice the speed") << TwoWalkers{2.59, 1.06, 0.48, 0.31, 3.91, 0.96, 0.38, true};
    QTest::newRow("same way at 0.69 and 0.81 m/s") << TwoWalkers{2.05, 1.1, 0.69, 0.35, 3.69, 0.81, 0.34, true};
    QTest::newRow("the other way at 0.42 m/s") << TwoWalkers{2.68, 1.96, 0.42, 0.46, 4.46, 0.41, 0.32, false};
}

// The far walker, hidden behind the near one (fewer than three of their points seen) for less
// than Maximum missing, is coasted at their own pace and stays where they can have walked to:
// the frames where their visible side shrinks, or where they and the near one are one cluster,
// teach the coast nothing.
void TestLidarTracking::hiddenWalkerCoastsAtTheirPace()
{
    QFETCH(TwoWalkers, walk);
    Tracker tracker;
    tracker.input.scanRateHz = 40.0;
    tracker.input.settings.holdFrames = 40;
    int farId = -1, blind = 0, coasted = 0;
    QPointF lastSeen;
    double worstPace = 0.0, worstPlace = 0.0;
    QString worst;
    const int frames = int(31 * walk.legSeconds() * 40.0);
    for (int f = 0; f < frames; ++f) {
        const double t = f / 40.0;
        const QPointF far = walk.farAt(t);
        const QList<QPointF> points =
            discScanPoints({ScanDisc{walk.nearAt(t), walk.nearWidth / 2.0}, ScanDisc{far, walk.farWidth / 2.0}});
        const int farPoints = int(std::count_if(points.cbegin(), points.cend(), [&](const QPointF &p) {
            return QLineF(p, far).length() < walk.farWidth / 2.0 + 0.01;
        }));
        const LidarDetectionResult r = tracker.frame(points);
        blind = farPoints < 3 ? blind + 1 : 0;
        const auto toFar = [&](const LidarTrack &track) {
            return std::max(0.0, QLineF(QPointF(track.filteredX, track.filteredY), far).length() - walk.farWidth / 2.0);
        };
        if (blind == 0) {
            lastSeen = far;
            const LidarTrack *nearest = nullptr;
            for (const LidarTrack &track : r.tracks) {
                if (track.id >= 0 && (!nearest || toFar(track) < toFar(*nearest)))
                    nearest = &track;
            }
            farId = nearest && toFar(*nearest) < 0.3 ? nearest->id : -1;
            continue;
        }
        if (t < walk.legSeconds() || farId < 0)
            continue; // the first leg teaches the tracks
        const auto coasting = std::find_if(r.tracks.cbegin(), r.tracks.cend(), [&](const LidarTrack &track) { return track.id == farId; });
        QVERIFY2(coasting != r.tracks.cend(), qPrintable(QStringLiteral("%1 s: track %2 gone, hidden %3 s").arg(t).arg(farId).arg(blind / 40.0)));
        ++coasted;
        const double pace = std::abs(coasting->vx * 40.0 - (walk.farAt(t + 0.0125).x() - walk.farAt(t - 0.0125).x()) * 40.0);
        const double place = toFar(*coasting) - QLineF(far, lastSeen).length();
        if (pace > worstPace || place > worstPlace)
            worst = QStringLiteral("at %1 s, hidden %2 s: %3 m/s off their pace, %4 m past their travel")
                        .arg(t).arg(blind / 40.0).arg(pace, 0, 'f', 2).arg(place, 0, 'f', 2);
        worstPace = std::max(worstPace, pace);
        worstPlace = std::max(worstPlace, place);
    }
    QVERIFY2(coasted > 200, qPrintable(QString::number(coasted)));
    QVERIFY2(worstPace <= 0.45 && worstPlace <= 0.2, qPrintable(worst));
}

// An object walking at 1.2 m/s through 60 frames at 20 Hz keeps one id; the Kalman velocity
// settles on its speed and the smoothed position trails it (the One Euro lag is about 0.18 m).
void TestLidarTracking::movingObjectKeepsItsId()
{
    Tracker tracker;
    tracker.input.scanRateHz = 20.0;
    const double step = 1.2 / 20.0;
    QSet<int> ids;
    for (int f = 0; f < 60; ++f) {
        const QPointF centre(-2.0 + step * f, 0.5);
        const LidarDetectionResult r = tracker.frame(objectPoints(centre, 0.1));
        QCOMPARE(r.tracks.size(), 1);
        if (r.tracks[0].id >= 0)
            ids.insert(r.tracks[0].id);
        if (f >= 40) {
            const LidarTrack &t = r.tracks[0];
            QVERIFY2(std::abs(t.vx - step) < 0.01, qPrintable(QString::number(t.vx)));
            QVERIFY2(t.filteredX < centre.x() && t.filteredX > centre.x() - 0.25,
                     qPrintable(QString::number(t.filteredX - centre.x())));
            QVERIFY(std::abs(t.filteredY - 0.5) < 0.05);
        }
    }
    QCOMPARE(ids, QSet<int>{1});
}

// A walk through the Hokuyo's view, 40 scans a second: a person seen from above, or at leg
// height two legs whose feet swing along the walk, each standing still at the end of its
// swing while the other passes it (one cluster whose size swings from one leg to a stride
// apart, or at a small cluster distance two clusters at the longest strides).
struct Walk {
    QPointF start;
    double headingDeg = 0; // 0 across the sensor's view, 90 straight away from it
    double speed = 1.2;    // metres per second
    bool legs = false;

    QPointF direction() const
    {
        const double a = qDegreesToRadians(headingDeg);
        return QPointF(std::cos(a), std::sin(a));
    }
    QPointF centre(double t) const { return start + direction() * (speed * t); }
    QList<ScanDisc> discs(double t) const
    {
        if (!legs)
            return {ScanDisc{centre(t), 0.2}};
        constexpr double kStridePeriod = 1.05, kHalfHips = 0.09, kLeg = 0.06;
        const QPointF along = direction(), side(-along.y(), along.x());
        const double swing = speed * kStridePeriod / (2.0 * M_PI) * std::sin(2.0 * M_PI * t / kStridePeriod);
        return {ScanDisc{centre(t) + along * swing + side * kHalfHips, kLeg},
                ScanDisc{centre(t) - along * swing - side * kHalfHips, kLeg}};
    }
};
Q_DECLARE_METATYPE(Walk)

void TestLidarTracking::walkerFollowed_data()
{
    QTest::addColumn<Walk>("walk");
    QTest::addColumn<double>("clusterDistance");
    QTest::addColumn<bool>("oneId");
    // The cursor trails the body (One Euro lag) and sits on its near side; these bounds are
    // within 2 % of what the tracking gave before it told a body seen in part.
    QTest::addColumn<double>("maximumLag");   // metres behind along the walk, mean
    QTest::addColumn<double>("maximumError"); // metres from the centre, root mean square

    QTest::newRow("a person across at 1.2 m/s") << Walk{QPointF(-3.5, 2.5), 0, 1.2, false} << 0.5 << true << 0.126 << 0.222;
    QTest::newRow("a person away at 1.2 m/s") << Walk{QPointF(0.7, 1.0), 90, 1.2, false} << 0.5 << true << 0.362 << 0.364;
    QTest::newRow("legs across at 1.3 m/s") << Walk{QPointF(-3.0, 2.0), 0, 1.3, true} << 0.5 << true << 0.156 << 0.193;
    QTest::newRow("legs across at 0.8 m/s") << Walk{QPointF(-3.0, 2.0), 0, 0.8, true} << 0.5 << true << 0.095 << 0.136;
    QTest::newRow("legs on a diagonal at 1.3 m/s") << Walk{QPointF(-2.0, 0.8), 45, 1.3, true} << 0.5 << true << 0.264 << 0.287;
    QTest::newRow("legs away at 1.3 m/s") << Walk{QPointF(0.4, 0.8), 90, 1.3, true} << 0.5 << true << 0.284 << 0.292;
    QTest::newRow("legs across at 1.3 m/s, merging and splitting") << Walk{QPointF(-3.0, 2.0), 0, 1.3, true} << 0.3 << false << 0.078 << 0.148;
    QTest::newRow("legs away at 1.3 m/s, merging and splitting") << Walk{QPointF(0.4, 0.8), 90, 1.3, true} << 0.3 << false << 0.12 << 0.174;
}

void TestLidarTracking::walkerFollowed()
{
    QFETCH(Walk, walk);
    QFETCH(double, clusterDistance);
    QFETCH(bool, oneId);
    QFETCH(double, maximumLag);
    QFETCH(double, maximumError);
    Tracker tracker;
    tracker.input.scanRateHz = 40.0;
    tracker.input.settings.clusterDistance = clusterDistance;
    const int frames = int(4.5 / walk.speed * 40.0);
    QSet<int> ids;
    double lag = 0.0, squared = 0.0;
    int measured = 0;
    for (int f = 0; f < frames; ++f) {
        const double t = f / 40.0;
        const LidarDetectionResult r = tracker.frame(discScanPoints(walk.discs(t)));
        const QPointF centre = walk.centre(t);
        const LidarTrack *nearest = nullptr;
        for (const LidarTrack &track : r.tracks) {
            if (track.id < 0)
                continue;
            ids.insert(track.id);
            if (!nearest || QLineF(QPointF(track.filteredX, track.filteredY), centre).length()
                                < QLineF(QPointF(nearest->filteredX, nearest->filteredY), centre).length())
                nearest = &track;
        }
        if (t < 1.0)
            continue; // settling
        QVERIFY2(nearest, qPrintable(QStringLiteral("frame %1: no cursor").arg(f)));
        const QPointF offset = QPointF(nearest->filteredX, nearest->filteredY) - centre;
        lag -= QPointF::dotProduct(offset, walk.direction());
        squared += QPointF::dotProduct(offset, offset);
        ++measured;
    }
    lag /= measured;
    const double error = std::sqrt(squared / measured);
    if (oneId)
        QCOMPARE(ids.size(), 1);
    QVERIFY2(lag <= maximumLag, qPrintable(QString::number(lag)));
    QVERIFY2(error <= maximumError, qPrintable(QString::number(error)));
}

void TestLidarTracking::resultCarriesTheInputState()
{
    DetectionJobInput input;
    input.nextTrackId = 17;
    input.generation = 42;
    input.sender = std::make_shared<TuioSender>();
    const LidarDetectionResult r = runDetectionJob(input);
    QCOMPARE(r.nextTrackId, 17);
    QCOMPARE(r.generation, qint64(42));
    // Nothing was sent, so the sequence did not move.
    QCOMPARE(r.frameSequence, 0);
    QCOMPARE(input.sender->nextSequence(), 0);
    QVERIFY(r.tracks.isEmpty());
}

QTEST_GUILESS_MAIN(TestLidarTracking)
#include "tst_lidartracking.moc"
