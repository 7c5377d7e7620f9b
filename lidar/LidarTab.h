#pragma once
// One lidar tab: the page with its property column (Add Object buttons, the Selected
// Object panel, the object list, one panel per object kind, the Point Detection panel)
// beside the scan view; its sensors, masks, guide images, trigger zones and TUIO region
// object; and the selection that list, view and panels share. What the merge of the
// sensors' newest scans needs goes to the scan view's processor, which merges, tracks and
// sends the trigger-zone events at the processing rate. GUI thread only.
#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/LidarTabSettings.h"
#include "lidar/LidarTabWidgets.h"
#include "lidar/TriggerZones.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class LayerListWidget;
class LidarScanWidget;
class LidarTransformPanel;
class LidarWorkerThread;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
struct SharedGuideTexture;
struct LidarProcessedFrame;

// Object-list row flags: a row with none of them set is a sensor row.
inline constexpr int kLidarMaskRole = Qt::UserRole + 10;
inline constexpr int kLidarGuideImageRole = Qt::UserRole + 11;
inline constexpr int kLidarTuioRole = Qt::UserRole + 12;
inline constexpr int kLidarZoneRole = Qt::UserRole + 13;

// The focus is in a line edit or a spin box, where the tab's single-key shortcuts
// must leave the keys to the field.
bool lidarTabFocusInTextField();

class LidarTab : public QWidget {
    Q_OBJECT // for the translation context; the tab has no signals or slots

public:
    explicit LidarTab(QWidget *parent = nullptr);
    ~LidarTab() override;

    // max(1, round(1000 / rate)) ms for the "Processing rate (Hz)" value: the rate of the
    // view's processor.
    void updateProcessingInterval();
    void setGuideImageCallback(std::function<void(LidarTab *)> callback);

    // Object list and selection.
    void refreshObjectList();
    void setSelectedObjectIds(const QSet<int> &ids, int currentId);
    void selectCurveObject(int index);
    void updateObjectPanels();
    void scrollToSelectedPanel();
    void updateGuideImagePanel();
    void applyGuideImagePanel();
    void renameSelectedCurveObject(const QString &text);
    void selectObjectFromList(QListWidgetItem *current);
    void syncSelectionFromList();
    void applyObjectItemChange(QListWidgetItem *item);
    void reorderSensorsFromList();
    void selectObjectFromView(bool isCurveObject, int objectId);
    // The object becomes the one current and selected object, its panel shown; -1 clears.
    void makeObjectCurrent(bool isCurveObject, int objectId);
    // The id of the object whose panel is shown; -1 when none.
    int currentObjectId() const;
    void selectObjectsFromRect(const QSet<int> &ids, bool additive);
    void transformModeShortcutSlot(int mode);
    void toggleTransformHandleSpaceSlot();
    // -1 none, 0 translate, 1 rotate, 2 scale; the buttons and the view follow.
    void setTransformMode(int mode);

    // Adding and deleting.
    void addRectangleObject();
    void addCircleObject();
    void addCurveObject();
    void addTriggerZone();
    void addTuioObject();
    void addGuideImageObject(const QString &name, const QImage &image, int sourceId, double widthMetres,
                             double heightMetres, const QPointF &centre, const QString &sourceFilePath,
                             const QSharedPointer<SharedGuideTexture> &renderSource);
    void addImageFiles();
    void addDroppedImageFiles(const QStringList &files, const QPoint &position);
    void addRplidarSensor(const QJsonObject &settings);
    void addHokuyoSensor(const QJsonObject &settings);
    void addVisioscanSensor(const QJsonObject &settings);
    void deleteSelectedObjects();
    void updateConnectionFields();

    // Mask, zone, guide-image and TUIO region panels.
    void updateMaskPanel();
    void chooseMaskColor();
    void setSelectedMaskInverse(bool inverse);
    void continueDrawingSelectedMask();
    void applyTriggerZonePanel();
    void renameSelectedSensor(const QString &text);
    void setReferenceGuides(const QList<LidarGuideImageSource> &guides);
    void refreshTuioReferenceCombo();
    void applyTuioReference(bool fitRegion);
    void resetTuioRegion(bool keepCenter);
    void updateTuioRegionPanel();
    void applyTuioRegionPanel();

