/*
 * Gathers one tab's widget pointers and view state into plain structs that are copied by value.
 * The three widget structs are members of the working set, and the tab record derives from that
 * set, so a copy through the base type moves the shared part and leaves the saved views and
 * calibration options alone. After a copy both records point to the same widgets, while numbers,
 * flags and lists are separate and can differ until the next copy. Pointers start null and have to
 * be tested wherever a control may not have been made yet.
 */
#pragma once
// One 3D View tab's panel widgets and view state. The window copies the working part of
// the active tab's record into its own working set, so every panel handler and refresher
// reaches the widgets of the tab it belongs to without looking them up. The pointers do
// not own: the widgets belong to the tab page through Qt parenting.
#include "scene/core/SceneCalibrationRecords.h"
#include "view3d/Guide3DViewSettings.h"

#include <QList>

// Forward declarations are enough because the structs hold only pointers to these types, also
// inside the lists. Code that calls a member, or passes one of these pointers as a QWidget, has to
// include the full header itself, as ThreeDViewSelectionConditions.cpp does with QGroupBox.
class D3D11SceneWidget;
class LayerListWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

// Controls of the option panel outside the Selected Object group, and the TUIO receive
// controls, which the texture panel makes on first need.
struct ThreeDViewPanelWidgets {
    QWidget *optionPanelContent = nullptr;
    LayerListWidget *objectList = nullptr;
    QLineEdit *titleEdit = nullptr;
    QLineEdit *objectNameEdit = nullptr;

    QCheckBox *showGridCheck = nullptr;
    QCheckBox *snapToObjectsCheck = nullptr;
    QCheckBox *objectVisibleCheck = nullptr;
    QCheckBox *showDimensionsCheck = nullptr;
    QCheckBox *dimensionWidthCheck = nullptr;
    QCheckBox *dimensionHeightCheck = nullptr;
    QCheckBox *dimensionDepthCheck = nullptr;
    QCheckBox *dimensionRadiusCheck = nullptr;
    QCheckBox *dimensionCircumferenceCheck = nullptr;
    QCheckBox *dimensionDistanceCheck = nullptr;
    QWidget *dimensionToggleContainer = nullptr;

    QCheckBox *showProjectionFrustumCheck = nullptr;
    QCheckBox *showProjectionCheck = nullptr;
    QCheckBox *pixelSizeCheck = nullptr;
    QCheckBox *brightnessCheck = nullptr;
    QDoubleSpinBox *ansiLumensSpin = nullptr;
    QCheckBox *flipHorizontalCheck = nullptr;
    QCheckBox *flipVerticalCheck = nullptr;
    QCheckBox *rotate180Check = nullptr;
    QCheckBox *showShadingCheck = nullptr;
    QCheckBox *flipNormalCheck = nullptr;
    // The selection conditions count guide images, planes, cylinder walls and meshes as wireframe
    // capable, but a curve or DXF only once it has thickness: a curve extruded by 0 mm does not
    // qualify, one extruded by 10 mm does.
    QCheckBox *showWireframeCheck = nullptr;

    // These and the rows below are null until the texture panel has made them, so a refresh that
    // can run earlier has to test them first.
    QCheckBox *tuioReceiveCheck = nullptr;
    QSpinBox *tuioPortSpin = nullptr;
    QSpinBox *tuioMaxTouchesSpin = nullptr;
    QDoubleSpinBox *tuioCircleSizeSpin = nullptr;
    QPushButton *tuioCircleColorButton = nullptr;
    QDoubleSpinBox *tuioCircleOpacitySpin = nullptr;
    QWidget *tuioPortRow = nullptr;
    QWidget *tuioMaxTouchesRow = nullptr;
    QWidget *tuioCircleSizeRow = nullptr;
    QWidget *tuioCircleColorRow = nullptr;
    QWidget *tuioCircleOpacityRow = nullptr;

