// The calibration window's frame: controls, layout, options and their hand-over to the
// owner, the projector and target choosers, and detaching from the scene.
#include "calibration/ProjectorCalibrationWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Made without a parent, as the other controls are; buildLayout() puts them into layouts, and the
// widgets those belong to then own them.
QCheckBox *checkBox(const QString &text, bool on, const QString &tip = QString())
{
    auto *box = new QCheckBox(text);
    box->setChecked(on);
    if (!tip.isEmpty())
        box->setToolTip(tip);
    return box;
}

QPushButton *button(const QString &text, const QString &tip = QString())
{
    auto *b = new QPushButton(text);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *rowWidget(QHBoxLayout *layout)
{
    auto *widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

// An index outside the list, -1 included, gives the fallback. A name within range comes back as it
// is, even if empty.
QString baseName(const QList<QString> &names, int index, const QString &fallback)
{
    return index >= 0 && index < names.size() ? names[index] : fallback;
}

} // namespace

// Adds a number only where counts has the bare name more than once. The number is the scene index
// plus one, not a rank among the namesakes: with Wall, Floor, Wall in the scene the labels are
// "Wall  #1", "Floor" and "Wall  #3". The caller therefore has to count every name it will list
// before it asks for the first label.
QString objectChoiceLabel(const QList<QString> &names, int index, const QString &fallback,
                          const QHash<QString, int> &counts)
{
    const QString base = baseName(names, index, fallback);
    if (counts.value(base) > 1)
        return QStringLiteral("%1  #%2").arg(base).arg(index + 1);
    return base;
}

// The order matters: controls first, then the point view, then the layout that places both. All
// choices are filled while connectSignals() has not run yet, so filling them stores nothing,
// requests no solve and sends no output frame. Whatever a signal would have set off is called by
// hand here.
ProjectorCalibrationWindow::ProjectorCalibrationWindow(D3D11SceneWidget *sceneWidget,
                                                       const GuideProjectorCalibrationSettings &settings,
                                                       QWidget *parent, int projectorIndexToCalibrate)
    : ProjectorCalibrationDialog(parent), scene(sceneWidget), fixedProjectorIndex(projectorIndexToCalibrate),
      storedSettings(settings)
{
    previewPose.lensShiftX = 0.0f;
    previewPose.lensShiftY = 50.0f;

    setWindowTitle(QStringLiteral("Projector Calibration"));
    // A parentless dialog as an ordinary top-level window with minimise and maximise.
    setWindowFlags((windowFlags() & ~Qt::WindowFlags(0xB)) | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    // Closing this window does not count towards Qt quitting the application when its last window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setSizeGripEnabled(true);
    resize(1180, 760);

    buildControls();
    pointView = new PointView(this);
    // The view draws with the scene's device only if the scene could set one up; otherwise no
    // shared device is handed over.
    if (scene && scene->ensureInitialized())
        pointView->setSharedDevice(scene->device(), scene->deviceContext());
    loadSettingsIntoControls();
    buildLayout();
    configureTable();

    // The projector and the image size have to be known before the targets: targetChoices() asks
    // the scene for projection data by both.
    populateProjectorList();
    if (fixedProjectorIndex >= 0)
        projectorList->setEnabled(false);
    // loadSettingsIntoControls() already asked for the output, but at that time the projector list
    // was empty. It is read again now that a projector can be chosen.
    loadOutputFromProjector();
    loadOutputSizeFromProjector();
    populateTargetList();
    // The target list's change signal is not connected yet, so choosing a target above loaded no
    // rows.
    if (scene && table)
        reloadMatchesForSelection();
    rebuildOutputList();

    // The view takes the flags as the toggles would, without committing or sending.
    showOptionsInPointView();

    connectSignals();
    // Buttons whose handlers live in their own files connect here.
    // Media-server buttons (ProjectorCalibrationWindowServer.cpp).
    connect(sendUvLutEnabledButton, &QPushButton::clicked, this, [this] {
        // Stored first, so that the owner has the options the controls show before the send
        // begins.
        commitSettings();
        sendTarvolentServerUvLut(true);
    });
    connect(sendUvLutDisabledButton, &QPushButton::clicked, this, [this] {
        commitSettings();
        sendTarvolentServerUvLut(false);
    });
    connect(updateMatrixButton, &QPushButton::clicked, this, [this] { updateMatrix(); });
    // Matrix files and UV LUT buttons (ProjectorCalibrationMatrixFiles.cpp, ProjectorCalibrationUvLut.cpp).
    pointView->deviceBusy = [this] { return scene && scene->isUvLutExportActive(); };
    connect(importMatrixButton, &QPushButton::clicked, this, [this] { importMatrix(); });
    connect(exportMatrixButton, &QPushButton::clicked, this, [this] { exportMatrixFiles(false, nullptr); });
    connect(exportLutButton, &QPushButton::clicked, this, [this] { requestUvLutExport(); });
    connect(updateLutButton, &QPushButton::clicked, this, [this] { requestUvLutUpdate(); });

    updateActionsAndGuidance();
    // With enough usable matches a first solve is requested from the event loop, after the
    // constructor has returned. The window is the context object, so the call is dropped if the
    // window is destroyed before then.
    if (usableMatchCount() >= 6)
        QTimer::singleShot(0, this, [this] { requestAutoApply(true, false); });
}

// The controls still exist here, since child widgets are deleted later by the base class, so their
// values can be read one last time. After detachScene() the settings callback is empty and the
// commit reaches nobody; releaseOutput() then runs for a second time and has to bear that.
ProjectorCalibrationWindow::~ProjectorCalibrationWindow()
{
    commitSettings();
    releaseOutput();
}

// Creates the controls with their ranges and starting values, and the two timers.
// loadSettingsIntoControls() soon replaces most of the values. The ranges are repeated as clamps
// there and in calibrationSettings(), so a changed limit has to be changed in all three places.
void ProjectorCalibrationWindow::buildControls()
{
    projectorList = new QComboBox;
    targetList = new QComboBox;
    projectorUpdateBox = checkBox(
        QStringLiteral("Apply Calibration to 3D View Projector"), true,
        QStringLiteral("Apply the calibrated position, rotation, Throw Ratio, and Lens Shift to the selected projector "
                       "object in the 3D View. Leave off to preview calibration without changing the 3D View "
                       "projector."));
    autoThrowRatioBox = checkBox(
        QStringLiteral("Auto Throw Ratio"), true,
        QStringLiteral("Allow calibration to solve Throw Ratio. Leave off to keep the current projector throw ratio "
                       "fixed."));
    autoLensShiftBox = checkBox(
        QStringLiteral("Auto Lens Shift"), true,
        QStringLiteral("Allow calibration to solve Lens Shift X/Y. Leave off to keep the current projector lens shift "
                       "fixed."));
    outputList = new QComboBox;
    outputNameLabel = new QLabel(QStringLiteral("Name"));
    outputNameEdit = new QLineEdit;
    outputNameEdit->setPlaceholderText(QStringLiteral("Auto"));
    outputNameEdit->setEnabled(false);
    wireframeWireBox = checkBox(QStringLiteral("Wire"), true);
    wireframeShadeBox = checkBox(QStringLiteral("Shade"), false);
    wireframeVertexBox = checkBox(QStringLiteral("Vertex"), false);
    projectorWireBox = checkBox(QStringLiteral("Wire"), true);
    projectorShadeBox = checkBox(QStringLiteral("Shade"), false);
    projectorVertexBox = checkBox(QStringLiteral("Vertex"), false);
    // The range comes before the value: a new spin box allows 0 to 99 and would cut 1920 down to
    // 99.
    const auto sizeBox = [](int value, int low, int high) {
        auto *box = new QSpinBox;
        box->setRange(low, high);
        box->setSingleStep(1);
        box->setValue(value);
        return box;
    };
    markerSizeBox = sizeBox(7, 1, 64);
    vertexSizeBox = sizeBox(4, 1, 64);
    outputWidthBox = sizeBox(1920, 1, 16384);
    outputHeightBox = sizeBox(1200, 1, 16384);
    // A typed size counts once it is whole (Enter, or leaving the box): on the way to 3840
    // the projector would store, and the rows be drawn for, images 3, 38 and 384 px wide,
    // each an undo step. The option boxes below store undo steps as well.
    for (QSpinBox *box : {markerSizeBox, vertexSizeBox, outputWidthBox, outputHeightBox})
        box->setKeyboardTracking(false);
    uvLutScaleBox = new QDoubleSpinBox;
    uvLutScaleBox->setRange(0.0, 10.0);
    // The box rounds what it is given to its decimals: a stored scale of 0.12345 becomes 0.123,
    // and calibrationSettings() reads 0.123 back. The decimals are therefore set before any value.
    uvLutScaleBox->setDecimals(3);
    uvLutScaleBox->setSingleStep(0.01);
    uvLutScaleBox->setValue(1.0);
    uvLutScaleBox->setToolTip(
        QStringLiteral("Multiply only the output U coordinate by this value when exporting or updating LUT files."));
    uvLutAaSamplesList = new QComboBox;
    // The sample count travels as item data; loading looks it up with findData() and saving reads
    // currentData(). The text is just a label, and Off is a count of 1, not 0.
    uvLutAaSamplesList->addItem(QStringLiteral("Off"), 1);
    uvLutAaSamplesList->addItem(QStringLiteral("2x"), 2);
    uvLutAaSamplesList->addItem(QStringLiteral("4x"), 4);
    uvLutAaSamplesList->setToolTip(
        QStringLiteral("Use a multisampled render target and resolve per-sample valid coverage for UV LUT edges."));
    uvLutEdgeFeatherBox = new QDoubleSpinBox;
    uvLutEdgeFeatherBox->setRange(0.0, 8.0);
    uvLutEdgeFeatherBox->setDecimals(2);
    uvLutEdgeFeatherBox->setSingleStep(0.25);
    uvLutEdgeFeatherBox->setValue(0.0);
    uvLutScaleBox->setKeyboardTracking(false);
    uvLutEdgeFeatherBox->setKeyboardTracking(false);
    uvLutEdgeFeatherBox->setToolTip(
        QStringLiteral("Write soft valid-mask coverage near UV LUT edges. 0 keeps the legacy 0/1 valid mask."));

    sendUvLutEnabledButton = button(QStringLiteral("Send UV LUT Enabled"));
    sendUvLutDisabledButton = button(QStringLiteral("Send UV LUT Disabled"));
    updateLutButton = button(QStringLiteral("Update LUT"));
    updateMatrixButton = button(QStringLiteral("Update Matrix"));
    loadImageButton =
        button(QStringLiteral("Load Image"),
               QStringLiteral("Load a captured/reference image as the projector view background."));
    fillFromProjectionButton = button(QStringLiteral("Fill From Projection"),
                                      QStringLiteral("Fill matched point positions from the current projector "
                                                     "projection."));
    clearButton = button(QStringLiteral("Clear"));
    importMatrixButton =
        button(QStringLiteral("Import Matrix"),
               QStringLiteral("Import and apply a matrix exported by TarvolentGuide or TarvolentGuide Classic."));
    exportMatrixButton =
        button(QStringLiteral("Export Matrix"),
               QStringLiteral("Export a Tarvolent matrix using the current projector and calibration target."));
    exportLutButton = button(QStringLiteral("Export LUT"));

    table = new QTableWidget(0, ColumnCount);
    statusLabel = new QLabel;
    statusLabel->setWordWrap(true);

    // About 30 ticks a second, each sending one output frame. The precise type keeps Qt from
    // shifting the ticks to group them with other timers. The timer is created here but not
    // started.
    outputTimer = new QTimer(this);
    outputTimer->setTimerType(Qt::PreciseTimer);
    outputTimer->setInterval(33);
    autoApplyTimer = new QTimer(this);
    // One start gives one run of runPendingAutoApply(); a further run needs a new start. What is
    // waiting is kept in autoApplyPending, so code that stops the timer for good clears that flag
    // as well.
    autoApplyTimer->setSingleShot(true);
    autoApplyTimer->setInterval(16);
}

// Places the controls and the point view, so both have to exist already. Adding them to layouts is
// also what gives the controls their parents, and with that their owner. The left column scrolls,
// while the point view takes the remaining width.
void ProjectorCalibrationWindow::buildLayout()
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(QStringLiteral("Projector"), projectorList);
    form->addRow(QStringLiteral("Target Object"), targetList);
    form->addRow(projectorUpdateBox);
    QHBoxLayout *solveRow = row(8);
    solveRow->addWidget(autoThrowRatioBox);
    solveRow->addWidget(autoLensShiftBox);
    solveRow->addStretch();
    form->addRow(rowWidget(solveRow));
    form->addRow(QStringLiteral("Output"), outputList);
    form->addRow(outputNameLabel, outputNameEdit);
    // Three check boxes on the left of one row; the stretch takes the spare width so they stay
    // together.
    const auto flagRow = [](QCheckBox *a, QCheckBox *b, QCheckBox *c) {
        QHBoxLayout *layout = row(8);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(c);
        layout->addStretch();
        return rowWidget(layout);
    };
    form->addRow(QStringLiteral("Wireframe View"), flagRow(wireframeWireBox, wireframeShadeBox, wireframeVertexBox));
    form->addRow(QStringLiteral("Projector View"), flagRow(projectorWireBox, projectorShadeBox, projectorVertexBox));
    QHBoxLayout *sizes = row(6);
    sizes->addWidget(new QLabel(QStringLiteral("Vertex Size (px)")));
    sizes->addWidget(vertexSizeBox);
    sizes->addWidget(new QLabel(QStringLiteral("Marker Size (px)")));
    sizes->addWidget(markerSizeBox);
    sizes->addStretch();
    form->addRow(rowWidget(sizes));
    QHBoxLayout *outputSize = row(4);
    outputSize->addWidget(outputWidthBox);
    outputSize->addWidget(new QLabel(QStringLiteral("x")));
    outputSize->addWidget(outputHeightBox);
    form->addRow(QStringLiteral("Output Size (px)"), rowWidget(outputSize));
    form->addRow(QStringLiteral("UV LUT U Scale (0-10)"), uvLutScaleBox);
    form->addRow(QStringLiteral("UV LUT AA Samples"), uvLutAaSamplesList);
    form->addRow(QStringLiteral("UV LUT Edge Feather (px)"), uvLutEdgeFeatherBox);

    tarvolentGroup = new QGroupBox(QStringLiteral("Tarvolent"));
    tarvolentGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    tarvolentGroup->setMinimumHeight(104);
    auto *groupLayout = new QVBoxLayout(tarvolentGroup);
    groupLayout->setContentsMargins(8, 14, 8, 8);
    groupLayout->setSpacing(5);
    QHBoxLayout *uvLutRow = row(6);
    uvLutRow->addWidget(sendUvLutEnabledButton);
    uvLutRow->addWidget(sendUvLutDisabledButton);
    groupLayout->addLayout(uvLutRow);
    groupLayout->addWidget(updateLutButton);
    groupLayout->addWidget(updateMatrixButton);

    QHBoxLayout *pointButtons = row(6);
    pointButtons->addWidget(loadImageButton);
    pointButtons->addWidget(fillFromProjectionButton);
    pointButtons->addWidget(clearButton);
    pointButtons->addStretch();
    QHBoxLayout *fileButtons = row(6);
    fileButtons->addWidget(importMatrixButton);
    fileButtons->addWidget(exportMatrixButton);
    fileButtons->addWidget(exportLutButton);

    auto *scrollContent = new QWidget;
    auto *column = new QVBoxLayout(scrollContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(form);
    column->addWidget(tarvolentGroup);
    column->addLayout(pointButtons);
    column->addLayout(fileButtons);
    column->addWidget(table);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(scrollContent);

    auto *left = new QWidget;
    // 350 px unless the column's own rows need more: a wide font would otherwise clip the
    // size row and the LUT fields, as the scroll area never scrolls sideways.
    scrollContent->ensurePolished();
    const int scrollBar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // The scroll bar's width is added because it takes its room from the column. With contents 300
    // px wide and a bar of 17 px the sum is 319 and 350 is used; with contents of 360 px the
    // column becomes 379 px wide.
    left->setFixedWidth(std::max(350, scrollContent->minimumSizeHint().width() + scrollBar + 2));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);
    // The status label lies below the scroll area, not inside it, so messages stay in sight
    // wherever the column is scrolled to.
    leftLayout->addWidget(scroll, 1);
    leftLayout->addWidget(statusLabel);

    auto *mainRow = new QHBoxLayout;
    mainRow->addWidget(left);
    mainRow->addWidget(pointView, 1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Close);
    // The accept role decides the button's place in the box. Its work hangs on its own click in
    // connectSignals(), while Close reaches reject() through the box's rejected signal.
    calibrateButton = buttonBox->addButton(QStringLiteral("Calibrate Projector"), QDialogButtonBox::AcceptRole);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(mainRow, 1);
    layout->addWidget(buttonBox);
}

void ProjectorCalibrationWindow::configureTable()
{
    // Headers and tips are indexed by column number, so both lists need one entry per column, in
    // the order of the column constants.
    const QStringList headers = {QStringLiteral("On"), QStringLiteral("V"),  QStringLiteral("WX"), QStringLiteral("WY"),
                                 QStringLiteral("WZ"), QStringLiteral("IX"), QStringLiteral("IY")};
    const QStringList tips = {QStringLiteral("Use this point for calibration"), QStringLiteral("Wireframe vertex"),
                              QStringLiteral("Wireframe X"),
                              QStringLiteral("Wireframe Y"),
                              QStringLiteral("Wireframe Z"),
                              QStringLiteral("Image X"),
                              QStringLiteral("Image Y")};
    for (int c = 0; c < ColumnCount; ++c) {
        auto *header = new QTableWidgetItem(headers[c]);
        header->setToolTip(tips[c]);
        table->setHorizontalHeaderItem(c, header);
    }
    QHeaderView *horizontal = table->horizontalHeader();
    horizontal->setStretchLastSection(false);
    // The first two columns are as wide as their contents; the coordinate columns share the rest
    // equally. The loop below relies on these following WxColumn without a gap up to ColumnCount.
    horizontal->setSectionResizeMode(OnColumn, QHeaderView::ResizeToContents);
    horizontal->setSectionResizeMode(VertexColumn, QHeaderView::ResizeToContents);
    for (int c = WxColumn; c < ColumnCount; ++c)
        horizontal->setSectionResizeMode(c, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setTextElideMode(Qt::ElideMiddle);
    // A row number doubles as the match number in calls to and from the point view, and
    // tableShowsStoredMatches() compares rows in order. Sorting would break both.
    table->setSortingEnabled(false);
    table->setMinimumWidth(0);
    const int rowHeight = 28;
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Room for eight rows: 8 * 28 = 224 px, plus the frame on both sides, the header and 24 px
    // more. Inside the scroll area this minimum makes the column scroll rather than squeeze the
    // table.
    table->setMinimumHeight(8 * rowHeight + 2 * table->frameWidth() + horizontal->sizeHint().height() + 24);

    auto *deleteShortcut = new QShortcut(table);
    deleteShortcut->setKeys(QKeySequence::Delete);
    // Limited to the table and its children, so Delete in a spin box or the name field still edits
    // text. The point view reports its own delete request through a callback.
    deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteShortcut, &QShortcut::activated, this, [this] { deleteSelectedMatches(); });
    auto *undoShortcut = new QShortcut(this);
    undoShortcut->setKeys(QKeySequence::Undo);
    undoShortcut->setContext(Qt::WindowShortcut);
    connect(undoShortcut, &QShortcut::activated, this, [this] { undoPointEdit(); });
    // One shortcut for every binding: two shortcuts on one sequence would both stay silent.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // The standard redo keys differ between platforms. The extra sequence is added only where it
    // is absent, so the shortcut does not hold it twice.
    if (!redoKeys.contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))))
        redoKeys.append(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    auto *redoShortcut = new QShortcut(this);
    redoShortcut->setKeys(redoKeys);
    redoShortcut->setContext(Qt::WindowShortcut);
    connect(redoShortcut, &QShortcut::activated, this, [this] { redoPointEdit(); });
}

