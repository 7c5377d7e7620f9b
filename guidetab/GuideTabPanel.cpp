// The page of a guide tab: the fixed-width control panel and the preview beside it.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/LayerKindIcon.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/PanelBuilders.h"
#include "guidetab/TabTitleWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString autoLayoutHelp()
{
    return QCoreApplication::translate("GuideTab",
                                       "Works out the projector spacing and throw distance from the Projector "
                                       "Layout's array, throw ratio or throw distance and overlap.");
}

QString effectiveResolutionHelp()
{
    return QCoreApplication::translate("GuideTab",
                                       "Works out the Guide Image resolution actually used from the current "
                                       "projector layout and overlap. Turned off, Image W/H go back to the values "
                                       "before the calculation.");
}

QFrame *makeSeparator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A plain row widget whose layout the caller fills.
QWidget *makeRow(int spacing, QHBoxLayout **layout)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    *layout = box;
    return row;
}

void setLayerKindButtonIcon(QPushButton *button, int kind)
{
    button->setIcon(layerKindIcon(kind));
    button->setIconSize(QSize(20, 20));
    // The icon stays left of the text in every UI language.
    button->setLayoutDirection(Qt::LeftToRight);
}

// Two buttons side by side, as the capture and export groups show them.
QGridLayout *makeButtonPairGrid(QPushButton *left, QPushButton *right)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    return grid;
}

} // namespace

void GuideTab::buildUi()
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const ScrollPanel panel = createScrollPanel(this, 8, 8);
    panelScrollArea = panel.area;
    panelContent = panel.content;

    buildTitleGroups(panel.layout);
    buildObjectGroups(panel.layout);
    buildGuideImageGroups(panel.layout);
    buildSelectedObjectGroups(panel.layout);
    buildStyleGroup(panel.layout);
    buildOutputGroups(panel.layout);
    buildProjectorLayoutGroup(panel.layout);
    panel.layout->addStretch(1);

    // Never shown: the zoom travels through it between the viewport and the record.
    zoomSpin = makeDoubleSpinBox(0.1, 50.0, guideSettings.zoom, 0.05, 2);
    zoomSpin->setParent(panelContent);
    zoomSpin->hide();

    panel.fitWidth(450, 450);
    root->addWidget(panel.area);

    previewArea = new QWidget(this);
    previewArea->setAutoFillBackground(true);
    previewArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QPalette areaPalette = previewArea->palette();
    areaPalette.setBrush(QPalette::All, QPalette::Window, QColor(60, 60, 60));
    previewArea->setPalette(areaPalette);
    auto *previewLayout = new QVBoxLayout(previewArea);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    previewWidget = new D3D11PreviewWidget(previewArea);
    previewWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    previewLayout->addWidget(previewWidget);
    root->addWidget(previewArea, 1);
}

