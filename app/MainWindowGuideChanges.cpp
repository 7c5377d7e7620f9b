// A guide is edited in its tab but shown elsewhere. Changes are queued and handled after a
// quiet period, canvas sources are cached and refreshed per changed guide, since building a
// source renders the guide.
#include "app/MainWindow.h"

#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Sizes in pixels: the first is for the thumbnail inside a canvas source record, the second for
// the pictures kept in guideThumbnails.
const QSize kCanvasThumbnailSize(168, 96);
const QSize kMenuThumbnailSize(84, 48);
// Lower limit for a lidar reference guide's side, 10 mm, so that no side comes out as zero.
constexpr double kMinimumReferenceSideMetres = 0.01;

} // namespace

// Only notes the change; the rendering waits for the next canvasGuideSources() call. A tab without
// a source id cannot be matched to a cache entry, so it marks the whole cache instead.
void MainWindow::markGuideChanged(QObject *guideTab)
{
    const int id = guideSourceId(guideTab);
    if (id >= 0) {
        changedGuideSourceIds.insert(id);
        return;
    }
    markAllGuidesChanged();
}

// A full rebuild covers every single guide, so the ids collected so far are dropped. Ids added
// before the rebuild do no harm: it clears them as well.
void MainWindow::markAllGuidesChanged()
{
    allGuidesChanged = true;
    changedGuideSourceIds.clear();
}

// Handles each queued tab once, in tab order. The queued pointers are only compared with the pages
// now in mainTabs, so an entry whose tab has been taken out is dropped without being touched.
void MainWindow::flushPendingGuideChanges()
{
    // During a project load the queue is discarded, not kept for later.
    if (projectLoading) {
        pendingGuideTabs.clear();
        return;
    }
    // Changes made while the queue is handled start a new quiet period.
    const QSet<QObject *> queued = pendingGuideTabs;
    pendingGuideTabs.clear();
    if (!mainTabs)
        return;
    // The pages are gathered before the first one is handled, so the loop over tab indexes is
    // finished by the time handlers run.
    QList<QWidget *> pages;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (queued.contains(mainTabs->widget(i)))
            pages.append(mainTabs->widget(i));
    }
    for (QWidget *page : pages)
        handleGuideTabChanged(page);
}

// The mark comes first, so a step below that asks for canvas sources would already get the new
// ones. The menu thumbnail is redone at once, while the canvas source is only marked stale. With
// no 3D View open, the shared texture is not fetched for one.
void MainWindow::handleGuideTabChanged(QObject *guideTab)
{
    if (projectLoading || !guideTab)
        return;
    markGuideChanged(guideTab);
    refreshGuideThumbnail(guideTab);
    refreshLidarReferenceGuides();
    if (!threeDViewTabs.isEmpty())
        refresh3DViewsForGuide(guideTab);
}

// Offers the guide to the scene of each 3D View under its source id, then refreshes the panels
// only as far as something changed. A guide that is not in the tab bar or has no id is ignored.
void MainWindow::refresh3DViewsForGuide(QObject *guideTab)
{
    auto *tab = dynamic_cast<GuideTab *>(guideTab);
    const int id = guideSourceId(tab);
    if (!tab || !mainTabs || id < 0)
        return;
    const int tabIndex = mainTabs->indexOf(tab);
    if (tabIndex < 0)
        return;
    const GuideSettings settings = tab->settings();
    // One texture for every scene rather than an image per scene.
    const QSharedPointer<SharedGuideTexture> texture = tab->sharedGuideTexture();
    const QString name = guideDisplayName(tab, QStringLiteral("Guide"));
    bool anyChanged = false;
    bool activeChanged = false;
    // Without a valid texture no scene is updated, but the source combos below can still be
    // refreshed for a new title.
    if (texture && texture->isValid()) {
        for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
            D3D11SceneWidget *scene = view ? view->state()->sceneWidget : nullptr;
            if (!scene)
                continue;
            if (scene->updateGuideImage(id, texture, name, settings.real_width, settings.real_height, settings.col,
                                        settings.row)) {
                anyChanged = true;
                // Tracked apart from anyChanged because the option rows describe the active view's
                // object: a change in a background view must not rebuild them.
                activeChanged = activeChanged || scene == active3DView.sceneWidget;
            }
        }
    }
    // A new title shows in the source combos even when no object shows the guide.
    if (anyChanged || tabIndex == guideTabIndexFor3DView())
        updateTextureSourcePanel();
    if (activeChanged && active3DView.sceneWidget)
        update3DObjectOptionRows(active3DView.sceneWidget->hasCurrentObject());
}