// Runs once, after the controls have been filled. From here on a value set by code acts like one
// set by the user, unless the control's signals are blocked.
void ProjectorCalibrationWindow::connectSignals()
{
    connect(projectorList, &QComboBox::currentIndexChanged, this, [this] { projectorChanged(); });
    connect(targetList, &QComboBox::currentIndexChanged, this, [this] { reloadMatchesForSelection(); });
    for (QSpinBox *box : {outputWidthBox, outputHeightBox})
        connect(box, &QSpinBox::valueChanged, this, [this] {
            // The previous calibration was made for another image size, so it no longer counts as
            // applied. The projection data depends on the size and is rebuilt before the view is
            // redrawn, then the matches are stored. Changing width and height makes two such
            // passes.
            calibrationAppliedFlag = false;
            rebuildProjectionData();
            refreshPointView();
            storeMatchesInProjector(true);
        });
    connect(loadImageButton, &QPushButton::clicked, this, [this] { loadReferenceImage(); });
    connect(fillFromProjectionButton, &QPushButton::clicked, this, [this] { fillFromProjection(true, true); });
    connect(clearButton, &QPushButton::clicked, this, [this] { confirmAndClearMatches(); });

    // Works wherever the focus is in the window. Without auto-repeat, holding Space down toggles
    // the pane once instead of flickering between the two states.
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    space->setAutoRepeat(false);
    connect(space, &QShortcut::activated, this, [this] {
        if (pointView)
            pointView->toggleMaximizedPane();
    });

    // Turning this one off asks for no new solve, since the solution itself does not depend on it.
    // The two options below do ask when turned off, because a value that was solved for is then
    // held fixed.
    connect(projectorUpdateBox, &QCheckBox::toggled, this, [this] {
        solveOptionToggled(projectorUpdateBox, QStringLiteral("3D View projector update is on."),
                           QStringLiteral("3D View projector update is off. Calibration preview will update without "
                                          "changing the projector object."),
                           false);
    });
    connect(autoThrowRatioBox, &QCheckBox::toggled, this, [this] {
        solveOptionToggled(autoThrowRatioBox, QStringLiteral("Throw Ratio will be adjusted by calibration."),
                           QStringLiteral("Throw Ratio is fixed to the current projector value."), true);
    });
    connect(autoLensShiftBox, &QCheckBox::toggled, this, [this] {
        solveOptionToggled(autoLensShiftBox, QStringLiteral("Lens Shift X/Y will be adjusted by calibration."),
                           QStringLiteral("Lens Shift X/Y is fixed to the current projector values."), true);
    });
    for (QCheckBox *box : {wireframeWireBox, wireframeShadeBox, wireframeVertexBox, projectorWireBox,
                           projectorShadeBox, projectorVertexBox})
        connect(box, &QCheckBox::toggled, this, [this, box] { setViewFlag(box); });
    // The view takes the new size first, then it is stored, and last an output frame is sent, so
    // that the frame follows the new size.
    connect(markerSizeBox, &QSpinBox::valueChanged, this, [this](int value) {
        pointView->setMarkerSize(value);
        commitSettings();
        sendOutputFrame();
    });
    connect(vertexSizeBox, &QSpinBox::valueChanged, this, [this](int value) {
        pointView->setVertexSize(value);
        commitSettings();
        sendOutputFrame();
    });
    // The three LUT options are just stored; the LUT commands commit once more before they run.
    connect(uvLutScaleBox, &QDoubleSpinBox::valueChanged, this, [this] { commitSettings(); });
    connect(uvLutEdgeFeatherBox, &QDoubleSpinBox::valueChanged, this, [this] { commitSettings(); });
    connect(uvLutAaSamplesList, &QComboBox::currentIndexChanged, this, [this] { commitSettings(); });

    connect(outputList, &QComboBox::currentIndexChanged, this, [this] {
        // This runs inside the list's own change signal, so rebuildOutputList() must not set off
        // that signal again without end.
        rebuildOutputList();
        storeOutputInProjector();
        sendOutputFrame();
    });
    // Comes with Enter or when the field loses focus, not with each key, so a half-typed name is
    // not stored.
    connect(outputNameEdit, &QLineEdit::editingFinished, this, [this] {
        storeOutputInProjector();
        sendOutputFrame();
    });
    connect(outputTimer, &QTimer::timeout, this, [this] { sendOutputFrame(); });
    connect(autoApplyTimer, &QTimer::timeout, this, [this] { runPendingAutoApply(); });
    connect(calibrateButton, &QPushButton::clicked, this, [this] {
        // A waiting automatic apply is dropped first; otherwise it would solve a second time right
        // after this one.
        autoApplyTimer->stop();
        autoApplyPending = false;
        pendingApplyInteractive = false;
        applyCalibration(false, false);
    });
    connect(buttonBox, &QDialogButtonBox::rejected, this, [this] { reject(); });

    // itemChanged comes for changes made by code too, not just for typing in a cell.
    connect(table, &QTableWidget::itemChanged, this, [this] { tableItemChanged(); });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { tableSelectionChanged(); });
    // Clicking the row that is already selected changes no selection, so the selection signal
    // alone would miss it. The view also gets the focus, so that the keys pressed next go to it.
    connect(table, &QTableWidget::cellClicked, this, [this](int clickedRow, int) {
        if (clickedRow < 0)
            return;
        pointView->setSelectedMatch(clickedRow);
        pointView->setFocus(Qt::MouseFocusReason);
    });

    // The view is a child of this window, so the captured pointer stays good for as long as the
    // view can call back. Row numbers from the view are table rows, and final is passed on
    // unchanged to setRowImagePoint().
    pointView->vertexPickedCallback = [this](int vertex) { handleVertexPicked(vertex); };
    pointView->imagePointPickedCallback = [this](const QPointF &point) { handleImagePointPicked(point); };
    pointView->matchPickedCallback = [this](int pickedRow) { handleMatchPicked(pickedRow); };
    pointView->matchMovedCallback = [this](int movedRow, const QPointF &point, bool final) {
        setRowImagePoint(movedRow, point, final);
    };
    pointView->deleteRequestedCallback = [this] { deleteSelectedMatches(); };
}

