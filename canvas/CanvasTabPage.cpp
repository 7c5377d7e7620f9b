// Building the canvas page: the option panel's groups and controls and the small widget
// functions they share.
#include "canvas/CanvasTab.h"

#include "guide/DrawingFont.h"
#include "guide/LayerKindIcon.h"
#include "guide/MaskShapes.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/PanelBuilders.h"
#include "guidetab/TabTitleWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QWidget *makeRow(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *layout = l;
    return row;
}

QLabel *fixedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumWidth(76);
    return label;
}

QPushButton *checkableToolButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setMinimumHeight(28);
    return button;
}

QPainterPath circleIconPath(const QRectF &area)
{
    const double r = std::min(area.width(), area.height()) / 2;
    const QList<CurveMaskPoint> points = circleCurveMaskPoints(area.center(), r);
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points[0].anchor);
    for (qsizetype k = 1; k < points.size(); ++k)
        path.cubicTo(points[k - 1].outHandle, points[k].inHandle, points[k].anchor);
    if (points.size() > 2) {
        path.cubicTo(points.last().outHandle, points[0].inHandle, points[0].anchor);
        path.closeSubpath();
    }
    return path;
}

} // namespace

QDoubleSpinBox *createDoubleSpinBox(QWidget *parent, double minimum, double maximum, int decimals, double singleStep)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(singleStep);
    box->setKeyboardTracking(false);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

void applySpinBoxStyle(QAbstractSpinBox *box, int minimumWidth, int maximumWidth)
{
    if (!box)
        return;
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setMinimumHeight(28);
    box->setMinimumWidth(minimumWidth);
    box->setMaximumWidth(maximumWidth);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *style = new VerticalSpinButtonStyle;
    style->setParent(box);
    box->setStyle(style);
}

void addLabeledSpinRow(QWidget *parent, QGridLayout *grid, int row, const QString &label,
                       const QList<QPair<QString, QDoubleSpinBox *>> &boxes, int minimumWidth, int maximumWidth)
{
    QHBoxLayout *layout = nullptr;
    QWidget *rowWidget = makeRow(parent, 2, &layout);
    layout->addWidget(fixedLabel(label, rowWidget));
    for (const auto &[letter, box] : boxes) {
        auto *letterLabel = new QLabel(letter, rowWidget);
        letterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        letterLabel->setMinimumWidth(8);
        layout->addWidget(letterLabel);
        applySpinBoxStyle(box, minimumWidth, maximumWidth);
        layout->addWidget(box, 1);
    }
    grid->addWidget(rowWidget, row, 0, 1, 2);
}

