#pragma once
// The editor page of one guide: the control panel on the left, the GPU preview on the
// right. The tab owns its GuideSettings; controls are views of it, synchronised by explicit
// copies (controls to record before every action, record to controls with the handlers
// held off by updatingControls). It reports to the main window only through its callbacks.
#include "d3d/SharedGuideTexture.h"
#include "guide/GuideSettings.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class D3D11PreviewWidget;
class GuideSpinBox;
class LayerListWidget;
class TabTitleWidget;
class QAbstractButton;
class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class QVBoxLayout;

// One entry of the layer undo and redo stacks: the layers and the selection that went
// with them. Copies share the lists implicitly.
struct GuideLayerUndoState {
    QList<GuideImageObject> objects;
    bool guideImageSelected = false;
    int currentIndex = -1;
    QList<int> selectedIds;
};

class GuideTab : public QWidget {
public:
    explicit GuideTab(QWidget *parent = nullptr, bool renderPreviewNow = true);
    ~GuideTab() override;

    // Settings exchange.
    // Copies the panel into the record; with emitTitle a changed title is reported.
    void syncSettingsFromControls(bool emitTitle);
    // The record as the main window stores it: synced, document-title fields included,
    // pixel sizes normalised.
    GuideSettings settings();
    // Loads another guide into the existing controls; the layer history starts afresh.
    void applySettings(const GuideSettings &settings, bool renderNow);
    // Writes every control from the record without reaching a handler.
    void loadControlsFromSettings();
    // Trimmed title editor text (trimmed explain without an editor).
    QString title() const;
    void reportTitle();
    void updateLogoControls();
    void updateDocumentTitleControls();
    void reloadLogoImage();
    void saveStyleAsDefault();

    // Callbacks to the main window.
    void setTitleChangedCallback(std::function<void(const QString &)> callback);
    void setGuideChangedCallback(std::function<void()> callback);
    void setFramePresentedCallback(std::function<void()> callback);
    // The open project's folder (empty: none), where the export dialogs start when no folder
    // of their own is here.
    void setProjectFolderCallback(std::function<QString()> callback);

    // Document title options, read at call time.
    QString documentCustomTitle() const;
    bool isDocumentCustomTitleEnabled() const;
    bool isDocumentExportSkipped() const;
    bool isDocumentTitleVisible() const;
    QColor documentTitleBackgroundColor() const;

    // Layer undo.
    GuideLayerUndoState captureLayerUndoState() const;

    // Size and layout rules.
    // Pixel sizes to multiples of 4; with the aspect lock the side not driven follows the
    // physical aspect. Both boxes show the result (signals blocked).
    void syncPixelSize(bool heightDriven, bool flash);
    // Step handler of the "Image (px)" boxes under the aspect lock; true when it took the steps.
    bool stepPixelSizeLocked(bool widthBox, int steps);
    void applyProjectorAutoLayout();
    // Throw distance at which the projector array covers the surface with the overlap.
    double autoLayoutThrowDistance(double throwRatio) const;
    // The width one image needs for the projectors to cover the guide with the overlap.
    double autoLayoutImageWidth() const;
    // Geometry follow-up of the size controls.
    void scheduleLayoutUpdate(bool keepView);
    void handleColorStyleChanged();
    void applyAutoGrid(bool flash);
    void applyEffectiveResolution(bool flash);
    void applyProjectorLayoutChange(bool flash);
    void updateAutoLayoutControls();
    void updateEffectiveResolutionLock();
    void matchImageHeightToProjector(bool flash, bool force);

    // Preview pipeline.
    // Both bring the preview up to date at once; keepView keeps zoom and offsets even when
    // the output size changed.
    void updatePreview(bool keepView);
    void updatePreviewAsync(bool keepView);
    // Marks the preview dirty and (re)starts the deferred update with the interval; a burst
    // of requests gives one update. Without the timer the update runs at once.
    void schedulePreviewUpdate(bool keepView, int intervalMs = 60);
    // Restarts the 160 ms guide-changed timer (the callback at once without it).
    void scheduleGuideChanged();
    void updatePreviewIfDirty();
    void updatePreviewAndFitViewport();
    void refreshPreview();
    double fitZoom() const;
    // showMessage is accepted for the callers that pass it; the fit shows no message.
    void fitViewport(bool showMessage = false);
    void syncZoomSpinBox();
    // Overlays and view to the preview; keepMargins reuses the margins handed over last.
    void applyViewport(bool keepMargins);
    void pushLayersToPreview(bool repaint);
    // The preview's notice: which layer pictures are missing, or none.
    void showMissingLayerNotice(bool repaint);
    void updateAspectRatioLabel();
    // logo_opacity for a custom logo, 0.7 for the default one.
    double effectiveLogoOpacity() const;
    // The current view as an image; null without a preview.
    QImage captureViewImage(bool withSelection);
    // Updates and fits the view once the tab is visible.
    void scheduleViewportFit();
    // "[GuideZoomPerf]" lines on: TARVOLENT_GUIDE_PERF_LOG non-empty, read once per process.
    static bool isGuideZoomPerfLogEnabled();

