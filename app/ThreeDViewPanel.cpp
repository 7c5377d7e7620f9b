#include "app/ThreeDViewPanel.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTabState.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/TabTitleWidget.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kDocumentTitleBackground(91, 91, 91);

QString backgroundButtonStyle(const QColor &color)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: 600; }")
        .arg(color.name(QColor::HexRgb));
}

QCheckBox *checkBox(QWidget *parent, const char *text, bool checked)
{
    auto *box = new QCheckBox(threeDPanelText(text), parent);
    box->setChecked(checked);
    return box;
}

QGroupBox *section(QWidget *content, QVBoxLayout *column, const char *title, QLayout *layout)
{
    QGroupBox *group = createGroupBox(threeDPanelText(title), layout, content);
    column->addWidget(group);
    return group;
}

void buildTitleSections(QWidget *page, QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *titleLayout = createVBoxLayout(6);
    section(content, column, "Title", titleLayout);
    auto *title = new TabTitleWidget(content);
    titleLayout->addWidget(title);
    w.titleEdit = title->lineEdit();

    QVBoxLayout *documentLayout = createVBoxLayout(6);
    section(content, column, "PPT / PDF Title", documentLayout);
    QHBoxLayout *flags = nullptr;
    QWidget *flagRow = createPanelRow(content, 8, &flags);
    w.documentExportSkippedCheck = checkBox(flagRow, "Skip PPT / PDF Export", false);
    w.documentExportSkippedCheck->setObjectName(QStringLiteral("documentExportSkippedCheck"));
    w.documentTitleVisibleCheck = checkBox(flagRow, "Show Title", true);
    w.documentCustomTitleCheck = checkBox(flagRow, "Custom Title", false);
    flags->addWidget(w.documentExportSkippedCheck);
    flags->addWidget(w.documentTitleVisibleCheck);
    flags->addWidget(w.documentCustomTitleCheck);
    flags->addStretch();
    documentLayout->addWidget(flagRow);

    QHBoxLayout *custom = nullptr;
    QWidget *customRow = createPanelRow(content, 6, &custom);
    w.documentCustomTitleEdit = new QLineEdit(customRow);
    w.documentCustomTitleEdit->setPlaceholderText(threeDPanelText("PPT / PDF title"));
    w.documentTitleBackgroundButton = new QPushButton(threeDPanelText("Background Color"), customRow);
    w.documentTitleBackgroundButton->setMinimumWidth(92);
    w.documentTitleBackgroundButton->setStyleSheet(backgroundButtonStyle(kDocumentTitleBackground));
    custom->addWidget(w.documentCustomTitleEdit, 1);
    custom->addWidget(w.documentTitleBackgroundButton);
    documentLayout->addWidget(customRow);
    setWidgetsEnabledByCheckBox(w.documentCustomTitleCheck, w.documentCustomTitleEdit,
                                w.documentTitleBackgroundButton)();

    page->setProperty("documentTitleVisible", true);
    page->setProperty("documentExportSkipped", false);
    page->setProperty("documentCustomTitleEnabled", false);
    page->setProperty("documentCustomTitle", QString());
    page->setProperty("documentTitleBackgroundColor", kDocumentTitleBackground);

    w.webShareButton = new QPushButton(threeDPanelText("3D Web Share..."), content);
    w.webShareButton->setObjectName(QStringLiteral("threeDWebShareButton"));
    w.webShareButton->setToolTip(threeDPanelText("Manage and share this 3D View."));
    column->addWidget(w.webShareButton);
}

