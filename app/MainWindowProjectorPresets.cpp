// Projector and camera presets: the optics, display flags, projection source and view
// output of the current projector or camera in a small JSON file, and such a file applied
// to the selection through the scene's editing operations.
#include "app/MainWindow.h"

#include "app/ThreeDViewDefaults.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/live/NdiRuntime.h"
#include "view3d/ProjectorPresetJson.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>

namespace {

using Scene = D3D11SceneWidget;

// Saving and loading share this folder, for projectors and cameras alike.
const QString kPresetFolderKey = QStringLiteral("paths/projectorSettingsDirectory");
constexpr int kPresetStatusMs = 3500;

// "Projector" or "Camera" for a selection of only one of them; empty for anything else.
QString presetKindLabel(const Scene *scene)
{
    if (!scene)
        return QString();
    if (scene->areAllSelectedProjectors())
        return MainWindow::tr("Projector");
    if (scene->areAllSelectedCameras())
        return MainWindow::tr("Camera");
    return QString();
}

// Trimmed, with native separators as slashes; a relative path is read beside the preset.
QString presetMediaPath(const QJsonObject &preset, const QString &presetFile)
{
    // A missing key or a value that is not a string reads as empty, and the caller then gets an
    // empty path.
    const QString stored = QDir::fromNativeSeparators(preset.value(QLatin1String("projection_image_file_path")).toString().trimmed());
    if (stored.isEmpty())
        return QString();
    // For a preset D:/show/presets/a.json, a stored "../media/x.png" becomes D:/show/media/x.png.
    // Without the preset's folder it would depend on the current directory of the process.
    const QFileInfo info(stored);
    return info.isAbsolute() ? QDir::cleanPath(stored)
                             : QDir::cleanPath(QFileInfo(presetFile).absoluteDir().filePath(stored));
}

void showPresetSelectionWarning(MainWindow &window)
{
    window.showProjectWarning(MainWindow::tr("Projector / Camera"),
                              MainWindow::tr("Select a projector or camera object first."));
}

// The stored folder as stored: the dialog copes with one that is gone.
QString presetFolder(const QString &fallback)
{
    return QSettings().value(kPresetFolderKey, fallback).toString();
}

} // namespace

