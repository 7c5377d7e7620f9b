// File > Export Tab Views to PDF / PPTX: every tab shown in turn and captured as a page
// picture, under a dark cover and a window-modal progress dialog, then written by the
// document writers.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/SavedCameraViews.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// Title bar colour for pages whose tab has its custom title switched off, and for 3D pages whose
// stored custom colour is not valid.
const QColor kDefaultTitleBackground(91, 91, 91);
const QColor kThreeDViewPageFill(40, 42, 46);
constexpr int kExportStatusMs = 5000;

// The time is an upper limit, not a wait: the call returns early once no events are pending. User
// and timer events run here too, so tabs can be added, moved or deleted during the call, and
// callers must look at them again afterwards.
void processEventsFor(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// Both the page count and the capture loop ask this, so they agree on which tabs take part. A
// guide or canvas tab answers through its own method first and must still pass the property check
// at the end.
bool isDocumentPageTab(const MainWindow &window, int index)
{
    if (window.isStartPageTab(index))
        return false;
    QWidget *page = window.mainTabs->widget(index);
    if (!page)
        return false;
    if (const auto *guide = dynamic_cast<const GuideTab *>(page); guide && guide->isDocumentExportSkipped())
        return false;
    if (const auto *canvas = dynamic_cast<const CanvasTab *>(page); canvas && canvas->isDocumentExportSkipped())
        return false;
    // A page without this property yields an invalid variant, which reads as false, so a tab is
    // exported unless it opts out.
    return !page->property("documentExportSkipped").toBool();
}

// Guide and canvas tabs offer the same document getters.
template <typename Tab>
void fillTabPage(DocumentExportPage &page, Tab &tab, const QString &kind)
{
    page.kind = kind;
    const bool custom = tab.isDocumentCustomTitleEnabled();
    const QString customTitle = tab.documentCustomTitle();
    // The custom title needs both the switch and some text, while the custom colour below needs
    // only the switch. With the switch on and an empty text, the page keeps the tab's own title
    // but gets the custom colour.
    page.title = custom && !customTitle.isEmpty() ? customTitle : tab.title();
    page.titleVisible = tab.isDocumentTitleVisible();
    page.titleBackgroundColor = custom ? tab.documentTitleBackgroundColor() : kDefaultTitleBackground;
    page.image = tab.captureViewImage(false);
}

// A 3D View tab's document options are properties of its page, set by its panel.
void fillThreeDViewPage(DocumentExportPage &page, const QWidget &tab)
{
    page.kind = QStringLiteral("3D View");
    const bool custom = tab.property("documentCustomTitleEnabled").toBool();
    const QString customTitle = tab.property("documentCustomTitle").toString().trimmed();
    page.title = custom && !customTitle.isEmpty() ? customTitle : QStringLiteral("3D Simulation");
    const QVariant titleVisible = tab.property("documentTitleVisible");
    // An unset property would read as false through toBool, so validity is tested first and a tab
    // that never stored this option shows its title.
    page.titleVisible = titleVisible.isValid() ? titleVisible.toBool() : true;
    // A missing property converts to a default QColor, which is invalid, and the next line then
    // falls back to the default grey.
    const QColor background = tab.property("documentTitleBackgroundColor").value<QColor>();
    page.titleBackgroundColor = custom && background.isValid() ? background : kDefaultTitleBackground;
}

template <typename T> void assignFlag(T &to, const T &from, bool &changed)
{
    // The flag is only ever raised, so one difference early in a long run of calls survives later
    // equal values. The comparison has to come before the assignment, which would make both sides
    // equal.
    changed = changed || !(to == from);
    to = from;
}

// The display flags a saved camera view keeps, put onto the objects of a fresh record; a
// projector keeps all of its own, any other object only whether it is shown. True when a
// flag differs from what the record held.
bool applyShowSettings(Guide3DViewSettings &view, const QList<Guide3DObjectSettings> &showSettings)
{
    bool changed = false;
    for (const Guide3DObjectSettings &shown : showSettings) {
        // A record with a blank name is matched by guide_index alone and takes the first object
        // that has it. With two objects of index 3 named "A" and "B", a record named "B" finds the
        // second, a blank one the first.
        const bool byName = !shown.name.trimmed().isEmpty();
        auto it = std::find_if(view.objects.begin(), view.objects.end(), [&](const Guide3DObjectSettings &o) {
            return o.guide_index == shown.guide_index && (!byName || o.name == shown.name);
        });
        // The object may have been removed or renamed since the view was saved. Its record is then
        // passed over and does not count as a change.
        if (it == view.objects.end())
            continue;
        Guide3DObjectSettings &o = *it;
        assignFlag(o.visible, shown.visible, changed);
        if (shown.guide_index != ProjectorKindCode)
            continue;
        assignFlag(o.show_dimensions, shown.show_dimensions, changed);
        assignFlag(o.show_width_dimension, shown.show_width_dimension, changed);
        assignFlag(o.show_height_dimension, shown.show_height_dimension, changed);
        assignFlag(o.show_depth_dimension, shown.show_depth_dimension, changed);
        assignFlag(o.show_radius_dimension, shown.show_radius_dimension, changed);
        assignFlag(o.show_circumference_dimension, shown.show_circumference_dimension, changed);
        assignFlag(o.show_distance_dimension, shown.show_distance_dimension, changed);
        assignFlag(o.show_shading, shown.show_shading, changed);
        assignFlag(o.show_wireframe, shown.show_wireframe, changed);
        assignFlag(o.projection_visible, shown.projection_visible, changed);
        assignFlag(o.projector_name_visible, shown.projector_name_visible, changed);
        assignFlag(o.projector_info_text_visible, shown.projector_info_text_visible, changed);
        assignFlag(o.projector_pixel_footprint_heatmap_visible, shown.projector_pixel_footprint_heatmap_visible,
                   changed);
        assignFlag(o.projector_brightness_map_visible, shown.projector_brightness_map_visible, changed);
        assignFlag(o.projector_ansi_lumens, shown.projector_ansi_lumens, changed);
        assignFlag(o.projector_pixel_footprint_grid_visible, shown.projector_pixel_footprint_grid_visible, changed);
        assignFlag(o.projector_pixel_footprint_labels_visible, shown.projector_pixel_footprint_labels_visible,
                   changed);
        assignFlag(o.show_projector_frustum, shown.show_projector_frustum, changed);
        assignFlag(o.texture_visible, shown.texture_visible, changed);
    }
    return changed;
}

QImage grabWholeTab(QWidget *tab)
{
    // A size of -1 by -1 makes grab take the whole widget. A null tab gives a null image, the same
    // value callers test for when a capture fails.
    return tab ? tab->grab(QRect(QPoint(0, 0), QSize(-1, -1))).toImage() : QImage();
}

// The number of pages a tab yields: one per saved camera view of a 3D View tab.
int documentPageCount(const QWidget *page)
{
    const auto *view = dynamic_cast<const ThreeDViewTab *>(page);
    // A 3D View tab without saved views still gives one page of its current view: 0 saved views
    // count as 1, and 4 count as 4. The sum only scales the progress bar and its label; it does
    // not limit the capture.
    return view ? std::max<int>(1, int(view->state()->savedCameraViews.size())) : 1;
}

// The texts and the writer that make one export command of the common flow.
struct DocumentExportCommand {
    QString suffix;
    QString dialogCaption;
    QString dialogFilter;
    QString progressLabel;
    QString progressTitle;
    QString successLabel;
    QString statusText;   // %1: file name
    QString successText;  // %1: full path
    QString fallbackError;
    // Called without a null check, so each command must set it before runDocumentExport. It
    // returns false on failure and may leave the reason in the string; an empty reason is replaced
    // by fallbackError.
    bool (*write)(const QList<DocumentExportPage> &, const QString &, QString *) = nullptr;
};

void showDocumentExportInfo(MainWindow &window, const QString &title, const QString &text)
{
    // When this callback is set it takes the place of the message box, as chooseDocumentExportFile
    // does for the file dialog.
    if (window.showProjectInfo) {
        window.showProjectInfo(title, text);
        return;
    }
    MainWindow::ProjectQuestion box;
    box.icon = QMessageBox::Information;
    box.title = title;
    box.text = text;
    box.buttons = QMessageBox::Ok;
    window.showProjectQuestion(box);
}

// The file name is asked for first, then the tabs are captured, then the writer runs. Cancelling
// the file dialog therefore ends the command before any tab is switched.
void runDocumentExport(MainWindow &window, const DocumentExportCommand &command)
{
    // The path of a project that is not open only tells the file dialogs where to start.
    const QString projectPath = window.projectHasFile ? window.projectFilePath : QString();
    const QString suggested = QDir(defaultDocumentExportDirectory(projectPath))
                                  .filePath(defaultDocumentExportBaseName(projectPath) + QLatin1Char('.') + command.suffix);
    const QString chosen =
        window.chooseDocumentExportFile
            ? window.chooseDocumentExportFile(command.dialogCaption, suggested, command.dialogFilter)
            : QFileDialog::getSaveFileName(&window, command.dialogCaption, suggested, command.dialogFilter);
    const QString path = ensureFileSuffix(chosen, command.suffix);
    if (path.isEmpty())
        return;

    const QList<DocumentExportPage> pages = window.collectDocumentExportPages();
    if (pages.isEmpty()) {
        showDocumentExportInfo(window, MainWindow::tr("Export Tab Views"), MainWindow::tr("There are no tab views to export."));
        return;
    }

    // The writer runs on this thread and blocks it, so the bar cannot move while it works. It is
    // set to 90 and given a moment to paint before the call, then goes to 100 on success.
    QProgressDialog progress(command.progressLabel, QString(), 0, 100, &window);
    progress.setWindowTitle(command.progressTitle);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(90);
    processEventsFor(30);

    QString error;
    if (!command.write(pages, path, &error)) {
        progress.close();
        window.showProjectWarning(MainWindow::tr("Export failed"), error.isEmpty() ? command.fallbackError : error);
        return;
    }
    progress.setLabelText(command.successLabel);
    progress.setValue(100);
    processEventsFor(30);
    // The status bar gets only the file name, for 5 seconds, while the message box below gives the
    // full path.
    window.statusBar()->showMessage(command.statusText.arg(QFileInfo(path).fileName()), kExportStatusMs);
    showDocumentExportInfo(window, MainWindow::tr("Export complete"), command.successText.arg(path));
}

} // namespace

