// What the Projection Source rows of projectors and cameras do: the chosen source applied to
// every selected projector or every selected camera, and projection images and movies loaded
// from the path field or the file dialog. A mixed selection takes nothing.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObjectFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace {

using Scene = D3D11SceneWidget;

// Negative codes name the sources that are not guides, and a code of 0 or more is a guide's source
// id. The preset save and load code uses these same numbers as plain literals and writes them to
// files, so a changed value must change there too.
constexpr int kProjectionDefault = -1;
constexpr int kProjectionSpout = -2;
constexpr int kProjectionImage = -3;
constexpr int kProjectionNdi = -4;
constexpr int kProjectionMovie = -5;

// One remembered folder serves both images and movies.
const QString kProjectionFolderKey = QStringLiteral("paths/projectorImageDirectory");
// "All Files (*)": here a file name need not have a dot.
const char *const kProjectionMovieFilter = "Movies (*.mp4 *.mov *.m4v *.avi *.mkv *.wmv);;All Files (*)";
const char *const kProjectionImageFilter = "Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All Files (*)";
constexpr int kLoadedNoticeMs = 3500;

// The scene when its selection is all projectors or all cameras, else null.
Scene *projectionScene(Scene *scene)
{
    if (!scene || !scene->hasCurrentObject())
        return nullptr;
    return scene->areAllSelectedProjectors() || scene->areAllSelectedCameras() ? scene : nullptr;
}

// The kind of file the rows load: what the combo shows, else what the projector has.
int projectionFileKind(const QComboBox *combo, const Scene *scene)
{
    // An empty combo or an entry whose data is not a number falls through to the scene's own
    // source. The scene is read without a null check, so callers first get it from
    // projectionScene.
    const QVariant data = combo ? combo->currentData() : QVariant();
    bool ok = false;
    const int code = data.toInt(&ok);
    return data.isValid() && ok ? code : scene->currentProjectorSource();
}

QString comboName(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

} // namespace

// Each handler activates its page before it acts, because the commands read active3DView and not
// the page that sent the signal. The widgets connected here also come from active3DView, so the
// page must be the active view when this is called.
void MainWindow::connect3DViewProjectionSourceCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    for (QComboBox *combo : {p.projectionSourceCombo, p.projectionSpoutSenderCombo, p.projectionSpoutGpuCombo,
                             p.projectionNdiSourceCombo}) {
        if (!combo)
            continue;
        // All four combos lead to one command that reads the whole row afresh, so a new Spout
        // sender or NDI name is applied the same way as a new source kind.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, guard] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            applyProjectionSourceSelection();
        });
    }
    if (QPushButton *browse = p.projectionFileBrowseButton) {
        connect(browse, &QPushButton::clicked, this, [this, guard] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            browseProjectionFile();
        });
    }
    if (QLineEdit *edit = p.projectionFilePathEdit) {
        connect(edit, &QLineEdit::editingFinished, this, [this, guard, edit] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            // Filling the panel from code must not load a file. An empty text still goes through
            // and ends in a panel refresh.
            if (!active3DView.updatingSelectedObjectPanel && !active3DView.updatingSourcePanel)
                loadProjectionFile(edit->text());
        });
    }
}

// Reads the source combo and sends its code down one of three paths: image and movie go through a
// file, a guide through its shared texture, and the rest straight to the scene. The early return
// on updatingSourcePanel keeps a panel refresh from being taken for a user's choice.
void MainWindow::applyProjectionSourceSelection()
{
    QComboBox *combo = active3DView.panel.projectionSourceCombo;
    if (active3DView.updatingSourcePanel || !combo)
        return;
    Scene *scene = projectionScene(active3DView.sceneWidget);
    if (!scene)
        return;
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const QVariant data = combo->currentData();
    bool ok = false;
    int code = data.toInt(&ok);
    if (!data.isValid() || !ok)
        code = kProjectionDefault;

    if (code == kProjectionImage || code == kProjectionMovie) {
        // The scene already shows this kind of file, so nothing is loaded again and no dialog
        // opens; the panel is just brought up to date.
        if (scene->currentProjectorSource() == code && !scene->currentProjectorImageFilePath().trimmed().isEmpty()) {
            updateSelectedObjectPanel();
            return;
        }
        // A path already in the field is tried first, and the dialog opens only when the field is
        // blank.
        const QString typed = p.projectionFilePathEdit ? p.projectionFilePathEdit->text().trimmed() : QString();
        if (typed.isEmpty())
            browseProjectionFile();
        else
            loadProjectionFile(typed);
        // This runs after a cancelled dialog or a failed load too, when the scene still has its
        // earlier source while the combo shows the new choice.
        refresh3DSourcePanels();
        return;
    }

    bool changed = false;
    if (code == kProjectionSpout) {
        // The arguments are image, source code, Spout sender, Spout adapter, file path and NDI
        // source. Those that do not belong to the chosen kind are passed empty.
        changed = scene->setProjectionSource(QImage(), kProjectionSpout, comboName(p.projectionSpoutSenderCombo),
                                             comboName(p.projectionSpoutGpuCombo), QString(), QString());
    } else if (code == kProjectionNdi) {
        changed = scene->setProjectionSource(QImage(), kProjectionNdi, QString(), QString(), QString(),
                                             comboName(p.projectionNdiSourceCombo));
    } else if (code >= 0) {
        const int tabIndex = tabIndexForGuideSourceId(code);
        auto *guide = tabIndex >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(tabIndex)) : nullptr;
        if (!guide)
            return;
        // The preview is brought up to date before its texture is taken, so the scene does not get
        // a guide as it was before its last edits.
        guide->updatePreviewIfDirty();
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        changed = texture && texture->isValid() && scene->setProjectionFromGuide(texture, code);
    } else {
        changed = scene->setProjectionSource(QImage(), kProjectionDefault, QString(), QString(), QString(), QString());
    }
    if (changed)
        refresh3DSourcePanels();
}

