// The Selected Object group of the 3D View panel and the per-kind object panels under it.
// Lengths are made as millimetre fields and turned into metres, so the ranges of the
// scene's shape records stay the ones written here.
#include "app/ThreeDViewPanel.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTabState.h"
#include "app/ThreeDViewTextureSources.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/CheckedSpinBox.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {

// Display text for the server export button, put into its caption and its tooltip in place of %1,
// so both name the same keys. Changing it alters what the user reads; this file binds no action to
// the keys.
const QString kViewMeshShortcut = QStringLiteral("Ctrl+Shift+M");

// The panel's builders close over these while they fill one tab.
struct Builder {
    // Parent given to widgets that have no narrower parent yet. Adding such a widget to a row's
    // layout makes the row its parent, so hiding the row later hides the widget as well.
    QWidget *content = nullptr;
    ThreeDViewWorkingSet *set = nullptr;
    // Points at the caller's commands and is read during the build alone. Click handlers must copy
    // the std::function they need, since they outlive the Builder.
    const ThreeDViewPanelCommands *commands = nullptr;

    QDoubleSpinBox *spin(double minimum, double maximum, int decimals, double step) const
    {
        return createCompactDoubleSpinBox(content, minimum, maximum, decimals, step);
    }
    // A length field: the range in millimetres, shown in metres.
    QDoubleSpinBox *metres(double minimumMm, double maximumMm) const
    {
        // The range is set up in whole millimetres and the finished box is converted afterwards,
        // so callers keep writing millimetres: metres(1, 100000) covers 1 mm to 100 m.
        QDoubleSpinBox *box = spin(minimumMm, maximumMm, 0, 1);
        convertSpinBoxToMetres(box);
        return box;
    }
    // A line count is a whole number held in a double box with no decimals. The caller chooses the
    // lowest count a shape accepts, such as 0 for the plane or 3 for the dome's U.
    QDoubleSpinBox *lines(double minimum) const { return spin(minimum, 512, 0, 1); }
    QDoubleSpinBox *angle() const { return createCompactAngleSpinBox(content, 2, 1); }

    QCheckBox *check(QWidget *parent, const char *text, bool checked) const
    {
        auto *box = new QCheckBox(threeDPanelText(text), parent);
        box->setChecked(checked);
        return box;
    }
    QPushButton *button(const char *text) const { return createPanelButton(content, threeDPanelText(text)); }

    QGroupBox *objectPanel(const char *title, int spacing = 4) const
    {
        QGroupBox *box = createObjectPanelGroupBox(threeDPanelText(title), createVBoxLayout(spacing), content);
        // The explicit hide matters: Qt shows children along with their parent except those hidden
        // explicitly, so the panel stays out of sight when the page opens until something shows
        // it.
        box->hide();
        return box;
    }
    // The cast is unchecked, so pass boxes whose layout came from createVBoxLayout, as in
    // objectPanel and the Selected Object group. A layout of another type would give a wrong
    // pointer.
    static QVBoxLayout *layoutOf(QGroupBox *box) { return static_cast<QVBoxLayout *>(box->layout()); }

    // Returns the row so that a caller can keep it and hide title and fields together, as the
    // throw ratio does; others drop the result, since the row belongs to its Qt parent. A field
    // that needs no caption passes an empty QString.
    QWidget *spinRow(QBoxLayout *into, const char *title, const QList<SpinField> &fields) const
    {
        QWidget *row = createSpinFieldRow(content, threeDPanelText(title), fields, 56);
        into->addWidget(row);
        return row;
    }
    // A label of the given width and the widget stretching beside it.
    QWidget *labeledRow(QBoxLayout *into, int labelWidth, const char *label, QWidget *field) const
    {
        QHBoxLayout *layout = nullptr;
        QWidget *row = createPanelRow(content, 4, &layout);
        layout->addWidget(createPanelLabel(row, threeDPanelText(label), labelWidth));
        // The stretch of 1 gives the field the spare width while the label keeps its own. The
        // field moves from its old parent to the row here, so hiding the returned row takes the
        // field with it.
        layout->addWidget(field, 1);
        into->addWidget(row);
        return row;
    }
    QComboBox *combo() const
    {
        auto *box = new QComboBox(content);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return box;
    }
    // Label, a disabled path field and its disabled "..." button.
    QWidget *pathRow(QBoxLayout *into, const char *label, const char *placeholder, QLineEdit **edit,
                     QPushButton **browse) const
    {
        QHBoxLayout *layout = nullptr;
        QWidget *row = createPanelRow(content, 4, &layout);
        // The edit and browse pointers are written while the row is being filled, so both must
        // point at valid storage. The widgets appear from left to right in the order they are
        // added.
        layout->addWidget(createPanelLabel(row, threeDPanelText(label), 56));
        *edit = new QLineEdit(row);
        (*edit)->setPlaceholderText(threeDPanelText(placeholder));
        (*edit)->setEnabled(false);
        layout->addWidget(*edit, 1);
        *browse = createPanelButton(row, QStringLiteral("..."));
        (*browse)->setFixedWidth(34);
        (*browse)->setEnabled(false);
        layout->addWidget(*browse);
        into->addWidget(row);
        return row;
    }
    // "Option" and the check boxes, then a stretch.
    void optionRow(QBoxLayout *into, const QList<QCheckBox *> &boxes) const
    {
        QHBoxLayout *layout = nullptr;
        QWidget *row = createPanelRow(content, 4, &layout);
        layout->addWidget(createPanelLabel(row, threeDPanelText("Option"), 56));
        for (QCheckBox *box : boxes)
            layout->addWidget(box);
        layout->addStretch();
        into->addWidget(row);
    }
    // "Size (m)" W, H, D and the corner radius of the solid shapes.
    void solidSizeRows(QBoxLayout *into, QDoubleSpinBox **width, QDoubleSpinBox **height, QDoubleSpinBox **depth,
                       QDoubleSpinBox **radius, const QString &radiusCaption) const
    {
        *width = metres(1, 100000);
        *height = metres(1, 100000);
        *depth = metres(1, 100000);
        // The three pointers must be filled before this line, because the field list copies their
        // values. Sizes start at 1 mm and so cannot reach zero, while the radius below may be 0.
        spinRow(into, "Size (m)", {{QStringLiteral("W"), *width}, {QStringLiteral("H"), *height}, {QStringLiteral("D"), *depth}});
        *radius = metres(0, 100000);
        spinRow(into, "Radius (m)", {{radiusCaption, *radius}});
    }
    // "Line" U and V grid line counts from their lowest values up to 512.
    void lineRows(QBoxLayout *into, QDoubleSpinBox **u, double uMinimum, QDoubleSpinBox **v, double vMinimum) const
    {
        *u = lines(uMinimum);
        *v = lines(vMinimum);
        // Both counts share one row but may have different minimums: the dome passes 3 and 2, so
        // its U cannot go below 3 nor its V below 2.
        spinRow(into, "Line", {{QStringLiteral("U"), *u}, {QStringLiteral("V"), *v}});
    }
    void guideImageButton(QBoxLayout *into) const
    {
        addCreateGuideImageButton(into, content, commands->createGuideImage);
    }
    void createProjectorsButton(QBoxLayout *into, const std::function<void()> &command) const
    {
        QPushButton *create = button("Create Projectors");
        // Calling an empty std::function throws, so an unset command gets no connection and a
        // click does nothing. The lambda holds its own copy of the command, and with the button as
        // context the connection ends when the button is destroyed.
        if (command)
            QObject::connect(create, &QPushButton::clicked, create, [command] { command(); });
        into->addWidget(create);
    }
};

