// The texture source sections of the 3D View panel: the lazily built sections of each
// object-kind panel, and the rows a source kind needs, made the first time it is chosen,
// each connected to its source command as it is made.
#include "app/ThreeDViewTextureSources.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/PanelBuilders.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Also the minimum width of the Show check box, so that the source combo lines up with the
// controls of the labelled rows below it.
constexpr int kRowLabelWidth = 112;

// Gives null for a null object, a property that was never set, or a value that is not a QWidget
// pointer, so callers need one null test for all three.
QWidget *propertyWidget(const QObject *object, const char *name)
{
    return object ? object->property(name).value<QWidget *>() : nullptr;
}

// Installs the layout on owner by constructing it with owner as parent. The zero margins keep
// nested bodies from indenting their rows further at each level.
QVBoxLayout *createBodyLayout(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

// A row led by its label; the caller adds the rest to the returned layout.
QWidget *createLabeledRow(QWidget *parent, const char *label, QHBoxLayout **layout)
{
    // createPanelRow hands the row's layout back through the out-pointer, so it has to run before
    // the label can be added through *layout.
    QWidget *row = createPanelRow(parent, 4, layout);
    (*layout)->addWidget(createPanelLabel(row, threeDPanelText(label), kRowLabelWidth));
    return row;
}

// The start value is set while no handler is connected yet: connectTextureSection runs after the
// fields of a section are built, so filling in the defaults sends no UV change to the scene.
QDoubleSpinBox *uvSpin(QWidget *parent, double minimum, double maximum, int decimals, double step, double value)
{
    QDoubleSpinBox *box = createCompactDoubleSpinBox(parent, minimum, maximum, decimals, step);
    box->setValue(value);
    return box;
}

// A label and a disabled combo stretching beside it, hidden until the refresh shows it.
QWidget *addSourceComboRow(QVBoxLayout *into, const char *label, QComboBox **combo)
{
    // The row is parented to the widget that owns the layout `into`, which must therefore already
    // be installed on a widget. The combo comes back through the out-pointer, here straight into a
    // slot of a section list, so that slot must exist before the call.
    QHBoxLayout *layout = nullptr;
    QWidget *row = createLabeledRow(into->parentWidget(), label, &layout);
    *combo = new QComboBox(row);
    (*combo)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    (*combo)->setEnabled(false);
    layout->addWidget(*combo, 1);
    // Hidden explicitly before it joins the layout: Qt shows a child added to a visible parent's
    // layout unless it was hidden on purpose, and the empty row would appear.
    row->hide();
    into->addWidget(row);
    return row;
}

// Bounds-checked read of a section list. Null means either that the index is outside the list (-1,
// or 3 in a list of 3) or that the widget of this slot has not been made yet.
template <typename T>
T *sourceEntryAt(const QList<T *> &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

// A click on a movie slider's groove puts the handle there: a page step of the millisecond
// slider is 10 ms, one frame, and moved the handle nowhere the eye could see.
class ClickToPositionSliderStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style it wraps. Naming that style makes the slider
    // look and behave the same whatever style the application runs with.
    ClickToPositionSliderStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // This hint is a mask of mouse buttons, so the left button is OR-ed in and the buttons the
        // base style reports stay in effect. Other hints pass through unchanged.
        const int value = QProxyStyle::styleHint(hint, option, widget, returnData);
        return hint == SH_Slider_AbsoluteSetButtons ? value | Qt::LeftButton : value;
    }
};

// A handler for the widgets of the tab being built: it makes that tab the active one
// first, and does nothing once the tab is gone.
template <typename Action>
auto forBuiltTab(MainWindow *window, Action action)
{
    // The active tab is captured at connection time, so this must be called while the tab that
    // owns the widgets is the active one. QPointer turns null when the tab is destroyed. The
    // lambda takes no parameters, so Qt drops the signal's arguments and an action reads the state
    // from its widget, as with show->isChecked().
    return [window, tab = QPointer<ThreeDViewTab>(window->activeThreeDViewTab), action] {
        if (!tab)
            return;
        // Must precede the action: the handlers work on window->active3DView, which would
        // otherwise belong to whichever tab was active when the signal came.
        window->activate3DViewTab(tab);
        action();
    };
}