    QComboBox *cameraViewModeCombo = nullptr;
    LayerListWidget *savedCameraViewList = nullptr;

    // In the selection conditions the current source is a number: -1 is the default, -2 Spout, -4
    // NDI, and -3 and -5 are the two that use the file path row.
    QComboBox *projectionSourceCombo = nullptr;
    QLineEdit *projectionFilePathEdit = nullptr;
    QPushButton *projectionFileBrowseButton = nullptr;
    QComboBox *projectionSpoutSenderCombo = nullptr;
    QComboBox *projectionSpoutGpuCombo = nullptr;
    QComboBox *projectionNdiSourceCombo = nullptr;
    QComboBox *viewOutputCombo = nullptr;
    QLineEdit *viewOutputNameEdit = nullptr;
    QPushButton *projectorDefaultColorButton = nullptr;
    QCheckBox *projectorNameCheck = nullptr;
    QCheckBox *projectorInfoTextCheck = nullptr;

    QPushButton *saveCameraViewButton = nullptr;
    QPushButton *overwriteCameraViewButton = nullptr;
    QPushButton *deleteCameraViewButton = nullptr;

    QPushButton *addGuideImageButton = nullptr;
    QPushButton *addImageButton = nullptr;
    QPushButton *addPlaneButton = nullptr;
    QPushButton *addCylinderButton = nullptr;
    QPushButton *addBoxButton = nullptr;
    QPushButton *addHorseshoeButton = nullptr;
    QPushButton *addLShapeButton = nullptr;
    QPushButton *addSphereButton = nullptr;
    QPushButton *addCirclePlaneButton = nullptr;
    QPushButton *addProjectorButton = nullptr;
    QPushButton *addProjectorArrayButton = nullptr;
    QPushButton *addCameraButton = nullptr;
    QPushButton *createProjectorsButton = nullptr;
    QPushButton *addPersonButton = nullptr;
    QPushButton *addObjButton = nullptr;
    QPushButton *addDxfButton = nullptr;
    QPushButton *addCurveButton = nullptr;
    QPushButton *addDistanceButton = nullptr;
    QPushButton *addCommentButton = nullptr;

    QPushButton *copyViewButton = nullptr;
    QPushButton *exportPngButton = nullptr;
    QPushButton *exportObjButton = nullptr;
    QPushButton *exportDxfButton = nullptr;
    QPushButton *exportFbxButton = nullptr;
    QPushButton *exportUsdButton = nullptr;
    QPushButton *exportSelectedObjButton = nullptr;

    QLabel *movieCountLabel = nullptr;
    QPushButton *playAllMoviesButton = nullptr;
    QPushButton *pauseAllMoviesButton = nullptr;
    QPushButton *stopAllMoviesButton = nullptr;
    QPushButton *resetAndPlayAllMoviesButton = nullptr;

    // The PPT / PDF title rows and the web share button; their values live in the page's
    // dynamic properties.
    QCheckBox *documentExportSkippedCheck = nullptr;
    // Copying the working set carries only the pointers to these controls; the values stay with
    // the page and need no copying back.
    QCheckBox *documentTitleVisibleCheck = nullptr;
    QCheckBox *documentCustomTitleCheck = nullptr;
    QLineEdit *documentCustomTitleEdit = nullptr;
    QPushButton *documentTitleBackgroundButton = nullptr;
    QPushButton *webShareButton = nullptr;
};