// The order matters: the scenes let go of the guide and its thumbnail is removed while the tab
// still exists and its id can be looked up, and only then is the page taken out.
void MainWindow::removeTemporaryGuideTab(int guideSourceId)
{
    if (!mainTabs || guideSourceId < 0)
        return;
    const int index = tabIndexForGuideSourceId(guideSourceId);
    auto *tab = index >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(index)) : nullptr;
    if (!tab)
        return;
    for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
        if (view && view->state()->sceneWidget)
            view->state()->sceneWidget->detachGuide(guideSourceId);
    }
    removeGuideThumbnail(tab);
    // Marked before the canvases are refreshed below, so that a request for sources is answered
    // from the remaining tabs.
    markAllGuidesChanged();
    mainTabs->removeTab(index);
    // QTabWidget::removeTab does not delete the page. Deleting it later keeps the object alive for
    // the calls still running.
    tab->deleteLater();
    refreshCanvasGuideSources(false);
    updateMainTabsStyleSheet();
}

// Reads the stored picture and never renders. A null image means no source id, or no thumbnail
// stored yet by refreshGuideThumbnail.
QImage MainWindow::guideThumbnail(QObject *guideTab) const
{
    const int id = guideSourceId(guideTab);
    return id < 0 ? QImage() : guideThumbnails.value(id);
}

void MainWindow::removeGuideThumbnail(QObject *guideTab)
{
    guideThumbnails.remove(guideSourceId(guideTab));
}

// Inserting under the same id replaces the older picture, so there is one thumbnail per guide.
void MainWindow::refreshGuideThumbnail(QObject *guideTab)
{
    auto *tab = dynamic_cast<GuideTab *>(guideTab);
    const int id = guideSourceId(tab);
    if (!tab || id < 0)
        return;
    guideThumbnails.insert(id, tab->guideThumbnail(kMenuThumbnailSize));
}

// Builds the whole record for one tab, thumbnail included, which is why the cache calls it per
// changed guide. A null tab gives a default record.
CanvasGuideSource MainWindow::canvasGuideSourceForTab(GuideTab *tab) const
{
    CanvasGuideSource source;
    if (!tab)
        return source;
    source.guideSourceId = guideSourceId(tab);
    // An untitled guide goes by its tab's name ("Guide 2"), as the tab bar shows it.
    const int index = mainTabs ? mainTabs->indexOf(tab) : -1;
    source.title = index >= 0 ? mainTabs->tabText(index) : tab->title();
    source.texture = tab->sharedGuideTexture();
    // Canvases keep the record long after it was built; the tab may be gone by then.
    const QPointer<GuideTab> weak(tab);
    source.renderFullImage = [weak]() -> QImage { return weak ? weak->renderGuideImageSnapshot() : QImage(); };
    source.thumbnail = tab->guideThumbnail(kCanvasThumbnailSize);

    // The first usable size wins: the guide's own image, then the texture, then the thumbnail. The
    // thumbnail comes last because it is a reduced picture.
    QSize size = tab->guideImageSize();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        if (source.texture && source.texture->isValid())
            size = source.texture->size;
        else if (!source.thumbnail.isNull())
            size = source.thumbnail.size();
        else
            size = QSize();
    }
    // With no size found, QSize() is -1 x -1, so both fallback values are -1 rather than 0.
    source.pixelSize = size;
    source.fallbackWidth = size.width();
    source.fallbackHeight = size.height();
    return source;
}