// Stores the option before a solve is requested, so that the solve finds the new value. Switching
// on requests a solve in every case, switching off only with requestOnOff: lens shift off gives a
// message and a solve, projector update off gives the message alone.
void ProjectorCalibrationWindow::solveOptionToggled(QCheckBox *box, const QString &onText, const QString &offText,
                                                    bool requestOnOff)
{
    commitSettings();
    const bool on = box->isChecked();
    setStatus(on ? onText : offText);
    if (on || requestOnOff)
        requestAutoApply(true, false);
}

// Passes one check box on to the view. A flag the view already has is not set again: the
// comparison fails, no later branch matches the box, and control goes on to the commit.
void ProjectorCalibrationWindow::setViewFlag(QCheckBox *box)
{
    const bool on = box->isChecked();
    if (box == wireframeWireBox && pointView->wireframeEdgesVisible() != on)
        pointView->setWireframeEdgesVisible(on);
    else if (box == wireframeShadeBox && pointView->wireframeShaded() != on)
        pointView->setWireframeShaded(on);
    else if (box == wireframeVertexBox && pointView->wireframeVerticesVisible() != on)
        pointView->setWireframeVerticesVisible(on);
    else if (box == projectorWireBox && pointView->projectedEdgesVisible() != on)
        pointView->setProjectedEdgesVisible(on);
    else if (box == projectorShadeBox && pointView->projectedShaded() != on)
        pointView->setProjectedShaded(on);
    else if (box == projectorVertexBox && pointView->projectedVerticesVisible() != on)
        pointView->setProjectedVerticesVisible(on);
    commitSettings();
    // Of the six flags, the three of the projector view are followed by a new output frame; the
    // wireframe flags are not.
    if (box == projectorWireBox || box == projectorShadeBox || box == projectorVertexBox)
        sendOutputFrame();
}