// Fills the group with the settings shared by the object kinds, top to bottom in the order the
// widgets are added. Their pointers go into two parts of the working set, panel and selected, so
// check which one holds a widget before moving or renaming it.
void buildSelectedObjectGroup(const Builder &b, QVBoxLayout *layout)
{
    ThreeDViewPanelWidgets &p = b.set->panel;
    ThreeDViewSelectedObjectWidgets &s = b.set->selected;
    QWidget *content = b.content;

    p.objectNameEdit = new QLineEdit(content);
    p.objectNameEdit->setPlaceholderText(threeDPanelText("Object Name"));
    p.objectNameEdit->setEnabled(false);
    b.labeledRow(layout, 56, "Name", p.objectNameEdit);

    s.meshColorButton = b.button("Default");
    // With enabled false the colour is ignored: the button is disabled and reads "Default", so
    // passing an invalid QColor makes no difference.
    setColorButtonAppearance(s.meshColorButton, QColor(), false);
    b.labeledRow(layout, 76, "Mesh Color", s.meshColorButton);

    s.objectOpacitySpin = b.spin(0, 1, 2, 0.05);
    s.objectOpacitySpin->setValue(1);
    b.spinRow(layout, "Object Opacity", {{QString(), s.objectOpacitySpin}});

    p.objectVisibleCheck = b.check(content, "Visible (H)", false);
    layout->addWidget(p.objectVisibleCheck);

    p.dimensionToggleContainer = new QWidget(content);
    QGridLayout *dimensions = createPanelGrid(p.dimensionToggleContainer, 4, 2);
    // Column 0 takes the spare width, which pushes W, H and D to the right; in the second row R
    // falls under the long caption, C under W and Distance under H.
    dimensions->setColumnStretch(0, 1);
    const struct {
        QCheckBox **box;
        const char *text;
        int row, column;
    } toggles[] = {{&p.showDimensionsCheck, "Show Dimensions (D)", 0, 0}, {&p.dimensionWidthCheck, "W", 0, 1},
                   {&p.dimensionHeightCheck, "H", 0, 2},          {&p.dimensionDepthCheck, "D", 0, 3},
                   {&p.dimensionRadiusCheck, "R", 1, 0},          {&p.dimensionCircumferenceCheck, "C", 1, 1},
                   {&p.dimensionDistanceCheck, "Distance", 1, 2}};
    // The table holds addresses of pointers in the working set, so the loop both creates a box and
    // stores it: the R entry fills dimensionRadiusCheck and lands in row 1, column 0. A new toggle
    // needs one table entry with a free cell.
    for (const auto &toggle : toggles) {
        *toggle.box = b.check(p.dimensionToggleContainer, toggle.text, true);
        dimensions->addWidget(*toggle.box, toggle.row, toggle.column);
    }
    layout->addWidget(p.dimensionToggleContainer);

    p.showShadingCheck = b.check(content, "Show Shading", true);
    p.flipNormalCheck = b.check(content, "Flip Normal", false);
    layout->addWidget(p.showShadingCheck);
    layout->addWidget(p.flipNormalCheck);

    QHBoxLayout *wireframe = nullptr;
    QWidget *wireframeRow = createPanelRow(content, 4, &wireframe);
    // The wireframe starts off, and the thickness label and spin box below start disabled to
    // match. A change of this default has to be made in those two places as well.
    p.showWireframeCheck = b.check(wireframeRow, "Show Wireframe", false);
    s.wireframeThicknessLabel = new QLabel(threeDPanelText("Thickness (px)"), wireframeRow);
    s.wireframeThicknessLabel->setObjectName(QStringLiteral("wireframeThicknessLabel"));
    s.wireframeThicknessLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    s.wireframeThicknessLabel->setEnabled(false);
    s.wireframeThicknessSpin = b.spin(1, 32, 1, 0.5);
    s.wireframeThicknessSpin->setValue(1);
    styleCompactSpinBox(s.wireframeThicknessSpin, 78, 98);
    s.wireframeThicknessSpin->setEnabled(false);
    wireframe->addWidget(p.showWireframeCheck);
    wireframe->addWidget(s.wireframeThicknessLabel, 1);
    wireframe->addWidget(s.wireframeThicknessSpin);
    layout->addWidget(wireframeRow);

    s.uvRotationSpin = b.spin(0, 360, 0, 1);
    b.spinRow(layout, "UV Rotate (deg)", {{QString(), s.uvRotationSpin}});

    QHBoxLayout *tools = nullptr;
    QWidget *toolRow = createPanelRow(content, 4, &tools);
    // Deducing std::pair from a string literal gives const char *, so the entries have one type
    // despite texts of different length, and the braces form one list. target is the address of
    // the pointer to fill.
    for (auto [target, text] : {std::pair{&s.translateButton, "Translate (W)"}, std::pair{&s.rotateButton, "Rotate (E)"},
                                std::pair{&s.scaleButton, "Scale (R)"}}) {
        *target = createPanelButton(toolRow, threeDPanelText(text));
        (*target)->setCheckable(true);
        // The buttons are checkable so that they can show which tool is active. No button group
        // joins them, so checking one does not by itself uncheck the others.
        tools->addWidget(*target);
    }
    layout->addWidget(toolRow);

    s.transformSpaceCombo = b.combo();
    // The item data, 0 for local and 1 for world, identifies the choice apart from its caption, so
    // the texts can change without touching code that reads the data.
    s.transformSpaceCombo->addItem(threeDPanelText("Local Space"), 0);
    s.transformSpaceCombo->addItem(threeDPanelText("World Space"), 1);
    s.transformSpaceCombo->setToolTip(threeDPanelText("Press X to switch between Local and World handle space."));
    b.labeledRow(layout, 126, "Transform Space (X)", s.transformSpaceCombo);

    auto *transformGrid = new QWidget(content);
    QGridLayout *grid = createPanelGrid(transformGrid, 6, 4);
    grid->setColumnStretch(1, 1);
    const SpinFieldGridBuilder rows{content, grid};
    // Makes three boxes with the same limits, stores them and returns them as captioned fields in
    // X, Y, Z order. Capturing b by reference works because the lambda does not leave this
    // function.
    auto xyz = [&b](QDoubleSpinBox **x, QDoubleSpinBox **y, QDoubleSpinBox **z, double minimum, double maximum,
                    int decimals, double step) {
        *x = b.spin(minimum, maximum, decimals, step);
        *y = b.spin(minimum, maximum, decimals, step);
        *z = b.spin(minimum, maximum, decimals, step);
        return QList<SpinField>{{QStringLiteral("X"), *x}, {QStringLiteral("Y"), *y}, {QStringLiteral("Z"), *z}};
    };
    // These numbers are metres already, since spin() does no conversion: the limit is 100000 m
    // either way with a step of 1 cm. In metres() the same 100000 stands for 100 m.
    rows.addSpinFieldGridRow(0, threeDPanelText("Position (m)"),
                             xyz(&s.positionXSpin, &s.positionYSpin, &s.positionZSpin, -100000, 100000, 3, 0.01));
    s.rotationXSpin = b.angle();
    s.rotationYSpin = b.angle();
    s.rotationZSpin = b.angle();
    rows.addSpinFieldGridRow(1, threeDPanelText("Rotation (deg)"),
                             {{QStringLiteral("X"), s.rotationXSpin},
                              {QStringLiteral("Y"), s.rotationYSpin},
                              {QStringLiteral("Z"), s.rotationZSpin}});
    // Scale is a factor, with 1 as unscaled size and steps of a tenth of a percent. The field
    // accepts 0 but no negative value, so code that divides by it has to allow for 0.
    rows.addSpinFieldGridRow(2, threeDPanelText("Scale (x)"),
                             xyz(&s.scaleXSpin, &s.scaleYSpin, &s.scaleZSpin, 0, 900, 3, 0.001));
    layout->addWidget(transformGrid);

    s.resetTransformButton = b.button("Reset");
    layout->addWidget(s.resetTransformButton);
    p.exportSelectedObjButton = b.button("Export OBJ");
    p.exportSelectedObjButton->setEnabled(false);
    layout->addWidget(p.exportSelectedObjButton);
}