// The section's source combo, Show, UV fields, Reset and Fit Aspect.
void connectTextureSection(MainWindow *window, QComboBox *combo, QCheckBox *show,
                           const QList<QDoubleSpinBox *> &uvFields, QPushButton *reset, QPushButton *fit)
{
    // The source combo stands for its section in these handlers. Its `textureLayer` property says
    // which layer is meant, so no slot number is captured that would have to stay in step with the
    // lists.
    QObject::connect(combo, &QComboBox::currentIndexChanged, window,
                     forBuiltTab(window, [window, combo] { window->applyTextureSourceSelection(combo); }));
    QObject::connect(show, &QCheckBox::toggled, window, forBuiltTab(window, [window, combo, show] {
                         window->applyTextureVisibility(combo, show->isChecked());
                     }));
    // The five UV fields share one handler, which is given the combo and not the field that
    // changed.
    for (QDoubleSpinBox *field : uvFields) {
        QObject::connect(field, &QDoubleSpinBox::valueChanged, window,
                         forBuiltTab(window, [window, combo] { window->applyTextureUvTransformFromPanel(combo); }));
    }
    QObject::connect(reset, &QPushButton::clicked, window,
                     forBuiltTab(window, [window, combo] { window->resetTextureUvTransformFromPanel(combo); }));
    // The layer is worked out at the click from the combo's property: section 3 gives layer 2.
    QObject::connect(fit, &QPushButton::clicked, window, forBuiltTab(window, [window, combo] {
                         window->fitTextureLayerToSourceAspect(textureSectionLayer(combo));
                     }));
}

// A live-source name combo of a section re-applies the section's source with the new name.
void connectLiveNameCombo(MainWindow *window, QComboBox *names, QComboBox *sourceCombo)
{
    // The handler passes on the source combo, not the names combo. It runs for index changes made
    // by code as well, so whoever refills the names must block signals, as fillNdiSourceCombo
    // does.
    QObject::connect(names, &QComboBox::currentIndexChanged, window,
                     forBuiltTab(window, [window, sourceCombo] { window->applyTextureSourceSelection(sourceCombo); }));
}

// Three slider signals share the work: sliderReleased seeks after a drag, sliderMoved refreshes
// the controls during it, and valueChanged seeks for changes made without dragging. Dropping one
// leaves a way of moving the handle without effect.
void connectMovieControls(MainWindow *window, QComboBox *combo, QCheckBox *hardware, QPushButton *play,
                          QPushButton *pause, QPushButton *stop, QSlider *slider)
{
    QObject::connect(hardware, &QCheckBox::toggled, window, forBuiltTab(window, [window, combo, hardware] {
                         window->applyMovieHardwareAcceleration(combo, hardware->isChecked());
                     }));
    // The three buttons differ just in the scene method they run, so each is paired with a member
    // function pointer. `command = command` gives every lambda its own copy, which outlives this
    // local table.
    const std::pair<QPushButton *, bool (D3D11SceneWidget::*)(int)> commands[] = {
        {play, &D3D11SceneWidget::playMovie}, {pause, &D3D11SceneWidget::pauseMovie}, {stop, &D3D11SceneWidget::stopMovie}};
    for (const auto &[button, command] : commands) {
        QObject::connect(button, &QPushButton::clicked, window, forBuiltTab(window, [window, combo, command = command] {
                             window->runTextureMovieCommand(combo, command);
                         }));
    }
    // Needed beside valueChanged: a handle dragged away and dropped back on its starting position
    // is released without any change of value.
    QObject::connect(slider, &QSlider::sliderReleased, window,
                     forBuiltTab(window, [window, slider] { window->seekTextureMovieFromSlider(slider); }));
    // A paused movie presents no frames, so nothing else refreshes the time while dragging.
    QObject::connect(slider, &QSlider::sliderMoved, window,
                     forBuiltTab(window, [window] { window->updateMoviePlaybackControls(); }));
    // With tracking off this is a release, a page step or a key; a drag waits for its release.
    QObject::connect(slider, &QSlider::valueChanged, window, forBuiltTab(window, [window, slider] {
                         // The flag keeps a position written while the controls are being updated
                         // from coming back as a seek. It is read after forBuiltTab has switched
                         // tabs, so it is the flag of the slider's own tab.
                         if (!window->active3DView.updatingMovieControls && !slider->isSliderDown())
                             window->seekTextureMovieFromSlider(slider);
                     }));
}

} // namespace