QList<DocumentExportPage> MainWindow::collectDocumentExportPages()
{
    QList<DocumentExportPage> pages;
    if (!mainTabs)
        return pages;

    // Remembered together with the updates state, because the loop below changes both; they are
    // put back before the cover is taken away.
    const int previousIndex = mainTabs->currentIndex();
    const bool previousUpdatesEnabled = mainTabs->updatesEnabled();
    // A widget with updates disabled does not paint, so the pages would not be drawn after a
    // switch.
    mainTabs->setUpdatesEnabled(true);

    // The tabs flash by while they are captured; the cover keeps that out of sight. Our GPU
    // views are composed into the window like any widget, so a plain child covers them; a
    // native child would break the window's GL composition.
    QWidget cover(this);
    cover.setGeometry(rect());
    cover.setStyleSheet(QStringLiteral("background: #202226;"));

    int total = 0;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (isDocumentPageTab(*this, i))
            total += documentPageCount(mainTabs->widget(i));
    }

    // The maximum is at least 1 because a range of 0 to 0 would turn the bar into a busy indicator
    // when no tab qualifies.
    QProgressDialog progress(tr("Preparing document capture..."), QString(), 0, std::max(1, total), this);
    progress.setWindowTitle(tr("Export Progress"));
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With automatic close and reset left on, reaching the maximum would hide the dialog while the
    // earlier tab is still being brought back.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(460);
    progress.setValue(0);
    // The order matters: the cover goes above the window's other children, then the dialog is
    // brought to the front. It is repeated after each switch of tab or view, which may change the
    // stacking.
    const auto raiseCoverAndDialog = [&cover, &progress] {
        cover.raise();
        progress.raise();
    };
    // A child created after its parent is already visible stays hidden until it is shown
    // explicitly.
    cover.show();
    cover.raise();
    progress.show();
    progress.raise();
    processEventsFor(30);

    int captured = 0;
    // Called once per page attempted, even if no picture came of it, so failed captures still move
    // the bar on.
    const auto reportCaptureProgress = [&](const QString &pageTitle) {
        ++captured;
        // One arg call: a title holding "%2" must not take the counts' places.
        progress.setLabelText(
            tr("Capturing %1\n%2 / %3").arg(pageTitle, QString::number(captured), QString::number(total)));
        // The total was counted before the loop, and tabs added since can push the count past it.
        // With a total of 3, a fourth page leaves the bar at 3.
        progress.setValue(std::min(captured, total));
        raiseCoverAndDialog();
        processEventsFor(30);
    };

    // Indices are read afresh: the event processing between steps may change the tabs.
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (!isDocumentPageTab(*this, i))
            continue;
        // The guarded pointer turns null if the page is destroyed while events are processed
        // below, where a plain pointer would dangle.
        QPointer<QWidget> page = mainTabs->widget(i);
        mainTabs->setCurrentIndex(i);
        page->update();
        raiseCoverAndDialog();
        // Gives the newly shown page up to 80 ms to lay itself out and paint before its picture is
        // taken.
        processEventsFor(80);
        // The page may have been deleted or moved to another index meanwhile. It is then skipped,
        // since the index is used below to read its tab text.
        if (!page || mainTabs->indexOf(page) != i)
            continue;

        DocumentExportPage documentPage;
        // Cast ahead of the branches because the result is needed again afterwards, to choose the
        // fill colour for 3D pages.
        auto *view = dynamic_cast<ThreeDViewTab *>(page.data());
        D3D11SceneWidget *scene = view ? view->state()->sceneWidget : nullptr;
        if (auto *guide = dynamic_cast<GuideTab *>(page.data())) {
            fillTabPage(documentPage, *guide, QStringLiteral("Guide"));
        } else if (auto *canvas = dynamic_cast<CanvasTab *>(page.data())) {
            fillTabPage(documentPage, *canvas, QStringLiteral("Canvas"));
        } else if (view) {
            fillThreeDViewPage(documentPage, *view);
            if (scene && !view->state()->savedCameraViews.isEmpty()) {
                // The page filled so far serves as a template for one page per saved view. The
                // callee appends those pages and reports their progress itself, so the loop must
                // skip the common ending or the tab would be added once more.
                collectSavedCameraViewPages(*view, documentPage, pages, reportCaptureProgress, raiseCoverAndDialog);
                continue;
            }
            if (scene)
                documentPage.image = scene->captureImage(false);
        } else {
            documentPage.title = documentTabTitle(mainTabs->tabText(i), i);
        }
        // Tabs of other kinds have no capture method here and get their picture only from this
        // grab. For the known kinds it is the fallback when their own capture returned nothing.
        if (documentPage.image.isNull() && page)
            documentPage.image = grabWholeTab(page);
        if (!documentPage.image.isNull()) {
            // An invalid fill takes the capture's own corner colour.
            documentPage.image = composeDocumentPageImage(documentPage.image, view ? kThreeDViewPageFill : QColor());
            if (!documentPage.image.isNull())
                pages.append(documentPage);
        }
        reportCaptureProgress(documentPage.title.isEmpty() ? documentTabTitle(mainTabs->tabText(i), i) : documentPage.title);
    }

    // Events run during the capture may have removed tabs, and the index is -1 if there was no
    // current tab. The switch back and its repaint happen while the cover is still up.
    if (previousIndex >= 0 && previousIndex < mainTabs->count()) {
        mainTabs->setCurrentIndex(previousIndex);
        processEventsFor(50);
    }
    mainTabs->setUpdatesEnabled(previousUpdatesEnabled);
    progress.close();
    cover.hide();
    mainTabs->update();
    return pages;
}