QIcon objectKindIcon(int kind)
{
    if (kind == 6)
        return layerKindIcon(2);
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = kind == 2 ? QColor(245, 45, 45)
                          : kind == 3 ? QColor(95, 205, 125)
                          : (kind >= 4 && kind <= 6) ? QColor(170, 170, 170)
                                                     : QColor(238, 178, 70);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case 0:
        painter.drawRect(QRectF(4, 6, 16, 12));
        painter.drawLine(QPointF(4, 10), QPointF(20, 10));
        painter.drawLine(QPointF(8, 6), QPointF(8, 18));
        painter.drawLine(QPointF(14, 6), QPointF(14, 18));
        break;
    case 1:
        painter.drawRect(QRectF(4.5, 6, 15, 12));
        painter.drawLine(QPointF(5, 17), QPointF(10, 12));
        painter.drawLine(QPointF(10, 12), QPointF(14, 15));
        painter.drawLine(QPointF(14, 15), QPointF(19, 9));
        painter.drawEllipse(QRectF(7, 8, 2.6, 2.6));
        break;
    case 2:
        painter.drawEllipse(QRectF(3.5, 3.5, 9.5, 9.5));
        painter.drawLine(QPointF(11, 12), QPointF(17, 17));
        painter.drawRect(QRectF(14, 14, 7, 5.5));
        break;
    case 3: {
        painter.drawRect(QRectF(4, 5, 16, 14));
        QFont font(drawingFontFamily());
        font.setWeight(QFont::Bold);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.drawText(QRectF(4, 4, 16, 16), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case 5:
        painter.setBrush(QColor(30, 30, 30));
        painter.drawPath(circleIconPath(QRectF(4.5, 4.5, 15, 15)));
        break;
    default:
        if (kind >= 4) {
            painter.setBrush(QColor(30, 30, 30));
            painter.drawRect(QRectF(4.5, 6, 15, 12));
        } else {
            painter.drawRect(QRectF(4, 6, 16, 12));
            painter.drawLine(QPointF(4, 10), QPointF(20, 10));
            painter.drawLine(QPointF(8, 6), QPointF(8, 18));
            painter.drawLine(QPointF(14, 6), QPointF(14, 18));
        }
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

void setObjectKindButtonIcon(QAbstractButton *button, int kind)
{
    if (!button)
        return;
    button->setIcon(objectKindIcon(kind));
    button->setIconSize(QSize(20, 20));
    button->setLayoutDirection(Qt::LeftToRight);
}

void updateColorButton(QPushButton *button, const QColor &color, bool enabled)
{
    if (!button)
        return;
    button->setEnabled(enabled);
    if (!enabled) {
        button->setText(QStringLiteral("Color"));
        button->setStyleSheet(QString());
        return;
    }
    const QColor c = color.isValid() ? color.toRgb() : QColor(255, 255, 255);
    const QString text = c.toHsl().lightness() > 127 ? QStringLiteral("#111111") : QStringLiteral("#ffffff");
    button->setText(c.name().toUpper());
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                                         "rgba(255,255,255,0.35); }QPushButton:hover { border-color: "
                                         "rgba(255,255,255,0.70); }")
                              .arg(c.name(), text));
}

void installEventFilterOnTree(QObject *object)
{
    if (!object)
        return;
    object->installEventFilter(object);
    for (QWidget *child : object->findChildren<QWidget *>())
        child->installEventFilter(object);
}

bool isTextEntryFocused(const QWidget *stop)
{
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QTextEdit *>(w))
            return true;
        if (qobject_cast<const QLineEdit *>(w)) {
            bool inSpinBox = false;
            for (const QWidget *p = w->parentWidget(); p && !inSpinBox; p = p->parentWidget())
                inSpinBox = qobject_cast<const QAbstractSpinBox *>(p) != nullptr;
            if (!inSpinBox)
                return true;
        }
        if (w == stop)
            return false;
    }
    return false;
}

CanvasTab::CanvasTab(QWidget *parent) : QWidget(parent)
{
    buildUi();
}

CanvasTab::~CanvasTab() = default;

void CanvasTab::buildUi()
{
    setAcceptDrops(true);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ScrollPanel panel = createScrollPanel(this, 10, 8);
    panelScrollArea = panel.area;
    buildTitleGroups(panel.layout);
    buildAddObjectGroup(panel.layout);
    auto *layers = createVBoxLayout(6);
    layerList = new LayerListWidget(panel.content, QAbstractItemView::ExtendedSelection, true, true);
    configureLayerList(layerList, 0, 1, 6);
    layers->addWidget(layerList);
    panel.layout->addWidget(createGroupBox(QStringLiteral("Layers"), layers, panel.content));
    buildOutputGroups(panel.layout);
    // The selection's groups go right after "Layers".
    const int afterLayers = panel.layout->count() - 3;
    auto *selectionLayout = new QVBoxLayout;
    buildSelectedObjectGroup(selectionLayout);
    buildObjectPanels(selectionLayout);
    int at = afterLayers;
    while (selectionLayout->count() > 0) {
        QLayoutItem *item = selectionLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->setParent(panel.content);
            panel.layout->insertWidget(at++, w);
        }
        delete item;
    }
    delete selectionLayout;

    canvasWidget = new CanvasWidget(this);
    canvasWidget->setProperty("tarvolentViewport", true);
    panel.fitWidth(450, 450);
    root->addWidget(panel.area, 0);
    root->addWidget(canvasWidget, 1);

    connectControls();
    installShortcuts();
    installCanvasCallbacks();

    updateSelectedObjectPanel(false);
    refreshLayerList();
    syncTransformModeButtons();
    installEventFilterOnTree(this);
}