// Builds a button that starts disabled, which brings up the grey :disabled rule of the accent
// sheet until it is enabled through its stored pointer. The button goes to the end of the layout,
// so the order of calls is the order on screen.
QPushButton *accentButton(const Builder &b, const QString &text, QBoxLayout *into)
{
    QPushButton *button = createPanelButton(b.content, text);
    button->setEnabled(false);
    applyAccentButtonStyle(button);
    into->addWidget(button);
    return button;
}

// One panel carries both projector and camera settings. Rows that do not suit both are kept in the
// working set and hidden during the build; they appear once code with the stored pointer shows
// them. Hide the row, not the field alone, or its label stays behind.
QGroupBox *buildProjectorPanel(const Builder &b)
{
    ThreeDViewPanelWidgets &p = b.set->panel;
    ThreeDViewSelectedObjectWidgets &s = b.set->selected;
    QWidget *content = b.content;
    QGroupBox *panel = b.objectPanel("Projector");
    QVBoxLayout *layout = Builder::layoutOf(panel);

    p.projectorDefaultColorButton = b.button("Default");
    p.projectorDefaultColorButton->setMinimumHeight(26);
    setColorButtonAppearance(p.projectorDefaultColorButton, QColor(), false);
    b.labeledRow(layout, 112, "Default Color", p.projectorDefaultColorButton);
    p.projectorNameCheck = b.check(content, "Show Name", true);
    p.projectorInfoTextCheck = b.check(content, "Show Info Text", true);
    layout->addWidget(p.projectorNameCheck);
    layout->addWidget(p.projectorInfoTextCheck);

    s.throwRatioSpin = b.spin(0.1, 10, 2, 0.01);
    s.throwRatioRow = b.spinRow(layout, "Throw Ratio", {{QString(), s.throwRatioSpin}});
    s.throwRatioRow->hide();

    QHBoxLayout *optics = nullptr;
    s.cameraOpticsRow = createPanelRow(content, 2, &optics);
    optics->addWidget(createPanelLabel(s.cameraOpticsRow, threeDPanelText("Focal Length (mm)"), 96));
    s.focalLengthSpin = b.spin(8, 300, 1, 1);
    s.focalLengthSpin->setValue(35);
    styleCompactSpinBox(s.focalLengthSpin, 78, 98);
    optics->addWidget(s.focalLengthSpin, 1);
    optics->addWidget(new QLabel(threeDPanelText("H-FOV (deg)"), s.cameraOpticsRow));
    s.horizontalFovSpin = new QDoubleSpinBox(s.cameraOpticsRow);
    // setCameraHorizontalFovInput searches the row for exactly this name and returns quietly if
    // nothing matches, so the two strings must change together.
    s.horizontalFovSpin->setObjectName(QStringLiteral("cameraHorizontalFovInput"));
    s.horizontalFovSpin->setDecimals(1);
    // Longer focal lengths see less, so the limits swap: 300 mm gives the lower end, about 6.9
    // degrees, and 8 mm the upper, about 132.1. Decimals are set first because the limits are
    // rounded to them.
    s.horizontalFovSpin->setRange(horizontalFovForFocalLength(300), horizontalFovForFocalLength(8));
    s.horizontalFovSpin->setSingleStep(0.5);
    // Without keyboard tracking valueChanged waits until typing is finished, so a half-typed angle
    // such as 12 on the way to 120 does not reach the handlers.
    s.horizontalFovSpin->setKeyboardTracking(false);
    styleCompactSpinBox(s.horizontalFovSpin, 70, 88);
    optics->addWidget(s.horizontalFovSpin, 1);
    layout->addWidget(s.cameraOpticsRow);
    // Fills the angle from the focal length just set, 35 mm giving 54.4 degrees. It has to come
    // after the field has its name, its parent row and its range, since the field is looked up by
    // name and its value is clamped to the range.
    setCameraHorizontalFovInput(s.cameraOpticsRow, s.focalLengthSpin->value());
    s.cameraOpticsRow->hide();

    s.projectionOpacitySpin = b.spin(0, 1, 2, 0.05);
    b.spinRow(layout, "Opacity", {{QString(), s.projectionOpacitySpin}});

    QHBoxLayout *maps = nullptr;
    QWidget *mapRow = createPanelRow(content, 12, &maps);
    p.showProjectionCheck = b.check(mapRow, "Show Projection (G)", true);
    p.pixelSizeCheck = b.check(mapRow, "Pixel Size", false);
    p.brightnessCheck = b.check(mapRow, "Brightness", false);
    maps->addWidget(p.showProjectionCheck);
    maps->addWidget(p.pixelSizeCheck);
    maps->addWidget(p.brightnessCheck);
    maps->addStretch();
    layout->addWidget(mapRow);

    QHBoxLayout *heatmap = nullptr;
    s.heatmapLegendRow = createPanelRow(content, 8, &heatmap);
    s.heatmapLegendRow->setObjectName(QStringLiteral("projectorHeatmapLegendRow"));
    heatmap->addWidget(createPanelLabel(s.heatmapLegendRow, threeDPanelText("mm/px"), 44));
    heatmap->addWidget(new HeatmapPixelSizeLegend(s.heatmapLegendRow), 1);
    layout->addWidget(s.heatmapLegendRow);
    // The legend takes its first visibility from the check box rather than from a fixed value, so
    // a new default for Pixel Size needs no change here. This reads the state once and is not a
    // connection.
    s.heatmapLegendRow->setVisible(p.pixelSizeCheck->isChecked());

    p.ansiLumensSpin = new QDoubleSpinBox(content);
    p.ansiLumensSpin->setDecimals(0);
    // The range must come before the value: a QDoubleSpinBox tops out near 100 by default and
    // would clamp 5000 to that.
    p.ansiLumensSpin->setRange(1, 1000000);
    p.ansiLumensSpin->setValue(5000);
    p.ansiLumensSpin->setSingleStep(100);
    p.ansiLumensSpin->setKeyboardTracking(false);
    p.ansiLumensSpin->setSuffix(QStringLiteral(" lm"));
    b.spinRow(layout, "ANSI Lumens", {{QString(), p.ansiLumensSpin}});

    QHBoxLayout *lux = nullptr;
    s.brightnessLegendRow = createPanelRow(content, 8, &lux);
    s.brightnessLegendRow->setObjectName(QStringLiteral("projectorBrightnessLegendRow"));
    lux->addWidget(createPanelLabel(s.brightnessLegendRow, threeDPanelText("Lux Colors"), 56));
    lux->addWidget(new BrightnessLuxLegend(s.brightnessLegendRow), 1);
    layout->addWidget(s.brightnessLegendRow);
    s.brightnessLegendRow->setVisible(p.brightnessCheck->isChecked());

    p.showProjectionFrustumCheck = b.check(content, "Show Projection Frustum (I)", false);
    layout->addWidget(p.showProjectionFrustumCheck);

    QHBoxLayout *flips = nullptr;
    QWidget *flipRow = createPanelRow(content, 8, &flips);
    flips->addWidget(createPanelLabel(flipRow, threeDPanelText("Flip"), 56));
    p.flipHorizontalCheck = b.check(flipRow, "Flip H", false);
    p.flipVerticalCheck = b.check(flipRow, "Flip V", false);
    p.rotate180Check = b.check(flipRow, "Rotate 180", false);
    flips->addWidget(p.flipHorizontalCheck);
    flips->addWidget(p.flipVerticalCheck);
    flips->addWidget(p.rotate180Check);
    flips->addStretch();
    layout->addWidget(flipRow);

    s.projectorViewButton = b.button("Projector View (V)");
    layout->addWidget(s.projectorViewButton);
    s.projectorCalibrationButton = accentButton(b, threeDPanelText("Projector Calibration"), layout);

    // The combo is stored without entries; they have to be added through the working set before it
    // offers a choice. The same holds for the source, sender, GPU and NDI combos further down.
    p.viewOutputCombo = b.combo();
    b.labeledRow(layout, 112, "View Output", p.viewOutputCombo);
    p.viewOutputNameEdit = new QLineEdit(content);
    p.viewOutputNameEdit->setPlaceholderText(threeDPanelText("Auto"));
    p.viewOutputNameEdit->setEnabled(false);
    s.viewOutputNameRow = b.labeledRow(layout, 112, "Output Name", p.viewOutputNameEdit);
    s.viewOutputNameRow->hide();

    QVBoxLayout *serverLayout = createVBoxLayout(4);
    s.viewMeshServerGroup = createGroupBox(threeDPanelText("Tarvolent Server TCP"), serverLayout, content);
    s.viewMeshServerAddressEdit = new QLineEdit(QStringLiteral("127.0.0.1"), content);
    b.labeledRow(serverLayout, 0, "TCP Server", s.viewMeshServerAddressEdit);
    QHBoxLayout *player = nullptr;
    QWidget *playerRow = createPanelRow(content, 4, &player);
    player->addWidget(new QLabel(threeDPanelText("Player"), playerRow));
    s.viewMeshPlayerAddressEdit = new QLineEdit(QStringLiteral("127.0.0.1"), playerRow);
    player->addWidget(s.viewMeshPlayerAddressEdit, 1);
    player->addWidget(new QLabel(threeDPanelText("Warp"), playerRow));
    s.viewMeshWarpSpin = new CheckedSpinBox(threeDPanelText("Warp"), playerRow);
    s.viewMeshWarpSpin->setRange(1, 8);
    s.viewMeshWarpSpin->setValue(1);
    s.viewMeshWarpSpin->setKeyboardTracking(false);
    s.viewMeshWarpSpin->setFixedWidth(82);
    player->addWidget(s.viewMeshWarpSpin);
    serverLayout->addWidget(playerRow);
    // Hidden and disabled are separate states here: showing the group is not enough to make its
    // inputs usable, it must also be enabled.
    s.viewMeshServerGroup->hide();
    s.viewMeshServerGroup->setEnabled(false);
    layout->addWidget(s.viewMeshServerGroup);

    s.exportViewMeshToServerButton =
        accentButton(b, threeDPanelText("Export View Mesh (Tarvolent) (%1)").arg(kViewMeshShortcut), layout);
    s.exportViewMeshToServerButton->setToolTip(
        threeDPanelText("Export the selected projector/camera view mesh to Tarvolent Server (%1).").arg(kViewMeshShortcut));
    s.exportViewMeshButton = accentButton(b, threeDPanelText("Export View Mesh"), layout);
    s.exportCameraUvLutButton = accentButton(b, threeDPanelText("Export Camera UV LUT"), layout);
    // This button is hidden as well as disabled, while the export buttons around it stay visible
    // and greyed out.
    s.exportCameraUvLutButton->hide();
    s.exportProjectorSceneButton = accentButton(b, threeDPanelText("Export Projector Scene"), layout);

    QHBoxLayout *presets = nullptr;
    s.presetRow = createPanelRow(content, 4, &presets);
    s.savePresetButton = createPanelButton(s.presetRow, threeDPanelText("Save Preset"));
    s.loadPresetButton = createPanelButton(s.presetRow, threeDPanelText("Load Preset"));
    presets->addWidget(s.savePresetButton);
    presets->addWidget(s.loadPresetButton);
    layout->addWidget(s.presetRow);
    s.presetRow->hide();

    s.lensShiftXSpin = b.spin(-100, 100, 1, 1);
    s.lensShiftYSpin = b.spin(-100, 100, 1, 1);
    s.lensShiftRow = b.spinRow(layout, "Lens Shift (%)", {{QStringLiteral("X"), s.lensShiftXSpin}, {QStringLiteral("Y"), s.lensShiftYSpin}});
    s.lensShiftRow->hide();
    // The minimum of 1 pixel keeps zero out of a width to height ratio taken from these two
    // fields.
    s.outputWidthSpin = b.spin(1, 16384, 0, 1);
    s.outputHeightSpin = b.spin(1, 16384, 0, 1);
    s.outputSizeRow = b.spinRow(layout, "Output Size (px)", {{QStringLiteral("W"), s.outputWidthSpin}, {QStringLiteral("H"), s.outputHeightSpin}});
    s.outputSizeRow->hide();

    p.projectionSourceCombo = b.combo();
    b.labeledRow(layout, 112, "Projection Source", p.projectionSourceCombo);

    QHBoxLayout *file = nullptr;
    // Built without pathRow, whose label is fixed at 56, so that this label lines up with the 112
    // wide labels of the neighbouring rows.
    s.projectionFilePathRow = createPanelRow(content, 4, &file);
    file->addWidget(createPanelLabel(s.projectionFilePathRow, threeDPanelText("File Path"), 112));
    p.projectionFilePathEdit = new QLineEdit(s.projectionFilePathRow);
    p.projectionFilePathEdit->setPlaceholderText(threeDPanelText("No projection file"));
    p.projectionFilePathEdit->setEnabled(false);
    file->addWidget(p.projectionFilePathEdit, 1);
    p.projectionFileBrowseButton = createPanelButton(s.projectionFilePathRow, QStringLiteral("..."));
    p.projectionFileBrowseButton->setFixedWidth(34);
    p.projectionFileBrowseButton->setEnabled(false);
    file->addWidget(p.projectionFileBrowseButton);
    layout->addWidget(s.projectionFilePathRow);
    s.projectionFilePathRow->hide();

    p.projectionSpoutSenderCombo = b.combo();
    s.projectionSpoutSenderRow = b.labeledRow(layout, 112, "Spout Sender", p.projectionSpoutSenderCombo);
    p.projectionSpoutGpuCombo = b.combo();
    s.projectionSpoutGpuRow = b.labeledRow(layout, 112, "Spout GPU", p.projectionSpoutGpuCombo);
    p.projectionNdiSourceCombo = b.combo();
    s.projectionNdiSourceRow = b.labeledRow(layout, 112, "NDI Source", p.projectionNdiSourceCombo);
    // The file row and these three rows start hidden, which leaves the source combo on its own
    // until the row for a chosen source is shown.
    s.projectionSpoutSenderRow->hide();
    s.projectionSpoutGpuRow->hide();
    s.projectionNdiSourceRow->hide();
    return panel;
}