void buildAddObjectsSection(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QGridLayout *grid = createGridLayout(6);
    QGroupBox *group = section(content, column, "Add Objects", grid);
    const struct {
        QPushButton **button;
        const char *text;
        int icon;
    } buttons[6][3] = {
        {{&w.addGuideImageButton, "Guide Image", 0}, {&w.addPlaneButton, "Plane", 1}, {&w.addCylinderButton, "Cylinder", 2}},
        {{&w.addHorseshoeButton, "Horseshoe", 3}, {&w.addBoxButton, "Box", 8}, {&w.addLShapeButton, "L Shape", 4}},
        {{&w.addSphereButton, "Sphere", 6}, {&w.addCirclePlaneButton, "Circle Plane", 7}, {&w.addObjButton, "OBJ Mesh", 12}},
        {{&w.addCurveButton, "Curve", 14}, {&w.addDxfButton, "DXF", 13}, {&w.addImageButton, "Image", 0}},
        {{&w.addProjectorButton, "Projector", 9}, {&w.addProjectorArrayButton, "Projector Array", 9}, {&w.addCameraButton, "Camera", 10}},
        {{&w.addPersonButton, "Person", 11}, {&w.addDistanceButton, "Distance", 15}, {&w.addCommentButton, "Comment", 16}},
    };
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 3; ++column) {
            const auto &entry = buttons[row][column];
            QPushButton *button = createPanelButton(group, threeDPanelText(entry.text));
            // The array button keeps its natural height.
            if (entry.button == &w.addProjectorArrayButton)
                button->setMinimumHeight(0);
            setObjectButtonIcon(button, entry.icon);
            grid->addWidget(button, row, column);
            *entry.button = button;
        }
    }
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    // Made with its series, placed in the Guide Image object panel.
    w.createProjectorsButton = createPanelButton(content, threeDPanelText("Create Projectors"));
}

QGroupBox *buildLayersSection(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *layout = createVBoxLayout(6);
    QGroupBox *group = section(content, column, "Layers", layout);
    w.objectList = new LayerListWidget(content, QAbstractItemView::ExtendedSelection, true, true);
    configureLayerList(w.objectList, 0, 1, 6);
    layout->addWidget(w.objectList);
    return group;
}

void buildViewOptionsSection(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *layout = createVBoxLayout(6);
    section(content, column, "View Options", layout);
    QHBoxLayout *modeLayout = nullptr;
    QWidget *modeRow = createPanelRow(content, 4, &modeLayout);
    modeLayout->addWidget(createPanelLabel(modeRow, threeDPanelText("View Mode"), 76));
    w.cameraViewModeCombo = new QComboBox(modeRow);
    w.cameraViewModeCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    w.cameraViewModeCombo->addItem(threeDPanelText("Perspective"), 0);
    w.cameraViewModeCombo->addItem(threeDPanelText("Front Orthographic"), 1);
    w.cameraViewModeCombo->addItem(threeDPanelText("Side Orthographic"), 2);
    w.cameraViewModeCombo->addItem(threeDPanelText("Top Orthographic"), 3);
    modeLayout->addWidget(w.cameraViewModeCombo, 1);
    layout->addWidget(modeRow);

    QHBoxLayout *gridLayout = nullptr;
    QWidget *gridRow = createPanelRow(content, 16, &gridLayout);
    w.showGridCheck = checkBox(gridRow, "Show Grid", true);
    w.snapToObjectsCheck = checkBox(gridRow, "Snap to Objects", false);
    gridLayout->addWidget(w.showGridCheck);
    gridLayout->addWidget(w.snapToObjectsCheck);
    gridLayout->addStretch();
    layout->addWidget(gridRow);
}