// Gathers the values into one JSON object and writes it in a single call after the dialog. The key
// names are matched literally by loadProjectorPreset, so a renamed key makes existing files fall
// back to other values without a warning.
void MainWindow::saveProjectorPreset()
{
    Scene *scene = active3DView.sceneWidget;
    const QString kind = presetKindLabel(scene);
    if (kind.isEmpty())
        return showPresetSelectionWarning(*this);
    const QString lowerKind = kind.toLower();
    const QString folder = presetFolder(fileDialogStartDirectory());
    const QString proposed =
        QDir(folder).filePath(scene->areAllSelectedProjectors() ? QStringLiteral("projector.json")
                                                                : QStringLiteral("camera.json"));
    QString path = QFileDialog::getSaveFileName(this, tr("Save %1").arg(kind), proposed,
                                                tr("%1 Preset (*.json)").arg(kind));
    if (path.isEmpty())
        return;
    // "stage" becomes "stage.json", while a name that already has a suffix is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");

    const Scene::TransformState optics = scene->transformState();
    const int source = scene->currentProjectorSource();
    const QString type = projectionImageTypeForSource(source);
    QJsonObject preset;
    preset.insert(QStringLiteral("type"), QStringLiteral("TarvolentGuideProjectorSettings"));
    preset.insert(QStringLiteral("version"), 1);
    // The key says rate but the value is the throw ratio. Loading reads it under the same key,
    // with a range of 0.1 to 10.
    preset.insert(QStringLiteral("throw_rate"), double(optics.throwRatio));
    preset.insert(QStringLiteral("projection_opacity"), double(optics.projectionOpacity));
    preset.insert(QStringLiteral("lens_shift_x"), double(optics.lensShiftX));
    preset.insert(QStringLiteral("lens_shift_y"), double(optics.lensShiftY));
    preset.insert(QStringLiteral("projector_resolution_width"), optics.resolutionWidth);
    preset.insert(QStringLiteral("projector_resolution_height"), optics.resolutionHeight);
    preset.insert(QStringLiteral("projection_visible"), scene->isProjectionVisible());
    preset.insert(QStringLiteral("projection_flip_h"), scene->isProjectorFlipH());
    preset.insert(QStringLiteral("projection_flip_v"), scene->isProjectorFlipV());
    preset.insert(QStringLiteral("projection_rotate_180"), scene->isProjectorRotate180());
    preset.insert(QStringLiteral("projector_name_visible"), scene->isCurrentProjectorNameVisible());
    preset.insert(QStringLiteral("projector_info_text_visible"), scene->isCurrentProjectorInfoTextVisible());
    preset.insert(QStringLiteral("show_throw_ratio_frustum"), scene->isProjectionFrustumVisible());
    preset.insert(QStringLiteral("projection_image_type"), type);

    // A guide is stored by source id, by position and by title, so that loading has more than one
    // way to find it. Position -1 and an empty title stay when the source is no guide or its tab
    // is not found.
    int guidePosition = -1;
    QString guideTitle;
    if (source >= 0 && mainTabs) {
        // Only guide tabs are counted. With the tabs guide A, 3D view, guide B, guide B is at
        // position 1 although its tab index is 2. Loading must count in the same way.
        int position = 0;
        for (int i = 0; i < mainTabs->count(); ++i) {
            auto *guide = dynamic_cast<GuideTab *>(mainTabs->widget(i));
            if (!guide)
                continue;
            if (guideSourceId(guide) == source) {
                guidePosition = position;
                guideTitle = guideDisplayName(guide, QStringLiteral("Guide"));
                break;
            }
            ++position;
        }
    }
    preset.insert(QStringLiteral("projection_image_guide_index"), guidePosition);
    preset.insert(QStringLiteral("projection_image_guide_title"), guideTitle);
    preset.insert(QStringLiteral("projection_image_source_id"), source);
    // The source details below are written for their own kind and left empty for the others, so
    // every key is present but no name from another kind of source gets into the file.
    preset.insert(QStringLiteral("projection_spout_sender"),
                  source == -2 ? scene->currentProjectorSpoutSenderName() : QString());
    preset.insert(QStringLiteral("projection_spout_adapter"),
                  source == -2 ? scene->currentProjectorSpoutAdapterName() : QString());
    preset.insert(QStringLiteral("projection_ndi_source"),
                  source == -4 ? scene->currentProjectorNdiSourceName() : QString());
    // Images and movies share this key; projection_image_type tells them apart on loading.
    preset.insert(QStringLiteral("projection_image_file_path"),
                  source == -3 || source == -5 ? scene->currentProjectorImageFilePath() : QString());
    preset.insert(QStringLiteral("projector_view_output_mode"), scene->currentProjectorViewOutputMode());
    preset.insert(QStringLiteral("projector_view_output_name"), scene->currentProjectorViewOutputName());
    const QColor colour = scene->currentProjectorDefaultColor();
    // With no valid colour the key is left out, and loading then leaves the projector's colour
    // alone. HexRgb stores no alpha.
    if (colour.isValid())
        preset.insert(QStringLiteral("default_projection_color"), colour.name(QColor::HexRgb));

    const QString shownPath = QDir::toNativeSeparators(path);
    // A file that could not be opened and one that was written in part get different warnings, and
    // both return before the folder is remembered.
    switch (writePresetFile(path, QJsonDocument(preset).toJson(QJsonDocument::Indented))) {
    case PresetWriteResult::OpenFailed:
        // Both values go into one arg call, so a "%1" or "%2" inside a file name is not taken for
        // a placeholder, as it could be with chained calls.
        showProjectWarning(tr("Save failed"), tr("Could not write %1 preset:\n%2").arg(lowerKind, shownPath));
        return;
    case PresetWriteResult::Incomplete:
        showProjectWarning(tr("Save failed"),
                           tr("Could not write all %1 preset data:\n%2").arg(lowerKind, shownPath));
        return;
    case PresetWriteResult::Written:
        break;
    }
    QSettings().setValue(kPresetFolderKey, QFileInfo(path).absolutePath());
    statusBar()->showMessage(tr("Saved %1 preset: %2").arg(lowerKind, QFileInfo(path).fileName()), kPresetStatusMs);
}