// Builds eight panels and returns them in a fixed order, which buildSelectedObjectSection reads by
// index. The spin boxes and check boxes go straight into the working set, while the panels
// themselves are stored by the caller.
QList<QGroupBox *> buildShapePanels(const Builder &b)
{
    ThreeDViewSelectedObjectWidgets &s = b.set->selected;
    QWidget *content = b.content;
    const ThreeDViewPanelCommands &commands = *b.commands;
    const QString x = QStringLiteral("X"), y = QStringLiteral("Y"), z = QStringLiteral("Z");
    const QString u = QStringLiteral("U"), v = QStringLiteral("V"), r = QStringLiteral("R");
    const QString w = QStringLiteral("W"), h = QStringLiteral("H");

    QGroupBox *plane = b.objectPanel("Plane");
    QVBoxLayout *planeLayout = Builder::layoutOf(plane);
    s.planeWidthSpin = b.metres(1, 100000);
    s.planeHeightSpin = b.metres(1, 100000);
    b.spinRow(planeLayout, "Size (m)", {{w, s.planeWidthSpin}, {h, s.planeHeightSpin}});
    s.planeCornerRadiusSpin = b.metres(0, 100000);
    b.spinRow(planeLayout, "Round (m)", {{r, s.planeCornerRadiusSpin}});
    s.planeRoundLinesSpin = b.lines(0);
    b.spinRow(planeLayout, "Round Line", {{r, s.planeRoundLinesSpin}});
    b.lineRows(planeLayout, &s.planeULinesSpin, 0, &s.planeVLinesSpin, 0);
    // The plane and the cylinder are the two shapes with this button, each with a command of its
    // own. The other shapes have just the guide image button, and the dome has neither.
    b.createProjectorsButton(planeLayout, commands.createProjectorsForPlane);
    b.guideImageButton(planeLayout);
    createLazyTextureSourceHost(planeLayout, content, 2);

    QGroupBox *cylinder = b.objectPanel("Cylinder");
    QVBoxLayout *cylinderLayout = Builder::layoutOf(cylinder);
    s.cylinderHeightSpin = b.metres(1, 100000);
    s.cylinderRadiusSpin = b.metres(1, 100000);
    b.spinRow(cylinderLayout, "Size (m)", {{h, s.cylinderHeightSpin}, {r, s.cylinderRadiusSpin}});
    // Arc length, radius and angle describe one curve: a radius of 2 m over 180 degrees gives
    // about 6.283 m. They are separate fields here, and building them sets up no link between
    // them.
    s.cylinderArcLengthSpin = b.metres(1, 100000);
    b.spinRow(cylinderLayout, "Arc Length (m)", {{QString(), s.cylinderArcLengthSpin}});
    QHBoxLayout *lock = nullptr;
    QWidget *lockRow = createPanelRow(content, 4, &lock);
    lock->addWidget(createPanelLabel(lockRow, threeDPanelText("Lock"), 56));
    s.cylinderArcLengthLockCheck = b.check(lockRow, "Arc Length Lock", false);
    lock->addWidget(s.cylinderArcLengthLockCheck);
    lock->addStretch();
    cylinderLayout->addWidget(lockRow);
    s.cylinderRoundDegreeSpin = b.spin(1, 360, 1, 0.1);
    b.spinRow(cylinderLayout, "Round Degree (deg)", {{QString(), s.cylinderRoundDegreeSpin}});
    s.cylinderULinesSpin = b.lines(0);
    b.spinRow(cylinderLayout, "Line", {{u, s.cylinderULinesSpin}});
    // The two counts have rows of their own because their titles differ, which lineRows cannot do.
    // This one cannot go below 1, while the U count may be 0.
    s.cylinderVLinesSpin = b.lines(1);
    b.spinRow(cylinderLayout, "Round Line", {{v, s.cylinderVLinesSpin}});
    s.cylinderWallCheck = b.check(content, "Wall", true);
    s.cylinderTopCheck = b.check(content, "Top", false);
    s.cylinderFloorCheck = b.check(content, "Floor", false);
    b.optionRow(cylinderLayout, {s.cylinderWallCheck, s.cylinderTopCheck, s.cylinderFloorCheck});
    b.createProjectorsButton(cylinderLayout, commands.createProjectorsForCylinder);
    b.guideImageButton(cylinderLayout);
    createLazyTextureSourceHost(cylinderLayout, content, 2);

    QGroupBox *box = b.objectPanel("Box");
    QVBoxLayout *boxLayout = Builder::layoutOf(box);
    b.solidSizeRows(boxLayout, &s.boxWidthSpin, &s.boxHeightSpin, &s.boxDepthSpin, &s.boxCornerRadiusSpin, r);
    b.lineRows(boxLayout, &s.boxULinesSpin, 0, &s.boxVLinesSpin, 0);
    s.boxRoundLinesSpin = b.lines(0);
    b.spinRow(boxLayout, "Round Line", {{r, s.boxRoundLinesSpin}});
    s.boxWallCheck = b.check(content, "Wall", true);
    s.boxTopCheck = b.check(content, "Top", true);
    s.boxFloorCheck = b.check(content, "Floor", true);
    b.optionRow(boxLayout, {s.boxWallCheck, s.boxTopCheck, s.boxFloorCheck});
    b.guideImageButton(boxLayout);
    createLazyTextureSourceHost(boxLayout, content, 2);

    QGroupBox *horseshoe = b.objectPanel("Horseshoe");
    QVBoxLayout *horseshoeLayout = Builder::layoutOf(horseshoe);
    b.solidSizeRows(horseshoeLayout, &s.horseshoeWidthSpin, &s.horseshoeHeightSpin, &s.horseshoeDepthSpin,
                    &s.horseshoeCornerRadiusSpin, QString());
    // These angles are separate from the Rotation row in the Selected Object group, which has its
    // own spin boxes; do not confuse horseshoeRotationXSpin with rotationXSpin.
    s.horseshoeRotationXSpin = b.angle();
    s.horseshoeRotationYSpin = b.angle();
    s.horseshoeRotationZSpin = b.angle();
    b.spinRow(horseshoeLayout, "Rotation (deg)",
              {{x, s.horseshoeRotationXSpin}, {y, s.horseshoeRotationYSpin}, {z, s.horseshoeRotationZSpin}});
    b.lineRows(horseshoeLayout, &s.horseshoeULinesSpin, 0, &s.horseshoeVLinesSpin, 0);
    s.horseshoeRoundULinesSpin = b.lines(0);
    b.spinRow(horseshoeLayout, "Round Line", {{u, s.horseshoeRoundULinesSpin}});
    s.horseshoeWallCheck = b.check(content, "Wall", true);
    s.horseshoeFloorCheck = b.check(content, "Floor", false);
    b.optionRow(horseshoeLayout, {s.horseshoeWallCheck, s.horseshoeFloorCheck});
    b.guideImageButton(horseshoeLayout);
    createLazyTextureSourceHost(horseshoeLayout, content, 2);

    QGroupBox *lShape = b.objectPanel("L Shape");
    QVBoxLayout *lShapeLayout = Builder::layoutOf(lShape);
    b.solidSizeRows(lShapeLayout, &s.lShapeWidthSpin, &s.lShapeHeightSpin, &s.lShapeDepthSpin,
                    &s.lShapeCornerRadiusSpin, QString());
    b.lineRows(lShapeLayout, &s.lShapeULinesSpin, 0, &s.lShapeVLinesSpin, 0);
    s.lShapeRoundLinesSpin = b.lines(0);
    b.spinRow(lShapeLayout, "Round Line", {{r, s.lShapeRoundLinesSpin}});
    b.guideImageButton(lShapeLayout);
    createLazyTextureSourceHost(lShapeLayout, content, 2);

    QGroupBox *dome = b.objectPanel("Dome");
    QVBoxLayout *domeLayout = Builder::layoutOf(dome);
    s.domeRadiusSpin = b.metres(1, 100000);
    s.domeHeightSpin = b.metres(1, 100000);
    b.spinRow(domeLayout, "Size (m)", {{r, s.domeRadiusSpin}, {h, s.domeHeightSpin}});
    // Three is the fewest divisions that can close a ring around an area, hence a higher minimum
    // for U than on the plane or box.
    b.lineRows(domeLayout, &s.domeULinesSpin, 3, &s.domeVLinesSpin, 2);
    createLazyTextureSourceHost(domeLayout, content, 2);

    QGroupBox *sphere = b.objectPanel("Sphere");
    QVBoxLayout *sphereLayout = Builder::layoutOf(sphere);
    // Radius and height may be 0 here, unlike the dome, whose sizes start at 1 mm, so code reading
    // them must allow for a sphere with no extent.
    s.sphereRadiusSpin = b.metres(0, 100000);
    s.sphereHeightSpin = b.metres(0, 100000);
    b.spinRow(sphereLayout, "Size (m)", {{r, s.sphereRadiusSpin}, {h, s.sphereHeightSpin}});
    b.lineRows(sphereLayout, &s.sphereULinesSpin, 3, &s.sphereVLinesSpin, 2);
    const QString start = QStringLiteral("S"), end = QStringLiteral("E");
    // U spans a full turn and V half a turn, enough to cover a sphere from pole to pole. S and E
    // have the same limits and are not tied to each other here.
    s.sphereUStartSpin = b.spin(0, 360, 1, 1);
    s.sphereUEndSpin = b.spin(0, 360, 1, 1);
    b.spinRow(sphereLayout, "U Angle", {{start, s.sphereUStartSpin}, {end, s.sphereUEndSpin}});
    s.sphereVStartSpin = b.spin(0, 180, 1, 1);
    s.sphereVEndSpin = b.spin(0, 180, 1, 1);
    b.spinRow(sphereLayout, "V Angle", {{start, s.sphereVStartSpin}, {end, s.sphereVEndSpin}});
    b.guideImageButton(sphereLayout);
    createLazyTextureSourceHost(sphereLayout, content, 2);

    QGroupBox *circle = b.objectPanel("Circle Plane");
    QVBoxLayout *circleLayout = Builder::layoutOf(circle);
    s.circlePlaneModeCombo = b.combo();
    s.circlePlaneModeCombo->addItem(threeDPanelText("Grid"), 0);
    s.circlePlaneModeCombo->addItem(threeDPanelText("Polar"), 1);
    b.labeledRow(circleLayout, 56, "Mode", s.circlePlaneModeCombo);
    s.circlePlaneRadiusSpin = b.metres(0, 100000);
    b.spinRow(circleLayout, "Radius (m)", {{r, s.circlePlaneRadiusSpin}});
    // The hole has the same limits as the outer radius and does not follow its current value; a
    // radius of 0 leaves no hole.
    s.circlePlaneHoleRadiusSpin = b.metres(0, 100000);
    b.spinRow(circleLayout, "Hole Radius (m)", {{r, s.circlePlaneHoleRadiusSpin}});
    b.lineRows(circleLayout, &s.circlePlaneULinesSpin, 3, &s.circlePlaneVLinesSpin, 1);
    s.circlePlaneRoundDegreeSpin = b.spin(1, 360, 2, 0.01);
    b.spinRow(circleLayout, "Round Degree (deg)", {{QString(), s.circlePlaneRoundDegreeSpin}});
    auto *flipRow = new QWidget(content);
    auto *flips = new QHBoxLayout(flipRow);
    // A new layout takes its margins from the style; zeroing them keeps the boxes flush with the
    // other rows. The spacing stays at the style's default, as createPanelRow is not used here.
    flips->setContentsMargins(0, 0, 0, 0);
    s.circlePlaneUFlipCheck = b.check(flipRow, "U Flip", false);
    s.circlePlaneVFlipCheck = b.check(flipRow, "V Flip", false);
    flips->addWidget(s.circlePlaneUFlipCheck);
    flips->addWidget(s.circlePlaneVFlipCheck);
    flips->addStretch();
    circleLayout->addWidget(flipRow);
    b.guideImageButton(circleLayout);
    createLazyTextureSourceHost(circleLayout, content, 2);

    // The order is a contract: the caller takes at(0) as the plane and so on up to at(7) as the
    // circle plane. Append new shapes at the end, or change the indexes there in the same step.
    return {plane, cylinder, box, horseshoe, lShape, dome, sphere, circle};
}

} // namespace

