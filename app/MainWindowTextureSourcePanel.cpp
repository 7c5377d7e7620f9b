// The texture and projection source panel of the active 3D view: the source combos
// rebuilt from the scene and the discovered live sources, the rows each source needs, the
// view output rows, and the movie status, count and playback controls.
#include "app/MainWindow.h"

#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/GuideTab.h"
#include "platform/spout/Spout.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/NdiRuntime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Codes of the texture layer combos; the scene's own codes are -1 .. -5 and guide ids.
constexpr int kPanelLayerDefault = -10001;
// These values must equal the kLayer codes in the texture source commands, because the item data
// written here is what applyTextureSourceSelection() switches on.
constexpr int kPanelLayerNone = -10002;
constexpr int kPanelLayerImageFile = -10003;
constexpr int kPanelLayerMovie = -10004;
constexpr int kPanelLayerTuio = -10005;

// Guides are gathered once per refresh and then listed in the projection combo and in each active
// layer combo.
struct GuideChoice {
    QString name;
    int id = -1;
};

// A section may lack a control, as a null entry or as a list that ends early. Both come out null,
// and the small setters below accept null, so callers need no test of their own.
template <typename T>
T *entryAt(const QList<T *> &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

void setRowVisible(QWidget *row, bool visible)
{
    if (row)
        row->setVisible(visible);
}

void setEnabledIf(QWidget *widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void setPathField(QLineEdit *edit, const QString &path)
{
    if (!edit)
        return;
    const QString shown = path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
    // setText() moves the cursor to the end and drops the undo history, so text that is already
    // right is left alone.
    const QSignalBlocker blocker(edit);
    if (edit->text() != shown)
        edit->setText(shown);
    edit->setToolTip(shown);
}

// "Auto" and the discovered names, the current name selected. A projector keeps a name
// discovery does not list as a selected "<name> (missing)"; a layer falls back to "Auto".
void fillLiveNameCombo(QComboBox *combo, const QString &autoText, const QStringList &names,
                       const QString &current, bool keepMissing)
{
    if (!combo)
        return;
    // Clearing and filling change the current item. Without the blocker each of these steps would
    // look like a choice made by the user.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(autoText, QString());
    for (const QString &name : names)
        combo->addItem(name, name);
    // With names A and B and the current name C, findData() gives -1. A projector then gets "C
    // (missing)" at index 3, after Auto, A and B, with the plain C as its data; a layer is left
    // with -1.
    int index = current.isEmpty() ? 0 : combo->findData(current);
    if (index < 0 && keepMissing) {
        combo->addItem(MainWindow::tr("%1 (missing)").arg(current), current);
        index = combo->count() - 1;
    }
    // Turns the remaining -1 into 0, the "Auto" item. Signals are still blocked, so this alters
    // only what is shown and not the stored name.
    combo->setCurrentIndex(std::max(0, index));
}

// True for a layer whose source is a movie, even when it is paused, stopped or failed. The tests
// run in this order because the later ones need a scene with a current texturable object.
bool slotPlaysMovie(const D3D11SceneWidget *scene, int layer)
{
    return scene && scene->hasCurrentObject() && scene->isCurrentTexturable() && scene->isTextureLayerActive(layer)
           && scene->textureSource(layer) == -5;
}

} // namespace

// Rebuilds the panel from the scene's stored state. Guides and available live sources are gathered
// first, then the projection combo, each texture section, the projector's rows and the view output
// are filled, and the movie rows come last.
void MainWindow::updateTextureSourcePanel()
{
    // Refuses to run inside itself: filling the controls could otherwise lead back here. The
    // command handlers test the same flag to ignore changes that come from this refresh.
    if (active3DView.updatingSourcePanel)
        return;
    active3DView.updatingSourcePanel = true;
    // Clears the flag at every way out, including the early return below; a flag left set would
    // block all later refreshes and commands.
    const auto clearFlag = qScopeGuard([this] { active3DView.updatingSourcePanel = false; });

    active3DView.guideTabIndex = guideTabIndexFor3DView();
    QComboBox *projection = active3DView.panel.projectionSourceCombo;
    if (!projection)
        return;
    ensureTextureSourceControls();

    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const bool hasObject = scene && scene->hasCurrentObject();

    // Projectors and cameras: only a selection of one kind shows its source.
    const bool projectorMode = hasObject && (scene->areAllSelectedProjectors() || scene->areAllSelectedCameras());
    // These starting values are what the disabled controls show without a projector or camera:
    // source -1 is "Default" and output mode 0 is "Off".
    int projectorSource = -1;
    QString projectorSender, projectorAdapter, projectorNdi, projectorFile, outputName;
    int outputMode = 0;
    if (projectorMode) {
        projectorSource = scene->currentProjectorSource();
        projectorSender = scene->currentProjectorSpoutSenderName();
        projectorAdapter = scene->currentProjectorSpoutAdapterName();
        projectorNdi = scene->currentProjectorNdiSourceName();
        projectorFile = scene->currentProjectorImageFilePath();
        outputMode = scene->currentProjectorViewOutputMode();
        outputName = scene->currentProjectorViewOutputName();
    }

    // Receiving and sending NDI are asked separately: the first governs the source combos, the
    // second the view output.
    const bool spout = spoutAvailable();
    const bool ndiReceive = ndiReceiverAvailable();
    const bool ndiSend = ndiSenderAvailable();

    QList<GuideChoice> guides;
    for (int i = 0; mainTabs && i < mainTabs->count(); ++i) {
        // Tabs that are not guides get -1 and drop out, so the list holds only ids from 0 up,
        // which cannot collide with the negative source codes.
        auto *guide = dynamic_cast<GuideTab *>(mainTabs->widget(i));
        const int id = guide ? guideSourceId(guide) : -1;
        if (id >= 0)
            guides.append({guideDisplayName(guide, QStringLiteral("Guide")), id});
    }
    const QString guideItem = tr("guide : %1");

    // Lives to the end of the method, so neither the refill nor the new current item reaches the
    // projection handler.
    const QSignalBlocker projectionBlocker(projection);
    projection->clear();
    projection->addItem(tr("Default"), -1);
    if (spout)
        projection->addItem(tr("Spout"), -2);
    else if (projectorSource == -2)
        projection->addItem(tr("Spout (unavailable)"), -2); // kept as stored, not offered
    if (ndiReceive)
        projection->addItem(tr("NDI"), -4);
    projection->addItem(tr("Movie"), -5);
    projection->addItem(tr("Image File"), -3);
    for (const GuideChoice &guide : guides)
        projection->addItem(guideItem.arg(guide.name), guide.id);
    // A stored source without an item, such as the id of a guide that has been closed, gives -1
    // and shows "Default". Only the display falls back; nothing is written to the scene.
    projection->setCurrentIndex(std::max(0, projection->findData(projectorSource)));
    projection->setEnabled(projectorMode);

    // Surfaces and their texture layers.
    const bool texturable = hasObject && scene->isCurrentTexturable();
    // Decides whether the first section offers "Default": the object must have a picture of its
    // own, from a guide or from an image path.
    const bool hasDefaultImage =
        texturable && (scene->isCurrentGuideImage() || !scene->currentImageFilePath().trimmed().isEmpty());
    // Tells a source chosen for layer 1 from the object's own picture. The layer can be active
    // without such a source, and then "Default" is the selected item.
    const bool layer1Sourced = texturable && scene->isCurrentTextureSourceActive();
    const int layer1Source = layer1Sourced ? scene->currentTextureSource() : -1;

    ThreeDViewTextureSectionLists &t = active3DView.textures;
    for (int i = 0; i < t.textureSourceCombos.size(); ++i) {
        QComboBox *combo = t.textureSourceCombos.at(i);
        // Sections not marked as in use are left untouched. The index still counts them, which
        // keeps it in step with the other section lists.
        if (!combo || !combo->property("texturePanelActive").toBool())
            continue;
        const QSignalBlocker comboBlocker(combo);
        // The property counts sections from 1, while the scene's layers start at 0; the two must
        // not be mixed in the calls below.
        const int number = combo->property("textureLayer").toInt();
        const int layer = textureSectionLayer(combo);
        // Every read from here on hangs on texturable or active. Both are false without a scene,
        // so the null pointer is never followed.
        const bool active = texturable && scene->isTextureLayerActive(layer);
        const bool visible = active && scene->isTextureVisible(layer);
        const bool tuio = texturable && scene->isTuioReceiveEnabled(layer);
        const int source = active ? scene->textureSource(layer) : -1;
        const QString path = active ? scene->textureFilePath(layer) : QString();

        combo->clear();
        // Items are matched as they are added, and each later match replaces the earlier one. If
        // nothing matches, index 0 stays: "Default" where it is offered, otherwise "None".
        int selected = 0;
        if (number == 1 && hasDefaultImage) {
            combo->addItem(tr("Default"), kPanelLayerDefault);
            if (active && !layer1Sourced && !tuio)
                selected = combo->count() - 1;
        }
        // Positions shift with what is offered, so an item is found by count() - 1 and not by a
        // fixed index. With Default and Spout but no NDI the order is Default 0, None 1, Spout 2,
        // Image File 3, Movie 4, TUIO 5.
        combo->addItem(tr("None"), kPanelLayerNone);
        if (!active)
            selected = combo->count() - 1;
        if (spout)
            combo->addItem(tr("Spout"), -2);
        else if (active && source == -2)
            combo->addItem(tr("Spout (unavailable)"), -2); // kept as stored, not offered
        if (ndiReceive)
            combo->addItem(tr("NDI"), -4);
        combo->addItem(tr("Image File"), kPanelLayerImageFile);
        combo->addItem(tr("Movie"), kPanelLayerMovie);
        combo->addItem(tr("TUIO"), kPanelLayerTuio);
        if (tuio)
            selected = combo->count() - 1;
        if (active) {
            // A real source outranks TUIO; the last match wins.
            const bool imageFile = (source == -1 || source == -3 || source < -5) && !path.isEmpty();
            // Spout and NDI match by the scene's code, while a movie or an image file has to be
            // translated: -5 selects the item holding -10004, and -1 with a path the one holding
            // -10003.
            for (int item = 0; item < combo->count(); ++item) {
                const int code = combo->itemData(item).toInt();
                if ((source >= 0 || source == -2 || source == -4) && code == source)
                    selected = item;
                else if (source == -5 && code == kPanelLayerMovie)
                    selected = item;
                else if (imageFile && code == kPanelLayerImageFile)
                    selected = item;
            }
        }
        // Guides follow the fixed items. If the layer's guide is no longer open, no item matches
        // and the selection made so far stands.
        for (const GuideChoice &guide : guides) {
            combo->addItem(guideItem.arg(guide.name), guide.id);
            if (active && guide.id == source)
                selected = combo->count() - 1;
        }
        combo->setCurrentIndex(selected);
        combo->setEnabled(texturable);

        // Must come before the lookups below, which fetch this section's controls from the lists
        // again and so find any that were just added.
        ensureTextureSourceKindControls(i, combo->itemData(selected).toInt());

        if (QCheckBox *show = entryAt(t.textureVisibleChecks, i)) {
            const QSignalBlocker blocker(show);
            show->setChecked(visible);
            show->setEnabled(texturable && active);
        }

        const bool editable = texturable && active;
        // Without a texturable object the fields show the values of a default transform and are
        // disabled.
        const D3D11SceneWidget::TextureUvTransform uv =
            texturable ? scene->textureUvTransform(layer) : D3D11SceneWidget::TextureUvTransform();
        const std::pair<QDoubleSpinBox *, double> uvFields[] = {
            {entryAt(t.textureUvOffsetUSpins, i), uv.offsetU}, {entryAt(t.textureUvOffsetVSpins, i), uv.offsetV},
            {entryAt(t.textureUvScaleUSpins, i), uv.scaleU},   {entryAt(t.textureUvScaleVSpins, i), uv.scaleV},
            {entryAt(t.textureUvRotationSpins, i), uv.rotationDegrees}};
        for (const auto &[box, value] : uvFields) {
            setSpinBoxValueQuietly(box, value);
            setEnabledIf(box, editable);
        }
        setEnabledIf(entryAt(t.textureUvResetButtons, i), editable);

        if (QPushButton *fit = entryAt(t.textureFitAspectButtons, i)) {
            fit->setEnabled(editable && !scene->isTuioReceiveEnabled(layer));
            // An empty QSize is -1 x -1, so a section that cannot be edited falls into the "not
            // available" text. A 1920 x 1080 source gives "Fit 1920 x 1080 source without changing
            // object size".
            const QSize size = editable ? scene->textureSourceSize(layer) : QSize();
            fit->setToolTip(size.width() >= 1 && size.height() >= 1
                                ? tr("Fit %1 x %2 source without changing object size").arg(size.width()).arg(size.height())
                                : tr("Source resolution is not available yet"));
        }

        // Without Spout here a stored Spout layer shows no sender rows: nothing to pick.
        const bool usesSpout = spout && active && source == -2;
        const bool usesNdi = active && source == -4;
        const bool usesMovie = active && source == -5;
        // Tells discovery which kinds this layer uses; a layer on a file or a guide passes false
        // for both.
        request3DLiveSourceDiscovery(usesSpout, usesNdi);

        if (QComboBox *sender = entryAt(t.textureSpoutSenderCombos, i)) {
            // Filled only while in use. Otherwise the old items stay, in a disabled combo whose
            // row is hidden below. A sender that discovery does not list shows as "Auto" here.
            if (usesSpout)
                fillLiveNameCombo(sender, tr("Auto"), spoutDiscoverySenders, scene->textureSpoutSenderName(layer), false);
            sender->setEnabled(usesSpout);
        }
        if (QComboBox *gpu = entryAt(t.textureSpoutGpuCombos, i)) {
            if (usesSpout)
                fillLiveNameCombo(gpu, tr("Auto (Current GPU)"), spoutDiscoveryAdapters,
                                  scene->textureSpoutAdapterName(layer), false);
            gpu->setEnabled(usesSpout);
        }
        if (QComboBox *ndi = entryAt(t.textureNdiSourceCombos, i)) {
            if (usesNdi)
                fillNdiSourceCombo(ndi, ndiDiscoverySources, scene->textureNdiSourceName(layer));
            ndi->setEnabled(usesNdi);
        }

        // A movie shows its path row even with an empty path, so that a file can be entered. Other
        // sources need a negative code and a stored path, which leaves guides without the row.
        const bool usesFile = usesMovie || (active && source < 0 && !path.isEmpty());
        setPathField(entryAt(t.texturePathEdits, i), usesFile ? path : QString());
        setEnabledIf(entryAt(t.texturePathEdits, i), usesFile);
        setEnabledIf(entryAt(t.texturePathBrowseButtons, i), usesFile);

        setRowVisible(entryAt(t.textureSpoutSenderRows, i), usesSpout);
        setRowVisible(entryAt(t.textureSpoutGpuRows, i), usesSpout);
        setRowVisible(entryAt(t.textureNdiSourceRows, i), usesNdi);
        setRowVisible(entryAt(t.texturePathRows, i), usesFile);
        setRowVisible(entryAt(t.textureMovieControlsBoxes, i), usesMovie);
        if (QCheckBox *hardware = entryAt(t.textureMovieHardwareChecks, i)) {
            const QSignalBlocker blocker(hardware);
            hardware->setChecked(texturable && scene->isMovieHardwareAccelerated(layer));
            hardware->setEnabled(usesMovie);
        }

        if (QGroupBox *group = entryAt(t.textureSectionBoxes, i)) {
            // A section without this property yields a null widget, the cast gives null, and only
            // the group title is set.
            if (auto *detail = dynamic_cast<CollapsibleSection *>(
                    group->property("tarvolentTextureDetailSection").value<QWidget *>())) {
                detail->setTitle(tr("UV Transform"));
                detail->show();
            }
            group->setTitle(group->property("textureSourceTitle").toString());
            group->show();
        }
    }

    // Live sources of layer 1 and of the projector.
    const bool layer1UsesNdi = texturable && layer1Sourced && layer1Source == -4 && ndiReceive;

    // Projectors use -3 for an image file, the code their combo item carries, so the layers' rule
    // of -1 with a path does not apply here.
    const bool projectorUsesFile = projectorMode && (projectorSource == -5 || projectorSource == -3);
    setRowVisible(s.projectionFilePathRow, projectorUsesFile);
    setPathField(p.projectionFilePathEdit, projectorUsesFile ? projectorFile : QString());
    setEnabledIf(p.projectionFilePathEdit, projectorUsesFile);
    setEnabledIf(p.projectionFileBrowseButton, projectorUsesFile);

    const bool projectorUsesSpout = projectorMode && projectorSource == -2 && spout;
    const bool projectorUsesNdi = projectorMode && projectorSource == -4 && ndiReceive;
    // Always refilled, unlike the layer combos. When Spout is not in use the list is empty and
    // missing names are not kept, so "Auto" alone remains; when it is in use, an undiscovered
    // sender stays selected.
    fillLiveNameCombo(p.projectionSpoutSenderCombo, tr("Auto"), projectorUsesSpout ? spoutDiscoverySenders : QStringList(),
                      projectorSender, projectorUsesSpout);
    setEnabledIf(p.projectionSpoutSenderCombo, projectorUsesSpout);
    setRowVisible(s.projectionSpoutSenderRow, projectorUsesSpout);
    fillLiveNameCombo(p.projectionSpoutGpuCombo, tr("Auto (Current GPU)"),
                      projectorUsesSpout ? spoutDiscoveryAdapters : QStringList(), projectorAdapter, projectorUsesSpout);
    setEnabledIf(p.projectionSpoutGpuCombo, projectorUsesSpout);
    setRowVisible(s.projectionSpoutGpuRow, projectorUsesSpout);
    fillNdiSourceCombo(p.projectionNdiSourceCombo, projectorUsesNdi ? ndiDiscoverySources : QStringList(), projectorNdi);
    setEnabledIf(p.projectionNdiSourceCombo, projectorUsesNdi);
    setRowVisible(s.projectionNdiSourceRow, projectorUsesNdi);
    request3DLiveSourceDiscovery(projectorUsesSpout, projectorUsesNdi);

    // Until discovery finds a source, look again shortly: one timer at a time.
    if ((layer1UsesNdi || projectorUsesNdi) && ndiDiscoverySources.isEmpty()) {
        // Starting a running timer begins its interval again, so frequent refreshes could put the
        // retry off for ever. The flag lets a wait that has begun run out.
        if (!ndiRetryPending) {
            ndiRetryPending = true;
            if (!ndiRetryTimer) {
                // Made once and reused; the window is its parent and deletes it.
                ndiRetryTimer = new QTimer(this);
                ndiRetryTimer->setObjectName(QStringLiteral("ndiRetryTimer"));
                ndiRetryTimer->setSingleShot(true);
                ndiRetryTimer->setInterval(250);
                connect(ndiRetryTimer, &QTimer::timeout, this, [this] {
                    // Cleared before the refresh, so that the refresh can start the next wait if
                    // the list is still empty.
                    ndiRetryPending = false;
                    updateTextureSourcePanel();
                    updateSelectedObjectPanel();
                });
            }
            ndiRetryTimer->start();
        }
    } else {
        // The timer is not stopped: a shot already on its way only brings one more refresh.
        ndiRetryPending = false;
    }

    // Output modes have their own numbers: Spout is 1 and NDI is 2 here, not the -2 and -4 of the
    // sources. A stored mode that cannot run now still gets an item, so findData() does not fall
    // back to "Off".
    if (QComboBox *output = p.viewOutputCombo) {
        const QSignalBlocker blocker(output);
        output->clear();
        output->addItem(tr("Off"), 0);
        if (spout)
            output->addItem(tr("Spout"), 1);
        else if (outputMode == 1)
            output->addItem(tr("Spout (unavailable)"), 1);
        if (ndiSend)
            output->addItem(tr("NDI"), 2);
        else if (outputMode == 2)
            output->addItem(tr("NDI (unavailable)"), 2);
        output->setCurrentIndex(std::max(0, output->findData(outputMode)));
        output->setEnabled(projectorMode);
    }
    const bool showsOutputName = projectorMode && outputMode != 0;
    setRowVisible(s.viewOutputNameRow, showsOutputName);
    if (QLineEdit *name = p.viewOutputNameEdit) {
        const QSignalBlocker blocker(name);
        name->setEnabled(showsOutputName);
        // A name being typed stays: the NDI retry refreshes while the user types.
        const bool typing = name->hasFocus() && name->isModified();
        // setText() resets isModified(), so it is true only after the user has edited the field.
        // Focus alone does not hold a new name back.
        if (!typing && name->text() != outputName)
            name->setText(outputName);
        const QString objectName = scene ? scene->currentObjectName().trimmed() : QString();
        name->setPlaceholderText(objectName.isEmpty() ? tr("Auto") : tr("Auto: TarvolentGuide %1 View").arg(objectName));
    }

    updateMovieStatus();
}

// The light refresh of the movie rows, which movie commands and seeking call without rebuilding
// any combo. Texts, states and styles are written only when they differ, since this may run often
// and applying a style sheet again makes the label work out its look anew.
void MainWindow::updateMovieStatus()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const ThreeDViewTextureSectionLists &t = active3DView.textures;
    for (int i = 0; i < t.textureMovieStatusLabels.size(); ++i) {
        QLabel *label = t.textureMovieStatusLabels.at(i);
        if (!label)
            continue;
        const int layer = textureSectionLayer(entryAt(t.textureSourceCombos, i));
        const bool plays = slotPlaysMovie(scene, layer);
        QString text = plays ? scene->movieStatusText(layer).trimmed() : QString();
        // The dash stands for a layer without a movie as well as for a blank status, and the
        // colour below is chosen from it too.
        if (text.isEmpty())
            text = QStringLiteral("-");
        if (label->text() != text) {
            label->setText(text);
            label->setToolTip(text);
        }
        if (label->isEnabled() != plays)
            label->setEnabled(plays);
        const QString style = QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(movieStatusColor(text));
        if (label->styleSheet() != style)
            label->setStyleSheet(style);
    }
    updateMovieCountControls();
    updateMoviePlaybackControls();
    followTextureMovieNotice();
}

