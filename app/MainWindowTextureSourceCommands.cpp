// What the texture source sections of a 3D View do: a layer's source chosen from its combo,
// image and movie files loaded through their dialogs, Show, the UV transform, Fit Aspect and
// the movie rows. Every command works on the current object of the active view; the
// sections' handlers make their tab the active one first.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTextureSources.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneObjectFiles.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>

#include <optional>

namespace {

using Scene = D3D11SceneWidget;

// Codes of the section combos; the scene reports its own (-1 .. -5, guide ids).
constexpr int kLayerDefault = -10001;
// These codes lie far below the scene's own, so one combo can hold both kinds as item data next to
// guide ids, which are zero or more, and a single switch can tell them apart.
constexpr int kLayerNone = -10002;
constexpr int kLayerImageFile = -10003;
constexpr int kLayerMovie = -10004;
constexpr int kLayerTuio = -10005;
// Spout and NDI items carry the scene's code as it is, so it can be passed straight on. Image
// files and movies have combo codes of their own, and kSceneMovie is only compared with what
// textureSource() returns.
constexpr int kSceneSpout = -2;
constexpr int kSceneNdi = -4;
constexpr int kSceneMovie = -5;

// Image and movie dialogs share this key, so a folder used for one kind is where the other starts
// next time.
const QString kTextureFolderKey = QStringLiteral("paths/objectTextureDirectory");
// "All Files (*)": here a file name need not have a dot.
const char *const kTextureImageFilter = "Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.ico);;All Files (*)";
const char *const kTextureMovieFilter =
    "Videos (*.mp4 *.mov *.mkv *.avi *.webm *.m4v *.wmv *.mpg *.mpeg);;All Files (*)";
constexpr int kTextureLoadedNoticeMs = 3500;
constexpr int kNoSizeNoticeMs = 3000;

// Gate for the commands below: the scene comes back only when it has a current object that takes
// textures, so callers need a single null check. The order of the tests matters, since the later
// ones call into the scene.
Scene *texturableScene(Scene *scene)
{
    return scene && scene->hasCurrentObject() && scene->isCurrentTexturable() ? scene : nullptr;
}

// Gives the keyboard back to the view. Callers do this only after the scene reports that a command
// took effect; otherwise the focus stays in the panel.
void focusScene(Scene *scene)
{
    if (scene)
        scene->setFocus(Qt::OtherFocusReason);
}

// A path made only of blanks comes out empty, which the loader treats as no path at all.
QString trimmedPath(const QString &path)
{
    return QDir::fromNativeSeparators(path).trimmed();
}

// A folder passes exists() but not isFile(), so it is refused here.
bool isRegularFile(const QFileInfo &info)
{
    return info.exists() && info.isFile();
}

// The loader takes images stored with -1 and their path; older layers say -3.
bool isImageFileLayer(const Scene *scene, int layer)
{
    // The path decides together with the code: -1 with a stored path is an image file, -1 with a
    // blank path is not, and a guide id such as 3 never is, whatever the path says.
    const int source = scene->textureSource(layer);
    return (source == -3 || source == -1 || source < kSceneMovie) && !scene->textureFilePath(layer).trimmed().isEmpty();
}

// The source code counts only while the layer is active. A paused or stopped movie still passes,
// because playback is not looked at.
bool isMovieLayer(const Scene *scene, int layer)
{
    return scene->isTextureLayerActive(layer) && scene->textureSource(layer) == kSceneMovie;
}

// A null combo, a combo without a current item and data that is not a number all give the
// fallback. Success is judged by the ok flag and not by the value, because 0 is a possible guide
// id.
int comboCode(const QComboBox *combo, int fallback)
{
    const QVariant data = combo ? combo->currentData() : QVariant();
    bool ok = false;
    const int code = data.toInt(&ok);
    return data.isValid() && ok ? code : fallback;
}

// Reads the item data and not the shown text: the "Auto" item carries an empty string, so choosing
// it yields an empty name.
QString textureComboName(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

// The section lists run in parallel, one slot per section. indexOf() gives -1 for an unknown
// combo, and that comes out as null here, as does a slot past the end of a list.
template <typename T>
T *entryAt(const QList<T *> &list, qsizetype index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

// An image or movie file into the layer of the current object. The movie file is only
// checked here; its texture opens and decodes it.
bool loadTextureLayerFile(MainWindow *window, const QString &path, int layer, bool movie)
{
    ThreeDViewWorkingSet &view = window->active3DView;
    // While the object panel is being filled, its fields change without the user, and such changes
    // must not load a file.
    if (view.updatingSelectedObjectPanel)
        return false;
    Scene *scene = texturableScene(view.sceneWidget);
    if (!scene)
        return false;
    const QString trimmed = trimmedPath(path);
    // Nothing is loaded, but the refresh makes the path field and the combo show the stored source
    // again.
    if (trimmed.isEmpty()) {
        window->refresh3DSourcePanels();
        return false;
    }
    const QFileInfo info(trimmed);
    const QString absolute = info.absoluteFilePath();
    // The image is decoded before the scene is touched, so a bad file leaves the layer as it was.
    // A null image stands for a missing file, a folder and undecodable data alike.
    const QImage image = !movie && isRegularFile(info) ? readImageFile(absolute) : QImage();
    if (movie ? !isRegularFile(info) : image.isNull()) {
        const QString sentence = movie ? MainWindow::tr("Could not load texture movie:\n%1")
                                       : MainWindow::tr("Could not load texture image:\n%1");
        window->show3DFileWarning(MainWindow::tr("Load failed"), sentence.arg(QDir::toNativeSeparators(trimmed)));
        window->refresh3DSourcePanels();
        return false;
    }
    bool accepted = false;
    if (movie) {
        // A movie replacing a movie keeps the decoding the user chose for the layer.
        const bool hardware = isMovieLayer(scene, layer) ? scene->isMovieHardwareAccelerated(layer) : true;
        accepted = scene->setLayerTextureMovie(layer, absolute, hardware);
    } else {
        accepted = scene->setLayerTextureImage(layer, image, -1, absolute);
    }
    // The folder is remembered before the scene's answer is looked at: the file itself was good,
    // even if the layer did not take it.
    storeLastDirectory(kTextureFolderKey, info.absolutePath());
    window->refresh3DSourcePanels();
    if (accepted) {
        const QString notice = (movie ? MainWindow::tr("Texture movie set: %1") : MainWindow::tr("Texture source set: %1"))
                                   .arg(info.fileName());
        window->statusBar()->showMessage(notice, kTextureLoadedNoticeMs);
        // Keeps the exact status text with the scene, object and layer, because
        // followTextureMovieNotice() compares it with the status bar to see whether the notice is
        // still showing. An image load empties the record, so an earlier movie is no longer
        // followed.
        window->textureMovieNotice = movie ? MainWindow::TextureMovieNotice{scene, scene->currentObjectIndex(), layer,
                                                                            info.fileName(), notice}
                                           : MainWindow::TextureMovieNotice{};
        focusScene(scene);
    }
    return accepted;
}

// The file picked for the layer, starting in the folder of its file when that exists, else
// in the last texture folder; empty when cancelled (the caller refreshes), nothing when
// there is no object to load into any more.
std::optional<QString> chooseTextureFile(MainWindow *window, int layer, const QString &title, const QString &filter)
{
    Scene *scene = texturableScene(window->active3DView.sceneWidget);
    if (!scene)
        return std::nullopt;
    // A QPointer turns null when its widget is deleted, so the test after the dialog can notice a
    // closed view without touching the dead scene.
    const QPointer<Scene> target(scene);
    const QFileInfo current(scene->textureFilePath(layer));
    const QString start = !current.filePath().isEmpty() && current.exists()
                              ? current.absolutePath()
                              : lastDirectory(kTextureFolderKey, window->fileDialogStartDirectory());
    const QString file = QFileDialog::getOpenFileName(window, title, start, filter);
    // The dialog's event loop may have closed the view or made another one active.
    if (!target || target != window->active3DView.sceneWidget)
        return std::nullopt;
    return file;
}

} // namespace

// Runs at the end of every updateMovieStatus(). The record lives as long as its text stands in the
// status bar; a timeout or another message changes that text and ends the watch.
void MainWindow::followTextureMovieNotice()
{
    TextureMovieNotice &notice = textureMovieNotice;
    if (!notice.scene || statusBar()->currentMessage() != notice.text) {
        notice = TextureMovieNotice{};
        return;
    }
    // movieFailed() takes a layer but no object, so it may be asked only while the noticed object
    // is the current one. Until then the record is kept, not dropped.
    if (notice.scene != active3DView.sceneWidget || notice.scene->currentObjectIndex() != notice.objectIndex)
        return;
    // The file was only checked when it was set; a movie that then fails to open says so.
    if (notice.scene->movieFailed(notice.layer)) {
        statusBar()->showMessage(tr("Could not load texture movie: %1").arg(notice.fileName), kTextureLoadedNoticeMs);
        notice = TextureMovieNotice{};
    }
}

// Commands call this after refusals and cancelled dialogs too, since the control the user touched
// already shows the choice that did not go through.
void MainWindow::refresh3DSourcePanels()
{
    updateTextureSourcePanel();
    updateSelectedObjectPanel();
}

// Works in three steps: TUIO is switched on and the method ends, or TUIO is switched off for any
// other choice, and then the code is dispatched. Files leave through the browse methods; the other
// sources meet at the shared refresh at the end.
void MainWindow::applyTextureSourceSelection(QComboBox *sourceCombo)
{
    // updateTextureSourcePanel() holds this flag while it refills the combos, so a change seen now
    // is not a choice of the user.
    if (active3DView.updatingSourcePanel || !sourceCombo)
        return;
    Scene *scene = texturableScene(active3DView.sceneWidget);
    if (!scene)
        return;
    // The choice is read up front. The source refreshes below clear and refill this combo, and
    // afterwards its current item reflects the stored source instead of what was picked.
    const int code = comboCode(sourceCombo, kLayerNone);
    const int layer = textureSectionLayer(sourceCombo);
    const ThreeDViewTextureSectionLists &t = active3DView.textures;
    const qsizetype slot = t.textureSourceCombos.indexOf(sourceCombo);

    if (code == kLayerTuio) {
        // The layer is emptied first because the panel lets an active layer's source outrank TUIO
        // when it selects the combo item.
        const bool cleared = scene->clearTextureLayer(layer);
        const bool receiving = scene->setTuioReceiveEnabled(layer, true);
        // The source refresh makes the receive panel; the option rows put it into this
        // section and fill it, then refresh both panels again.
        updateTextureSourcePanel();
        update3DObjectOptionRows(scene->hasCurrentObject());
        if (cleared || receiving)
            focusScene(scene);
        return;
    }
    if (scene->setTuioReceiveEnabled(layer, false)) {
        // The receive panel leaves this section before the new source is applied.
        updateTextureSourcePanel();
        update3DObjectOptionRows(scene->hasCurrentObject());
    }

    bool changed = false;
    switch (code) {
    case kLayerMovie:
        // Picking Movie again on a layer that already has a movie file opens no dialog. A layer
        // with another source or a blank path does.
        if (isMovieLayer(scene, layer) && !scene->textureFilePath(layer).trimmed().isEmpty())
            refresh3DSourcePanels();
        else
            browseTextureMovie(layer);
        // Leaves the method instead of the switch: loading does its own refresh and focus, and the
        // scene pointer may be dead once the dialog's event loop has run.
        return;
    case kLayerImageFile:
        if (scene->isTextureLayerActive(layer) && isImageFileLayer(scene, layer))
            refresh3DSourcePanels();
        else
            browseTextureImage(layer);
        return;
    case kLayerNone:
        changed = scene->clearTextureLayer(layer);
        break;
    case kLayerDefault:
        // Only the first section offers the object's own picture.
        if (layer != 0)
            break;
        // A guide picture is taken again from its open tab, while any other picture is read again
        // from the object's image path. If the tab is gone or the file cannot be read, changed
        // stays false and the layer keeps what it has.
        if (scene->isCurrentGuideImage()) {
            const D3D11SceneWidget::DocumentState state = scene->captureDocumentState();
            const int index = scene->currentObjectIndex();
            const int id = index >= 0 && index < int(state.objects.size()) ? state.objects.at(index).sourceCode : -1;
            const int tabIndex = tabIndexForGuideSourceId(id);
            if (auto *guide = tabIndex >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(tabIndex)) : nullptr) {
                // The preview is brought up to date before the shared texture is fetched, so that
                // the texture matches the guide's present settings.
                guide->updatePreviewIfDirty();
                const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
                if (texture && texture->isValid())
                    changed = scene->reloadSelectedGuideTexture(texture);
            }
        } else {
            const QString path = scene->currentImageFilePath().trimmed();
            if (path.isEmpty()) {
                changed = scene->clearCurrentTexture();
            } else {
                const QImage image = readImageFile(QDir::fromNativeSeparators(path));
                if (!image.isNull())
                    changed = scene->reloadSelectedImage(image);
            }
        }
        break;
    case kSceneSpout:
        // Sender and GPU come from the combos of this same section. Where it has none yet, both
        // names are empty, just as with "Auto".
        changed = scene->setLayerTextureLiveSource(layer, kSceneSpout, textureComboName(entryAt(t.textureSpoutSenderCombos, slot)),
                                                   textureComboName(entryAt(t.textureSpoutGpuCombos, slot)), QString());
        break;
    case kSceneNdi:
        changed = scene->setLayerTextureLiveSource(layer, kSceneNdi, QString(), QString(),
                                                   textureComboName(entryAt(t.textureNdiSourceCombos, slot)));
        break;
    default:
        // Codes from 0 up are guide ids. A closed tab or an invalid texture changes nothing, and
        // the refresh below then shows the stored source again.
        if (code >= 0) {
            const int tabIndex = tabIndexForGuideSourceId(code);
            if (auto *guide = tabIndex >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(tabIndex)) : nullptr) {
                guide->updatePreviewIfDirty();
                const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
                const GuideSettings settings = guide->settings();
                if (texture && texture->isValid())
                    changed = scene->setLayerTextureFromGuide(layer, texture, code, settings.col, settings.row);
            }
        }
        break;
    }
    refresh3DSourcePanels();
    if (changed)
        focusScene(scene);
}