// Callers have to keep the controls' signals quiet: the constructor calls this before connecting
// them, loadOptionsFromProjector() with blockers in place.
void ProjectorCalibrationWindow::loadSettingsIntoControls()
{
    // A reference, not a copy. If a control's signal got through during the loading,
    // commitSettings() would overwrite storedSettings with the half-loaded controls, and the lines
    // after it would load old values back.
    const GuideProjectorCalibrationSettings &s = storedSettings;
    projectorUpdateBox->setChecked(s.projectorUpdate);
    autoThrowRatioBox->setChecked(s.adjustThrowRatio);
    autoLensShiftBox->setChecked(s.adjustLensShift);
    wireframeWireBox->setChecked(s.wireframeShowWireframe);
    wireframeShadeBox->setChecked(s.wireframeShowShading);
    wireframeVertexBox->setChecked(s.wireframeShowCandidateVertex);
    projectorWireBox->setChecked(s.projectorShowWireframe);
    projectorShadeBox->setChecked(s.projectorShowShading);
    projectorVertexBox->setChecked(s.projectorShowVertex);
    markerSizeBox->setValue(std::clamp(s.circleSize, 1, 64));
    vertexSizeBox->setValue(std::clamp(s.vertexSize, 1, 64));
    uvLutScaleBox->setValue(std::clamp(s.uvLutScale, 0.0, 10.0));
    uvLutEdgeFeatherBox->setValue(std::clamp(s.uvLutEdgeFeatherPx, 0.0, 8.0));
    {
        const QSignalBlocker blocker(uvLutAaSamplesList);
        // The clamp lets 3 through, but no entry carries it, so findData() gives -1 and Off is
        // chosen. A stored 8 becomes 4 and selects 4x; a stored 0 becomes 1, which is Off.
        const int found = uvLutAaSamplesList->findData(std::clamp(s.uvLutAaSamples, 1, 4));
        uvLutAaSamplesList->setCurrentIndex(found >= 0 ? found : 0);
    }
    loadOutputFromProjector();
}