void buildMovieSection(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *layout = createVBoxLayout(4);
    section(content, column, "Movie Playback", layout);
    w.movieCountLabel = new QLabel(threeDPanelText("Movies: 0"), content);
    w.movieCountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(w.movieCountLabel);

    auto *buttons = new QWidget(content);
    QGridLayout *grid = createPanelGrid(buttons, 4, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const struct {
        QPushButton **button;
        const char *text;
        int row, column;
    } entries[] = {{&w.playAllMoviesButton, "Play All", 0, 0},
                   {&w.pauseAllMoviesButton, "Pause All", 0, 1},
                   {&w.stopAllMoviesButton, "Stop All", 1, 0},
                   {&w.resetAndPlayAllMoviesButton, "Reset && Play All", 1, 1}};
    for (const auto &entry : entries) {
        QPushButton *button = createPanelButton(buttons, threeDPanelText(entry.text));
        button->setEnabled(false);
        grid->addWidget(button, entry.row, entry.column);
        *entry.button = button;
    }
    layout->addWidget(buttons);
}

void buildSavedViewsSection(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *layout = createVBoxLayout(6);
    section(content, column, "Saved Camera Views", layout);
    auto *list = new LayerListWidget(content, QAbstractItemView::SingleSelection, true, true);
    QFont font = list->font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + 1);
        list->setFont(font);
    }
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    updateListVisibleRows(list, 0, 1, 6);
    layout->addWidget(list);
    w.savedCameraViewList = list;

    w.saveCameraViewButton = createPanelButton(content, threeDPanelText("Save Current View"));
    w.overwriteCameraViewButton = createPanelButton(content, threeDPanelText("Overwrite Selected View"));
    w.deleteCameraViewButton = createPanelButton(content, threeDPanelText("Delete View"));
    layout->addWidget(w.saveCameraViewButton);
    layout->addWidget(w.overwriteCameraViewButton);
    layout->addWidget(w.deleteCameraViewButton);
}

void buildCaptureAndExportSections(QWidget *content, QVBoxLayout *column, ThreeDViewPanelWidgets &w)
{
    QVBoxLayout *capture = createVBoxLayout(6);
    section(content, column, "Capture", capture);
    w.copyViewButton = createPanelButton(content, threeDPanelText("Copy View"));
    capture->addWidget(w.copyViewButton);

    QGridLayout *grid = createGridLayout(4);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    section(content, column, "Export", grid);
    w.exportPngButton = createPanelButton(content, threeDPanelText("PNG"));
    w.exportObjButton = createPanelButton(content, threeDPanelText("OBJ"));
    w.exportDxfButton = createPanelButton(content, threeDPanelText("DXF (CAD)"));
    w.exportFbxButton = createPanelButton(content, threeDPanelText("FBX"));
    w.exportUsdButton = createPanelButton(content, threeDPanelText("USD"));
    grid->addWidget(w.exportPngButton, 0, 0);
    grid->addWidget(w.exportObjButton, 0, 1);
    grid->addWidget(w.exportDxfButton, 1, 0, 1, 2);
    grid->addWidget(w.exportFbxButton, 2, 0);
    grid->addWidget(w.exportUsdButton, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

} // namespace

QString threeDPanelText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

QWidget *createPanelRow(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(spacing);
    if (layout)
        *layout = rowLayout;
    return row;
}

QGridLayout *createPanelGrid(QWidget *owner, int horizontalSpacing, int verticalSpacing)
{
    auto *grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(horizontalSpacing);
    grid->setVerticalSpacing(verticalSpacing);
    return grid;
}

QPushButton *createPanelButton(QWidget *parent, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumHeight(28);
    return button;
}

QLabel *createPanelLabel(QWidget *parent, const QString &text, int minimumWidth)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumWidth(minimumWidth);
    return label;
}

ScrollPanel buildThreeDViewOptionPanel(QWidget *page, ThreeDViewWorkingSet *set,
                                       const ThreeDViewPanelCommands &commands)
{
    ScrollPanel panel = createScrollPanel(page, 10, 8);
    panel.area->setObjectName(QStringLiteral("threeDOptionScrollArea"));
    QWidget *content = panel.content;
    QVBoxLayout *column = panel.layout;
    ThreeDViewPanelWidgets &w = set->panel;
    w.optionPanelContent = content;

    buildTitleSections(page, content, column, w);
    buildAddObjectsSection(content, column, w);
    QGroupBox *layers = buildLayersSection(content, column, w);
    buildViewOptionsSection(content, column, w);
    buildMovieSection(content, column, w);
    buildSavedViewsSection(content, column, w);
    buildCaptureAndExportSections(content, column, w);
    buildSelectedObjectSection(content, column, layers, set, commands);

    column->addStretch(1);
    panel.fitWidth(kThreeDViewPanelWidth, kThreeDViewPanelWidth);
    return panel;
}
