// Construction of a guide tab, its callbacks and the small accessors around them.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/LayerListWidget.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

namespace {

// Decoded once and shared: every tab's renders then know it for the same picture.
const QImage &builtInLogoImage()
{
    // The static is loaded at the first call, and QImage copies share its data and cacheKey().
    static const QImage logo(QStringLiteral(":/assets/logo2000.png"));
    return logo;
}

} // namespace

// The order matters. The default logo is set before reloadLogoImage, which falls back to it, and
// the style defaults are loaded before that call reads logo_path. The controls are built, then
// filled, and connected last, so that filling them does not set off the tab's own handlers.
GuideTab::GuideTab(QWidget *parent, bool renderPreviewNow)
    : QWidget(parent)
{
    defaultLogoImage = builtInLogoImage();
    logoImage = defaultLogoImage;

    guideSettings.generateCellColors();
    QString styleError;
    if (!guideSettings.loadStyleDefault(&styleError))
        qWarning().noquote() << "Failed to load guide style defaults:" << styleError;
    guideSettings.ensureCellColors();
    reloadLogoImage();

    // An empty result means there is no remembered folder to use, and work_path keeps the value it
    // has.
    const QString exportFolder = rememberedGuideExportDirectory();
    if (!exportFolder.isEmpty())
        guideSettings.work_path = exportFolder;

    buildUi();
    loadControlsFromSettings();
    connectControls();

    // Without a render now, the dirty mark leaves the work to a later update, so creating many
    // tabs does not draw each one at once.
    if (renderPreviewNow)
        updatePreview(false);
    else
        previewDirty = true;
}

// Members are destroyed after this body but before ~QWidget deletes the child widgets. In between,
// children are still alive while the lists and callbacks are gone, so everything that could call
// back is cut off here.
GuideTab::~GuideTab()
{
    // Handlers must not reach members that are being torn down while Qt deletes the
    // children.
    updatingControls = true;
    layerUndoStack.clear();
    layerRedoStack.clear();
    selectedLayers.clear();
    titleChangedCallback = nullptr;
    guideChangedCallback = nullptr;
    framePresentedCallback = nullptr;
    // The preview outlives this body (Qt deletes children later); none of its callbacks may
    // reach the tab from then on.
    if (D3D11PreviewWidget *preview = previewWidget) {
        preview->setImageFilesDroppedCallback(nullptr);
        preview->setResizedCallback(nullptr);
        preview->setWheelZoomCallback(nullptr);
        preview->setViewportPanCallback(nullptr);
        preview->setFramePresentedCallback(nullptr);
        preview->setObjectClickedCallback(nullptr);
        preview->setObjectMovedCallback(nullptr);
        preview->setObjectRotatedCallback(nullptr);
        preview->setObjectScaledCallback(nullptr);
        preview->setObjectCropChangedCallback(nullptr);
        preview->setCurveMaskDrawnCallback(nullptr);
        preview->setCurveMaskEditedCallback(nullptr);
        preview->setDeleteRequestedCallback(nullptr);
        preview->setEditFinishedCallback(nullptr);
        preview->setFitViewCallback(nullptr);
    }
}

// All three timers are single-shot, and starting a running one again restarts its wait. Guide
// changes at 0, 100 and 200 ms therefore give one callback, at about 360 ms.
void GuideTab::createTimers()
{
    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    previewTimer->setInterval(60);
    connect(previewTimer, &QTimer::timeout, this, [this] {
        if (updatingControls)
            return;
        // The flag is taken and reset before the update starts, so a request made during the
        // update sets it afresh for the next run instead of having it wiped afterwards.
        const bool keepView = pendingKeepView;
        pendingKeepView = false;
        updatePreviewAsync(keepView);
    });

    zoomSettleTimer = new QTimer(this);
    zoomSettleTimer->setSingleShot(true);
    zoomSettleTimer->setInterval(80);
    connect(zoomSettleTimer, &QTimer::timeout, this, [this] { syncZoomSpinBox(); });

    guideChangedTimer = new QTimer(this);
    guideChangedTimer->setSingleShot(true);
    guideChangedTimer->setInterval(160);
    // The callback is looked up when the timer fires, so one that was replaced or cleared during
    // the wait is not called.
    connect(guideChangedTimer, &QTimer::timeout, this, [this] {
        if (guideChangedCallback)
            guideChangedCallback();
    });
}