// Copies flags and sizes straight from the controls to the view. Needed after loading, when the
// controls changed without their signals reaching the view.
void ProjectorCalibrationWindow::showOptionsInPointView()
{
    pointView->setWireframeEdgesVisible(wireframeWireBox->isChecked());
    pointView->setWireframeShaded(wireframeShadeBox->isChecked());
    pointView->setWireframeVerticesVisible(wireframeVertexBox->isChecked());
    pointView->setProjectedEdgesVisible(projectorWireBox->isChecked());
    pointView->setProjectedShaded(projectorShadeBox->isChecked());
    pointView->setProjectedVerticesVisible(projectorVertexBox->isChecked());
    pointView->setMarkerSize(markerSizeBox->value());
    pointView->setVertexSize(vertexSizeBox->value());
}

// Takes over the options the scene holds for the current projector, which undo and redo may have
// changed. If they match the controls and the output choice is the same, nothing is touched and no
// frame is sent. Nothing is committed either, as the values have just come from the scene.
void ProjectorCalibrationWindow::loadOptionsFromProjector()
{
    const int index = projectorIndex();
    if (!scene || index < 0)
        return;
    // The options the window was opened with come the same way.
    GuideProjectorCalibrationSettings held = scene->projectorCalibrationSettings(index, GuideProjectorCalibrationSettings());
    // calibrationSettings() returns these two fields cleared, so they are cleared here as well;
    // otherwise a stored output alone would make the comparison below fail. The output is compared
    // separately through the scene's own calls.
    held.outputMode = 0;
    held.outputName.clear();
    const bool outputSame = scene->projectorCalibrationOutputMode(index) == storedSettings.outputMode &&
                            scene->projectorCalibrationOutputName(index).trimmed() == storedSettings.outputName;
    if (held == calibrationSettings() && outputSame)
        return;
    storedSettings = held;
    {
        // Without these, the first box to change would commit a mix of new and old options and
        // could request a solve in the middle of an undo. The sample list is not among them
        // because loadSettingsIntoControls() blocks it itself.
        const QSignalBlocker blockers[] = {
            QSignalBlocker(projectorUpdateBox), QSignalBlocker(autoThrowRatioBox), QSignalBlocker(autoLensShiftBox),
            QSignalBlocker(wireframeWireBox),   QSignalBlocker(wireframeShadeBox), QSignalBlocker(wireframeVertexBox),
            QSignalBlocker(projectorWireBox),   QSignalBlocker(projectorShadeBox), QSignalBlocker(projectorVertexBox),
            QSignalBlocker(markerSizeBox),      QSignalBlocker(vertexSizeBox),     QSignalBlocker(uvLutScaleBox),
            QSignalBlocker(uvLutEdgeFeatherBox)};
        loadSettingsIntoControls(); // the output choice too
    }
    showOptionsInPointView();
    rebuildOutputList();
    sendOutputFrame();
}