    D3D11PreviewWidget *preview() const { return previewWidget; }

    // Layers.
    // Layer commands; failures show a warning box, successes nothing.
    void addImageLayer();
    // shape goes through normalizedMaskShape; a curve starts drawing in the preview.
    void addMaskLayer(const QString &shape);
    // position in preview widget coordinates; one undo state for all files.
    void addImageLayersAt(const QStringList &files, const QPoint &position);
    void changeLayerImage();
    void setMaskCornerRadius(double radius);
    void setMaskInverse(bool inverse);
    void deleteSelectedLayers();
    void duplicateSelectedLayers();
    void pasteImage();
    // points in guide pixels
    void handleCurveMaskDrawn(int index, const QList<CurveMaskPoint> &points);
    // points normalised to the layer's current rectangle
    void handleCurveMaskEdited(int index, const QList<CurveMaskPoint> &points);
    void handleLayerItemChanged(class QListWidgetItem *item);
    // Per-user folder of pasted clipboard images; empty when it cannot be made.
    static QString pastedGuideImagesDirectory();
    // "<name> Copy", then "<name> Copy 2", ... not among the names (case-sensitive).
    static QString uniqueLayerCopyName(const QString &name, const QStringList &existingNames);

    // Layer list selection.
    // What a press on the layer list hands to the click applied once the list has
    // finished its own selection handling.
    struct PendingLayerClick {
        GuideTab *tab = nullptr;
        LayerListWidget *list = nullptr;
        int row = -1;
        int anchorRow = -1;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        bool keepSelection = false;
        QList<int> rowsAtPress;
        quint64 press = 0;  // the press it belongs to (layerPressCount)
    };
    // Refills the list from the layers (row 0 the locked guide image, row i + 1 layer i)
    // and normalises the selection.
    void rebuildLayerList();
    // Mirrors the stored selection into the list, its signals blocked.
    void syncLayerListSelection();
    // Selects the single layer; an invalid index selects nothing.
    void selectLayer(int index, bool repaint);
    void applyLayerSelection(const QList<int> &indices, int current, bool repaint, bool syncList);
    // Rows the list widget has selected, ascending.
    QList<int> selectedListRows() const;
    // Rows that show the stored selection, ascending.
    QList<int> storedSelectionRows() const;
    // Reorders the layers to the list's row order after a drag.
    void applyLayerOrderFromList();
    // Applies list rows to the list, the tab and the preview.
    void selectLayerRows(const QList<int> &rows, int currentRow, bool repaint);
    void handleLayerItemPressed(class QListWidgetItem *item);
    void applyLayerClick(const PendingLayerClick &click);
    void handleLayerSelectionChanged();
    // The layer list's part of the event filter: Delete/Backspace and the press state of
    // a gesture; true when the event was consumed.
    bool filterLayerListEvent(QObject *watched, QEvent *event);

    // Layer history.
    // Records the state before a layer edit; clears the redo stack even when the state
    // equals the top entry.
    void pushLayerUndo();
    bool undoLayerEdit();
    bool redoLayerEdit();
    void restoreLayerUndoState(const GuideLayerUndoState &state);
    // The first change of a preview gesture records the state, later ones nothing.
    void pushLayerGestureUndo();
    // The preview reported the end of the gesture.
    void closeLayerUndoGroup();
    static bool isSameGuideImageObject(const GuideImageObject &a, const GuideImageObject &b);
    static bool isSameLayerList(const QList<GuideImageObject> &a, const QList<GuideImageObject> &b);
    static bool isSameLayerUndoState(const GuideLayerUndoState &a, const GuideLayerUndoState &b);