    // Sensor settings, connection and status.
    // Commits the sensor panel into the selected sensor's settings.
    void saveSelectedSensorSettings();
    void loadSelectedSensorSettings();
    void selectSensor(int index);
    void updateConnectionControls(bool connected);
    void connectSelectedSensor();
    void connectButtonClickedSlot();
    void applySensorStatus(int sensorId, const QString &status, bool connected);
    void applySensorScan(int sensorId, const QList<QPointF> &points, const QList<int> &qualities);
    void applyScanModes(int sensorId, const QList<LidarScanModeEntry> &modes);
    void applyMotorSpeedRange(int sensorId, int controlKind, int minimum, int maximum, int defaultSpeed, bool hz);
    bool hasAutoConnectSensors();
    void startAutoConnectSensors();
    void refreshSerialPorts();
    void choosePointColor();
    void toggleSelectedObjectsVisible();
    void toggleSelectedSensorPoints();
    // Sets the worker's stop flag and waits up to waitMs; a worker whose thread still runs
    // then is released when it finishes, never destroyed while it runs.
    static void stopSensorWorker(LidarSensorObject &sensor, int waitMs);
    // The same for several sensors at once: every stop flag first, then one wait of at most
    // waitMs for all of them together. With release set, a worker still running afterwards is
    // detached from its sensor and goes when its thread ends; without, it stays with its
    // sensor. True when every worker ended.
    static bool stopSensorWorkers(const QList<LidarSensorObject *> &stopping, int waitMs, bool release);

    // Object transforms: the gizmo, the transform panel and the mask's own fields.
    void transformSelection(int mode, int axis, const QPointF &delta, double metresPerPixel);
    void applyTransformPanelValues(double x, double y, double rotationDeg, double scaleX, double scaleY);
    void applyMaskTransformFields();

    // The tab's whole state as stored in the project file.
    QJsonObject settingsJson();
    void applySettingsJson(const QJsonObject &settings);

    // Undo and redo by whole-state snapshots.
    void clearUndoHistory();
    QJsonObject captureUndoState();
    void beginUndoStep();
    void commitUndoStep();
    bool undo();
    bool redo();
    bool restoreUndoState(const QJsonObject &snapshot);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The tab's own clipboard.
    void copySelection();
    void pasteClipboard();

    // Hands the processor the tab's side of the merge (sensors, masks, zones); the frame is
    // made at its next tick. Safe at any rate: calls between two ticks make one frame.
    void updateCombinedScanFrame();

    // Sensor search and network settings (lidar/netsetup holds the devices' side).
    // "Search LiDAR": found sensors are added and connect by themselves 150 ms later.
    void runLidarSearch();
    // "Sensor Network Settings...": the settings dialog of the selected sensor's family; an
    // acknowledged write moves the sensor object to the new address.
    void openSensorNetworkSettings();

protected:
    // A frame of the processor, after the view took it: the zones' occupants and the labels.
    void applyProcessedFrame(const LidarProcessedFrame &frame);
    // Copies of the sensors (without points) as the merge and the gizmo see them, in list order.
    QList<SensorSnapshot> sensorSnapshots() const;

    // Page construction, in the order the constructor runs it.
    void buildAddObjectBox();
    void buildDetectionPanels();
    void buildTriggerZonePanel();
    void buildSensorPanel();
    void buildMaskPanel();
    void buildGuideImagePanel();
    void buildSelectedObjectPanel();
    void connectDetectionPanels();
    void connectObjectPanels();
    void createShortcuts();

    // The handlers of the Point Detection and TUIO panels.
    void applyDetectionPanel();
    void applyTuioOutputPanel();
    // UDP outputs go to IP addresses only: a name in the TUIO or a UDP zone's address field
    // is refused with a line under the field. While typing, a warning only goes away.
    void updateHostWarnings(bool typing = false);
    void applyPinWarpEnabled(bool enabled);
    void resetPinGrid();

    // What the adders share.
    void addClosedMask(const QString &shape, const QString &namePattern, const QList<CurveMaskPoint> &points);
    void addSensor(const QString &type, const QJsonObject &settings);
    void addSensorRecord(const LidarSensorRecord &sensor);
    // New ids for a sensor and for any other object; see lidarNewId.
    int newSensorId();
    int newObjectId();
    QSet<int> heldObjectIds() const;
    // "RPLIDAR %1", "Hokuyo %1" or "VISIOSCAN %1" by the settings' sensor_type.
    static QString sensorNamePattern(const QString &type);
    void fillTriggerZonePanel(const LidarTriggerZone &zone);
    void workerFinishedSlot(int sensorId, LidarWorkerThread *worker);
    LidarSensorObject *sensorById(int id) const;
    void applyPointColorButton(const QColor &colour);
    // The undo restore's steps for the sensors; false when a worker did not stop in time.
    bool restoreSnapshotSensors(const QJsonObject &snapshot, QList<int> *reconnect);
    bool swapUndoState(QList<QJsonObject> &from, QList<QJsonObject> &to);
    void undoShortcutSlot(bool redoStep);
    void showGuideImagePanelOnly();
    void hideKindPanels();
    // Tells the view the TUIO object's state with the given selected flag.
    void pushTuioState(bool selected);
    void giveViewFocus(Qt::FocusReason reason = Qt::OtherFocusReason);