// One entry per texture source section, in the order the sections were made across all
// object panels of the tab; the rows one source needs stay null until that source is chosen.
struct ThreeDViewTextureSectionLists {
    // The lists run in parallel: one index means the same section in each of them. Index 2 of
    // textureSourceCombos and index 2 of textureNdiSourceRows both belong to the third section
    // made, so a new section has to add an entry to every list, null where it has no widget yet.
    QList<QComboBox *> textureSourceCombos;
    QList<QCheckBox *> textureVisibleChecks;
    QList<QGroupBox *> textureSectionBoxes;
    QList<QDoubleSpinBox *> textureUvOffsetUSpins;
    QList<QDoubleSpinBox *> textureUvOffsetVSpins;
    QList<QDoubleSpinBox *> textureUvScaleUSpins;
    QList<QDoubleSpinBox *> textureUvScaleVSpins;
    QList<QDoubleSpinBox *> textureUvRotationSpins;
    QList<QPushButton *> textureUvResetButtons;
    QList<QPushButton *> textureFitAspectButtons;
    // Entries of the source-specific lists can be null although their section exists, so a loop
    // has to test each one. A row made later has to replace the null at its own index; appending
    // it would break the pairing with the other lists.
    QList<QWidget *> textureSpoutSenderRows;
    QList<QComboBox *> textureSpoutSenderCombos;
    QList<QWidget *> textureSpoutGpuRows;
    QList<QComboBox *> textureSpoutGpuCombos;
    QList<QWidget *> textureNdiSourceRows;
    QList<QComboBox *> textureNdiSourceCombos;
    QList<QWidget *> texturePathRows;
    QList<QLineEdit *> texturePathEdits;
    QList<QPushButton *> texturePathBrowseButtons;
    QList<QWidget *> textureMovieControlsBoxes;
    QList<QCheckBox *> textureMovieHardwareChecks;
    QList<QLabel *> textureMovieStatusLabels;
    QList<QPushButton *> textureMoviePlayButtons;
    QList<QPushButton *> textureMoviePauseButtons;
    QList<QPushButton *> textureMovieStopButtons;
    QList<QSlider *> textureMoviePositionSliders;
    QList<QLabel *> textureMovieTimeLabels;
};

// The Selected Object group and the per-kind object panels below it. Lengths are shown in
// metres, angles in degrees.
struct ThreeDViewSelectedObjectWidgets {
    QPushButton *meshColorButton = nullptr;
    QLineEdit *imagePathEdit = nullptr;
    QPushButton *imagePathBrowseButton = nullptr;
    // OBJ and DXF have separate path edits, yet the selection conditions test one mesh file path
    // for both and tell them apart by the object's kind.
    QLineEdit *objPathEdit = nullptr;
    QPushButton *objPathBrowseButton = nullptr;
    QLineEdit *dxfPathEdit = nullptr;
    QPushButton *dxfPathBrowseButton = nullptr;
    QPushButton *savePresetButton = nullptr;
    QPushButton *loadPresetButton = nullptr;
    QPushButton *projectorViewButton = nullptr;
    QPushButton *projectorCalibrationButton = nullptr;
    QPushButton *exportViewMeshButton = nullptr;
    QGroupBox *viewMeshServerGroup = nullptr;
    QLineEdit *viewMeshServerAddressEdit = nullptr;
    QLineEdit *viewMeshPlayerAddressEdit = nullptr;
    QSpinBox *viewMeshWarpSpin = nullptr;
    QPushButton *exportViewMeshToServerButton = nullptr;
    QPushButton *exportCameraUvLutButton = nullptr;
    QPushButton *exportProjectorSceneButton = nullptr;
    // Translate, rotate and scale correspond to transformMode 0, 1 and 2 in the working set; at -1
    // the tool is off and none of the three applies.
    QPushButton *translateButton = nullptr;
    QPushButton *rotateButton = nullptr;
    QPushButton *scaleButton = nullptr;
    QComboBox *transformSpaceCombo = nullptr;
    QPushButton *resetTransformButton = nullptr;