// Checks the file completely before touching the scene, then applies optics, flags, source, colour
// and output in turn. A source that cannot be restored does not stop the rest: it leaves a note
// that is shown at the end.
void MainWindow::loadProjectorPreset()
{
    Scene *scene = active3DView.sceneWidget;
    const QString kind = presetKindLabel(scene);
    if (kind.isEmpty())
        return showPresetSelectionWarning(*this);
    const QString lowerKind = kind.toLower();
    const QString folder = presetFolder(fileDialogStartDirectory());
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Load %1").arg(kind), folder, tr("%1 Preset (*.json)").arg(kind));
    if (path.isEmpty())
        return;
    // The dialog's event loop may have closed the view.
    if (scene != active3DView.sceneWidget || !scene)
        return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showProjectWarning(tr("Load failed"),
                           tr("Could not read %1 preset:\n%2").arg(lowerKind, QDir::toNativeSeparators(path)));
        return;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // Valid JSON whose top level is an array is refused as well, since the settings are read from
    // an object.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        showProjectWarning(tr("Load failed"), tr("Invalid %1 preset JSON:\n%2").arg(lowerKind, parse.errorString()));
        return;
    }
    const QJsonObject preset = document.object();

    // Starts from the present state, so a missing key keeps the present value and whatever else
    // the state holds goes back as it was read. The changed state is set in one call.
    Scene::TransformState optics = scene->transformState();
    optics.throwRatio = float(readJsonNumberInRange(preset, QStringLiteral("throw_rate"), optics.throwRatio, 0.1, 10.0));
    optics.projectionOpacity = float(
        readJsonNumberInRange(preset, QStringLiteral("projection_opacity"), optics.projectionOpacity, 0.0, 1.0));
    optics.lensShiftX =
        float(readJsonNumberInRange(preset, QStringLiteral("lens_shift_x"), optics.lensShiftX, -100.0, 100.0));
    optics.lensShiftY =
        float(readJsonNumberInRange(preset, QStringLiteral("lens_shift_y"), optics.lensShiftY, -100.0, 100.0));
    // A whole number outside the range is moved to its nearest end: 0 becomes 1 and 20000 becomes
    // 16384.
    optics.resolutionWidth = std::clamp(
        readJsonWholeNumber(preset, QStringLiteral("projector_resolution_width"), optics.resolutionWidth), 1, 16384);
    optics.resolutionHeight = std::clamp(
        readJsonWholeNumber(preset, QStringLiteral("projector_resolution_height"), optics.resolutionHeight), 1, 16384);
    scene->setTransformState(optics);

    scene->setProjectionVisible(readJsonBool(preset, QStringLiteral("projection_visible"), scene->isProjectionVisible()));
    // All three are read before the first setter runs, so the fallback for a missing key is the
    // value from before this load, whatever the setters do to each other's flags.
    const bool flipH = readJsonBool(preset, QStringLiteral("projection_flip_h"), scene->isProjectorFlipH());
    const bool flipV = readJsonBool(preset, QStringLiteral("projection_flip_v"), scene->isProjectorFlipV());
    const bool rotate = readJsonBool(preset, QStringLiteral("projection_rotate_180"), scene->isProjectorRotate180());
    scene->setProjectorFlipH(flipH);
    scene->setProjectorFlipV(flipV);
    scene->setProjectorRotate180(rotate);
    scene->setProjectorNameVisible(
        readJsonBool(preset, QStringLiteral("projector_name_visible"), scene->isCurrentProjectorNameVisible()));
    scene->setProjectorInfoTextVisible(readJsonBool(preset, QStringLiteral("projector_info_text_visible"),
                                                    scene->isCurrentProjectorInfoTextVisible()));
    scene->setProjectionFrustumVisible(
        readJsonBool(preset, QStringLiteral("show_throw_ratio_frustum"), scene->isProjectionFrustumVisible()));

    // Stays empty when the source was restored. Otherwise it holds the reason, and the projector
    // keeps the source it had.
    QString note;
    // A missing type counts as "default". That and any type not named below end in the last
    // branch, which sets the default source.
    const QString type = preset.value(QLatin1String("projection_image_type")).toString(QStringLiteral("default"));
    if (type == QLatin1String("spout")) {
        scene->setProjectionSource(QImage(), -2, preset.value(QLatin1String("projection_spout_sender")).toString(),
                                   preset.value(QLatin1String("projection_spout_adapter")).toString(), QString(),
                                   QString());
    } else if (type == QLatin1String("ndi")) {
        // Without a receiver the source is not set at all, so the previous one remains.
        if (ndiReceiverAvailable())
            scene->setProjectionSource(QImage(), -4, QString(), QString(), QString(),
                                       preset.value(QLatin1String("projection_ndi_source")).toString());
        else
            note = tr("NDI is not available on this system.");
    } else if (type == QLatin1String("external")) {
        const QString media = presetMediaPath(preset, path);
        // The image is decoded here and a null result covers both a missing and an unreadable
        // file. A movie, in the next branch, is just checked to be an existing file.
        const QImage image = media.isEmpty() ? QImage() : readImageFile(media);
        if (image.isNull())
            note = tr("Saved external projection image was not found.");
        else
            scene->setProjectionSource(image, -3, QString(), QString(), media, QString());
    } else if (type == QLatin1String("movie")) {
        const QString media = presetMediaPath(preset, path);
        const QFileInfo info(media);
        if (!media.isEmpty() && info.exists() && info.isFile())
            scene->setProjectionSource(QImage(), -5, QString(), QString(), media, QString());
        else
            note = tr("Saved projection movie was not found.");
    } else if (type == QLatin1String("guide")) {
        // The -1 fallbacks switch off a test whose key is missing, as the id and index tests below
        // need a value of 0 or more.
        const int index = readJsonWholeNumber(preset, QStringLiteral("projection_image_guide_index"), -1);
        const int id = readJsonWholeNumber(preset, QStringLiteral("projection_image_source_id"), -1);
        const QString title = preset.value(QLatin1String("projection_image_guide_title")).toString().trimmed();
        GuideTab *match = nullptr;
        int position = 0;
        // The null test on mainTabs is in the loop condition, so without tabs the loop does not
        // run and the source ends with the "not found" note.
        for (int i = 0; mainTabs && i < mainTabs->count() && !match; ++i) {
            auto *guide = dynamic_cast<GuideTab *>(mainTabs->widget(i));
            if (!guide)
                continue;
            const bool byId = id >= 0 && guideSourceId(guide) == id;
            const bool byIndex = index >= 0 && position == index;
            // The saved title is compared with the guide's display name and also with the tab's
            // text. An empty title matches nothing, or it would fit a tab without text.
            const bool byTitle = !title.isEmpty()
                                 && (title == guideDisplayName(guide, QStringLiteral("Guide"))
                                     || title == mainTabs->tabText(i).trimmed());
            if (byId || byIndex || byTitle)
                match = guide;
            // Tabs that are not guides skip this through continue, which keeps the count in step
            // with the position written on saving.
            ++position;
        }
        if (!match) {
            note = tr("Saved guide projection image was not found.");
        } else {
            // The preview is updated first, as the texture taken next has to show the guide's
            // present content.
            match->updatePreviewIfDirty();
            const QSharedPointer<SharedGuideTexture> texture = match->sharedGuideTexture();
            // The guide's present id is passed on, not the one in the file: a guide found by
            // position or title may have a different id from when the preset was saved.
            const int matchId = guideSourceId(match);
            if (texture && texture->isValid() && matchId >= 0)
                scene->setProjectionFromGuide(texture, matchId);
            else
                note = tr("Saved guide projection texture could not be rendered.");
        }
    } else {
        scene->setProjectionSource(QImage(), -1, QString(), QString(), QString(), QString());
    }

    // A missing or unreadable colour gives an invalid QColor, and the projector keeps its own.
    const QColor colour(preset.value(QLatin1String("default_projection_color")).toString());
    if (colour.isValid())
        scene->setProjectorDefaultColor(colour.toRgb());
    // Unlike the values above, these do not fall back to the projector's present settings: a
    // preset without the two keys sets mode 0 and an empty output name.
    scene->setProjectorViewOutput(readJsonWholeNumber(preset, QStringLiteral("projector_view_output_mode"), 0),
                                  preset.value(QLatin1String("projector_view_output_name")).toString());

    // Reached even when the source left a note, since the file itself was read and the other
    // settings were applied.
    QSettings().setValue(kPresetFolderKey, QFileInfo(path).absolutePath());
    updateTextureSourcePanel();
    updateSelectedObjectPanel();
    if (!note.isEmpty()) {
        ProjectQuestion info;
        info.icon = QMessageBox::Information;
        info.title = kind;
        // The note and the kind are filled in by one arg call, so text in the note cannot be taken
        // for a placeholder.
        info.text = tr("%1\nOther %2 settings were loaded.").arg(note, lowerKind);
        info.buttons = QMessageBox::Ok;
        showProjectQuestion(info);
    }
    statusBar()->showMessage(tr("Loaded %1 preset: %2").arg(lowerKind, QFileInfo(path).fileName()), kPresetStatusMs);
}