QList<CanvasGuideSource> MainWindow::buildCanvasGuideSources() const
{
    QList<CanvasGuideSource> sources;
    const QList<GuideTab *> tabs = guideTabs();
    sources.reserve(tabs.size());
    for (GuideTab *tab : tabs)
        sources.append(canvasGuideSourceForTab(tab));
    return sources;
}

// Rebuilds everything when marked or when the cache is empty, otherwise only the changed ids. With
// 1, 2 and 3 cached and 2 and 5 changed, 2 is replaced in place and 5 is appended if its tab
// exists. The reference is to the cache itself, which a later call may alter, so copy the list to
// keep it.
const QList<CanvasGuideSource> &MainWindow::canvasGuideSources()
{
    if (allGuidesChanged || canvasGuideSourceCache.isEmpty()) {
        canvasGuideSourceCache = buildCanvasGuideSources();
        allGuidesChanged = false;
        changedGuideSourceIds.clear();
        return canvasGuideSourceCache;
    }
    const QList<GuideTab *> tabs = guideTabs();
    // Both lookups are repeated for each id, since an append or erase in an earlier turn
    // invalidates iterators into the cache.
    for (int id : std::as_const(changedGuideSourceIds)) {
        const auto tab = std::find_if(tabs.begin(), tabs.end(), [id](GuideTab *t) { return guideSourceId(t) == id; });
        const auto entry = std::find_if(canvasGuideSourceCache.begin(), canvasGuideSourceCache.end(),
                                        [id](const CanvasGuideSource &s) { return s.guideSourceId == id; });
        if (tab != tabs.end()) {
            if (entry != canvasGuideSourceCache.end())
                *entry = canvasGuideSourceForTab(*tab);
            else
                canvasGuideSourceCache.append(canvasGuideSourceForTab(*tab));
        } else if (entry != canvasGuideSourceCache.end()) {
            // The id is cached but no tab has it any more, so its record goes.
            canvasGuideSourceCache.erase(entry);
        }
    }
    changedGuideSourceIds.clear();
    return canvasGuideSourceCache;
}

// New guides are appended to the cache, so its order can differ from the tab bar's. A copy is
// sorted, leaving the cache as it is.
QList<CanvasGuideSource> MainWindow::canvasGuideSourcesInTabOrder()
{
    QList<CanvasGuideSource> sources = canvasGuideSources();
    std::stable_sort(sources.begin(), sources.end(), [this](const CanvasGuideSource &a, const CanvasGuideSource &b) {
        return guideIndexForSourceId(a.guideSourceId) < guideIndexForSourceId(b.guideSourceId);
    });
    return sources;
}

// Built afresh from all guide tabs on each call; the changed-guide marks play no part here.
QList<LidarGuideImageSource> MainWindow::buildLidarReferenceGuides() const
{
    QList<LidarGuideImageSource> sources;
    const QList<GuideTab *> tabs = guideTabs();
    sources.reserve(tabs.size());
    for (GuideTab *tab : tabs) {
        const GuideSettings settings = tab->settings();
        LidarGuideImageSource source;
        source.sourceId = guideSourceId(tab);
        // Uses the guide's own title, not the tab's text as the canvas sources do, hence the
        // fallback for an untitled guide.
        source.title = tab->title().trimmed();
        if (source.title.isEmpty())
            source.title = QStringLiteral("Guide Image");
        source.renderSource = tab->sharedGuideTexture();
        // A full-size image only where no texture can stand in for it.
        if (!(source.renderSource && source.renderSource->isValid()))
            source.image = tab->guideImage();
        // Millimetres to metres: 5000 gives 5.0, while 5 gives 0.005 and is raised to 0.01.
        source.size = QSizeF(std::max(kMinimumReferenceSideMetres, settings.real_width / 1000.0),
                             std::max(kMinimumReferenceSideMetres, settings.real_height / 1000.0));
        sources.append(source);
    }
    return sources;
}
