#pragma once
// One lidar tab: its sensors, masks, guide images, trigger zones and TUIO region object,
// the merge of the sensors' latest scans into one frame (one merge task at a time on the
// thread pool), and the trigger-zone events of the merged frames.
#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/TriggerZones.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class LidarScanWidget;
class QLabel;
class QUdpSocket;
template <typename T>
class QFutureWatcher;

class LidarTab : public QWidget {
    Q_OBJECT // for the translation context; the tab has no signals or slots

public:
    explicit LidarTab(QWidget *parent = nullptr);
    ~LidarTab() override;

    // The processing timer's tick: merges when a scan arrived or a merge was asked for
    // while one ran.
    void processingTick();

protected:
    // Safe at any rate: while a merge runs it only marks the frame pending.
    void updateCombinedScanFrame();
    void handleCombinedFrame(QFutureWatcher<CombinedResult> *watcher, const SelectionTarget &target);
    void sendTriggerZoneEvent(const LidarTriggerZone &zone, int trackId, const QString &event);
    // Copies of the sensors as the merge and the gizmo see them, in list order.
    QList<SensorSnapshot> sensorSnapshots() const;

public:
    // State, open to the tab's other files and to the tests.
    std::vector<std::unique_ptr<LidarSensorObject>> sensors;
    QList<LidarCurveObject> masks;
    QList<LidarGuideImageObject> guideImages;
    QList<LidarTriggerZone> triggerZones;
    QList<LidarGuideImageSource> referenceGuides;
    int selectedSensorIndex = -1;
    int selectedCurveIndex = -1;
    int selectedZoneIndex = -1;
    int selectedGuideImageIndex = -1;
    QSet<int> selectedObjectIds;
    bool scanFramePending = false;
    bool mergeRunning = false;
    int tuioObjectId = -1;
    bool tuioObjectExists = false;
    bool tuioObjectSelected = false;
    bool tuioObjectVisible = true;
    QSizeF tuioBaseSize = QSizeF(10.0, 10.0);
    int tuioReferenceGuideId = -1;
    int sensorIdCounter = kFirstLidarSensorId;
    int objectIdCounter = kFirstLidarObjectId;

    LidarScanWidget *scanView = nullptr;
    QUdpSocket *triggerZoneSocket = nullptr;
    // Placed by the page: "Detected objects (count)" and the sensor's point count.
    QLabel *detectedObjectsLabel = nullptr;
    QLabel *pointsLabel = nullptr;
};