    QDoubleSpinBox *objectOpacitySpin = nullptr;
    QLabel *wireframeThicknessLabel = nullptr;
    QDoubleSpinBox *wireframeThicknessSpin = nullptr;
    QDoubleSpinBox *uvRotationSpin = nullptr;
    QDoubleSpinBox *positionXSpin = nullptr;
    QDoubleSpinBox *positionYSpin = nullptr;
    QDoubleSpinBox *positionZSpin = nullptr;
    QDoubleSpinBox *rotationXSpin = nullptr;
    QDoubleSpinBox *rotationYSpin = nullptr;
    QDoubleSpinBox *rotationZSpin = nullptr;
    QDoubleSpinBox *scaleXSpin = nullptr;
    QDoubleSpinBox *scaleYSpin = nullptr;
    QDoubleSpinBox *scaleZSpin = nullptr;

    QDoubleSpinBox *throwRatioSpin = nullptr;
    QDoubleSpinBox *focalLengthSpin = nullptr;
    QDoubleSpinBox *horizontalFovSpin = nullptr;
    QDoubleSpinBox *projectionOpacitySpin = nullptr;
    QDoubleSpinBox *lensShiftXSpin = nullptr;
    QDoubleSpinBox *lensShiftYSpin = nullptr;
    QDoubleSpinBox *outputWidthSpin = nullptr;
    QDoubleSpinBox *outputHeightSpin = nullptr;

    QDoubleSpinBox *planeWidthSpin = nullptr;
    QDoubleSpinBox *planeHeightSpin = nullptr;
    QDoubleSpinBox *planeCornerRadiusSpin = nullptr;
    QDoubleSpinBox *planeRoundLinesSpin = nullptr;
    QDoubleSpinBox *planeULinesSpin = nullptr;
    QDoubleSpinBox *planeVLinesSpin = nullptr;

    QDoubleSpinBox *cylinderHeightSpin = nullptr;
    QDoubleSpinBox *cylinderRadiusSpin = nullptr;
    QDoubleSpinBox *cylinderArcLengthSpin = nullptr;
    QCheckBox *cylinderArcLengthLockCheck = nullptr;
    QDoubleSpinBox *cylinderRoundDegreeSpin = nullptr;
    QDoubleSpinBox *cylinderULinesSpin = nullptr;
    QDoubleSpinBox *cylinderVLinesSpin = nullptr;
    QCheckBox *cylinderWallCheck = nullptr;
    QCheckBox *cylinderTopCheck = nullptr;
    QCheckBox *cylinderFloorCheck = nullptr;

    QDoubleSpinBox *boxWidthSpin = nullptr;
    QDoubleSpinBox *boxHeightSpin = nullptr;
    QDoubleSpinBox *boxDepthSpin = nullptr;
    QDoubleSpinBox *boxCornerRadiusSpin = nullptr;
    QDoubleSpinBox *boxULinesSpin = nullptr;
    QDoubleSpinBox *boxVLinesSpin = nullptr;
    QDoubleSpinBox *boxRoundLinesSpin = nullptr;
    QCheckBox *boxWallCheck = nullptr;
    QCheckBox *boxTopCheck = nullptr;
    QCheckBox *boxFloorCheck = nullptr;

    QDoubleSpinBox *horseshoeWidthSpin = nullptr;
    QDoubleSpinBox *horseshoeHeightSpin = nullptr;
    QDoubleSpinBox *horseshoeDepthSpin = nullptr;
    QDoubleSpinBox *horseshoeCornerRadiusSpin = nullptr;
    QDoubleSpinBox *horseshoeRotationXSpin = nullptr;
    QDoubleSpinBox *horseshoeRotationYSpin = nullptr;
    QDoubleSpinBox *horseshoeRotationZSpin = nullptr;
    QDoubleSpinBox *horseshoeULinesSpin = nullptr;
    QDoubleSpinBox *horseshoeVLinesSpin = nullptr;
    QDoubleSpinBox *horseshoeRoundULinesSpin = nullptr;
    QCheckBox *horseshoeWallCheck = nullptr;
    QCheckBox *horseshoeFloorCheck = nullptr;