QPushButton *addCreateGuideImageButton(QBoxLayout *layout, QWidget *parent, const std::function<void()> &command)
{
    QPushButton *button = createPanelButton(parent, threeDPanelText("Create Guide Image"));
    // Without a layout the button is still created and returned with parent as its owner, so the
    // caller can place it.
    if (layout)
        layout->addWidget(button);
    // The lambda keeps a copy of the command, so the object passed in may be gone by the first
    // click. An empty command gets no connection.
    if (command)
        QObject::connect(button, &QPushButton::clicked, button, [command] { command(); });
    return button;
}

// Creates the group and the panels first, storing their pointers in the working set, and places
// them in the column at the very end. The pointers set, layersGroup and column are used without a
// null check, so they must be valid.
void buildSelectedObjectSection(QWidget *content, QVBoxLayout *column, QWidget *layersGroup,
                                ThreeDViewWorkingSet *set, const ThreeDViewPanelCommands &commands)
{
    const Builder b{content, set, &commands};
    ThreeDViewSelectedObjectWidgets &s = set->selected;
    ThreeDViewPanelWidgets &p = set->panel;

    s.selectedObjectGroup = createGroupBox(threeDPanelText("Selected Object"), createVBoxLayout(6), content);
    buildSelectedObjectGroup(b, Builder::layoutOf(s.selectedObjectGroup));

    s.imagePanel = b.objectPanel("Image");
    b.pathRow(Builder::layoutOf(s.imagePanel), "Path", "No image file", &s.imagePathEdit, &s.imagePathBrowseButton);
    createLazyTextureSourceHost(Builder::layoutOf(s.imagePanel), content, 1);

    s.objPanel = b.objectPanel("OBJ");
    b.pathRow(Builder::layoutOf(s.objPanel), "Path", "No OBJ file", &s.objPathEdit, &s.objPathBrowseButton);
    b.guideImageButton(Builder::layoutOf(s.objPanel));
    createLazyTextureSourceHost(Builder::layoutOf(s.objPanel), content, 2);

    s.dxfPanel = b.objectPanel("DXF Settings");
    QVBoxLayout *dxf = Builder::layoutOf(s.dxfPanel);
    b.pathRow(dxf, "DXF Path", "No DXF file", &s.dxfPathEdit, &s.dxfPathBrowseButton);
    // This thickness stays in millimetres, from 0 to 10000 with one decimal, while the extrude
    // depth below is shown in metres. Allow for the difference when converting values.
    s.dxfLineThicknessSpin = b.spin(0, 10000, 1, 1);
    b.spinRow(dxf, "Line Thickness (mm)", {{QString(), s.dxfLineThicknessSpin}});
    s.dxfExtrudeSpin = b.metres(0, 100000);
    b.spinRow(dxf, "Extrude (m)", {{QString(), s.dxfExtrudeSpin}});
    createLazyTextureSourceHost(dxf, content, 1);

    s.guideImagePanel = b.objectPanel("Guide Image", 6);
    // This button is not created here but taken from the working set, so it must exist before
    // buildSelectedObjectSection runs. Adding it to the layout makes the panel its parent, so it
    // shows and hides with the panel.
    Builder::layoutOf(s.guideImagePanel)->addWidget(p.createProjectorsButton);
    createLazyTextureSourceHost(Builder::layoutOf(s.guideImagePanel), content, 2);

    s.projectorPanel = buildProjectorPanel(b);
    const QList<QGroupBox *> shapes = buildShapePanels(b);
    s.planePanel = shapes.at(0);
    s.cylinderPanel = shapes.at(1);
    s.boxPanel = shapes.at(2);
    s.horseshoePanel = shapes.at(3);
    s.lShapePanel = shapes.at(4);
    s.domePanel = shapes.at(5);
    s.spherePanel = shapes.at(6);
    s.circlePlanePanel = shapes.at(7);

    s.personHeightSpin = b.metres(1, 100000);
    s.personPanel = createSpinFieldGroup(content, threeDPanelText("Person"), {{threeDPanelText("Height (m)"), s.personHeightSpin}});
    // This panel comes from createSpinFieldGroup instead of objectPanel, so the hide that
    // objectPanel does is needed here by hand.
    s.personPanel->hide();

    s.curvePanel = b.objectPanel("Curve Settings");
    QVBoxLayout *curve = Builder::layoutOf(s.curvePanel);
    s.curveExtrudeSpin = b.metres(0, 100000);
    b.spinRow(curve, "Extrude (m)", {{QString(), s.curveExtrudeSpin}});
    s.curveTopCheck = b.check(content, "Top", false);
    s.curveFloorCheck = b.check(content, "Floor", false);
    b.optionRow(curve, {s.curveTopCheck, s.curveFloorCheck});
    b.guideImageButton(curve);
    createLazyTextureSourceHost(curve, content, 2);

    s.dimensionPanel = b.objectPanel("Dimension");
    QVBoxLayout *dimension = Builder::layoutOf(s.dimensionPanel);
    const QString x = QStringLiteral("X"), y = QStringLiteral("Y"), z = QStringLiteral("Z");
    // Each pair joins a title with the addresses of three spin box pointers. The inner loop fills
    // them before spinRow reads them, so *boxes[0] is already the new X box. The limits are plain
    // metres, as for Position, with a coarser step of 0.1.
    for (auto [title, boxes] : {std::pair{"Locator 1 (m)", std::array{&s.locator1XSpin, &s.locator1YSpin, &s.locator1ZSpin}},
                                std::pair{"Locator 2 (m)", std::array{&s.locator2XSpin, &s.locator2YSpin, &s.locator2ZSpin}}}) {
        for (QDoubleSpinBox **target : boxes)
            *target = b.spin(-100000, 100000, 3, 0.1);
        b.spinRow(dimension, title, {{x, *boxes[0]}, {y, *boxes[1]}, {z, *boxes[2]}});
    }

    s.commentPanel = b.objectPanel("Comment");
    QVBoxLayout *comment = Builder::layoutOf(s.commentPanel);
    s.commentTextEdit = new QLineEdit(content);
    s.commentTextEdit->setPlaceholderText(threeDPanelText("Comment text"));
    s.commentTextEdit->setEnabled(false);
    b.labeledRow(comment, 56, "Text", s.commentTextEdit);
    // The lower limit of 0.25 keeps the scale above zero; 1 is the starting value.
    s.commentFontScaleSpin = b.spin(0.25, 100, 2, 0.05);
    s.commentFontScaleSpin->setValue(1);
    s.commentFontScaleSpin->setEnabled(false);
    b.spinRow(comment, "Font Scale", {{QString(), s.commentFontScaleSpin}});

    // This list decides the order on screen. A panel left out would keep content as its parent but
    // belong to no layout, so a new panel needs an entry here as well as its pointer in the
    // working set. Hidden panels take no space in the column.
    const QList<QWidget *> order = {s.selectedObjectGroup, s.imagePanel,  s.objPanel,     s.dxfPanel,
                                    s.guideImagePanel,     s.projectorPanel, s.planePanel, s.cylinderPanel,
                                    s.boxPanel,            s.horseshoePanel, s.lShapePanel, s.domePanel,
                                    s.spherePanel,         s.circlePlanePanel, s.personPanel, s.curvePanel,
                                    s.dimensionPanel,      s.commentPanel};
    // With the Layers group at index 3 the eighteen widgets take 4 to 21, pushing later entries
    // down. indexOf returns -1 when the group is not in the column, and the section then starts at
    // 0, the top.
    int position = column->indexOf(layersGroup) + 1;
    for (QWidget *widget : order)
        column->insertWidget(position++, widget);
}