// Starts from the stored settings, so a field that has no control here keeps its value. The output
// fields go out cleared: mode and name are read per projector from the scene, not from these
// options.
GuideProjectorCalibrationSettings ProjectorCalibrationWindow::calibrationSettings() const
{
    GuideProjectorCalibrationSettings s = storedSettings;
    s.projectorUpdate = projectorUpdateBox->isChecked();
    s.adjustThrowRatio = autoThrowRatioBox->isChecked();
    s.adjustLensShift = autoLensShiftBox->isChecked();
    s.wireframeShowWireframe = wireframeWireBox->isChecked();
    s.wireframeShowShading = wireframeShadeBox->isChecked();
    s.wireframeShowCandidateVertex = wireframeVertexBox->isChecked();
    s.projectorShowWireframe = projectorWireBox->isChecked();
    s.projectorShowShading = projectorShadeBox->isChecked();
    s.projectorShowVertex = projectorVertexBox->isChecked();
    s.circleSize = std::clamp(markerSizeBox->value(), 1, 64);
    s.vertexSize = std::clamp(vertexSizeBox->value(), 1, 64);
    s.uvLutScale = std::clamp(uvLutScaleBox->value(), 0.0, 10.0);
    s.uvLutEdgeFeatherPx = std::clamp(uvLutEdgeFeatherBox->value(), 0.0, 8.0);
    // With no entry selected the data is invalid and reads as 0, which the clamp turns into 1, the
    // value of Off.
    s.uvLutAaSamples = std::clamp(uvLutAaSamplesList->currentData().toInt(), 1, 4);
    s.outputMode = 0;
    s.outputName.clear();
    return s;
}

// Brings storedSettings in line with the controls and then tells the owner, if it has set a
// callback. Without one, as after detachScene(), the settings are just kept here.
void ProjectorCalibrationWindow::commitSettings()
{
    storedSettings = calibrationSettings();
    if (settingsChangedCallback)
        settingsChangedCallback(storedSettings);
}

void ProjectorCalibrationWindow::setSettingsChangedCallback(SettingsChangedCallback callback)
{
    settingsChangedCallback = std::move(callback);
}

// May be set or emptied at any time, and the actions are refreshed each time. With an empty
// callback, requestUvLutExport() reports that the export is unavailable and commits nothing.
void ProjectorCalibrationWindow::setExportUvLutCallback(std::function<void()> callback)
{
    exportUvLutCallback = std::move(callback);
    updateActionsAndGuidance();
}

void ProjectorCalibrationWindow::setUpdateUvLutCallback(std::function<void()> callback)
{
    updateUvLutCallback = std::move(callback);
    updateActionsAndGuidance();
}

void ProjectorCalibrationWindow::setProjectorChangedCallback(std::function<void()> callback)
{
    projectorChangedCallback = std::move(callback);
}

// Gives the scene index kept as item data, not the position in the list: with projectors at scene
// indices 2 and 5, the second entry gives 5. With nothing chosen the result is -1. The kept index
// is good until the scene's objects change; followListedObjects() then renews it.
int ProjectorCalibrationWindow::projectorIndex() const
{
    if (!projectorList || projectorList->currentIndex() < 0)
        return -1;
    return projectorList->currentData().toInt();
}

int ProjectorCalibrationWindow::targetIndex() const
{
    if (!targetList || targetList->currentIndex() < 0)
        return -1;
    return targetList->currentData().toInt();
}

QString ProjectorCalibrationWindow::projectorName() const
{
    return projectorList ? projectorList->currentText().trimmed() : QString();
}

// False once detachScene() has cleared the pointer, even when asked about a null scene.
bool ProjectorCalibrationWindow::isForScene(const D3D11SceneWidget *other) const
{
    return scene && scene == other;
}

void ProjectorCalibrationWindow::flushMatchesToProjector()
{
    storeMatchesInProjector(false);
}

// Neither side is ever below 1, so the size is never empty and can serve as a divisor.
QSize ProjectorCalibrationWindow::imageSize() const
{
    const auto side = [](const QSpinBox *box) { return box->value() < 2 ? 1 : box->value(); };
    return QSize(side(outputWidthBox), side(outputHeightBox));
}