int textureSectionLayer(const QObject *sourceCombo)
{
    // A null combo, a missing property, 0 and 1 all end as layer 0; 2 gives layer 1 and 3 gives
    // layer 2.
    const int number = sourceCombo ? sourceCombo->property("textureLayer").toInt() : 0;
    return number >= 2 ? number - 1 : 0;
}

// Takes the label as finished text, while createLabeledRow passes its label through
// threeDPanelText. The control is moved into the row and is deleted with it. The row is in no
// layout yet: the caller adds it and shows it when needed.
QWidget *createSourceOptionRow(QWidget *parent, const QString &label, QWidget *control)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = createPanelRow(parent, 4, &layout);
    layout->addWidget(createPanelLabel(row, label, kRowLabelWidth));
    control->setParent(row);
    layout->addWidget(control, 1);
    row->hide();
    return row;
}

// The object name and the two properties are what ensureTextureSourceControls looks for later: it
// finds the host by name, builds as many sections as `textureLayerCount` says and then sets
// `textureControlsCreated`. A changed name here must be changed there too. With a null layout the
// caller has to place the returned host.
QWidget *createLazyTextureSourceHost(QBoxLayout *layout, QWidget *parent, int layerCount)
{
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("lazyTextureSourceHost"));
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(4);
    host->setProperty("textureLayerCount", layerCount < 2 ? 1 : layerCount);
    host->setProperty("textureControlsCreated", false);
    if (layout)
        layout->addWidget(host);
    return host;
}

// Reads the property that ensureTextureSourceControls puts on each group box. A null group, a
// group without the property and a body with another kind of layout all give null.
QVBoxLayout *textureSourceOptionsLayout(QObject *group)
{
    QWidget *body = propertyWidget(group, "tarvolentTextureSourceOptionsBody");
    return body ? qobject_cast<QVBoxLayout *>(body->layout()) : nullptr;
}

