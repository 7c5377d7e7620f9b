#pragma once
// The calibration window of one projector of one 3D view: the options, the projector and
// target choosers, the matched-point table beside the two-pane point view, and the solve
// that turns the table into the projector's pose. The window never writes its options into
// the scene; the owner's settings callback does. Members are public so that the owner, the
// button handlers kept in their own files and the tests reach them. GUI thread only.
#include "calibration/CalibrationPointView.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "calibration/TarvolentServerLink.h"
#include "scene/core/CalibrationProjectionData.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

// One row of the matched-point table, as texts.
struct MatchRowSnapshot {
    int row = -1;
    int vertexIndex = -1;
    QString v, wx, wy, wz, ix, iy;
    bool on = true;
};

// One undoable edit of the table: the move of one image point, or a deletion of rows.
struct CalibrationPointEdit {
    enum Kind { Move = 0, Deletion = 1 };
    int kind = Move;
    int keyRow = -1;
    int keyVertex = -1;
    QString keyLabel;
    double oldX = 0.0, oldY = 0.0;
    double newX = 0.0, newY = 0.0;
    std::vector<MatchRowSnapshot> deletedRows; // ascending row order
};

// How the window's working copy of a target lies in the scene: moved by -centre, then scaled.
// A pinhole moved and scaled along sees every point at the same pixel, so a pose passes
// between the two spaces by its position alone.
struct CalibrationWorkingSpace {
    double centre[3] = {0.0, 0.0, 0.0};
    double scale = 1.0;
    D3D11SceneWidget::TransformState toWorking(D3D11SceneWidget::TransformState pose) const;
    D3D11SceneWidget::TransformState toScene(D3D11SceneWidget::TransformState pose) const;
};

// Sets a flag for the lifetime of the scope, restoring the value it had.
class CalibrationFlagScope {
public:
    explicit CalibrationFlagScope(bool &flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~CalibrationFlagScope() { m_flag = m_previous; }
    CalibrationFlagScope(const CalibrationFlagScope &) = delete;
    CalibrationFlagScope &operator=(const CalibrationFlagScope &) = delete;

private:
    bool &m_flag;
    bool m_previous;
};

class ProjectorCalibrationWindow : public ProjectorCalibrationDialog {
public:
    using PointView = CalibrationPointView;

    // Table columns.
    enum Column { OnColumn = 0, VertexColumn, WxColumn, WyColumn, WzColumn, IxColumn, IyColumn, ColumnCount };
    // Besides its object index (the user role), a chooser item holds the object's identity.
    static constexpr int IdentityRole = Qt::UserRole + 1;

    ProjectorCalibrationWindow(D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &settings,
                               QWidget *parent, int projectorIndex);
    ~ProjectorCalibrationWindow() override;

    // --- The window's interface to its owner ---
    bool isForScene(const D3D11SceneWidget *scene) const override;
    int projectorIndex() const override;
    QString projectorName() const override;
    void detachScene() override;
    void flushMatchesToProjector() override;
    GuideProjectorCalibrationSettings calibrationSettings() const override;
    bool handleObjectChanged(int objectIndex) override;
    int targetIndex() const;
    bool calibrationApplied() const override { return calibrationAppliedFlag; }
    void commitSettings();
    void setSettingsChangedCallback(SettingsChangedCallback callback) override;
    void setExportUvLutCallback(std::function<void()> callback) override;
    void setUpdateUvLutCallback(std::function<void()> callback) override;
    void setProjectorChangedCallback(std::function<void()> callback) override;

    // --- Frame: options, choosers, lists ---
    void loadSettingsIntoControls();
    // The view flags and sizes of the controls into the point view, as their toggles give them.
    void showOptionsInPointView();
    // Undo and redo give the projector the options and output it had then: the controls show
    // them, and nothing is stored again.
    void loadOptionsFromProjector();
    void populateProjectorList();
    // The objects that can be targets, in object order, with their chooser texts.
    struct TargetChoice {
        int objectIndex = -1;
        QString label;
        bool hasMatches = false; // the projector holds matched points for it
        quint64 identity = 0;
    };
    std::vector<TargetChoice> targetChoices() const;
    void populateTargetList();
    // Objects are renumbered, taken away and brought back (deletions, undo, redo): the window
    // keeps to its projector and target by identity. Its projector gone, it has none (-1) and
    // writes nothing; after undo or redo it shows the rows the projector holds now.
    void handleSceneChanged() override;
    // A pose or lens edit of the projector or a move of the target elsewhere (the panel, the
    // 3D view, undo): the window redraws the target through the projector as both are now.
    void handleTransformChanged() override;
    void followListedObjects(QComboBox *list, const QString &fallback);
    bool tableShowsStoredMatches() const;
    void loadOutputSizeFromProjector();
    void projectorChanged();
    void setViewFlag(QCheckBox *box);
    QSize imageSize() const;