    bool sensorCurrent() const;
    bool maskCurrent() const;
    bool guideImageCurrent() const;
    // The guide image's transform box rows; its third row is the size.
    TransformBoxFields guideImageTransformFields() const;
    bool zoneCurrent() const;
    int selectedGuideImageId() const;
    int selectedCurveId() const;
    int selectedZoneId() const;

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
    int tuioObjectId = -1;
    bool tuioObjectExists = false;
    bool tuioObjectSelected = false;
    bool tuioObjectVisible = true;
    QSizeF tuioBaseSize = QSizeF(10.0, 10.0);
    int tuioReferenceGuideId = -1;
    int sensorIdCounter = kFirstLidarSensorId;
    int objectIdCounter = kFirstLidarObjectId;
    bool panelUpdating = false; // the sensor panel is being filled
    bool maskPanelUpdating = false;
    bool guideImagePanelUpdating = false;
    bool tuioPanelUpdating = false;
    int transformMode = 0;
    std::function<void(LidarTab *)> guideImageCallback;
    bool restoringSnapshot = false;
    QList<QJsonObject> undoStack;
    QList<QJsonObject> redoStack;
    QJsonObject pendingUndoState;
    bool undoStepPending = false;
    QTimer *undoCommitTimer = nullptr;
    QJsonArray clipboardEntries;

    LidarScanWidget *scanView = nullptr;

    // The property column.
    QScrollArea *propertyScrollArea = nullptr;
    QWidget *propertyColumn = nullptr;
    QGroupBox *addObjectBox = nullptr;
    QGroupBox *selectedObjectBox = nullptr;
    QGroupBox *layersBox = nullptr;
    LayerListWidget *objectList = nullptr;
    LidarTransformPanel *transformPanel = nullptr;

    // Add Object.
    QPushButton *addVisioscanSensorButton = nullptr;
    QPushButton *addRplidarSensorButton = nullptr;
    QPushButton *addHokuyoSensorButton = nullptr;
    QPushButton *addRectangleMaskButton = nullptr;
    QPushButton *addCircleMaskButton = nullptr;
    QPushButton *addCurveMaskButton = nullptr;
    QPushButton *addTuioButton = nullptr;
    QPushButton *addImageButton = nullptr;
    QPushButton *addTriggerZoneButton = nullptr;
    QPushButton *addGuideImageButton = nullptr;
    QPushButton *searchLidarButton = nullptr;

    // Point Detection.
    QGroupBox *detectionPanel = nullptr;
    QFormLayout *detectionForm = nullptr;
    QCheckBox *showCentersCheck = nullptr;
    QLabel *detectedObjectsLabel = nullptr;
    QSpinBox *processingRateSpin = nullptr;
    QDoubleSpinBox *clusterDistanceSpin = nullptr;
    QSpinBox *minimumPointsSpin = nullptr;
    QDoubleSpinBox *predictionDistanceSpin = nullptr;
    QDoubleSpinBox *maximumSpeedSpin = nullptr;
    QDoubleSpinBox *adaptiveFactorSpin = nullptr;
    QDoubleSpinBox *sizeToleranceSpin = nullptr;
    QSpinBox *maximumMissingSpin = nullptr;
    QSpinBox *confirmationSpin = nullptr;
    QDoubleSpinBox *processNoiseSpin = nullptr;
    QDoubleSpinBox *measurementNoiseSpin = nullptr;
    QCheckBox *oneEuroCheck = nullptr;
    QDoubleSpinBox *minimumCutoffSpin = nullptr;
    QDoubleSpinBox *betaSpin = nullptr;
    QDoubleSpinBox *derivativeCutoffSpin = nullptr;

    // TUIO.
    QGroupBox *tuioPanel = nullptr;
    QFormLayout *tuioForm = nullptr;
    QCheckBox *tuioSendCheck = nullptr;
    QLineEdit *tuioHostEdit = nullptr;
    QLabel *tuioHostWarning = nullptr; // shown while the address is not one
    QSpinBox *tuioPortSpin = nullptr;
    QComboBox *tuioReferenceCombo = nullptr;
    QPushButton *tuioFitReferenceButton = nullptr;
    QCheckBox *tuioFlipXCheck = nullptr;
    QCheckBox *tuioFlipYCheck = nullptr;
    QCheckBox *pinWarpEnableCheck = nullptr;
    QCheckBox *pinWarpShowCheck = nullptr;
    QSpinBox *pinColumnsSpin = nullptr;
    QSpinBox *pinRowsSpin = nullptr;
    QPushButton *pinWarpResetButton = nullptr;