    QDoubleSpinBox *lShapeWidthSpin = nullptr;
    QDoubleSpinBox *lShapeHeightSpin = nullptr;
    QDoubleSpinBox *lShapeDepthSpin = nullptr;
    QDoubleSpinBox *lShapeCornerRadiusSpin = nullptr;
    QDoubleSpinBox *lShapeULinesSpin = nullptr;
    QDoubleSpinBox *lShapeVLinesSpin = nullptr;
    QDoubleSpinBox *lShapeRoundLinesSpin = nullptr;

    QDoubleSpinBox *domeRadiusSpin = nullptr;
    QDoubleSpinBox *domeHeightSpin = nullptr;
    QDoubleSpinBox *domeULinesSpin = nullptr;
    QDoubleSpinBox *domeVLinesSpin = nullptr;

    QDoubleSpinBox *sphereRadiusSpin = nullptr;
    QDoubleSpinBox *sphereHeightSpin = nullptr;
    QDoubleSpinBox *sphereULinesSpin = nullptr;
    QDoubleSpinBox *sphereVLinesSpin = nullptr;
    QDoubleSpinBox *sphereUStartSpin = nullptr;
    QDoubleSpinBox *sphereUEndSpin = nullptr;
    QDoubleSpinBox *sphereVStartSpin = nullptr;
    QDoubleSpinBox *sphereVEndSpin = nullptr;

    QComboBox *circlePlaneModeCombo = nullptr;
    QDoubleSpinBox *circlePlaneRadiusSpin = nullptr;
    QDoubleSpinBox *circlePlaneHoleRadiusSpin = nullptr;
    QDoubleSpinBox *circlePlaneULinesSpin = nullptr;
    QDoubleSpinBox *circlePlaneVLinesSpin = nullptr;
    QDoubleSpinBox *circlePlaneRoundDegreeSpin = nullptr;
    QCheckBox *circlePlaneUFlipCheck = nullptr;
    QCheckBox *circlePlaneVFlipCheck = nullptr;

    QDoubleSpinBox *personHeightSpin = nullptr;
    // The scene keeps curve extrusion in millimetres, so a length shown in metres has to be
    // multiplied by 1000 on the way in: 0.05 m is 50 mm.
    QDoubleSpinBox *curveExtrudeSpin = nullptr;
    QCheckBox *curveTopCheck = nullptr;
    QCheckBox *curveFloorCheck = nullptr;
    QDoubleSpinBox *dxfLineThicknessSpin = nullptr;
    QDoubleSpinBox *dxfExtrudeSpin = nullptr;
    QDoubleSpinBox *locator1XSpin = nullptr;
    QDoubleSpinBox *locator1YSpin = nullptr;
    QDoubleSpinBox *locator1ZSpin = nullptr;
    QDoubleSpinBox *locator2XSpin = nullptr;
    QDoubleSpinBox *locator2YSpin = nullptr;
    QDoubleSpinBox *locator2ZSpin = nullptr;
    QLineEdit *commentTextEdit = nullptr;
    QDoubleSpinBox *commentFontScaleSpin = nullptr;

    // Rows that the option-row refresh shows for some kinds only.
    QWidget *throwRatioRow = nullptr;
    // Shown when the whole selection is cameras, while the throw ratio and lens shift rows need it
    // to be all projectors. The preset and output size rows accept either. A selection that passes
    // neither test shows none of them.
    QWidget *cameraOpticsRow = nullptr;
    QWidget *heatmapLegendRow = nullptr;
    QWidget *brightnessLegendRow = nullptr;
    // showThreeDViewObjectGroups does not touch this row or the two legend rows above, so calling
    // it alone does not bring them up to date.
    QWidget *viewOutputNameRow = nullptr;
    QWidget *presetRow = nullptr;
    QWidget *lensShiftRow = nullptr;
    QWidget *outputSizeRow = nullptr;
    // One source value matches at most one of the file row, the Spout pair and the NDI row, so
    // they are never shown together. The Spout and NDI rows also need their runtime to be
    // available.
    QWidget *projectionFilePathRow = nullptr;
    QWidget *projectionSpoutSenderRow = nullptr;
    QWidget *projectionSpoutGpuRow = nullptr;
    QWidget *projectionNdiSourceRow = nullptr;