    // Layer properties and tools.
    // Each edit of one layer property validates, records undo, updates the preview and the
    // panel and reports the change; an index outside the layers does nothing. The crop is
    // in fractions 0..1; interactive crops (a preview drag) record undo once per gesture
    // and are reported when the gesture ends.
    void setLayerCrop(int index, double left, double top, double right, double bottom, bool interactive);
    void setMaskColor(int index, const QColor &color);
    void setMaskULines(int index, int lines);
    void setMaskVLines(int index, int lines);
    void setMaskWireframe(int index, bool wireframe);
    void setMaskWireframeThickness(int index, double thickness);
    void setLayerPosition(int index, const QPointF &center);
    // Degrees, stored wrapped to 0 <= r < 360.
    void setLayerRotation(int index, double degrees);
    // Factors of the layer's base size; sides stay within 4..1000000.
    void setLayerScale(int index, const QSizeF &factors);
    // Tab tools -1 (none) .. 4 (crop) are the preview's modes 0 .. 5; crop needs an image layer.
    void setLayerTool(int tool);
    void syncToolButtons();
    void chooseMaskColor();
    // Writes the current layer into the panel, every control's signals blocked.
    void syncSelectedObjectControls();
    bool isLayerIndex(int index) const;
    // The layer's centre, size and rotation to the preview.
    void placeLayerInPreview(int index);
    void finishLayerPropertyEdit(bool refreshPanel);
    // Applies a change to a circle mask; apply returns false when nothing changes.
    void editCircleMask(int index, const std::function<bool(GuideImageObject &)> &apply);

    // Control wiring: edits reported by the preview during a drag.
    void moveLayerFromPreview(int index, const QPointF &delta);
    void rotateLayerFromPreview(int index, double deltaDegrees);
    void scaleLayerFromPreview(int index, const QSizeF &factors);
    void setLayerOpacityFromPanel(double opacity);

    // Zoom and viewport.
    // One wheel event zooms by 1.12 in or out whatever its size; the hidden spin box
    // follows once the wheel settles.
    void handleWheelZoom(int angleDelta);
    // Re-applies the view with the margins kept, 16 ms later, for changes that only move
    // the overlays.
    void scheduleViewportRefresh();

    // Clipboard and export.
    // Copies to the clipboard as a PNG file in the per-user clipboard folder plus the image;
    // failures show a warning box.
    void copyGuideImage();
    void copyViewImage();
    // imageFailure says why a null image could not be made.
    static void copyImageToClipboardAsPng(QWidget *parent, const QImage &image, const QString &pngPath,
                                          const QString &imageFailure = QString());
    // The saved PNG file and its image on the clipboard: image, file URL, path text and the
    // file managers' copy flavour.
    static void putImageFileOnClipboard(const QImage &image, const QString &pngPath);
    // The two save dialogs start in exportStartFolder: the guide's own export folder, the one
    // used last, the project's folder, Pictures or home, whichever first is a folder here.
    QString exportStartFolder() const;
    void exportPngInteractive();
    void exportObjInteractive();
    // Atomic writes: a failure leaves no partial file; false with the reason in *error. The
    // window goes on painting while the PNG is written.
    bool exportPngToFile(const QString &path, QString *error = nullptr);
    bool exportPngAndObjToFiles(const QString &path, QString *error = nullptr);
    // Hears what an export is doing and how far it got (0..100, -1 while that is unknown),
    // while set.
    std::function<void(const QString &step, int percent)> exportProgress;
    QString defaultExportFileName();
    void chooseLogoImage();

    // Render key and full-size image.
    // The record synced from the controls, pixel sizes normalised without flashing.
    void syncSettingsForOutput();
    // The guide at its output size with logo and layers; the CPU renderer when the GPU gives
    // nothing. No synchronisation of its own. A null image comes with the reason in *error.
    QImage renderFullGuideImage(QString *error = nullptr);
    QImage guideImage();
    QSize guideImageSize();
    QImage renderGuideImageSnapshot();
    // Cached under the render key; null on failure.
    QSharedPointer<SharedGuideTexture> sharedGuideTexture();
    QImage guideThumbnail(QSize maxSize);
    // Bytes held by the shared texture and thumbnail caches.
    qint64 cachedGuideImageBytes() const;
    // The render key of the record as it stands, with the tab's logo and opacity.
    quint64 currentRenderKey() const;