void CanvasTab::buildTitleGroups(QVBoxLayout *panel)
{
    QWidget *content = panel->parentWidget();
    auto *titleLayout = createVBoxLayout(6);
    auto *titleWidget = new TabTitleWidget(content);
    titleEdit = titleWidget->lineEdit();
    titleLayout->addWidget(titleWidget);
    panel->addWidget(createGroupBox(QStringLiteral("Title"), titleLayout, content));

    auto *docLayout = createVBoxLayout(6);
    QHBoxLayout *row = nullptr;
    QWidget *row1 = makeRow(content, 8, &row);
    skipDocumentExportCheck = new QCheckBox(QStringLiteral("Skip PPT / PDF Export"), row1);
    documentTitleVisibleCheck = new QCheckBox(QStringLiteral("Show Title"), row1);
    documentTitleVisibleCheck->setChecked(true);
    customTitleCheck = new QCheckBox(QStringLiteral("Custom Title"), row1);
    row->addWidget(skipDocumentExportCheck);
    row->addWidget(documentTitleVisibleCheck);
    row->addWidget(customTitleCheck);
    row->addStretch();
    docLayout->addWidget(row1);
    QWidget *row2 = makeRow(content, 6, &row);
    documentTitleEdit = new QLineEdit(row2);
    documentTitleEdit->setPlaceholderText(QStringLiteral("PPT / PDF title"));
    documentTitleColorButton = new QPushButton(QStringLiteral("Background Color"), row2);
    documentTitleColorButton->setMinimumWidth(92);
    updateColorButton(documentTitleColorButton, documentTitleBackground, true);
    row->addWidget(documentTitleEdit, 1);
    row->addWidget(documentTitleColorButton);
    docLayout->addWidget(row2);
    panel->addWidget(createGroupBox(QStringLiteral("PPT / PDF Title"), docLayout, content));

    connect(customTitleCheck, &QCheckBox::toggled, this, [this] { updateDocumentTitleControls(); });
    connect(documentTitleColorButton, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(documentTitleBackground, this,
                                                     QStringLiteral("PPT / PDF Title Background"),
                                                     QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return;
        documentTitleBackground = chosen.toRgb();
        updateColorButton(documentTitleColorButton, documentTitleBackground, true);
    });
    updateDocumentTitleControls();
}

void CanvasTab::buildAddObjectGroup(QVBoxLayout *panel)
{
    QWidget *content = panel->parentWidget();
    auto *grid = new QWidget(content);
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(4);
    const QStringList names = {QStringLiteral("Guide Image"),    QStringLiteral("Image"),
                               QStringLiteral("Comment"),        QStringLiteral("Text Box"),
                               QStringLiteral("Rectangle Mask"), QStringLiteral("Circle Mask"),
                               QStringLiteral("Curve Mask")};
    for (int kind = 0; kind < names.size(); ++kind) {
        auto *button = new QPushButton(names[kind], grid);
        setObjectKindButtonIcon(button, kind);
        g->addWidget(button, kind / 3, kind % 3);
        addObjectButtons.append(button);
    }
    for (int c = 0; c < 3; ++c)
        g->setColumnStretch(c, 1);
    auto *layout = createVBoxLayout(6);
    layout->addWidget(grid);
    panel->addWidget(createGroupBox(QStringLiteral("Add Object"), layout, content));
}