    // --- Matched-point table and point editing ---
    int rowVertexIndex(int row) const;
    bool rowHasImagePoint(int row) const;
    bool rowUsable(int row) const;
    // An image cell shows two decimals; the value the program wrote stays behind the text
    // (until the user types another), so that a fill or a stored point loses no precision.
    void setImageCell(int row, int column, double value);
    double imageCell(int row, int column, bool *ok = nullptr) const;
    int usableMatchCount() const;
    int rowForVertex(int vertexIndex) const;
    int addMatchRowForVertex(int vertexIndex);
    MatchRowSnapshot rowSnapshot(int row) const;
    void insertRowSnapshot(const MatchRowSnapshot &snapshot);
    int rowForSnapshot(const MatchRowSnapshot &snapshot) const;
    int rowForEditKey(const CalibrationPointEdit &edit) const;
    void refreshWireframeColumns();
    bool tableMatchesImportSnapshot() const;
    // The rows with an image point, as the projector stores them.
    std::vector<ProjectorCalibrationMatch> tableMatches() const;
    void storeMatchesInProjector(bool notify);
    void loadMatchesFromProjector();
    void reloadMatchesForSelection();
    void clearEditHistory();
    void clearAllMatches();
    void confirmAndClearMatches();
    void deleteSelectedMatches();
    void setRowImagePoint(int row, const QPointF &imagePoint, bool final);
    void pushMoveEdit(const CalibrationPointEdit &edit);
    void undoPointEdit();
    void redoPointEdit();
    int fillFromProjection(bool requestApply, bool showStatus);
    void handleVertexPicked(int vertexIndex);
    void handleImagePointPicked(const QPointF &point);
    void handleMatchPicked(int row);
    void loadReferenceImage();
    void loadReferenceImageFile(const QString &path);
    // With six or more usable rows the status is left to the apply that follows; sayCount
    // gives the count where none follows (rows reloaded from the projector).
    void updateActionsAndGuidance(bool sayCount = false);
    void tableItemChanged();
    void tableSelectionChanged();
    void removeRowsAndReselect(std::vector<int> rows);
    void setArmedVertex(int vertexIndex);
    void selectRow(int row);
    void setStatus(const QString &text);

    // --- Applying a calibration ---
    bool applyCalibration(bool automatic, bool interactive);
    void requestAutoApply(bool immediate, bool interactive);
    void runPendingAutoApply();
    void rebuildProjectionData();
    static CalibrationWorkingSpace normalizeWorkingVertices(CalibrationProjectionData &data, double aspect);
    bool reprojectWithPreviewPose();
    void refreshPointView();
    // The projector's pose and optics and where the target stands, as the window last drew or
    // solved them; another edit of either makes the preview pose and the projected vertices stale.
    void noteProjection();
    bool projectionEditedElsewhere() const;
    // After such an edit: the preview pose dropped and the target projected anew. True when
    // the projector or the target had changed.
    bool followProjectionEdits();

    // --- Calibration output of the projector view (ProjectorCalibrationWindowOutput.cpp) ---
    void loadOutputFromProjector();
    void rebuildOutputList();
    void storeOutputInProjector();
    QString outputSenderName() const;
    void sendOutputFrame();
    void releaseOutput();

    // --- Button handlers kept in their own files (matrix files, UV LUT, media server);
    // each file's owner connects its buttons in the constructor's marked block. ---
    // forUpdate: centred, without asking, into updateFolder (the Update Matrix run's own
    // temporary folder); writtenFiles gets matrix.txt and then the normalised OBJ. warning
    // gets what makes the written matrix unlike the calibration (also in the status line).
    bool exportMatrixFiles(bool forUpdate, QList<QString> *writtenFiles, const QString &updateFolder = QString(),
                           QString *warning = nullptr);
    void importMatrix();
    void requestUvLutExport();
    void requestUvLutUpdate();
    void updateMatrix();
    void sendTarvolentServerUvLut(bool enabled);
    bool sendTarvolentServerMatrixUpdate(const QList<QString> &files, QProgressDialog *progress, QString *message);