void ProjectorCalibrationWindow::populateProjectorList()
{
    if (!scene || !projectorList)
        return;
    const QList<QString> names = scene->objectDisplayNames();
    const std::vector<int> projectors = scene->visibleProjectorIndices();
    // A window opened for a particular projector looks for that one, any other for the scene's
    // current object. If that object is not among the visible projectors, the selection the combo
    // box made while being filled stays, which is the first entry.
    const int wanted = fixedProjectorIndex >= 0 ? fixedProjectorIndex : scene->currentObjectIndex();
    QHash<QString, int> counts;
    for (int index : projectors)
        ++counts[baseName(names, index, QStringLiteral("Projector"))];
    projectorList->clear();
    for (int index : projectors) {
        projectorList->addItem(objectChoiceLabel(names, index, QStringLiteral("Projector"), counts), index);
        // The identity is kept beside the index because an index may come to mean another object
        // when the scene changes; followListedObjects() finds the object again by it.
        projectorList->setItemData(projectorList->count() - 1, scene->objectIdentity(index), IdentityRole);
    }
    const int found = projectorList->findData(wanted);
    if (found >= 0)
        projectorList->setCurrentIndex(found);
}

// Lists the objects that have vertices to project for the current projector and image size. The
// first pass collects and counts them, the second makes the labels. Just these candidates are
// counted, so of two objects named Wall, one without vertices, the other is listed as plain Wall.
// The scene is asked for projection data once per object, so the cost grows with the scene.
std::vector<ProjectorCalibrationWindow::TargetChoice> ProjectorCalibrationWindow::targetChoices() const
{
    std::vector<TargetChoice> choices;
    if (!scene)
        return choices;
    const QList<QString> names = scene->objectDisplayNames();
    const QSize size = imageSize();
    const int projector = projectorIndex();
    std::vector<int> candidates;
    QHash<QString, int> counts;
    for (int i = 0; i < scene->objectCount(); ++i) {
        if (scene->calibrationProjectionData(projector, i, size, nullptr).vertices.empty())
            continue;
        candidates.push_back(i);
        ++counts[baseName(names, i, QStringLiteral("Object"))];
    }
    for (int i : candidates)
        choices.push_back({i, objectChoiceLabel(names, i, QStringLiteral("Object"), counts),
                           !scene->projectorCalibrationMatches(projector, i).empty(), scene->objectIdentity(i)});
    return choices;
}

// Chooses, in this order: the first target that has stored matches, the target chosen before, the
// first entry. A target with matches thus wins over the earlier choice. Signals are not blocked,
// so once they are connected, clearing and filling the list already reload rows.
void ProjectorCalibrationWindow::populateTargetList()
{
    if (!scene || !targetList)
        return;
    // Read before the list is cleared, which would lose it. This is a scene index, while preferred
    // below is a position in the list, hence the findData() for this one alone.
    const int previous = targetIndex();
    targetList->clear();
    int preferred = -1;
    for (const TargetChoice &choice : targetChoices()) {
        targetList->addItem(choice.label, choice.objectIndex);
        targetList->setItemData(targetList->count() - 1, choice.identity, IdentityRole);
        if (preferred < 0 && choice.hasMatches)
            preferred = targetList->count() - 1;
    }
    if (preferred >= 0)
        targetList->setCurrentIndex(preferred);
    else if (previous >= 0 && targetList->findData(previous) >= 0)
        targetList->setCurrentIndex(targetList->findData(previous));
    else if (targetList->count() > 0)
        targetList->setCurrentIndex(0);
}

// Brings an existing list up to date after objects were removed or renumbered: entries whose
// object is gone leave, the others get their new index and label. New objects are not added.
// Signals are blocked, so the caller has to check for itself whether the current entry has
// changed.
void ProjectorCalibrationWindow::followListedObjects(QComboBox *list, const QString &fallback)
{
    const QSignalBlocker blocker(list);
    const int current = list->currentIndex();
    bool currentGone = false;
    // Backwards, because removing an entry moves those behind it. Entries in front keep their
    // positions, so i can still be compared with the current position noted before the loop.
    for (int i = list->count() - 1; i >= 0; --i) {
        const int index = scene->objectIndexOfIdentity(list->itemData(i, IdentityRole).toULongLong());
        if (index >= 0) {
            // For instance from 4 to 3 after an object in front of it has gone; the entry still
            // means the same object.
            list->setItemData(i, index);
            continue;
        }
        currentGone = currentGone || i == current;
        list->removeItem(i);
    }
    // The combo box would make a neighbour current; that is another object, not this one.
    if (currentGone)
        list->setCurrentIndex(-1);
    // Labels are made anew from the remaining entries: once one of two namesakes is gone, "Wall
    // #1" turns back into "Wall".
    const QList<QString> names = scene->objectDisplayNames();
    QHash<QString, int> counts;
    for (int i = 0; i < list->count(); ++i)
        ++counts[baseName(names, list->itemData(i).toInt(), fallback)];
    for (int i = 0; i < list->count(); ++i)
        list->setItemText(i, objectChoiceLabel(names, list->itemData(i).toInt(), fallback, counts));
}

// Tells whether the table and image size agree with what the scene stores for this projector and
// target. Needs a scene; its caller has checked that.
bool ProjectorCalibrationWindow::tableShowsStoredMatches() const
{
    const std::vector<ProjectorCalibrationMatch> shown = tableMatches();
    const std::vector<ProjectorCalibrationMatch> stored =
        scene->projectorCalibrationMatches(projectorIndex(), targetIndex());
    // The store keeps floats; the table's texts have two decimals and its values more.
    const auto near = [](float a, float b) { return std::abs(a - b) <= 1e-3f; };
    // A different number of rows counts as different, since both ranges are given with their ends,
    // and so does a different order. A projector without a stored image size also compares as
    // different, because imageSize() is never empty.
    return scene->projectorCalibrationImageSize(projectorIndex()) == imageSize() &&
           std::equal(shown.begin(), shown.end(), stored.begin(), stored.end(), [&](const auto &a, const auto &b) {
               return a.vertexLabel == b.vertexLabel && a.enabled == b.enabled && near(a.worldX, b.worldX) &&
                      near(a.worldY, b.worldY) && near(a.worldZ, b.worldZ) && near(a.imageX, b.imageX) &&
                      near(a.imageY, b.imageY);
           });
}