void CanvasTab::buildSelectedObjectGroup(QVBoxLayout *panel)
{
    auto *layout = createVBoxLayout(6);
    selectedObjectGroup = createGroupBox(QStringLiteral("Selected Object"), layout, nullptr);
    QWidget *content = selectedObjectGroup;
    QHBoxLayout *row = nullptr;
    QWidget *tools = makeRow(content, 4, &row);
    translateButton = checkableToolButton(QStringLiteral("Translate"), tools);
    rotateButton = checkableToolButton(QStringLiteral("Rotate"), tools);
    scaleButton = checkableToolButton(QStringLiteral("Scale"), tools);
    resizeButton = checkableToolButton(QStringLiteral("Resize (T)"), tools);
    cropButton = checkableToolButton(QStringLiteral("Crop (C)"), tools);
    for (QPushButton *b : {translateButton, rotateButton, scaleButton, resizeButton, cropButton})
        row->addWidget(b);
    layout->addWidget(tools);

    auto *gridWidget = new QWidget(content);
    auto *grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    positionXSpin = createDoubleSpinBox(gridWidget, -100000, 100000, 3, 0.1);
    positionYSpin = createDoubleSpinBox(gridWidget, -100000, 100000, 3, 0.1);
    addLabeledSpinRow(gridWidget, grid, 0, QStringLiteral("Position"),
                      {{QStringLiteral("X"), positionXSpin}, {QStringLiteral("Y"), positionYSpin}}, 78, 104);
    rotationSpin = createDoubleSpinBox(gridWidget, 0, 360, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rotation"), gridWidget), 1, 0);
    grid->addWidget(rotationSpin, 1, 1);
    applySpinBoxStyle(rotationSpin, 90, 200);
    scaleXSpin = createDoubleSpinBox(gridWidget, 0.01, 100, 3, 0.05);
    scaleYSpin = createDoubleSpinBox(gridWidget, 0.01, 100, 3, 0.05);
    addLabeledSpinRow(gridWidget, grid, 2, QStringLiteral("Scale"),
                      {{QStringLiteral("X"), scaleXSpin}, {QStringLiteral("Y"), scaleYSpin}}, 78, 104);
    opacitySpin = createDoubleSpinBox(gridWidget, 0, 1, 2, 0.05);
    opacitySpin->setValue(1);
    grid->addWidget(new QLabel(QStringLiteral("Opacity"), gridWidget), 3, 0);
    grid->addWidget(opacitySpin, 3, 1);
    applySpinBoxStyle(opacitySpin, 90, 200);
    cropXSpin = createDoubleSpinBox(gridWidget, 0, 1000000, 0, 1);
    cropYSpin = createDoubleSpinBox(gridWidget, 0, 1000000, 0, 1);
    cropWSpin = createDoubleSpinBox(gridWidget, 0, 1000000, 0, 1);
    cropHSpin = createDoubleSpinBox(gridWidget, 0, 1000000, 0, 1);
    addLabeledSpinRow(gridWidget, grid, 4, QStringLiteral("Crop (px)"),
                      {{QStringLiteral("X"), cropXSpin},
                       {QStringLiteral("Y"), cropYSpin},
                       {QStringLiteral("W"), cropWSpin},
                       {QStringLiteral("H"), cropHSpin}},
                      48, 72);
    layout->addWidget(gridWidget);
    resetButton = new QPushButton(QStringLiteral("Reset"), content);
    layout->addWidget(resetButton);
    panel->addWidget(selectedObjectGroup);
}

void CanvasTab::buildObjectPanels(QVBoxLayout *panel)
{
    QHBoxLayout *row = nullptr;

    auto *guideLayout = createVBoxLayout(6);
    guideImagePanel = createObjectPanelGroupBox(QStringLiteral("Guide Image"), guideLayout, nullptr);
    guideSourceRow = makeRow(guideImagePanel, 6, &row);
    row->addWidget(new QLabel(QStringLiteral("Source"), guideSourceRow));
    guideSourceCombo = new QComboBox(guideSourceRow);
    guideSourceCombo->setObjectName(QStringLiteral("canvasGuideImageSourceCombo"));
    guideSourceCombo->setMinimumWidth(0);
    guideSourceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    guideSourceCombo->setToolTip(QStringLiteral("Change the selected Guide Image source. Transform and crop ratios "
                                                "are preserved; the new source determines the original size."));
    row->addWidget(guideSourceCombo, 1);
    guideLayout->addWidget(guideSourceRow);
    auto *dimensions = new QWidget(guideImagePanel);
    auto *dg = new QGridLayout(dimensions);
    dg->setContentsMargins(0, 0, 0, 0);
    dg->setHorizontalSpacing(6);
    dg->setVerticalSpacing(2);
    dg->setColumnStretch(0, 1);
    dg->setColumnStretch(1, 1);
    widthDimensionCheck = new QCheckBox(QStringLiteral("Width Dimension"), dimensions);
    heightDimensionCheck = new QCheckBox(QStringLiteral("Height Dimension"), dimensions);
    widthDimensionCheck->setTristate(true);
    heightDimensionCheck->setTristate(true);
    dg->addWidget(widthDimensionCheck, 0, 0);
    dg->addWidget(heightDimensionCheck, 0, 1);
    guideLayout->addWidget(dimensions);
    exportSelectedButton = new QPushButton(QStringLiteral("Export PNG"), guideImagePanel);
    guideLayout->addWidget(exportSelectedButton);

    auto *commentLayout = createVBoxLayout(6);
    commentPanel = createObjectPanelGroupBox(QStringLiteral("Comment"), commentLayout, nullptr);
    QWidget *textRow = makeRow(commentPanel, 6, &row);
    row->addWidget(fixedLabel(QStringLiteral("Text"), textRow));
    commentTextEdit = new QLineEdit(textRow);
    commentTextEdit->setPlaceholderText(QStringLiteral("Comment"));
    row->addWidget(commentTextEdit, 1);
    commentLayout->addWidget(textRow);
    QWidget *fontRow = makeRow(commentPanel, 6, &row);
    row->addWidget(fixedLabel(QStringLiteral("Font Scale"), fontRow));
    commentFontScaleSpin = createDoubleSpinBox(fontRow, 0.25, 100, 2, 0.1);
    applySpinBoxStyle(commentFontScaleSpin, 78, 104);
    row->addWidget(commentFontScaleSpin, 1);
    commentLayout->addWidget(fontRow);

    auto *textLayout = createVBoxLayout(6);
    textBoxPanel = createObjectPanelGroupBox(QStringLiteral("Text Box"), textLayout, nullptr);
    textLayout->addWidget(new QLabel(QStringLiteral("Text"), textBoxPanel));
    textBoxTextEdit = new QTextEdit(textBoxPanel);
    textBoxTextEdit->setPlaceholderText(QStringLiteral("Text Box"));
    textBoxTextEdit->setAcceptRichText(false);
    textBoxTextEdit->setMinimumHeight(72);
    textBoxTextEdit->setMaximumHeight(120);
    textLayout->addWidget(textBoxTextEdit);
    QWidget *tbFontRow = makeRow(textBoxPanel, 6, &row);
    row->addWidget(fixedLabel(QStringLiteral("Font Scale"), tbFontRow));
    textBoxFontScaleSpin = createDoubleSpinBox(tbFontRow, 0.1, 100, 2, 0.1);
    applySpinBoxStyle(textBoxFontScaleSpin, 78, 104);
    row->addWidget(textBoxFontScaleSpin, 1);
    textLayout->addWidget(tbFontRow);
    textBoxBoldCheck = new QCheckBox(QStringLiteral("Bold"), textBoxPanel);
    textBoxShadowCheck = new QCheckBox(QStringLiteral("Shadow"), textBoxPanel);
    textLayout->addWidget(textBoxBoldCheck);
    textLayout->addWidget(textBoxShadowCheck);
    const auto comboRow = [&](const QString &label, const QStringList &items, QComboBox **combo) {
        QWidget *r = makeRow(textBoxPanel, 6, &row);
        row->addWidget(fixedLabel(label, r));
        *combo = new QComboBox(r);
        (*combo)->addItems(items);
        (*combo)->setCurrentIndex(1);
        row->addWidget(*combo, 1);
        textLayout->addWidget(r);
    };
    comboRow(QStringLiteral("X Align"), {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")},
             &textBoxXAlignCombo);
    comboRow(QStringLiteral("Y Align"), {QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")},
             &textBoxYAlignCombo);
    QWidget *colorRow = makeRow(textBoxPanel, 6, &row);
    row->addWidget(fixedLabel(QStringLiteral("Color"), colorRow));
    textBoxColorButton = new QPushButton(QStringLiteral("Color"), colorRow);
    row->addWidget(textBoxColorButton, 1);
    textLayout->addWidget(colorRow);

    auto *maskLayout = createVBoxLayout(6);
    maskPanel = createObjectPanelGroupBox(QStringLiteral("Mask Object"), maskLayout, nullptr);
    maskColorButton = new QPushButton(QStringLiteral("Mask Color"), maskPanel);
    updateColorButton(maskColorButton, QColor(0, 0, 0), true);
    maskLayout->addWidget(maskColorButton);
    maskRoundRow = makeRow(maskPanel, 6, &row);
    row->addWidget(new QLabel(QStringLiteral("Round"), maskRoundRow));
    maskRoundSpin = createDoubleSpinBox(maskRoundRow, 0, 256, 1, 1);
    maskRoundSpin->setSuffix(QStringLiteral("px"));
    row->addWidget(maskRoundSpin, 1);
    maskLayout->addWidget(maskRoundRow);
    maskInverseCheck = new QCheckBox(QStringLiteral("Inverse Mask"), maskPanel);
    maskWireframeCheck = new QCheckBox(QStringLiteral("Wireframe"), maskPanel);
    maskLayout->addWidget(maskInverseCheck);
    maskLayout->addWidget(maskWireframeCheck);
    maskLinesRow = makeRow(maskPanel, 6, &row);
    maskULinesSpin = new QSpinBox(maskLinesRow);
    maskVLinesSpin = new QSpinBox(maskLinesRow);
    for (QSpinBox *box : {maskULinesSpin, maskVLinesSpin}) {
        box->setRange(0, 512);
        box->setKeyboardTracking(false);
    }
    maskULinesSpin->setValue(12);
    maskVLinesSpin->setValue(4);
    row->addWidget(new QLabel(QStringLiteral("U"), maskLinesRow));
    row->addWidget(maskULinesSpin);
    row->addWidget(new QLabel(QStringLiteral("V"), maskLinesRow));
    row->addWidget(maskVLinesSpin);
    maskLayout->addWidget(maskLinesRow);
    maskThicknessRow = makeRow(maskPanel, 6, &row);
    row->addWidget(new QLabel(QStringLiteral("Thickness"), maskThicknessRow));
    maskThicknessSpin = createDoubleSpinBox(maskThicknessRow, 0.1, 64, 1, 0.1);
    maskThicknessSpin->setValue(2);
    maskThicknessSpin->setSuffix(QStringLiteral("px"));
    row->addWidget(maskThicknessSpin, 1);
    maskLayout->addWidget(maskThicknessRow);

    for (QGroupBox *box : {guideImagePanel, commentPanel, textBoxPanel, maskPanel}) {
        panel->addWidget(box);
        box->hide();
    }
}

void CanvasTab::buildOutputGroups(QVBoxLayout *panel)
{
    QWidget *content = panel->parentWidget();
    auto *capture = createVBoxLayout(6);
    copyViewButton = new QPushButton(QStringLiteral("Copy View"), content);
    capture->addWidget(copyViewButton);
    panel->addWidget(createGroupBox(QStringLiteral("Capture"), capture, content));
    auto *exportLayout = createVBoxLayout(6);
    exportPngButton = new QPushButton(QStringLiteral("PNG"), content);
    exportLayout->addWidget(exportPngButton);
    panel->addWidget(createGroupBox(QStringLiteral("Export"), exportLayout, content));

    auto *grid = createGridLayout(6);
    showGridCheck = new QCheckBox(QStringLiteral("Show Grid"), content);
    showRatiosCheck = new QCheckBox(QStringLiteral("Show Ratios"), content);
    totalDimensionsCheck = new QCheckBox(QStringLiteral("Total Dimensions"), content);
    totalDimensionsCheck->setChecked(true);
    resolutionLabelCheck = new QCheckBox(QStringLiteral("Resolution Label"), content);
    resolutionLabelCheck->setChecked(true);
    snapCheck = new QCheckBox(QStringLiteral("Snap to Guides"), content);
    showTitleCheck = new QCheckBox(QStringLiteral("Show Title"), content);
    showTitleCheck->setChecked(true);
    grid->addWidget(showGridCheck, 0, 0);
    grid->addWidget(showRatiosCheck, 0, 1);
    grid->addWidget(totalDimensionsCheck, 1, 0);
    grid->addWidget(resolutionLabelCheck, 1, 1);
    grid->addWidget(snapCheck, 2, 0);
    grid->addWidget(showTitleCheck, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Background"), content), 3, 0);
    QHBoxLayout *row = nullptr;
    QWidget *backgroundRow = makeRow(content, 4, &row);
    backgroundColorButton = new QPushButton(backgroundRow);
    updateColorButton(backgroundColorButton, QColor(45, 45, 45), true);
    defaultBackgroundButton = new QPushButton(QStringLiteral("Default"), backgroundRow);
    defaultBackgroundButton->setToolTip(QStringLiteral("Apply the default canvas background color."));
    row->addWidget(backgroundColorButton, 1);
    row->addWidget(defaultBackgroundButton);
    grid->addWidget(backgroundRow, 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    panel->addWidget(createGroupBox(QStringLiteral("View Options"), grid, content));
}

QString CanvasTab::title() const
{
    return titleText.trimmed();
}

void CanvasTab::setTitleChangedCallback(std::function<void(const QString &)> callback)
{
    titleChangedCallback = std::move(callback);
    if (titleChangedCallback)
        titleChangedCallback(title());
}

void CanvasTab::setFramePresentedCallback(std::function<void()> callback)
{
    framePresentedCallback = std::move(callback);
    if (canvasWidget)
        canvasWidget->framePresentedCallback = framePresentedCallback;
}

void CanvasTab::setStatusMessageCallback(std::function<void(const QString &)> callback)
{
    statusMessageCallback = std::move(callback);
}

void CanvasTab::setProjectFolderCallback(std::function<QString()> callback)
{
    projectFolderCallback = std::move(callback);
}

QString CanvasTab::documentCustomTitle() const
{
    return documentTitleEdit ? documentTitleEdit->text().trimmed() : QString();
}

bool CanvasTab::isDocumentCustomTitleEnabled() const
{
    return customTitleCheck && customTitleCheck->isChecked();
}

bool CanvasTab::isDocumentExportSkipped() const
{
    return skipDocumentExportCheck && skipDocumentExportCheck->isChecked();
}

bool CanvasTab::isDocumentTitleVisible() const
{
    return !documentTitleVisibleCheck || documentTitleVisibleCheck->isChecked();
}

void CanvasTab::updateDocumentTitleControls()
{
    const bool on = isDocumentCustomTitleEnabled();
    if (documentTitleEdit)
        documentTitleEdit->setEnabled(on);
    if (documentTitleColorButton)
        documentTitleColorButton->setEnabled(on);
}