bool MainWindow::loadTextureImage(const QString &path, int layer)
{
    return loadTextureLayerFile(this, path, layer, false);
}

bool MainWindow::loadTextureMovie(const QString &path, int layer)
{
    return loadTextureLayerFile(this, path, layer, true);
}

void MainWindow::browseTextureImage(int layer)
{
    const std::optional<QString> file = chooseTextureFile(this, layer, tr("Load Texture Image"), tr(kTextureImageFilter));
    // An empty name means the dialog was cancelled: the combo may already read "Image File", so
    // the panels are refreshed. No value at all means the target is gone, and nothing is done.
    if (file && file->isEmpty())
        refresh3DSourcePanels();
    else if (file)
        loadTextureImage(*file, layer);
}

void MainWindow::browseTextureMovie(int layer)
{
    const std::optional<QString> file = chooseTextureFile(this, layer, tr("Load Texture Movie"), tr(kTextureMovieFilter));
    if (file && file->isEmpty())
        refresh3DSourcePanels();
    else if (file)
        loadTextureMovie(*file, layer);
}

// The stored source picks the dialog, not the combo's current item: -5 opens the movie dialog, -1
// or -3 the image dialog, while Spout, NDI and a guide id such as 4 open none. A layer without a
// stored path has nothing to replace here.
void MainWindow::browseTextureLayerFile(QComboBox *sourceCombo)
{
    Scene *scene = texturableScene(active3DView.sceneWidget);
    const int layer = textureSectionLayer(sourceCombo);
    if (!scene || !scene->isTextureLayerActive(layer) || scene->textureFilePath(layer).trimmed().isEmpty())
        return;
    const int source = scene->textureSource(layer);
    if (source == kSceneMovie)
        browseTextureMovie(layer);
    else if (source < 0 && source != kSceneSpout && source != kSceneNdi)
        browseTextureImage(layer);
}