// The result tells whether the path was usable, not whether the scene changed: it is true even
// when setProjectionSource returns false, and then only the status message is left out.
bool MainWindow::loadProjectionFile(const QString &path)
{
    if (active3DView.updatingSelectedObjectPanel)
        return false;
    Scene *scene = projectionScene(active3DView.sceneWidget);
    if (!scene)
        return false;
    // For example, " C:\media\a.png " becomes "C:/media/a.png".
    const QString trimmed = QDir::fromNativeSeparators(path).trimmed();
    if (trimmed.isEmpty()) {
        refresh3DSourcePanels();
        return false;
    }
    const QFileInfo info(trimmed);
    // A relative path is resolved against the process's current directory, and the scene is given
    // the absolute form.
    const QString absolute = info.absoluteFilePath();
    // A folder exists too, so isFile is needed to turn it down.
    const bool regularFile = info.exists() && info.isFile();

    // The movie is opened by its texture, not here.
    if (projectionFileKind(active3DView.panel.projectionSourceCombo, scene) == kProjectionMovie) {
        if (!regularFile) {
            show3DFileWarning(tr("Load failed"),
                              tr("Could not load projection movie:\n%1").arg(QDir::toNativeSeparators(trimmed)));
            refresh3DSourcePanels();
            return false;
        }
        const bool accepted = scene->setProjectionSource(QImage(), kProjectionMovie, QString(), QString(), absolute, QString());
        storeLastDirectory(kProjectionFolderKey, info.absolutePath());
        refresh3DSourcePanels();
        if (accepted)
            statusBar()->showMessage(tr("Loaded projection movie: %1").arg(info.fileName()), kLoadedNoticeMs);
        return true;
    }

    // A missing file, a folder and a file that cannot be decoded all end as a null image and share
    // one warning.
    const QImage image = regularFile ? readImageFile(absolute) : QImage();
    if (image.isNull()) {
        show3DFileWarning(tr("Load failed"), tr("Could not load projection image:\n%1").arg(QDir::toNativeSeparators(trimmed)));
        refresh3DSourcePanels();
        return false;
    }
    const bool accepted = scene->setProjectionSource(image, kProjectionImage, QString(), QString(), absolute, QString());
    storeLastDirectory(kProjectionFolderKey, info.absolutePath());
    refresh3DSourcePanels();
    if (accepted)
        statusBar()->showMessage(tr("Loaded projection image: %1").arg(info.fileName()), kLoadedNoticeMs);
    return true;
}

void MainWindow::browseProjectionFile()
{
    Scene *scene = projectionScene(active3DView.sceneWidget);
    if (!scene)
        return;
    const QPointer<Scene> target(scene);
    // The dialog starts beside the file in use if that still exists, else in the last folder used
    // for projection files.
    const QFileInfo current(scene->currentProjectorImageFilePath());
    const QString start = !current.filePath().isEmpty() && current.exists()
                              ? current.absolutePath()
                              : lastDirectory(kProjectionFolderKey, fileDialogStartDirectory());
    // This kind sets just the title and filter. loadProjectionFile works out the kind again, and
    // also checks the selection again, once the dialog has closed.
    const bool movie = projectionFileKind(active3DView.panel.projectionSourceCombo, scene) == kProjectionMovie;
    const QString file = QFileDialog::getOpenFileName(
        this, movie ? tr("Load Projection Movie") : tr("Load Projection Image"), start,
        movie ? tr(kProjectionMovieFilter) : tr(kProjectionImageFilter));
    // The dialog's event loop may have closed the view or made another one active.
    if (file.isEmpty() || !target || target != active3DView.sceneWidget)
        return;
    loadProjectionFile(file);
}