void MainWindow::collectSavedCameraViewPages(ThreeDViewTab &tab, const DocumentExportPage &tabPage,
                                             QList<DocumentExportPage> &pages,
                                             const std::function<void(const QString &)> &reportProgress,
                                             const std::function<void()> &raiseCoverAndDialog)
{
    // Each saved view is shown as it was saved, then the view goes back to what it was.
    activate3DViewTab(&tab);
    D3D11SceneWidget *scene = tab.state()->sceneWidget;
    // The snapshot is used if any view forced a rebuild; the camera and projector index below
    // serve the cheaper way back. All three must be read before the loop moves the view.
    const Guide3DViewSettings snapshot = capture3DViewSettings(scene);
    const D3D11SceneWidget::CameraState cameraBefore = scene->returnCameraState();
    const int throughBefore = scene->viewedProjectorIndex();
    // A copy, so the loop keeps its list even if the tab's saved views change while events are
    // processed.
    const QList<SavedCameraView> savedViews = tab.state()->savedCameraViews;
    // Applying settings rebuilds the whole scene (meshes, textures, shadow maps), so a view
    // whose flags are those already shown, as most are, is not applied.
    bool rebuilt = false;
    for (const SavedCameraView &saved : savedViews) {
        QList<Guide3DObjectSettings> objects;
        if (!saved.object_show_settings.isEmpty()) {
            // Read afresh for each view, so the comparison is with what the scene shows now and
            // not with the start. If two views in a row hide the same object, the first causes a
            // rebuild and the second does not.
            Guide3DViewSettings shown = capture3DViewSettings(scene);
            if (applyShowSettings(shown, saved.object_show_settings)) {
                apply3DViewSettings(shown);
                rebuilt = true;
            }
            // Stays empty for a saved view that holds no display flags; otherwise it carries the
            // object records with that view's flags already in place.
            objects = shown.objects;
        }
        // Setting the camera draws the view at once; a repaint request would draw it again.
        applySavedViewCamera(*scene, saved, objects);
        raiseCoverAndDialog();
        processEventsFor(80);

        // Kind, title visibility and title colour come from the tab's template page; only the
        // title and the picture differ per view.
        DocumentExportPage page = tabPage;
        page.title = documentViewPageTitle(tabPage.title, saved.name);
        page.image = scene->captureImage(false);
        if (page.image.isNull())
            page.image = grabWholeTab(&tab);
        if (!page.image.isNull()) {
            page.image = composeDocumentPageImage(page.image, kThreeDViewPageFill);
            if (!page.image.isNull())
                pages.append(page);
        }
        reportProgress(page.title);
    }
    // If nothing was rebuilt, only the camera was moved, so restoring it is enough and a costly
    // rebuild is spared.
    if (rebuilt) {
        apply3DViewSettings(snapshot);
        if (active3DView.sceneWidget)
            active3DView.sceneWidget->update();
    } else {
        scene->setCameraState(cameraBefore);
        // A negative index means the view was not looking through a projector. Otherwise that
        // projector view is entered again after the free camera has been set, so it is what
        // remains shown.
        if (throughBefore >= 0)
            scene->enterProjectorView(throughBefore);
    }
    raiseCoverAndDialog();
    processEventsFor(50);
}