void GuideTab::installSpinBoxEventFilters()
{
    // The panel scrolls under the wheel; these boxes only take it once clicked. The
    // mask boxes are left out on purpose.
    const QList<QAbstractSpinBox *> boxes = {
        realWidthSpin,       realHeightSpin,      pixelWidthSpin,     pixelHeightSpin,    colSpin,
        rowSpin,             realSquareWidthSpin, projectorWidthSpin, projectorHeightSpin, projectorCountXSpin,
        projectorCountYSpin, fontScaleSpin,       zoomSpin,           throwDistanceSpin,  throwRatioSpin,
        minimumOverlapSpin,  logoOpacitySpin,     layerOpacitySpin,   layerPositionXSpin, layerPositionYSpin,
        layerRotationSpin,   layerScaleXSpin,     layerScaleYSpin,    layerCropLeftSpin,  layerCropTopSpin,
        layerCropRightSpin,  layerCropBottomSpin,
    };
    for (QAbstractSpinBox *box : boxes) {
        // A control that has not been built is still null and is skipped, so the filters have to
        // be installed after the controls exist.
        if (!box)
            continue;
        // The editor inside a box is a widget of its own and receives its own mouse, key and focus
        // events, which a filter on the box alone would not see.
        box->installEventFilter(this);
        for (QLineEdit *edit : box->findChildren<QLineEdit *>())
            edit->installEventFilter(this);
    }
}

// Sets logoImage and customLogoLoaded together, so the flag tells which logo is in use. An empty
// path and an unreadable file both end with the default logo.
void GuideTab::reloadLogoImage()
{
    const QString path = QDir::fromNativeSeparators(guideSettings.logo_path).trimmed();
    if (!path.isEmpty()) {
        const QImage image(path);
        if (!image.isNull()) {
            logoImage = image;
            // The path is made absolute once the image has loaded, so a relative one goes on
            // naming the same file if the working directory changes.
            guideSettings.logo_path = QFileInfo(path).absoluteFilePath();
            customLogoLoaded = true;
            return;
        }
    }
    // An unreadable file keeps its path, so the user sees what failed to load.
    logoImage = defaultLogoImage;
    customLogoLoaded = false;
}

QString GuideTab::title() const
{
    if (titleEdit)
        return titleEdit->text().trimmed();
    return guideSettings.explain.trimmed();
}

void GuideTab::reportTitle()
{
    const QString current = title();
    // The flag tells "nothing reported yet" from "an empty title was reported". Without it, a tab
    // whose first title is empty would match the empty lastReportedTitle and never report it.
    if (titleReported && current == lastReportedTitle)
        return;
    // The title is recorded before the callback runs, so a nested call with the same title returns
    // at once.
    lastReportedTitle = current;
    titleReported = true;
    if (titleChangedCallback)
        titleChangedCallback(current);
}

void GuideTab::setTitleChangedCallback(std::function<void(const QString &)> callback)
{
    titleChangedCallback = std::move(callback);
    // Forgetting the last report makes reportTitle call the new callback before this setter
    // returns, even if the title has not changed.
    titleReported = false;
    lastReportedTitle.clear();
    reportTitle();
}

void GuideTab::setGuideChangedCallback(std::function<void()> callback)
{
    guideChangedCallback = std::move(callback);
}

void GuideTab::setFramePresentedCallback(std::function<void()> callback)
{
    framePresentedCallback = std::move(callback);
}

void GuideTab::setProjectFolderCallback(std::function<QString()> callback)
{
    projectFolderCallback = std::move(callback);
}

QString GuideTab::documentCustomTitle() const
{
    return documentCustomTitleEdit ? documentCustomTitleEdit->text().trimmed() : QString();
}

bool GuideTab::isDocumentCustomTitleEnabled() const
{
    return documentCustomTitleCheck && documentCustomTitleCheck->isChecked();
}

bool GuideTab::isDocumentExportSkipped() const
{
    return documentExportSkippedCheck && documentExportSkippedCheck->isChecked();
}

bool GuideTab::isDocumentTitleVisible() const
{
    // A missing check box counts as visible here, while the two options above count as off without
    // theirs.
    return !documentTitleVisibleCheck || documentTitleVisibleCheck->isChecked();
}

QColor GuideTab::documentTitleBackgroundColor() const
{
    return titleBackgroundColor;
}

// The lists are implicitly shared, so taking a state is cheap. A later edit of the layers detaches
// its own copy and leaves the captured one as it was.
GuideLayerUndoState GuideTab::captureLayerUndoState() const
{
    GuideLayerUndoState state;
    state.objects = guideSettings.image_objects;
    state.guideImageSelected = guideImageSelected;
    state.currentIndex = currentLayer;
    state.selectedIds = selectedLayers;
    return state;
}