void MainWindow::fitTextureLayerToSourceAspect(int layer)
{
    Scene *scene = texturableScene(active3DView.sceneWidget);
    if (!scene)
        return;
    const QSize size = scene->textureSourceSize(layer);
    // A source that has not delivered a picture yet may have no size, and without both sides there
    // is no ratio to fit.
    if (size.width() <= 0 || size.height() <= 0) {
        statusBar()->showMessage(tr("Source resolution is not available yet"), kNoSizeNoticeMs);
        return;
    }
    if (scene->fitTextureLayerAspect(layer)) {
        refresh3DSourcePanels();
        focusScene(scene);
    }
}

void MainWindow::applyTextureVisibility(QComboBox *sourceCombo, bool visible)
{
    if (active3DView.updatingSourcePanel)
        return;
    Scene *scene = texturableScene(active3DView.sceneWidget);
    if (!scene)
        return;
    const bool changed = scene->setTextureVisible(textureSectionLayer(sourceCombo), visible);
    refresh3DSourcePanels();
    if (changed)
        focusScene(scene);
}

// Sends all five fields as one value, so a single missing field stops the command. The focus is
// left alone, which lets the user go on typing or stepping in the spin box.
void MainWindow::applyTextureUvTransformFromPanel(QComboBox *sourceCombo)
{
    if (active3DView.updatingSourcePanel)
        return;
    Scene *scene = texturableScene(active3DView.sceneWidget);
    const ThreeDViewTextureSectionLists &t = active3DView.textures;
    const qsizetype slot = t.textureSourceCombos.indexOf(sourceCombo);
    QDoubleSpinBox *offsetU = entryAt(t.textureUvOffsetUSpins, slot);
    QDoubleSpinBox *offsetV = entryAt(t.textureUvOffsetVSpins, slot);
    QDoubleSpinBox *scaleU = entryAt(t.textureUvScaleUSpins, slot);
    QDoubleSpinBox *scaleV = entryAt(t.textureUvScaleVSpins, slot);
    QDoubleSpinBox *rotation = entryAt(t.textureUvRotationSpins, slot);
    if (!scene || !offsetU || !offsetV || !scaleU || !scaleV || !rotation)
        return;
    const D3D11SceneWidget::TextureUvTransform transform{float(offsetU->value()), float(offsetV->value()),
                                                        float(scaleU->value()), float(scaleV->value()),
                                                        float(rotation->value())};
    // The fields keep what was typed; only the object's rows follow.
    if (scene->setTextureUvTransform(textureSectionLayer(sourceCombo), transform))
        updateSelectedObjectPanel();
}