void GuideTab::buildTitleGroups(QVBoxLayout *panel)
{
    QVBoxLayout *titleLayout = createVBoxLayout(6);
    titleWidget = new TabTitleWidget(nullptr);
    titleWidget->setPlaceholderText(QStringLiteral("Guide title"));
    titleEdit = titleWidget->lineEdit();
    titleLayout->addWidget(titleWidget);
    titleGroup = createGroupBox(QStringLiteral("Title"), titleLayout, panelContent);
    panel->addWidget(titleGroup);

    QVBoxLayout *documentLayout = createVBoxLayout(6);
    QHBoxLayout *checks = nullptr;
    QWidget *checkRow = makeRow(8, &checks);
    documentExportSkippedCheck = new QCheckBox(QStringLiteral("Skip PPT / PDF Export"));
    documentTitleVisibleCheck = new QCheckBox(QStringLiteral("Show Title"));
    documentTitleVisibleCheck->setChecked(true);
    documentCustomTitleCheck = new QCheckBox(QStringLiteral("Custom Title"));
    checks->addWidget(documentExportSkippedCheck);
    checks->addWidget(documentTitleVisibleCheck);
    checks->addWidget(documentCustomTitleCheck);
    checks->addStretch(1);
    documentLayout->addWidget(checkRow);

    QHBoxLayout *titleRowLayout = nullptr;
    QWidget *titleRow = makeRow(6, &titleRowLayout);
    documentCustomTitleEdit = new QLineEdit;
    documentCustomTitleEdit->setPlaceholderText(QStringLiteral("PPT / PDF title"));
    documentTitleColorButton = new QPushButton(QStringLiteral("Background Color"));
    documentTitleColorButton->setMinimumWidth(92);
    updateColorButton(documentTitleColorButton, titleBackgroundColor, true);
    titleRowLayout->addWidget(documentCustomTitleEdit, 1);
    titleRowLayout->addWidget(documentTitleColorButton);
    documentLayout->addWidget(titleRow);

    panel->addWidget(createGroupBox(QStringLiteral("PPT / PDF Title"), documentLayout, panelContent));
    updateDocumentTitleControls();

    // Loading the record never touches these controls, so they are wired here and
    // need no guard; they are read back only when a document asks for them.
    connect(documentCustomTitleCheck, &QCheckBox::toggled, this, [this] {
        updateDocumentTitleControls();
        syncSettingsFromControls(false);
    });
    connect(documentTitleVisibleCheck, &QCheckBox::toggled, this, [this] { syncSettingsFromControls(false); });
    connect(documentExportSkippedCheck, &QCheckBox::toggled, this, [this] { syncSettingsFromControls(false); });
    connect(documentCustomTitleEdit, &QLineEdit::textChanged, this, [this] { syncSettingsFromControls(false); });
    connect(documentTitleColorButton, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(titleBackgroundColor, this,
                                                     QStringLiteral("PPT / PDF Title Background"),
                                                     QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return;
        titleBackgroundColor = chosen.toRgb();
        updateColorButton(documentTitleColorButton, titleBackgroundColor, true);
        syncSettingsFromControls(false);
    });
}