void fillNdiSourceCombo(QComboBox *combo, const QStringList &sources, const QString &current)
{
    if (!combo)
        return;
    // Clearing and refilling change the current index, which through connectLiveNameCombo would
    // apply the source again for every intermediate selection.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QObject::tr("Auto"), QString());
    for (const QString &source : sources) {
        // The trimmed name is both the text and the item data, and duplicates are looked up by
        // data. " CAM ", "CAM" and a blank entry leave a single "CAM" after Auto.
        const QString name = source.trimmed();
        if (!name.isEmpty() && combo->findData(name) < 0)
            combo->addItem(name, name);
    }
    // Trimmed like the list entries, or a name with stray spaces would be reported as missing. An
    // empty name finds the Auto entry.
    const QString wanted = current.trimmed();
    int index = combo->findData(wanted);
    if (index < 0) {
        // The suffix is in the visible text alone; the data keeps the bare name. A wanted "CAM 2"
        // shows as "CAM 2 (missing)" while its data remains "CAM 2", so the choice matches again
        // once the sender returns.
        combo->addItem(QObject::tr("%1 (missing)").arg(wanted), wanted);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    combo->setToolTip(QObject::tr("Auto: connect to the first available sender and keep it until video input is lost."));
}

QString formatMovieTime(double seconds)
{
    // NaN and infinity are caught first because llround has no defined result for them. Rounding
    // comes before the split into fields, so 59.5 becomes 60 and shows as "01:00", not as 60
    // seconds.
    const long long whole = std::isfinite(seconds) ? std::llround(seconds) : 0;
    const long long total = whole < 0 ? 0 : whole;
    const long long hours = total / 3600;
    // Minutes past the hour: 3661 seconds give 1 hour, 61 % 60 = 1 minute and 1 second, shown as
    // "1:01:01". Hours are not padded; minutes and seconds are.
    const long long minutes = (total / 60) % 60;
    const long long secs = total % 60;
    const auto two = [](long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(secs));
    return QStringLiteral("%1:%2").arg(two(minutes), two(secs));
}

// The order of the tests decides. "fallback" is looked for before the "CPU" prefix, so a text such
// as "CPU (fallback)" is orange and not yellow, while a text starting with "GPU" is green whatever
// follows.
QString movieStatusColor(const QString &text)
{
    if (text.startsWith(QLatin1String("GPU")))
        return QStringLiteral("#35c27e");
    if (text.contains(QLatin1String("fallback"), Qt::CaseInsensitive))
        return QStringLiteral("#ff9f43");
    if (text.startsWith(QLatin1String("CPU")))
        return QStringLiteral("#ffd166");
    // A missing file is a failure too, named so that it is not taken for a broken one.
    if (text == QLatin1String("Failed") || text == QLatin1String("No Movie")
        || text.startsWith(QLatin1String("File missing")))
        return QStringLiteral("#ff6b6b");
    // Reached by texts that name no outcome, such as the initial "Opening...".
    return QStringLiteral("#aeb6bf");
}

// Marks which sections belong to the panel of the selected object and, the first time that panel
// is needed, builds its sections in the host. Later calls only renew the marks. Rows for a
// particular source kind are left to ensureTextureSourceKindControls.
void MainWindow::ensureTextureSourceControls()
{
    ThreeDViewTextureSectionLists &t = active3DView.textures;
    // Done before the early returns, so that with no object, or one that takes no texture, no
    // section stays marked active from the previous selection.
    for (QComboBox *combo : t.textureSourceCombos) {
        if (combo)
            combo->setProperty("texturePanelActive", false);
    }
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !scene->hasCurrentObject() || !scene->isCurrentTexturable())
        return;

    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    // The first test that holds picks the panel, so the order matters for an object that answers
    // to more than one kind. A plane with an image file path uses the image panel, one with a
    // blank path the plane panel.
    QWidget *panel = nullptr;
    if (scene->isCurrentGuideImage())
        panel = s.guideImagePanel;
    else if (scene->isCurrentPlane())
        panel = scene->currentImageFilePath().trimmed().isEmpty() ? s.planePanel : s.imagePanel;
    else if (scene->isCurrentCylinderWall())
        panel = s.cylinderPanel;
    else if (scene->isCurrentBox())
        panel = s.boxPanel;
    else if (scene->isCurrentHorseshoe())
        panel = s.horseshoePanel;
    else if (scene->isCurrentLShape())
        panel = s.lShapePanel;
    else if (scene->isCurrentDome())
        panel = s.domePanel;
    else if (scene->isCurrentSphere())
        panel = s.spherePanel;
    else if (scene->isCurrentCirclePlane())
        panel = s.circlePlanePanel;
    else if (scene->isCurrentMesh())
        panel = s.objPanel;
    else if (scene->isCurrentDxf())
        panel = s.dxfPanel;
    else if (scene->isCurrentCurve())
        panel = s.curvePanel;
    // Covers an object kind not listed above as well as a panel pointer that is null.
    if (!panel)
        return;

    // The lists hold the sections of every panel built so far, so being inside the chosen panel is
    // what tells its combos from the rest.
    for (QComboBox *combo : t.textureSourceCombos) {
        if (combo)
            combo->setProperty("texturePanelActive", panel->isAncestorOf(combo));
    }

    // The flag on the host makes building a one-time step; without it each selection would append
    // another set of sections.
    auto *host = panel->findChild<QWidget *>(QStringLiteral("lazyTextureSourceHost"));
    if (!host || host->property("textureControlsCreated").toBool())
        return;
    auto *hostLayout = qobject_cast<QVBoxLayout *>(host->layout());
    if (!hostLayout)
        return;

    // An absent count reads as 0 and still gives one section.
    const int sections = std::max(1, host->property("textureLayerCount").toInt());
    for (int number = 1; number <= sections; ++number) {
        const QString title = sections == 1 ? threeDPanelText("Texture Source")
                                            : threeDPanelText("Texture Source %1").arg(number);
        QVBoxLayout *groupLayout = createVBoxLayout(4);
        QGroupBox *group = createObjectPanelGroupBox(title, groupLayout, host);

        auto *body = new QWidget(group);
        QVBoxLayout *bodyLayout = createBodyLayout(body);
        groupLayout->addWidget(body);

        QHBoxLayout *sourceLayout = nullptr;
        QWidget *sourceRow = createPanelRow(body, 4, &sourceLayout);
        auto *show = new QCheckBox(threeDPanelText("Show"), sourceRow);
        show->setMinimumWidth(kRowLabelWidth);
        show->setEnabled(false);
        show->setProperty("textureLayer", number);
        auto *combo = new QComboBox(sourceRow);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        combo->setEnabled(false);
        combo->setProperty("textureLayer", number);
        // Set here because the marking pass above ran before this combo existed.
        combo->setProperty("texturePanelActive", true);
        sourceLayout->addWidget(show);
        sourceLayout->addWidget(combo, 1);
        bodyLayout->addWidget(sourceRow);

        // Stays empty until a source kind is chosen. Its place between the source row and the UV
        // section is what makes those later rows appear above the UV fields.
        auto *options = new QWidget(body);
        createBodyLayout(options);
        bodyLayout->addWidget(options);

        auto *uv = new CollapsibleSection(threeDPanelText("UV Transform"), body, false);
        bodyLayout->addWidget(uv);
        QWidget *uvParent = uv->body;
        // Adding the two fields to the row's layout moves them from uvParent into the row, so they
        // are hidden and deleted with it.
        const auto pairRow = [&](const char *label, QDoubleSpinBox *first, QDoubleSpinBox *second) {
            QHBoxLayout *layout = nullptr;
            QWidget *row = createLabeledRow(uvParent, label, &layout);
            layout->addWidget(new QLabel(QStringLiteral("U"), row));
            layout->addWidget(first, 1);
            layout->addWidget(new QLabel(QStringLiteral("V"), row));
            layout->addWidget(second, 1);
            uv->bodyLayout->addWidget(row);
        };
        // The defaults form the neutral transform: offset 0, scale 1, rotation 0. The scale's
        // lower limit of 0.001 keeps it from reaching zero or turning negative.
        QDoubleSpinBox *offsetU = uvSpin(uvParent, -100, 100, 3, 0.01, 0);
        QDoubleSpinBox *offsetV = uvSpin(uvParent, -100, 100, 3, 0.01, 0);
        pairRow("UV Offset", offsetU, offsetV);
        QDoubleSpinBox *scaleU = uvSpin(uvParent, 0.001, 100, 3, 0.01, 1);
        QDoubleSpinBox *scaleV = uvSpin(uvParent, 0.001, 100, 3, 0.01, 1);
        pairRow("UV Scale", scaleU, scaleV);

        QHBoxLayout *rotationLayout = nullptr;
        QWidget *rotationRow = createLabeledRow(uvParent, "UV Rotation", &rotationLayout);
        QDoubleSpinBox *rotation = uvSpin(rotationRow, 0, 359.9, 1, 1, 0);
        rotation->setSuffix(QStringLiteral(" deg"));
        rotationLayout->addWidget(rotation, 1);
        QPushButton *reset = createPanelButton(rotationRow, threeDPanelText("Reset"));
        rotationLayout->addWidget(reset);
        uv->bodyLayout->addWidget(rotationRow);

        QHBoxLayout *aspectLayout = nullptr;
        QWidget *aspectRow = createLabeledRow(uvParent, "Source Aspect", &aspectLayout);
        QPushButton *fit = createPanelButton(aspectRow, threeDPanelText("Fit Aspect"));
        fit->setEnabled(false);
        aspectLayout->addWidget(fit, 1);
        uv->bodyLayout->addWidget(aspectRow);

        group->setProperty("textureSourceTitle", title);
        // Stored explicitly as QWidget pointers, the type propertyWidget asks for. The property
        // name must match the one in textureSourceOptionsLayout, or no source rows can be added to
        // this group.
        group->setProperty("tarvolentTextureSourceOptionsBody", QVariant::fromValue<QWidget *>(options));
        group->setProperty("tarvolentTextureDetailSection", QVariant::fromValue<QWidget *>(uv));
        hostLayout->addWidget(group);

        // Parallel lists: one slot across all of them describes one section, so every list must
        // grow by exactly one entry per section. A slot is not a layer number. If the first panel
        // built has 3 sections, they take slots 0 to 2, and section 1 of the next panel lands in
        // slot 3 with `textureLayer` 1.
        t.textureSourceCombos.append(combo);
        t.textureVisibleChecks.append(show);
        t.textureSectionBoxes.append(group);
        t.textureUvOffsetUSpins.append(offsetU);
        t.textureUvOffsetVSpins.append(offsetV);
        t.textureUvScaleUSpins.append(scaleU);
        t.textureUvScaleVSpins.append(scaleV);
        t.textureUvRotationSpins.append(rotation);
        t.textureUvResetButtons.append(reset);
        t.textureFitAspectButtons.append(fit);
        // Null placeholders for widgets made on demand. They keep the slots aligned and give
        // ensureTextureSourceKindControls an existing entry to assign to; indexing past the end of
        // a list is invalid.
        t.textureSpoutSenderRows.append(nullptr);
        t.textureSpoutSenderCombos.append(nullptr);
        t.textureSpoutGpuRows.append(nullptr);
        t.textureSpoutGpuCombos.append(nullptr);
        t.textureNdiSourceRows.append(nullptr);
        t.textureNdiSourceCombos.append(nullptr);
        t.texturePathRows.append(nullptr);
        t.texturePathEdits.append(nullptr);
        t.texturePathBrowseButtons.append(nullptr);
        t.textureMovieControlsBoxes.append(nullptr);
        t.textureMovieHardwareChecks.append(nullptr);
        t.textureMovieStatusLabels.append(nullptr);
        t.textureMoviePlayButtons.append(nullptr);
        t.textureMoviePauseButtons.append(nullptr);
        t.textureMovieStopButtons.append(nullptr);
        t.textureMoviePositionSliders.append(nullptr);
        t.textureMovieTimeLabels.append(nullptr);
        connectTextureSection(this, combo, show, {offsetU, offsetV, scaleU, scaleV, rotation}, reset, fit);
    }
    // Set once all sections are in the lists, so that later calls stop at the check above.
    host->setProperty("textureControlsCreated", true);
    storeActive3DViewControls();
}