// Only fills in the texts and the writer; the shared flow does the rest. The %1 marks stay in the
// translated texts until the export has succeeded and the file name or path is known.
void MainWindow::exportTabViewsToPdf()
{
    DocumentExportCommand command;
    command.suffix = QStringLiteral("pdf");
    command.dialogCaption = tr("Export Tab Views to PDF");
    command.dialogFilter = tr("PDF Files (*.pdf)");
    command.progressLabel = tr("Creating PDF file...");
    command.progressTitle = tr("Export PDF");
    command.successLabel = tr("PDF export complete.");
    command.statusText = tr("Tab views exported to PDF: %1");
    command.successText = tr("PDF saved successfully.\n%1");
    command.fallbackError = tr("PDF export failed.");
    command.write = &writeDocumentPdf;
    runDocumentExport(*this, command);
}

void MainWindow::exportTabViewsToPptx()
{
    DocumentExportCommand command;
    command.suffix = QStringLiteral("pptx");
    command.dialogCaption = tr("Export Tab Views to PPTX");
    command.dialogFilter = tr("PowerPoint Files (*.pptx)");
    command.progressLabel = tr("Creating PowerPoint file...");
    command.progressTitle = tr("Export PowerPoint");
    command.successLabel = tr("PowerPoint export complete.");
    command.statusText = tr("Tab views exported to PPTX: %1");
    command.successText = tr("PowerPoint saved successfully.\n%1");
    command.fallbackError = tr("PPTX export failed.");
    // The writer must match the suffix set above, as the shared flow does not compare the two.
    command.write = &writeDocumentPptx;
    runDocumentExport(*this, command);
}