    // Trigger Zone.
    QGroupBox *zonePanel = nullptr;
    QLineEdit *zoneNameEdit = nullptr;
    QCheckBox *zoneEnabledCheck = nullptr;
    QComboBox *zoneProtocolCombo = nullptr;
    QLineEdit *zoneHostEdit = nullptr;
    QLabel *zoneHostWarning = nullptr;
    QSpinBox *zonePortSpin = nullptr;
    QDoubleSpinBox *zoneRadiusSpin = nullptr;

    // Sensor.
    QGroupBox *sensorPanel = nullptr;
    QFormLayout *sensorForm = nullptr;
    QLineEdit *sensorNameEdit = nullptr;
    QCheckBox *sensorAutoConnectCheck = nullptr;
    QComboBox *sensorConnectionCombo = nullptr;
    QComboBox *sensorSerialPortCombo = nullptr;
    QPushButton *sensorSerialRefreshButton = nullptr;
    QComboBox *sensorBaudRateCombo = nullptr;
    QLineEdit *sensorHostEdit = nullptr;
    QSpinBox *sensorNetworkPortSpin = nullptr;
    QPushButton *sensorNetworkSettingsButton = nullptr;
    QComboBox *sensorScanModeCombo = nullptr;
    QCheckBox *sensorForceScanCheck = nullptr;
    QLabel *sensorMotorSpeedLabel = nullptr;
    QSpinBox *sensorMotorSpeedSpin = nullptr;
    QDoubleSpinBox *sensorMinimumRangeSpin = nullptr;
    QDoubleSpinBox *sensorMaximumRangeSpin = nullptr;
    QSpinBox *sensorMinimumQualitySpin = nullptr;
    QPushButton *sensorConnectButton = nullptr;
    QGroupBox *hardwareInfoBox = nullptr;
    QLabel *sensorHardwareLabel = nullptr;
    QLabel *sensorStatusLabel = nullptr;
    QLabel *pointsLabel = nullptr; // the sensor's point count, written by the merge
    QDoubleSpinBox *sensorPointSizeSpin = nullptr;
    QCheckBox *sensorShowLinesCheck = nullptr;
    QCheckBox *sensorFlipXCheck = nullptr;
    QCheckBox *sensorFlipYCheck = nullptr;
    QPushButton *sensorPointColorButton = nullptr;
    QGroupBox *sensorTransformBox = nullptr;
    TransformBoxFields sensorTransform;
    QPushButton *sensorModeButtons[3] = {nullptr, nullptr, nullptr};

    // Mask.
    QGroupBox *maskPanel = nullptr;
    QLabel *maskNameLabel = nullptr;
    QLineEdit *maskNameEdit = nullptr;
    QPushButton *maskColorButton = nullptr;
    QCheckBox *maskInverseCheck = nullptr;
    QPushButton *maskContinueDrawingButton = nullptr;
    QGroupBox *maskTransformBox = nullptr;
    TransformBoxFields maskTransform;
    QPushButton *maskModeButtons[3] = {nullptr, nullptr, nullptr};

    // Guide Image.
    QGroupBox *guideImagePanel = nullptr;
    QFormLayout *guideImageForm = nullptr;
    QLabel *guideImageNameLabel = nullptr;
    QLineEdit *guideImageNameEdit = nullptr;
    QDoubleSpinBox *guideImagePositionXSpin = nullptr;
    QDoubleSpinBox *guideImagePositionYSpin = nullptr;
    QDoubleSpinBox *guideImageWidthSpin = nullptr;
    QDoubleSpinBox *guideImageHeightSpin = nullptr;
    QDoubleSpinBox *guideImageRotationSpin = nullptr;
    QDoubleSpinBox *guideImageOpacitySpin = nullptr;
    QGroupBox *guideImageTransformBox = nullptr;
    QPushButton *guideImageModeButtons[3] = {nullptr, nullptr, nullptr};

    // TUIO region Transform box.
    QGroupBox *tuioTransformBox = nullptr;
    TransformBoxFields tuioTransform;
    QPushButton *tuioModeButtons[3] = {nullptr, nullptr, nullptr};
};

// The sensor's detail label: its detail text, the motor range when known, the lost
// connections and the scan rate.
QString sensorStatusDetails(const LidarSensorObject *sensor);
// Counts one scan into the sensor's rate window, whose timer shows elapsedMs; a window of
// 500 ms or more sets the rate and returns true, and the caller restarts the window.
bool countScanForRate(int *scansInWindow, double *rateHz, qint64 elapsedMs);

// The name row of the Guide Image panel: a read-only path for an image file that has one,
// the editable name otherwise.
void updateGuideImageNameField(QLabel *label, QLineEdit *field, const LidarGuideImageObject &object);