    // Scripted operations.
    // Script keys are trimmed, lower-cased and stripped of '_', '-' and spaces.
    QWidget *guideControlForKey(const QString &key) const;
    // Where a scripted pointer goes, in target's coordinates; null without control or target.
    QPoint guideControlPoint(QWidget *target, const QString &key) const;
    QPoint guideFieldPoint(QWidget *target, const QString &key) const;
    bool setGuideCheckbox(const QString &key, bool checked);
    bool typeGuideField(const QString &key, const QString &text, int keyDelayMs);
    bool frameGuideView(int waitMs);
    bool wheelGuideView(int notches, int steps, int durationMs);
    bool dragGuideView(QPoint delta, int steps, int durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The export's steps: the render, then the PNG written while the window paints.
    void reportExportStep(const QString &step, int percent);
    QImage renderExportImage(QString *reason);
    bool writeExportPng(const QImage &image, const QString &pngPath, QString *reason);

    void buildUi();
    void buildTitleGroups(QVBoxLayout *panel);
    void buildObjectGroups(QVBoxLayout *panel);
    void buildGuideImageGroups(QVBoxLayout *panel);
    void buildSelectedObjectGroups(QVBoxLayout *panel);
    void buildStyleGroup(QVBoxLayout *panel);
    void buildOutputGroups(QVBoxLayout *panel);
    void buildProjectorLayoutGroup(QVBoxLayout *panel);
    void createTimers();
    void installSpinBoxEventFilters();
    // Every control, preview callback and shortcut, once, at the end of construction.
    void connectControls();
    void connectPreviewCallbacks();
    void connectShortcuts();
    void connectSizeControls();
    void connectProjectorControls();
    void connectStyleControls();
    void connectLayerControls();
    // A tab-local shortcut that leaves a focused text field its key.
    void addShortcut(const QKeySequence &key, std::function<void()> action);
    // The keys of the tab's shortcuts, which a spin box's editor leaves to them.
    QList<QKeySequence> shortcutKeys;
    void addToolShortcut(const QKeySequence &key, int tool);

    // Size and layout rules.

    // Preview pipeline.
    void showEvent(QShowEvent *event) override;
    void postViewportFit();

public:
    // State and controls are open to the tab's rule files and to the tests.
    // The guide and what is drawn with it.
    GuideSettings guideSettings;
    QImage defaultLogoImage;
    QImage logoImage;
    bool customLogoLoaded = false;
    QHash<QString, QImage> layerImageCache;
    // The files of image layers that could not be read at the last push to the preview, each
    // once, in layer order; the preview's notice names them.
    QStringList missingLayerFiles;
    QImage renderedGuideImage;
    quint64 renderedGuideImageKey = 0;
    QImage cachedThumbnail;
    QSize cachedThumbnailSize;
    quint64 cachedThumbnailKey = 0;
    QSharedPointer<SharedGuideTexture> cachedSharedTexture;
    quint64 cachedSharedTextureKey = 0;
    QSize previewLogicalSize;
    QSize lastFittedOutputSize;
    double viewportTopMargin = 0.0;
    double viewportBottomMargin = 0.0;
    double viewportHeightFactor = 1.0;
    bool viewportMarginsValid = false;

    // Reporting.
    QString lastReportedTitle;
    bool titleReported = false;
    std::function<void(const QString &)> titleChangedCallback;
    std::function<void()> guideChangedCallback;
    std::function<void()> framePresentedCallback;
    std::function<QString()> projectFolderCallback;

    // Guards and pending work.
    bool updatingControls = false;
    bool previewDirty = false;
    bool pendingKeepView = false;
    bool layerListRebuilding = false;  // selected-object controls updating guard
    bool heightEditedLast = true;      // the aspect lock follows the height
    bool pixelHeightDetached = false;  // image size edited by hand
    bool followingProjector = false;   // image height being matched to the projector
    int renderGeneration = 0;
    bool autoLayoutApplying = false;
    bool viewportFitPending = false;
    QColor titleBackgroundColor = QColor(91, 91, 91);

    // Layer selection, list press state and history.
    bool guideImageSelected = false;
    int currentLayer = -1;
    QList<int> selectedLayers;
    int layerAnchorRow = -1;
    int layerPressRow = -1;
    int layerPressAnchorRow = -1;
    QList<int> layerRowsAtPress;
    Qt::KeyboardModifiers layerPressModifiers = Qt::NoModifier;
    int layerDragRestoreRow = -1;
    // Left presses on the list so far, and the last of them whose release was handled.
    quint64 layerPressCount = 0;
    quint64 layerReleasedPress = 0;
    QPoint layerPressPosition;
    bool layerDragStarted = false;
    bool layerReorderPending = false;
    QList<GuideLayerUndoState> layerUndoStack;
    QList<GuideLayerUndoState> layerRedoStack;
    bool restoringLayerState = false;  // layer undo suppressed
    bool layerUndoGroupOpen = false;   // the current preview gesture already recorded undo

    // Timers (created with the controls' wiring).
    QTimer *previewTimer = nullptr;
    QTimer *zoomSettleTimer = nullptr;
    QTimer *guideChangedTimer = nullptr;

    // Page.
    QScrollArea *panelScrollArea = nullptr;
    QWidget *panelContent = nullptr;
    QWidget *previewArea = nullptr;
    D3D11PreviewWidget *previewWidget = nullptr;

    // "Title" and "PPT / PDF Title".
    QGroupBox *titleGroup = nullptr;
    TabTitleWidget *titleWidget = nullptr;
    QLineEdit *titleEdit = nullptr;
    QCheckBox *documentExportSkippedCheck = nullptr;
    QCheckBox *documentTitleVisibleCheck = nullptr;
    QCheckBox *documentCustomTitleCheck = nullptr;
    QLineEdit *documentCustomTitleEdit = nullptr;
    QPushButton *documentTitleColorButton = nullptr;

    // "Add Object" and "Layers".
    QPushButton *addRectangleMaskButton = nullptr;
    QPushButton *addCircleMaskButton = nullptr;
    QPushButton *addCurveMaskButton = nullptr;
    QPushButton *addImageButton = nullptr;
    LayerListWidget *layerList = nullptr;

    // "Physical Surface" and "Projector Resolution".
    QSpinBox *realWidthSpin = nullptr;
    QSpinBox *realHeightSpin = nullptr;
    QSpinBox *projectorWidthSpin = nullptr;
    QSpinBox *projectorHeightSpin = nullptr;
    QCheckBox *verticalProjectionCheck = nullptr;

    // "Guide Image": image size and grid.
    QGroupBox *guideImagePanel = nullptr;
    QSpinBox *pixelWidthSpin = nullptr;
    QSpinBox *pixelHeightSpin = nullptr;
    QLabel *aspectRatioLabel = nullptr;
    QCheckBox *fixedRatioCheck = nullptr;
    QCheckBox *multipleOf4Check = nullptr;
    QSpinBox *colSpin = nullptr;
    QSpinBox *rowSpin = nullptr;
    QCheckBox *autoGridCheck = nullptr;

    // "Selected Object".
    QGroupBox *selectedObjectGroup = nullptr;
    QPushButton *translateToolButton = nullptr;
    QPushButton *rotateToolButton = nullptr;
    QPushButton *scaleToolButton = nullptr;
    QPushButton *resizeToolButton = nullptr;
    QPushButton *cropToolButton = nullptr;
    QDoubleSpinBox *layerPositionXSpin = nullptr;
    QDoubleSpinBox *layerPositionYSpin = nullptr;
    QDoubleSpinBox *layerRotationSpin = nullptr;
    QDoubleSpinBox *layerScaleXSpin = nullptr;
    QDoubleSpinBox *layerScaleYSpin = nullptr;
    QDoubleSpinBox *layerOpacitySpin = nullptr;
    QDoubleSpinBox *layerCropLeftSpin = nullptr;
    QDoubleSpinBox *layerCropTopSpin = nullptr;
    QDoubleSpinBox *layerCropRightSpin = nullptr;
    QDoubleSpinBox *layerCropBottomSpin = nullptr;
    QPushButton *deleteLayersButton = nullptr;

    // "Guide Image": dimension lines.
    QGroupBox *dimensionPanel = nullptr;
    QCheckBox *showWidthDimensionCheck = nullptr;
    QCheckBox *showHeightDimensionCheck = nullptr;

    // "Image Object".
    QGroupBox *imageObjectPanel = nullptr;
    QLineEdit *imagePathEdit = nullptr;
    QPushButton *changeImageButton = nullptr;

    // "Mask Object".
    QGroupBox *maskObjectPanel = nullptr;
    QWidget *maskColorRow = nullptr;
    QPushButton *maskColorButton = nullptr;
    QWidget *maskRoundRow = nullptr;
    QDoubleSpinBox *maskRoundSpin = nullptr;
    QCheckBox *maskInverseCheck = nullptr;
    QCheckBox *maskWireframeCheck = nullptr;
    QWidget *maskLinesRow = nullptr;
    QSpinBox *maskULinesSpin = nullptr;
    QSpinBox *maskVLinesSpin = nullptr;
    QWidget *maskThicknessRow = nullptr;
    QDoubleSpinBox *maskThicknessSpin = nullptr;
    QPushButton *continueDrawingButton = nullptr;

    // "Style".
    QComboBox *colorStyleCombo = nullptr;
    QComboBox *numberFormatCombo = nullptr;
    QDoubleSpinBox *fontScaleSpin = nullptr;
    QPushButton *randomizeColorButton = nullptr;
    QCheckBox *realSquareCheck = nullptr;
    QSpinBox *realSquareWidthSpin = nullptr;
    QCheckBox *inverseXCheck = nullptr;
    QCheckBox *inverseYCheck = nullptr;
    QCheckBox *showRealCheck = nullptr;
    QCheckBox *showResolutionCheck = nullptr;
    QCheckBox *showFinalResolutionCheck = nullptr;
    QCheckBox *showOutlineCheck = nullptr;
    QCheckBox *showExplainCheck = nullptr;
    QCheckBox *showSquareStatusCheck = nullptr;
    QCheckBox *showCenterlineCheck = nullptr;
    QCheckBox *showCrosslineCheck = nullptr;
    QCheckBox *showInnerlineCheck = nullptr;
    QCheckBox *showCellBoundaryCheck = nullptr;
    QCheckBox *showNumberCheck = nullptr;
    QCheckBox *showCircleCheck = nullptr;
    QCheckBox *flipHCheck = nullptr;
    QCheckBox *rotateCheck = nullptr;
    QCheckBox *showLogoCheck = nullptr;
    QLineEdit *logoPathEdit = nullptr;
    QPushButton *logoBrowseButton = nullptr;
    QPushButton *logoClearButton = nullptr;
    QDoubleSpinBox *logoOpacitySpin = nullptr;
    QPushButton *saveStyleDefaultButton = nullptr;

    // "Capture" and "Export".
    QPushButton *copyViewButton = nullptr;
    QPushButton *copyGuideImageButton = nullptr;
    QPushButton *exportPngButton = nullptr;
    QPushButton *exportObjButton = nullptr;

    // "Projector Layout".
    QCheckBox *showProjectorsCheck = nullptr;
    QSpinBox *projectorCountXSpin = nullptr;
    QSpinBox *projectorCountYSpin = nullptr;
    QWidget *throwDistanceRow = nullptr;
    QDoubleSpinBox *throwDistanceSpin = nullptr;
    QDoubleSpinBox *throwRatioSpin = nullptr;
    QCheckBox *floorProjectionCheck = nullptr;
    QCheckBox *autoLayoutCheck = nullptr;
    QCheckBox *realPixelCheck = nullptr;
    QLabel *layoutBasisLabel = nullptr;
    QComboBox *layoutBasisCombo = nullptr;
    QLabel *minimumOverlapLabel = nullptr;
    QDoubleSpinBox *minimumOverlapSpin = nullptr;

    // Hidden: carries the zoom between the viewport code and the record.
    QDoubleSpinBox *zoomSpin = nullptr;

    // Size and layout rules.

    // Preview pipeline.
    // State of layers.

    // State of layer list selection.
    // The press anchor the event filter found before the list changed the selection; the
    // item-pressed handler falls back to it.
    int layerPressStartAnchorRow = -1;

    // State of layer history.

    // State of zoom and viewport.

    // State of clipboard and export.

    // State of render key and full-size image.

    // State of scripted operations.
};

// Spin-box utilities shared by the tab's rules.
// Sets the value; a GuideSpinBox's editor text is refreshed even for an unchanged value;
// flashes the box when asked and the value changed.
void setSpinBoxValue(QSpinBox *box, int value, bool flash);
void setDoubleSpinValue(QDoubleSpinBox *box, double value, bool flash);
// Steps to the next multiple of m above or below per step; false when not handled.
bool stepSpinBoxToMultiple(QSpinBox *box, int multiple, int steps);
// A button painted in a colour with its hexadecimal name, or the disabled "Mask Color".
void updateColorButton(QAbstractButton *button, const QColor &color, bool enabled);

// Layer geometry rules shared by the layer edits.
// 0 <= r < 360; a non-finite angle counts as 0.
double wrappedLayerRotation(double degrees);
// A missing or broken base side takes the displayed side, at least 1.
void ensureLayerBaseSize(GuideImageObject &layer);

// Folders remembered in the settings store; an empty result when the folder is gone.
QString rememberedGuideExportDirectory();
void rememberGuideExportDirectory(const QString &folder);
QString rememberedGuideLayerImageDirectory();
void rememberGuideLayerImageDirectory(const QString &folder);
QString rememberedGuideLogoDirectory();