void GuideTab::buildObjectGroups(QVBoxLayout *panel)
{
    auto *buttons = new QWidget;
    auto *grid = new QGridLayout(buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    addRectangleMaskButton = new QPushButton(QStringLiteral("Rectangle Mask"));
    addCircleMaskButton = new QPushButton(QStringLiteral("Circle Mask"));
    addCurveMaskButton = new QPushButton(QStringLiteral("Curve Mask"));
    addImageButton = new QPushButton(QStringLiteral("Image"));
    setLayerKindButtonIcon(addRectangleMaskButton, 0);
    setLayerKindButtonIcon(addCircleMaskButton, 1);
    setLayerKindButtonIcon(addCurveMaskButton, 2);
    setLayerKindButtonIcon(addImageButton, 3);
    grid->addWidget(addRectangleMaskButton, 0, 0);
    grid->addWidget(addCircleMaskButton, 0, 1);
    grid->addWidget(addCurveMaskButton, 0, 2);
    grid->addWidget(addImageButton, 1, 0);
    QVBoxLayout *addLayout = createVBoxLayout(6);
    addLayout->addWidget(buttons);
    panel->addWidget(createGroupBox(QStringLiteral("Add Object"), addLayout, panelContent));

    layerList = new LayerListWidget(nullptr, QAbstractItemView::ExtendedSelection, true, true);
    configureLayerList(layerList, 0, 1, 6);
    layerList->installEventFilter(this);
    layerList->viewport()->installEventFilter(this);
    QVBoxLayout *layersLayout = createVBoxLayout(6);
    layersLayout->addWidget(layerList);
    panel->addWidget(createGroupBox(QStringLiteral("Layers"), layersLayout, panelContent));

    QFormLayout *surface = createFormLayout(6);
    realWidthSpin = makeGuideSpinBox(1, 100000, guideSettings.real_width);
    realHeightSpin = makeGuideSpinBox(1, 100000, guideSettings.real_height);
    surface->addRow(QStringLiteral("Physical (mm)"),
                    makeLabeledFieldRow({{QStringLiteral("W"), realWidthSpin}, {QStringLiteral("H"), realHeightSpin}}, 78));
    panel->addWidget(createGroupBox(QStringLiteral("Physical Surface"), surface, panelContent));

    QFormLayout *resolution = createFormLayout(6);
    projectorWidthSpin = makeGuideSpinBox(1, 16384, guideSettings.projector_width);
    projectorHeightSpin = makeGuideSpinBox(1, 16384, guideSettings.projector_height);
    resolution->addRow(QStringLiteral("Resolution (px)"),
                       makeLabeledFieldRow({{QStringLiteral("W"), projectorWidthSpin},
                                            {QStringLiteral("H"), projectorHeightSpin}},
                                           78));
    verticalProjectionCheck = new QCheckBox(QStringLiteral("Vertical Projection"));
    resolution->addRow(verticalProjectionCheck);
    panel->addWidget(createGroupBox(QStringLiteral("Projector Resolution"), resolution, panelContent));
}

void GuideTab::buildGuideImageGroups(QVBoxLayout *panel)
{
    QFormLayout *form = createFormLayout(6);
    pixelWidthSpin = makeGuideSpinBox(4, 32768, guideSettings.pixel_width);
    pixelHeightSpin = makeGuideSpinBox(4, 32768, guideSettings.pixel_height);
    pixelWidthSpin->setSingleStep(4);
    pixelHeightSpin->setSingleStep(4);
    setSpinBoxStepHandler(pixelWidthSpin, [this](int steps) { return stepPixelSizeLocked(true, steps); });
    setSpinBoxStepHandler(pixelHeightSpin, [this](int steps) { return stepPixelSizeLocked(false, steps); });
    form->addRow(QStringLiteral("Image (px)"),
                 makeLabeledFieldRow({{QStringLiteral("W"), pixelWidthSpin}, {QStringLiteral("H"), pixelHeightSpin}}, 78));
    aspectRatioLabel = new QLabel;
    form->addRow(QStringLiteral("Aspect Ratio"), aspectRatioLabel);
    fixedRatioCheck = new QCheckBox(QStringLiteral("Lock Aspect Ratio"));
    multipleOf4Check = new QCheckBox(QStringLiteral("Multiple of 4px"));
    form->addRow(makeWidgetRow({fixedRatioCheck, multipleOf4Check}));
    form->addRow(makeSeparator());

    // The grid steps in fours, so it starts on a multiple of 4.
    guideSettings.col = std::clamp(applyMultipleOf4(guideSettings.col, true), 4, 512);
    guideSettings.row = std::clamp(applyMultipleOf4(guideSettings.row, true), 4, 512);
    colSpin = makeGuideSpinBox(4, 512, guideSettings.col);
    rowSpin = makeGuideSpinBox(4, 512, guideSettings.row);
    colSpin->setSingleStep(4);
    rowSpin->setSingleStep(4);
    setSpinBoxStepHandler(colSpin, [this](int steps) { return stepSpinBoxToMultiple(colSpin, 4, steps); });
    setSpinBoxStepHandler(rowSpin, [this](int steps) { return stepSpinBoxToMultiple(rowSpin, 4, steps); });
    form->addRow(QStringLiteral("Grid"),
                 makeLabeledFieldRow({{QStringLiteral("C"), colSpin}, {QStringLiteral("R"), rowSpin}}, 70));
    autoGridCheck = new QCheckBox(QStringLiteral("Auto Grid"));
    form->addRow(autoGridCheck);

    guideImagePanel = createObjectPanelGroupBox(QStringLiteral("Guide Image"), form, panelContent);
    panel->addWidget(guideImagePanel);
}

void GuideTab::buildSelectedObjectGroups(QVBoxLayout *panel)
{
    QVBoxLayout *box = createVBoxLayout(6);
    QHBoxLayout *tools = nullptr;
    QWidget *toolRow = makeRow(6, &tools);
    translateToolButton = new QPushButton(QStringLiteral("Translate"));
    rotateToolButton = new QPushButton(QStringLiteral("Rotate"));
    scaleToolButton = new QPushButton(QStringLiteral("Scale"));
    resizeToolButton = new QPushButton(QStringLiteral("Resize (T)"));
    cropToolButton = new QPushButton(QStringLiteral("Crop (C)"));
    for (QPushButton *button : {translateToolButton, rotateToolButton, scaleToolButton, resizeToolButton,
                                cropToolButton}) {
        button->setCheckable(true);
        button->setMinimumHeight(28);
        button->setEnabled(false);
        tools->addWidget(button, 1);
    }
    box->addWidget(toolRow);

    QFormLayout *form = createFormLayout(6);
    layerPositionXSpin = makeDoubleSpinBox(-1000000.0, 1000000.0, 0.0, 1.0, 2);
    layerPositionYSpin = makeDoubleSpinBox(-1000000.0, 1000000.0, 0.0, 1.0, 2);
    form->addRow(QStringLiteral("Position"),
                 makeLabeledFieldRow({{QStringLiteral("X"), layerPositionXSpin},
                                      {QStringLiteral("Y"), layerPositionYSpin}},
                                     64));
    layerRotationSpin = makeDoubleSpinBox(0.0, 360.0, 0.0, 1.0, 2);
    form->addRow(QStringLiteral("Rotation"), layerRotationSpin);
    layerScaleXSpin = makeDoubleSpinBox(0.001, 1000.0, 1.0, 0.01, 3);
    layerScaleYSpin = makeDoubleSpinBox(0.001, 1000.0, 1.0, 0.01, 3);
    form->addRow(QStringLiteral("Scale"),
                 makeLabeledFieldRow({{QStringLiteral("X"), layerScaleXSpin}, {QStringLiteral("Y"), layerScaleYSpin}},
                                     64));
    layerOpacitySpin = makeDoubleSpinBox(0.0, 1.0, 1.0, 0.05, 2);
    form->addRow(QStringLiteral("Opacity"), layerOpacitySpin);
    layerCropLeftSpin = makeDoubleSpinBox(0.0, 100.0, 0.0, 0.5, 1);
    layerCropTopSpin = makeDoubleSpinBox(0.0, 100.0, 0.0, 0.5, 1);
    layerCropRightSpin = makeDoubleSpinBox(0.0, 100.0, 100.0, 0.5, 1);
    layerCropBottomSpin = makeDoubleSpinBox(0.0, 100.0, 100.0, 0.5, 1);
    for (QDoubleSpinBox *crop : {layerCropLeftSpin, layerCropTopSpin, layerCropRightSpin, layerCropBottomSpin})
        crop->setSuffix(QStringLiteral("%"));
    form->addRow(QStringLiteral("Crop (%)"),
                 makeLabeledFieldRow({{QStringLiteral("L"), layerCropLeftSpin},
                                      {QStringLiteral("T"), layerCropTopSpin}},
                                     64));
    form->addRow(QString(), makeLabeledFieldRow({{QStringLiteral("R"), layerCropRightSpin},
                                                 {QStringLiteral("B"), layerCropBottomSpin}},
                                                64));
    for (QDoubleSpinBox *spin : {layerPositionXSpin, layerPositionYSpin, layerRotationSpin, layerScaleXSpin,
                                 layerScaleYSpin, layerOpacitySpin, layerCropLeftSpin, layerCropTopSpin,
                                 layerCropRightSpin, layerCropBottomSpin})
        spin->setEnabled(false);
    box->addLayout(form);
    deleteLayersButton = new QPushButton(QStringLiteral("Delete Selected Layer(s)"));
    deleteLayersButton->setEnabled(false);
    box->addWidget(deleteLayersButton);
    selectedObjectGroup = createGroupBox(QStringLiteral("Selected Object"), box, panelContent);
    panel->addWidget(selectedObjectGroup);

    // Dimension lines of the guide image, shown while its row is selected.
    QVBoxLayout *dimensionLayout = createVBoxLayout(6);
    QHBoxLayout *dimensions = nullptr;
    QWidget *dimensionRow = makeRow(8, &dimensions);
    showWidthDimensionCheck = new QCheckBox(QStringLiteral("Width"));
    showHeightDimensionCheck = new QCheckBox(QStringLiteral("Height"));
    dimensions->addWidget(new QLabel(QStringLiteral("Dimensions")));
    dimensions->addWidget(showWidthDimensionCheck);
    dimensions->addWidget(showHeightDimensionCheck);
    dimensions->addStretch(1);
    dimensionLayout->addWidget(dimensionRow);
    dimensionPanel = createObjectPanelGroupBox(QStringLiteral("Guide Image"), dimensionLayout, panelContent);
    dimensionPanel->hide();
    panel->addWidget(dimensionPanel);

    QVBoxLayout *imageLayout = createVBoxLayout(6);
    QHBoxLayout *path = nullptr;
    QWidget *pathRow = makeRow(6, &path);
    auto *pathLabel = new QLabel(QStringLiteral("Path"));
    pathLabel->setMinimumWidth(48);
    imagePathEdit = new QLineEdit;
    imagePathEdit->setReadOnly(true);
    imagePathEdit->setPlaceholderText(QStringLiteral("No image object selected"));
    imagePathEdit->setEnabled(false);
    path->addWidget(pathLabel);
    path->addWidget(imagePathEdit, 1);
    imageLayout->addWidget(pathRow);
    changeImageButton = new QPushButton(QStringLiteral("Change Image..."));
    changeImageButton->setEnabled(false);
    imageLayout->addWidget(changeImageButton);
    imageObjectPanel = createObjectPanelGroupBox(QStringLiteral("Image Object"), imageLayout, panelContent);
    imageObjectPanel->hide();
    panel->addWidget(imageObjectPanel);

    QVBoxLayout *maskLayout = createVBoxLayout(6);
    QHBoxLayout *colorLayout = nullptr;
    maskColorRow = makeRow(6, &colorLayout);
    maskColorButton = new QPushButton(QStringLiteral("Choose..."));
    colorLayout->addWidget(new QLabel(QStringLiteral("Mask color")));
    colorLayout->addWidget(maskColorButton, 1);
    maskLayout->addWidget(maskColorRow);

    QHBoxLayout *roundLayout = nullptr;
    maskRoundRow = makeRow(6, &roundLayout);
    maskRoundSpin = makeDoubleSpinBox(0.0, 1000000.0, 0.0, 1.0, 1);
    maskRoundSpin->setSuffix(QStringLiteral("px"));
    roundLayout->addWidget(new QLabel(QStringLiteral("Round")));
    roundLayout->addWidget(maskRoundSpin, 1);
    maskLayout->addWidget(maskRoundRow);

    maskInverseCheck = new QCheckBox(QStringLiteral("Inverse Mask"));
    maskWireframeCheck = new QCheckBox(QStringLiteral("Wireframe"));
    maskLayout->addWidget(maskInverseCheck);
    maskLayout->addWidget(maskWireframeCheck);

    maskULinesSpin = makeGuideSpinBox(0, 512, 12);
    maskVLinesSpin = makeGuideSpinBox(0, 512, 4);
    maskLinesRow = makeLabeledFieldRow({{QStringLiteral("U"), maskULinesSpin}, {QStringLiteral("V"), maskVLinesSpin}}, 64);
    maskLayout->addWidget(maskLinesRow);

    maskThicknessSpin = makeDoubleSpinBox(0.1, 64.0, 2.0, 0.1, 1);
    maskThicknessSpin->setSuffix(QStringLiteral("px"));
    maskThicknessRow = makeLabeledFieldRow({{QStringLiteral("Thickness"), maskThicknessSpin}}, 80);
    maskLayout->addWidget(maskThicknessRow);

    // Shown for curve masks, but drawing is never resumed from here.
    continueDrawingButton = new QPushButton(QStringLiteral("Continue Drawing"));
    maskLayout->addWidget(continueDrawingButton);

    for (QWidget *control : std::initializer_list<QWidget *>{maskColorButton, maskRoundSpin, maskInverseCheck,
                                                             maskWireframeCheck, maskULinesSpin, maskVLinesSpin,
                                                             maskThicknessSpin, continueDrawingButton})
        control->setEnabled(false);
    for (QWidget *row : std::initializer_list<QWidget *>{maskColorRow, maskRoundRow, maskInverseCheck,
                                                         maskWireframeCheck, maskLinesRow, maskThicknessRow,
                                                         continueDrawingButton})
        row->hide();
    maskObjectPanel = createObjectPanelGroupBox(QStringLiteral("Mask Object"), maskLayout, panelContent);
    maskObjectPanel->hide();
    panel->addWidget(maskObjectPanel);
}

void GuideTab::buildStyleGroup(QVBoxLayout *panel)
{
    QVBoxLayout *box = createVBoxLayout(6);

    auto *looks = new QFormLayout;
    looks->setContentsMargins(0, 0, 0, 0);
    colorStyleCombo = new QComboBox;
    colorStyleCombo->addItem(QStringLiteral("Default"), int(GuidePatternDefault));
    colorStyleCombo->addItem(QStringLiteral("Tarvolent"), int(GuidePatternTarvolent));
    looks->addRow(QStringLiteral("Color Style"), colorStyleCombo);
    numberFormatCombo = new QComboBox;
    numberFormatCombo->addItem(QStringLiteral("Number"), int(NumberTextFormatNumber));
    numberFormatCombo->addItem(QStringLiteral("Korean Cell Name"), int(NumberTextFormatKoreanCellName));
    numberFormatCombo->addItem(QStringLiteral("English Cell Name"), int(NumberTextFormatEnglishCellName));
    looks->addRow(QStringLiteral("Number Format"), numberFormatCombo);
    fontScaleSpin = makeDoubleSpinBox(0.1, 10.0, guideSettings.font_scale, 0.1, 1);
    looks->addRow(QStringLiteral("Font Scale"), fontScaleSpin);
    box->addLayout(looks);

    randomizeColorButton = new QPushButton(QStringLiteral("Randomize Color"));
    box->addWidget(randomizeColorButton);

    auto *cells = new QFormLayout;
    QHBoxLayout *squareLayout = nullptr;
    QWidget *squareRow = makeRow(6, &squareLayout);
    realSquareCheck = new QCheckBox(QStringLiteral("Square Cells"));
    realSquareWidthSpin = makeGuideSpinBox(1, 4096, guideSettings.real_square_width);
    realSquareWidthSpin->setMinimumWidth(80);
    realSquareWidthSpin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    squareLayout->addWidget(realSquareCheck);
    squareLayout->addWidget(new QLabel(QStringLiteral("Width")));
    squareLayout->addWidget(realSquareWidthSpin, 1);
    cells->addRow(squareRow);
    inverseXCheck = new QCheckBox(QStringLiteral("Invert X"));
    inverseYCheck = new QCheckBox(QStringLiteral("Invert Y"));
    cells->addRow(makeWidgetRow({inverseXCheck, inverseYCheck}));
    box->addLayout(cells);

    auto *displayGrid = new QWidget;
    auto *grid = new QGridLayout(displayGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    auto place = [grid](const QString &text, int row, int column) {
        auto *check = new QCheckBox(text);
        grid->addWidget(check, row, column);
        return check;
    };
    showRealCheck = place(QStringLiteral("Show Physical Size"), 0, 0);
    showResolutionCheck = place(QStringLiteral("Show Resolution"), 0, 1);
    showFinalResolutionCheck = place(QStringLiteral("Show Final Resolution"), 1, 0);
    showOutlineCheck = place(QStringLiteral("Show Outline"), 1, 1);
    showExplainCheck = place(QStringLiteral("Show Description"), 2, 0);
    showSquareStatusCheck = place(QStringLiteral("Show Square Status"), 2, 1);
    showCenterlineCheck = place(QStringLiteral("Show Centerline"), 3, 0);
    showCrosslineCheck = place(QStringLiteral("Show Crossline"), 3, 1);
    showInnerlineCheck = place(QStringLiteral("Show Innerline"), 4, 0);
    showCellBoundaryCheck = place(QStringLiteral("Show Cell Boundaries"), 4, 1);
    showNumberCheck = place(QStringLiteral("Show Numbers"), 5, 0);
    showCircleCheck = place(QStringLiteral("Show Circle"), 5, 1);
    flipHCheck = place(QStringLiteral("Flip Horizontal"), 6, 0);
    rotateCheck = place(QStringLiteral("Rotate Guide"), 6, 1);
    box->addWidget(displayGrid);
    box->addWidget(makeSeparator());

    auto *logo = new QFormLayout;
    showLogoCheck = new QCheckBox(QStringLiteral("Show Logo"));
    showLogoCheck->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    logo->addRow(showLogoCheck);
    logoPathEdit = new QLineEdit;
    logoPathEdit->setReadOnly(true);
    logoPathEdit->setPlaceholderText(QStringLiteral("Default Tarvolent logo"));
    logoPathEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    logo->addRow(QStringLiteral("Logo File"), logoPathEdit);
    QHBoxLayout *logoButtons = nullptr;
    QWidget *logoButtonRow = makeRow(4, &logoButtons);
    logoBrowseButton = new QPushButton(QStringLiteral("..."));
    logoClearButton = new QPushButton(QStringLiteral("Clear"));
    logoButtons->addStretch(1);
    logoButtons->addWidget(logoBrowseButton);
    logoButtons->addWidget(logoClearButton);
    logo->addRow(QString(), logoButtonRow);
    logoOpacitySpin = makeDoubleSpinBox(0.0, 1.0, guideSettings.logo_opacity, 0.05, 2);
    logo->addRow(QStringLiteral("Logo Opacity"), logoOpacitySpin);
    box->addLayout(logo);
    box->addWidget(makeSeparator());

    saveStyleDefaultButton = new QPushButton(QStringLiteral("Save As Default"));
    box->addWidget(saveStyleDefaultButton);

    panel->addWidget(createGroupBox(QStringLiteral("Style"), box, panelContent));
}

void GuideTab::buildOutputGroups(QVBoxLayout *panel)
{
    copyViewButton = new QPushButton(QStringLiteral("Copy View"));
    copyGuideImageButton = new QPushButton(QStringLiteral("Copy Guide Image"));
    panel->addWidget(createGroupBox(QStringLiteral("Capture"), makeButtonPairGrid(copyViewButton, copyGuideImageButton),
                                    panelContent));
    exportPngButton = new QPushButton(QStringLiteral("PNG"));
    exportObjButton = new QPushButton(QStringLiteral("OBJ"));
    panel->addWidget(
        createGroupBox(QStringLiteral("Export"), makeButtonPairGrid(exportPngButton, exportObjButton), panelContent));
}

void GuideTab::buildProjectorLayoutGroup(QVBoxLayout *panel)
{
    QFormLayout *form = createFormLayout(6);
    QHBoxLayout *applyLayout = nullptr;
    QWidget *applyRow = makeRow(8, &applyLayout);
    showProjectorsCheck = new QCheckBox(QStringLiteral("Apply Projector Layout"));
    applyLayout->addWidget(showProjectorsCheck);
    applyLayout->addStretch(1);
    form->addRow(applyRow);

    projectorCountXSpin = makeGuideSpinBox(1, 10, guideSettings.projector_count);
    projectorCountYSpin = makeGuideSpinBox(1, 10, guideSettings.projector_count_y);
    form->addRow(QStringLiteral("Array"), makeLabeledFieldRow({{QStringLiteral("Col"), projectorCountXSpin},
                                                               {QStringLiteral("Row"), projectorCountYSpin}},
                                                              78));

    throwDistanceSpin = makeDoubleSpinBox(1.0, 100000.0, guideSettings.projector_throw_distance, 100.0, 0);
    throwDistanceRow = makeLabeledFieldRow({{QString(), throwDistanceSpin}}, 78);
    form->addRow(QStringLiteral("Throw Distance"), throwDistanceRow);
    throwRatioSpin = makeDoubleSpinBox(0.1, 10.0, guideSettings.projector_throw_ratio, 0.05, 2);
    form->addRow(QStringLiteral("Throw Ratio"), makeLabeledFieldRow({{QString(), throwRatioSpin}}, 78));

    floorProjectionCheck = new QCheckBox(QStringLiteral("Floor Projection"));
    form->addRow(floorProjectionCheck);
    autoLayoutCheck = new QCheckBox(QStringLiteral("Auto Layout"));
    form->addRow(makeHelpRow(panelContent, autoLayoutCheck, QStringLiteral("Auto Layout"), autoLayoutHelp()));
    realPixelCheck = new QCheckBox(QStringLiteral("Calculate Effective Resolution"));
    form->addRow(makeHelpRow(panelContent, realPixelCheck, QStringLiteral("Calculate Effective Resolution"),
                             effectiveResolutionHelp()));

    layoutBasisLabel = new QLabel(QStringLiteral("Layout Basis"));
    layoutBasisCombo = new QComboBox;
    layoutBasisCombo->addItem(QStringLiteral("Throw Ratio"), false);
    layoutBasisCombo->addItem(QStringLiteral("Throw Distance"), true);
    form->addRow(layoutBasisLabel, layoutBasisCombo);

    minimumOverlapLabel = new QLabel(QStringLiteral("Minimum Overlap"));
    minimumOverlapSpin = makeDoubleSpinBox(0.0, 95.0,
                                           std::clamp(guideSettings.projector_auto_layout_overlap, 0.0, 0.95) * 100.0,
                                           1.0, 0);
    minimumOverlapSpin->setSuffix(QStringLiteral("%"));
    form->addRow(minimumOverlapLabel, makeLabeledFieldRow({{QString(), minimumOverlapSpin}}, 78));

    panel->addWidget(createGroupBox(QStringLiteral("Projector Layout"), form, panelContent));
}

void GuideTab::updateDocumentTitleControls()
{
    const bool custom = documentCustomTitleCheck && documentCustomTitleCheck->isChecked();
    if (documentCustomTitleEdit)
        documentCustomTitleEdit->setEnabled(custom);
    if (documentTitleColorButton)
        documentTitleColorButton->setEnabled(custom);
}