// Follows objects that came, went or were renumbered, and undo or redo. The projector list is
// brought up to date first, because the targets are worked out for the projector it names. Rows
// are reloaded only if the chosen target became another object, or if an undo brought back other
// rows; in all other cases the table stays as it is.
void ProjectorCalibrationWindow::handleSceneChanged()
{
    if (!scene || !projectorList || !targetList)
        return;
    // Noted before the lists change, to be compared with the choice afterwards; 0 stands for no
    // target. The identity is used because the index may shift while the object stays the same.
    const quint64 target = targetList->currentIndex() >= 0 ? targetList->currentData(IdentityRole).toULongLong() : 0;
    followListedObjects(projectorList, QStringLiteral("Projector"));
    // The fixed projector may have got a new index; the member has to follow it, or a later
    // populateProjectorList() would look for the wrong object.
    if (fixedProjectorIndex >= 0 && projectorIndex() >= 0)
        fixedProjectorIndex = projectorIndex();
    if (projectorIndex() < 0) {
        // Nothing of it is left to show, and nothing may be written in its name.
        autoApplyTimer->stop();
        autoApplyPending = false;
        pendingApplyInteractive = false;
        updateActionsAndGuidance();
        return;
    }
    const std::vector<TargetChoice> choices = targetChoices();
    followListedObjects(targetList, QStringLiteral("Object"));
    // The count is compared first, so the loop never reads past the end of choices. A changed
    // label is enough to refill the list, as when a new namesake makes numbers necessary.
    bool same = int(choices.size()) == targetList->count();
    for (int i = 0; same && i < targetList->count(); ++i)
        same = targetList->itemData(i).toInt() == choices[size_t(i)].objectIndex &&
               targetList->itemText(i) == choices[size_t(i)].label;
    if (!same) {
        // Objects came or went: the choice follows, the chosen target and its rows stay.
        const QSignalBlocker blocker(targetList);
        targetList->clear();
        for (const TargetChoice &choice : choices) {
            targetList->addItem(choice.label, choice.objectIndex);
            targetList->setItemData(targetList->count() - 1, choice.identity, IdentityRole);
        }
        // Searches by identity, so the chosen target is found even at a new index. If it is gone
        // the first entry is taken, or none when the list is empty.
        const int kept = targetList->findData(target, IdentityRole);
        targetList->setCurrentIndex(kept >= 0 ? kept : (targetList->count() > 0 ? 0 : -1));
    }
    // The list's signals were blocked, so no reload has happened yet; this comparison takes the
    // place of the signal.
    const quint64 targetNow = targetList->currentIndex() >= 0 ? targetList->currentData(IdentityRole).toULongLong() : 0;
    if (scene->isRestoringUndoState())
        loadOptionsFromProjector();
    if (targetNow != target) {
        reloadMatchesForSelection();
    } else if (targetIndex() >= 0 && scene->isRestoringUndoState() && !tableShowsStoredMatches()) {
        // Undo and redo give the projector the rows it had then; the table shows them, so that
        // the next edit builds on those rather than writing the table over them.
        loadOutputSizeFromProjector();
        reloadMatchesForSelection();
    } else if (!same) {
        updateActionsAndGuidance();
    }
}

// Shows the image size stored for the projector. If none is stored, the boxes and the view keep
// what they have.
void ProjectorCalibrationWindow::loadOutputSizeFromProjector()
{
    if (!scene)
        return;
    const QSize size = scene->projectorCalibrationImageSize(projectorIndex());
    if (size.isEmpty())
        return;
    {
        // Unblocked, going from 1920 x 1200 to 3840 x 2160 would pass through 3840 x 1200 and
        // store the matches with that size. With the signals blocked, the view has to be told the
        // size separately below.
        const QSignalBlocker width(outputWidthBox);
        const QSignalBlocker height(outputHeightBox);
        outputWidthBox->setValue(size.width());
        outputHeightBox->setValue(size.height());
    }
    pointView->setImageSize(size);
}

// The size is loaded first, since targets and projection data are worked out for it. The rows are
// reloaded explicitly because the target list sends no signal when it was empty and stays empty.
// The redraw comes after all the data is in place.
void ProjectorCalibrationWindow::projectorChanged()
{
    loadOutputSizeFromProjector();
    populateTargetList();
    reloadMatchesForSelection();
    rebuildProjectionData();
    loadOutputFromProjector();
    rebuildOutputList();
    refreshPointView();
    updateActionsAndGuidance();
}

// Handles just a changed texture of the current target. True means it was taken over and both the
// view and the output were refreshed. False means nothing was done for the view: another object,
// no projection data yet, or no change of texture.
bool ProjectorCalibrationWindow::handleObjectChanged(int objectIndex)
{
    if (objectIndex < 0 || objectIndex != targetIndex() || !scene || !pointView || workingData.triangles.empty())
        return false;
    // Both sets of projection data get the new texture, so the two do not drift apart. The result
    // for workingData decides whether to redraw.
    const bool changed = scene->refreshCalibrationProjectionTexture(objectIndex, &workingData);
    scene->refreshCalibrationProjectionTexture(objectIndex, &sceneData);
    if (!changed)
        return false;
    refreshPointView();
    sendOutputFrame();
    return true;
}

void ProjectorCalibrationWindow::showEvent(QShowEvent *event)
{
    // The base class goes first, because the button box picks its default button while being
    // shown; the loop below then takes that away again.
    ProjectorCalibrationDialog::showEvent(event);
    // No button takes Enter: it commits what a box holds, and only Calibrate Projector's own
    // click may write the projector. Shown, the button box makes that button the default.
    for (QPushButton *push : findChildren<QPushButton *>()) {
        push->setDefault(false);
        push->setAutoDefault(false);
    }
    // Queued, so the focus is set after the show has been dealt with. By then the window may be
    // hidden again, hence the test.
    QTimer::singleShot(0, this, [this] {
        if (pointView && isVisible())
            pointView->setFocus(Qt::OtherFocusReason);
    });
}

// Cuts the window loose from a scene that is going away; the window itself may live on. The timers
// stop first, so that no tick reaches the scene afterwards, and the output is released while the
// pointer is still set. From then on the methods that test scene do nothing or return an empty
// result.
void ProjectorCalibrationWindow::detachScene()
{
    autoApplyTimer->stop();
    outputTimer->stop();
    autoApplyPending = false;
    pendingApplyInteractive = false;
    if (pointView && pointView->isOutputActive())
        pointView->setOutputActive(false);
    releaseOutput();
    scene = nullptr;
    // Emptied so that a later commitSettings(), such as the one in the destructor, no longer calls
    // the owner.
    projectorChangedCallback = nullptr;
    settingsChangedCallback = nullptr;
}

void ProjectorCalibrationWindow::setStatus(const QString &text)
{
    statusLabel->setText(text);
}