// Adds the rows a source code needs to the section in this slot, unless they are already there.
// Rows of other kinds are kept, so going back to an earlier kind reuses its widgets. A code
// matched by none of the tests, a bad slot or a group without an options body changes nothing.
void MainWindow::ensureTextureSourceKindControls(int slot, int sourceCode)
{
    ThreeDViewTextureSectionLists &t = active3DView.textures;
    if (slot < 0 || slot >= t.textureSourceCombos.size() || !t.textureSourceCombos.at(slot))
        return;
    QVBoxLayout *options = textureSourceOptionsLayout(sourceEntryAt(t.textureSectionBoxes, slot));
    if (!options)
        return;
    bool created = false;

    QComboBox *sourceCombo = t.textureSourceCombos.at(slot);

    // The sender and GPU rows are made together, so testing the sender row answers for both.
    if (sourceCode == -2 && !sourceEntryAt(t.textureSpoutSenderRows, slot)) {
        t.textureSpoutSenderRows[slot] = addSourceComboRow(options, "Spout Sender", &t.textureSpoutSenderCombos[slot]);
        t.textureSpoutGpuRows[slot] = addSourceComboRow(options, "Spout GPU", &t.textureSpoutGpuCombos[slot]);
        // Connected after both rows exist and while the combos are still empty. Either one applies
        // the section's source again through sourceCombo.
        connectLiveNameCombo(this, t.textureSpoutSenderCombos[slot], sourceCombo);
        connectLiveNameCombo(this, t.textureSpoutGpuCombos[slot], sourceCombo);
        created = true;
    }
    if (sourceCode == -4 && !sourceEntryAt(t.textureNdiSourceRows, slot)) {
        t.textureNdiSourceRows[slot] = addSourceComboRow(options, "NDI Source", &t.textureNdiSourceCombos[slot]);
        connectLiveNameCombo(this, t.textureNdiSourceCombos[slot], sourceCombo);
        created = true;
    }
    // Both codes need the path row and the movie box, while -10003 needs the path row alone. Going
    // from -10003 to -5 therefore keeps the path row and adds just the movie box beneath it.
    const bool movie = sourceCode == -10004 || sourceCode == -5;
    if ((movie || sourceCode == -10003) && !sourceEntryAt(t.texturePathRows, slot)) {
        QHBoxLayout *layout = nullptr;
        QWidget *row = createLabeledRow(options->parentWidget(), "Path", &layout);
        auto *edit = new QLineEdit(row);
        // Read-only, so the path is changed through the browse button and not by typing.
        edit->setReadOnly(true);
        edit->setEnabled(false);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(edit, 1);
        QPushButton *browse = createPanelButton(row, QStringLiteral("..."));
        browse->setFixedWidth(34);
        browse->setEnabled(false);
        layout->addWidget(browse);
        row->hide();
        options->addWidget(row);
        t.texturePathRows[slot] = row;
        t.texturePathEdits[slot] = edit;
        t.texturePathBrowseButtons[slot] = browse;
        connect(browse, &QPushButton::clicked, this,
                forBuiltTab(this, [this, sourceCombo] { browseTextureLayerFile(sourceCombo); }));
        created = true;
    }
    if (movie && !sourceEntryAt(t.textureMovieControlsBoxes, slot)) {
        // The movie rows sit in one box, so a single hide or show covers them all.
        auto *box = new QWidget(options->parentWidget());
        QVBoxLayout *boxLayout = createBodyLayout(box);

        // Each createLabeledRow call below points this at the new row's layout, so a row must be
        // filled completely before the next one is made.
        QHBoxLayout *layout = nullptr;
        QWidget *movieRow = createLabeledRow(box, "Movie", &layout);
        auto *hardware = new QCheckBox(threeDPanelText("Hardware Acceleration"), movieRow);
        hardware->setEnabled(false);
        layout->addWidget(hardware, 1);
        boxLayout->addWidget(movieRow);

        QWidget *playbackRow = createLabeledRow(box, "Playback", &layout);
        auto *status = new QLabel(threeDPanelText("Opening..."), playbackRow);
        status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(status, 1);
        boxLayout->addWidget(playbackRow);

        QWidget *controlsRow = createLabeledRow(box, "Controls", &layout);
        QPushButton *play = createPanelButton(controlsRow, threeDPanelText("Play"));
        QPushButton *pause = createPanelButton(controlsRow, threeDPanelText("Pause"));
        QPushButton *stop = createPanelButton(controlsRow, threeDPanelText("Stop"));
        for (QPushButton *button : {play, pause, stop}) {
            button->setEnabled(false);
            layout->addWidget(button);
        }
        layout->addStretch();
        boxLayout->addWidget(controlsRow);

        QWidget *positionRow = createLabeledRow(box, "Position", &layout);
        auto *slider = new QSlider(Qt::Horizontal, positionRow);
        // An empty range leaves the handle nowhere to go until a real length is set.
        slider->setRange(0, 0);
        // While the handle is dragged, value() keeps its old position and only sliderMoved reports
        // the movement; connectMovieControls relies on this to avoid seeking at every step of a
        // drag.
        slider->setTracking(false);
        slider->setEnabled(false);
        auto *sliderStyle = new ClickToPositionSliderStyle;
        // QWidget::setStyle does not take ownership, so the slider is made the parent and deletes
        // the style with itself.
        sliderStyle->setParent(slider);
        slider->setStyle(sliderStyle);
        layout->addWidget(slider, 1);
        auto *time = new QLabel(QStringLiteral("00:00 / 00:00"), positionRow);
        // Reserves room for the text, so that the slider beside it does not change width with
        // every new time.
        time->setMinimumWidth(92);
        time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(time);
        boxLayout->addWidget(positionRow);

        box->hide();
        options->addWidget(box);
        t.textureMovieControlsBoxes[slot] = box;
        t.textureMovieHardwareChecks[slot] = hardware;
        t.textureMovieStatusLabels[slot] = status;
        t.textureMoviePlayButtons[slot] = play;
        t.textureMoviePauseButtons[slot] = pause;
        t.textureMovieStopButtons[slot] = stop;
        t.textureMoviePositionSliders[slot] = slider;
        t.textureMovieTimeLabels[slot] = time;
        // Connected after the slider has its range and the list entries are set, so no handler
        // meets a half-filled slot.
        connectMovieControls(this, sourceCombo, hardware, play, pause, stop, slider);
        created = true;
    }
    // Unlike the rows above, this panel is looked up once for the whole view and not per slot: the
    // first section to choose this code gets it, and later calls find the check box and skip it.
    // `created` is left alone because the callee does its own storing.
    if (sourceCode == -10005 && !active3DView.panel.tuioReceiveCheck) {
        // Stores the lists itself once the panel exists.
        ensureTuioReceivePanel(sourceEntryAt(t.textureSectionBoxes, slot));
    }
    // Skipped when every row was already there, so calling this again for the same source kind
    // does no extra work.
    if (created)
        storeActive3DViewControls();
}