// Goes by the scene's movie count and not by the selected object's layers, so the buttons for all
// movies stay usable while the selection has no movie. Without a scene the count is 0 and they are
// disabled.
void MainWindow::updateMovieCountControls()
{
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    const int count = active3DView.sceneWidget ? active3DView.sceneWidget->movieSourceCount() : 0;
    if (QLabel *label = p.movieCountLabel) {
        const QString text = tr("Movies: %1").arg(count);
        if (label->text() != text)
            label->setText(text);
        label->setEnabled(count > 0);
    }
    for (QPushButton *button : {p.playAllMoviesButton, p.pauseAllMoviesButton, p.stopAllMoviesButton,
                                p.resetAndPlayAllMoviesButton})
        setEnabledIf(button, count > 0);
}

void MainWindow::updateMoviePlaybackControls()
{
    if (active3DView.updatingMovieControls)
        return;
    // Separate from the source panel's flag because this method also runs on its own;
    // seekTextureMovieFromSlider() tests it.
    active3DView.updatingMovieControls = true;
    const auto clearFlag = qScopeGuard([this] { active3DView.updatingMovieControls = false; });

    D3D11SceneWidget *scene = active3DView.sceneWidget;
    const ThreeDViewTextureSectionLists &t = active3DView.textures;
    for (int i = 0; i < t.textureMoviePositionSliders.size(); ++i) {
        const int layer = textureSectionLayer(entryAt(t.textureSourceCombos, i));
        const bool plays = slotPlaysMovie(scene, layer);
        // The buttons below show how the modes are used: 0 is playing, so Play is off and Pause is
        // on; 2 is stopped, so Stop is off; any other mode leaves Play and Stop on. A slot without
        // a movie counts as stopped.
        const int mode = plays ? scene->moviePlaybackMode(layer) : 2;
        const double duration = plays ? scene->movieDurationSeconds(layer) : 0.0;
        const double position = plays ? scene->moviePositionSeconds(layer) : 0.0;
        int maximum = 0;
        int value = 0;
        if (duration > 0.0) {
            // Seconds become whole milliseconds: 12.3456 gives 12346. The clamp comes before the
            // cast, because a double outside the range of int must not be converted, and a
            // position past the end is held at the maximum.
            maximum = int(std::clamp<double>(std::round(duration * 1000.0), 0.0, double(INT_MAX)));
            value = int(std::clamp<double>(std::round(position * 1000.0), 0.0, double(maximum)));
        }

        // A movie whose decoder has given up has nothing to pause or stop.
        const bool failed = plays && scene->movieFailed(layer);
        setEnabledIf(entryAt(t.textureMoviePlayButtons, i), plays && mode != 0);
        setEnabledIf(entryAt(t.textureMoviePauseButtons, i), plays && !failed && mode == 0);
        setEnabledIf(entryAt(t.textureMovieStopButtons, i), plays && !failed && mode != 2);

        QSlider *slider = t.textureMoviePositionSliders.at(i);
        // While the user holds the handle, range and value are left alone, or each refresh would
        // pull it back to the playing position. The flag is true only with a slider present, so
        // the time label may use the pointer when it is set.
        const bool held = slider && slider->isSliderDown();
        if (slider) {
            slider->setEnabled(plays && duration > 0.0);
            if (!held) {
                const QSignalBlocker blocker(slider);
                // The range goes first because setValue() is limited to the range in force: with
                // an old maximum of 5000, a value of 8000 would end up at 5000.
                if (slider->minimum() != 0 || slider->maximum() != maximum)
                    slider->setRange(0, maximum);
                if (slider->value() != value)
                    slider->setValue(value);
            }
        }

        if (QLabel *time = entryAt(t.textureMovieTimeLabels, i)) {
            // With tracking off the value waits for the release; the handle is where it is dragged.
            const double shown = held ? slider->sliderPosition() / 1000.0 : position;
            // Until the duration is known the total reads "--:--", and the slider above stays
            // disabled with a range of 0 to 0.
            const QString text = duration > 0.0
                                     ? QStringLiteral("%1 / %2").arg(formatMovieTime(shown), formatMovieTime(duration))
                                     : QStringLiteral("%1 / --:--").arg(formatMovieTime(shown));
            if (time->text() != text)
                time->setText(text);
            time->setEnabled(plays);
        }
    }
}