    // The Selected Object group and the object panels, in panel order.
    QGroupBox *selectedObjectGroup = nullptr;
    // Image and plane panels serve the same object kind: a plane with an image path shows this
    // one, a plane without shows planePanel.
    QGroupBox *imagePanel = nullptr;
    // Needs a mesh with a file path, so a primitive, which is a mesh too, does not show it.
    QGroupBox *objPanel = nullptr;
    QGroupBox *dxfPanel = nullptr;
    QGroupBox *guideImagePanel = nullptr;
    // Serves both projectors and cameras; its title changes with the selection, so the title text
    // is no fixed key for finding it.
    QGroupBox *projectorPanel = nullptr;
    QGroupBox *planePanel = nullptr;
    QGroupBox *cylinderPanel = nullptr;
    QGroupBox *boxPanel = nullptr;
    QGroupBox *horseshoePanel = nullptr;
    QGroupBox *lShapePanel = nullptr;
    QGroupBox *domePanel = nullptr;
    QGroupBox *spherePanel = nullptr;
    QGroupBox *circlePlanePanel = nullptr;
    QGroupBox *personPanel = nullptr;
    QGroupBox *curvePanel = nullptr;
    // Follows a selected distance measure, not the dimension check boxes of the option panel.
    QGroupBox *dimensionPanel = nullptr;
    QGroupBox *commentPanel = nullptr;
};

// What the window keeps once for the active tab: everything of a tab's record except
// its saved camera views and calibration options, which are only read in the tab itself.
struct ThreeDViewWorkingSet {
    // Null until a scene is set; threeDViewSelectionConditions accepts that and returns its
    // defaults.
    D3D11SceneWidget *sceneWidget = nullptr;
    ThreeDViewPanelWidgets panel;
    // QList shares its data between copies until one of them changes, so copying the set is cheap.
    // An entry added to one record is not seen in the other until the set is copied again.
    ThreeDViewTextureSectionLists textures;
    ThreeDViewSelectedObjectWidgets selected;

    // Kept apart from transformSpace, so turning the tool off does not lose the space: mode -1
    // with space 1 is still world when a tool is chosen again.
    int transformMode = -1;  // -1 tool off, 0 translate, 1 rotate, 2 scale
    int transformSpace = 0;  // 0 local, 1 world
    // A position and not a pointer: inserting, removing or moving main tabs can change which tab
    // it means, so it has to be adjusted then. The initial -1 names no tab and must be ruled out
    // before indexing.
    int guideTabIndex = -1;  // main-tab index of the guide tab the panel works with
    // Many Qt controls emit change signals also when code writes their value, so a handler needs
    // such a flag to tell a refresh from a user's edit. The flags are copied with the set: one
    // that is raised during a copy is raised in the other record too and has to be cleared there.
    bool updatingSelectedObjectPanel = false;
    bool updatingObjectList = false;
    bool updatingSourcePanel = false;
    bool updatingMovieControls = false;
};

// Deriving from the working set lets a tab record be passed wherever a ThreeDViewWorkingSet
// reference is expected, and assigning it to a working set takes just the base part. The way back
// has to assign to the base part as well; a fresh ThreeDViewTabState filled from the working set
// would hold no saved views and default calibration options.
struct ThreeDViewTabState : ThreeDViewWorkingSet {
    // Absent from the working set, so code that holds only that set cannot reach the views; it has
    // to go through the page's own record, which ThreeDViewTab::state() returns.
    QList<SavedCameraView> savedCameraViews;
    GuideProjectorCalibrationSettings viewCalibrationSettings;
};