    // --- State ---
    D3D11SceneWidget *scene = nullptr;
    int fixedProjectorIndex = -1;
    GuideProjectorCalibrationSettings storedSettings;
    SettingsChangedCallback settingsChangedCallback;
    std::function<void()> exportUvLutCallback;
    std::function<void()> updateUvLutCallback;
    std::function<void()> projectorChangedCallback;

    QComboBox *projectorList = nullptr;
    QComboBox *targetList = nullptr;
    QCheckBox *projectorUpdateBox = nullptr;
    QCheckBox *autoThrowRatioBox = nullptr;
    QCheckBox *autoLensShiftBox = nullptr;
    QComboBox *outputList = nullptr;
    QLabel *outputNameLabel = nullptr;
    QLineEdit *outputNameEdit = nullptr;
    QCheckBox *wireframeWireBox = nullptr;
    QCheckBox *wireframeShadeBox = nullptr;
    QCheckBox *wireframeVertexBox = nullptr;
    QCheckBox *projectorWireBox = nullptr;
    QCheckBox *projectorShadeBox = nullptr;
    QCheckBox *projectorVertexBox = nullptr;
    QSpinBox *vertexSizeBox = nullptr;
    QSpinBox *markerSizeBox = nullptr;
    QSpinBox *outputWidthBox = nullptr;
    QSpinBox *outputHeightBox = nullptr;
    QDoubleSpinBox *uvLutScaleBox = nullptr;
    QComboBox *uvLutAaSamplesList = nullptr;
    QDoubleSpinBox *uvLutEdgeFeatherBox = nullptr;
    QGroupBox *tarvolentGroup = nullptr;
    QPushButton *sendUvLutEnabledButton = nullptr;
    QPushButton *sendUvLutDisabledButton = nullptr;
    QPushButton *updateLutButton = nullptr;
    QPushButton *updateMatrixButton = nullptr;
    QPushButton *loadImageButton = nullptr;
    QPushButton *fillFromProjectionButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *importMatrixButton = nullptr;
    QPushButton *exportMatrixButton = nullptr;
    QPushButton *exportLutButton = nullptr;
    QPushButton *calibrateButton = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QTableWidget *table = nullptr;
    QLabel *statusLabel = nullptr;
    PointView *pointView = nullptr;

    QTimer *outputTimer = nullptr;
    QTimer *autoApplyTimer = nullptr;
    QElapsedTimer applyClock;
    bool applying = false;
    bool autoApplyPending = false;
    bool pendingApplyInteractive = false;

    D3D11SceneWidget::TransformState previewPose;
    bool hasPreviewPose = false;
    D3D11SceneWidget::TransformState knownProjectorPose;
    bool knowsProjectorPose = false;
    std::vector<CalibrationAnchor> knownTargetPlacement; // its named points, in the scene
    bool writingProjector = false; // an apply or import of this window writes the projector
    bool calibrationAppliedFlag = false;
    CalibrationProjectionData sceneData;
    CalibrationProjectionData workingData;
    CalibrationWorkingSpace workingSpace;

    // A drag or nudge applies many times but is one undo step; open from its first apply.
    bool liveApplyOpen = false;

    std::vector<CalibrationPointEdit> undoStack;
    std::vector<CalibrationPointEdit> redoStack;
    CalibrationPointEdit pendingMove;
    bool pendingMoveOpen = false;
    std::vector<MatchRowSnapshot> importSnapshot;
    bool importSnapshotValid = false;
    int armedVertexIndex = -1;
    bool tableUpdating = false;
    bool loadingMatches = false;
    bool replayingEdit = false;

    // Calibration output.
    int activeOutputMode = 0;
    QString activeOutputName;
    bool outputLoading = false;

    // Media-server buttons: ports and waits of their exchanges (tests point them at a peer).
    TarvolentLinkConfig serverLink = TarvolentLinkConfig::calibrationDialog();

    // Matrix files: P and V of the last successful import (column-major).
    std::array<double, 16> importedProjection{};
    std::array<double, 16> importedModel{};

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildLayout();
    void configureTable();
    void connectSignals();
    void solveOptionToggled(QCheckBox *box, const QString &onText, const QString &offText, bool requestOnOff);
};

// The chooser text of an object: its display name, or "%1  #%2" with its index + 1 when
// the name occurs more than once among the listed objects.
QString objectChoiceLabel(const QList<QString> &names, int index, const QString &fallback,
                          const QHash<QString, int> &counts);