void MainWindow::resetTextureUvTransformFromPanel(QComboBox *sourceCombo)
{
    Scene *scene = texturableScene(active3DView.sceneWidget);
    if (scene && scene->resetTextureUvTransform(textureSectionLayer(sourceCombo))) {
        // Unlike typing into the fields, a reset changes values the fields do not show yet, so
        // both panels are refreshed.
        refresh3DSourcePanels();
        focusScene(scene);
    }
}

void MainWindow::applyMovieHardwareAcceleration(QComboBox *sourceCombo, bool enabled)
{
    if (active3DView.updatingSourcePanel)
        return;
    Scene *scene = texturableScene(active3DView.sceneWidget);
    const int layer = textureSectionLayer(sourceCombo);
    if (!scene || !isMovieLayer(scene, layer))
        return;
    const bool changed = scene->setMovieHardwareAcceleration(layer, enabled);
    refresh3DSourcePanels();
    if (changed)
        focusScene(scene);
}

// One body for the movie commands that take a layer and return whether they worked; the caller
// passes the scene method. Only the movie rows are refreshed, as the layer's source stays the
// same.
void MainWindow::runTextureMovieCommand(QComboBox *sourceCombo, bool (D3D11SceneWidget::*command)(int))
{
    Scene *scene = active3DView.sceneWidget;
    if (scene && (scene->*command)(textureSectionLayer(sourceCombo))) {
        updateMovieStatus();
        focusScene(scene);
    }
}

void MainWindow::seekTextureMovieFromSlider(QAbstractSlider *slider)
{
    // updateMoviePlaybackControls() holds this flag while it moves the sliders to follow the
    // movie, which must not turn into a seek.
    if (active3DView.updatingMovieControls || !slider)
        return;
    Scene *scene = texturableScene(active3DView.sceneWidget);
    if (!scene)
        return;
    const ThreeDViewTextureSectionLists &t = active3DView.textures;
    // Sections without movie rows hold null entries, which no slider may match.
    auto *movieSlider = qobject_cast<QSlider *>(slider);
    const qsizetype slot = movieSlider ? t.textureMoviePositionSliders.indexOf(movieSlider) : -1;
    if (slot < 0)
        return;
    const int layer = textureSectionLayer(entryAt(t.textureSourceCombos, slot));
    if (!isMovieLayer(scene, layer))
        return;
    // The slider counts milliseconds and the scene takes seconds: 12500 becomes 12.5.
    if (scene->seekMovie(layer, slider->value() / 1000.0)) {
        updateMovieStatus();
        focusScene(scene);
    }
}
