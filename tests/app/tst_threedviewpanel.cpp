// The option panel of a 3D View tab, built on a page of its own under Xvfb: the sections
// in order at 450 pixels, the initial states, and the Selected Object group with its
// object panels, their ranges and defaults. A screenshot of the panel is written to the
// test artifacts.
#include <QtTest>

#include "app/DarkPalette.h"
#include "app/TarvolentSpinBoxStyle.h"
#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTabState.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/TabTitleWidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace {

// The environment variable wins when it holds text. Unset and empty both give an empty string
// here, so either way the directory compiled in as TG_TEST_ARTIFACT_DEFAULT_DIR is used. mkpath
// creates missing parents and accepts a directory that already exists. Its result is not looked
// at, so an unusable directory shows up later, when screenshot() verifies its save.
QString artifactDirectory()
{
    const QString configured = qEnvironmentVariable("TG_TEST_ARTIFACT_DIR");
    const QString dir = configured.isEmpty() ? QStringLiteral(TG_TEST_ARTIFACT_DEFAULT_DIR) : configured;
    QDir().mkpath(dir);
    return dir;
}

// A page with the panel at its left and a filler where the scene would be.
struct PanelPage {
    // The builder is handed the addresses of page and set, and the commands capture this, so the
    // struct must stay where it was built. The page is a widget and cannot be copied or moved,
    // which holds the whole struct to that. It is also declared first and so destroyed last, after
    // the set whose pointers lead to its child widgets.
    ThreeDViewTab page;
    ThreeDViewWorkingSet set;
    ScrollPanel panel;
    // Each counter is raised by one command, so a test can tell which command a button ran and how
    // often.
    int guideImageClicks = 0;
    int planeProjectorClicks = 0;
    int cylinderProjectorClicks = 0;

    // Builds the panel but does not show it. Tests that read geometry, visibility or focus show
    // the page themselves and wait for its exposure; the others read properties from the hidden
    // page.
    explicit PanelPage(int width = 1400)
    {
        ThreeDViewPanelCommands commands;
        commands.createGuideImage = [this] { ++guideImageClicks; };
        commands.createProjectorsForPlane = [this] { ++planeProjectorClicks; };
        commands.createProjectorsForCylinder = [this] { ++cylinderProjectorClicks; };
        // Fills set with the widget pointers the tests read, and returns the scroll area, its
        // content and the column layout. It has to run before the layout below, which places
        // panel.area.
        panel = buildThreeDViewOptionPanel(&page, &set, commands);
        auto *layout = new QHBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Stretch 0 against the filler's 1 sends all spare width to the filler. With no margins or
        // spacing, a 700 pixel page leaves 250 pixels beside a 450 pixel panel.
        layout->addWidget(panel.area, 0);
        layout->addWidget(new QWidget(&page), 1);
        page.resize(width, 1000);
    }

    // Same order as the object panels in the column, from Image to Comment. Three tests loop over
    // this list, so a panel left out of it would escape the hidden check, the texture host lookup
    // and the picture.
    QList<QGroupBox *> objectPanels() const
    {
        const ThreeDViewSelectedObjectWidgets &s = set.selected;
        return {s.imagePanel,  s.objPanel,     s.dxfPanel,         s.guideImagePanel, s.projectorPanel, s.planePanel,
                s.cylinderPanel, s.boxPanel,   s.horseshoePanel,   s.lShapePanel,     s.domePanel,      s.spherePanel,
                s.circlePlanePanel, s.personPanel, s.curvePanel,   s.dimensionPanel,  s.commentPanel};
    }
};

// The texts of the column's widgets top to bottom: group titles, button texts.
QStringList columnTexts(QVBoxLayout *column)
{
    // Button texts get brackets so that a button cannot pass for a group of the same name.
    // Anything that is neither a group, a button nor a spacer becomes "?", so an unexpected entry
    // makes the comparison fail instead of disappearing from the list.
    QStringList texts;
    for (int i = 0; i < column->count(); ++i) {
        // widget() is null for a spacer or a nested layout. qobject_cast passes null through, so
        // such an entry falls past the group and button cases to the spacer check.
        QWidget *w = column->itemAt(i)->widget();
        if (auto *group = qobject_cast<QGroupBox *>(w))
            texts << group->title();
        else if (auto *button = qobject_cast<QPushButton *>(w))
            texts << QStringLiteral("[%1]").arg(button->text());
        else if (!w && column->itemAt(i)->spacerItem())
            texts << QStringLiteral("stretch");
        else
            texts << QStringLiteral("?");
    }
    return texts;
}

// Turns the name of a data row into the spin box it is about. The keys must match the names in
// selectedObjectRanges_data() letter for letter.
QDoubleSpinBox *field(const ThreeDViewWorkingSet &set, const QString &name)
{
    const ThreeDViewSelectedObjectWidgets &s = set.selected;
    // The table is built anew on each call because its pointers belong to one particular page.
    // Most boxes come from set.selected, but "ansi lumens" comes from set.panel. Some keys differ
    // from the member names: "cylinder line" is the U lines box and "cylinder round line" the V
    // lines box.
    const QHash<QString, QDoubleSpinBox *> fields{
        {"object opacity", s.objectOpacitySpin},     {"wireframe", s.wireframeThicknessSpin},
        {"uv rotate", s.uvRotationSpin},             {"position x", s.positionXSpin},
        {"rotation y", s.rotationYSpin},             {"scale z", s.scaleZSpin},
        {"throw ratio", s.throwRatioSpin},           {"focal length", s.focalLengthSpin},
        {"h-fov", s.horizontalFovSpin},              {"projection opacity", s.projectionOpacitySpin},
        {"ansi lumens", set.panel.ansiLumensSpin},   {"lens shift y", s.lensShiftYSpin},
        {"output width", s.outputWidthSpin},         {"plane width", s.planeWidthSpin},
        {"plane radius", s.planeCornerRadiusSpin},   {"plane round lines", s.planeRoundLinesSpin},
        {"plane v lines", s.planeVLinesSpin},        {"cylinder height", s.cylinderHeightSpin},
        {"cylinder arc length", s.cylinderArcLengthSpin}, {"cylinder round degree", s.cylinderRoundDegreeSpin},
        {"cylinder line", s.cylinderULinesSpin},     {"cylinder round line", s.cylinderVLinesSpin},
        {"box depth", s.boxDepthSpin},               {"box radius", s.boxCornerRadiusSpin},
        {"horseshoe radius", s.horseshoeCornerRadiusSpin}, {"horseshoe rotation z", s.horseshoeRotationZSpin},
        {"l shape width", s.lShapeWidthSpin},        {"dome radius", s.domeRadiusSpin},
        {"dome u", s.domeULinesSpin},                {"dome v", s.domeVLinesSpin},
        {"sphere height", s.sphereHeightSpin},       {"sphere u start", s.sphereUStartSpin},
        {"sphere v end", s.sphereVEndSpin},          {"circle radius", s.circlePlaneRadiusSpin},
        {"circle hole", s.circlePlaneHoleRadiusSpin}, {"circle u", s.circlePlaneULinesSpin},
        {"circle v", s.circlePlaneVLinesSpin},       {"circle round degree", s.circlePlaneRoundDegreeSpin},
        {"person height", s.personHeightSpin},       {"curve extrude", s.curveExtrudeSpin},
        {"dxf thickness", s.dxfLineThicknessSpin},   {"dxf extrude", s.dxfExtrudeSpin},
        {"locator 2 z", s.locator2ZSpin},            {"font scale", s.commentFontScaleSpin},
    };
    // An unknown name gives a null pointer, which the caller's QVERIFY reports before the box is
    // used.
    return fields.value(name);
}

} // namespace

// Each test builds its own page, so no widget state passes from one to the next. The application's
// style and palette are shared by the whole process, and Qt Test runs the slots in the order they
// are declared, so the test that changes them has to stay at the end.
class TestThreeDViewPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The two widths lie far apart on purpose of the check: the panel has to come out equally wide
    // in both, with only the filler taking up the difference.
    void sectionsInOrderAt450Pixels_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide window") << 1600;
        QTest::newRow("narrow window") << 700;
    }
    void sectionsInOrderAt450Pixels()
    {
        QFETCH(int, windowWidth);
        PanelPage p(windowWidth);
        p.page.show();
        // The widths below are real only once the window is up and its layouts have run, and
        // isVisible() is true only when every ancestor is shown too.
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QCOMPARE(p.panel.area->objectName(), QStringLiteral("threeDOptionScrollArea"));
        QCOMPARE(p.panel.area->width(), 450);
        QCOMPARE(p.panel.area->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(p.panel.area->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // The cast gives both sides the same pointer type, which QCOMPARE needs to compile.
        QCOMPARE(p.set.panel.optionPanelContent, static_cast<QWidget *>(p.panel.content));
        // Written in the form columnTexts() returns: brackets mark a button and the final
        // "stretch" is the spacer that ends the column. A section that is added or moved has to be
        // added or moved here as well.
        const QStringList expected{
            "Title", "PPT / PDF Title", "[3D Web Share...]", "Add Objects", "Layers", "Selected Object",
            "Image", "OBJ", "DXF Settings", "Guide Image", "Projector", "Plane", "Cylinder", "Box", "Horseshoe",
            "L Shape", "Dome", "Sphere", "Circle Plane", "Person", "Curve Settings", "Dimension", "Comment",
            "View Options", "Movie Playback", "Saved Camera Views", "Capture", "Export", "stretch"};
        QCOMPARE(columnTexts(p.panel.layout), expected);
        // The spacer at the end is the one that takes up spare height, so on a tall window the
        // sections stay together at the top.
        QCOMPARE(p.panel.layout->stretch(p.panel.layout->count() - 1), 1);

        // Sections stay; the object panels wait for a selection. Nothing is cut off sideways.
        QVERIFY(p.set.selected.selectedObjectGroup->isVisible());
        // isHidden() reads the panel's own flag, whatever its ancestors do. !isVisible() would
        // also be true for a panel that merely sits inside something hidden.
        for (QGroupBox *panel : p.objectPanels()) {
            QVERIFY2(panel->isHidden(), qPrintable(panel->title()));
            QVERIFY(panel->property("tarvolentObjectPanel").toBool());
        }
        QVERIFY(p.panel.content->width() >= p.panel.content->minimumSizeHint().width());
        // right() is x + width - 1, so in a viewport 430 pixels wide the last column a group may
        // reach is 429. Only direct children are taken, because the geometry of a nested group is
        // relative to another parent.
        for (QWidget *w : p.panel.content->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(w->geometry().right() < p.panel.area->viewport()->width(), qPrintable(w->objectName()));
    }

    // What a new page shows before any object exists or is selected. The checks read the widgets
    // as the builder left them; nothing here clicks or types.
    void initialStates()
    {
        PanelPage p;
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        const ThreeDViewPanelWidgets &w = p.set.panel;

        QVERIFY(w.titleEdit);
        QCOMPARE(w.titleEdit->placeholderText(), QStringLiteral("Title"));
        QVERIFY(qobject_cast<TabTitleWidget *>(w.titleEdit->parentWidget()));

        QCOMPARE(w.documentExportSkippedCheck->objectName(), QStringLiteral("documentExportSkippedCheck"));
        // The check box must also be found by name from the page, and be the same one the working
        // set points to.
        QCOMPARE(p.page.findChild<QCheckBox *>(QStringLiteral("documentExportSkippedCheck")), w.documentExportSkippedCheck);
        // Pairs each check box with its starting state. A changed default has to be changed here,
        // and some have dependants tested elsewhere: pixelSizeCheck and brightnessCheck go with
        // the legend rows in projectorPanel().
        const QList<QPair<QCheckBox *, bool>> checks{
            {w.documentExportSkippedCheck, false}, {w.documentTitleVisibleCheck, true}, {w.documentCustomTitleCheck, false},
            {w.showGridCheck, true},               {w.snapToObjectsCheck, false},      {w.objectVisibleCheck, false},
            {w.showDimensionsCheck, true},         {w.dimensionWidthCheck, true},      {w.dimensionDistanceCheck, true},
            {w.showShadingCheck, true},            {w.flipNormalCheck, false},         {w.showWireframeCheck, false},
            {w.showProjectionCheck, true},         {w.pixelSizeCheck, false},          {w.brightnessCheck, false},
            {w.showProjectionFrustumCheck, false}, {w.flipHorizontalCheck, false},     {w.rotate180Check, false},
            {w.projectorNameCheck, true},          {w.projectorInfoTextCheck, true},
            {p.set.selected.cylinderArcLengthLockCheck, false}, {p.set.selected.cylinderWallCheck, true},
            {p.set.selected.cylinderTopCheck, false}, {p.set.selected.boxTopCheck, true},
            {p.set.selected.horseshoeWallCheck, true}, {p.set.selected.horseshoeFloorCheck, false},
            {p.set.selected.curveTopCheck, false},  {p.set.selected.circlePlaneVFlipCheck, false}};
        // QVERIFY leaves the test on a null pointer, so the next line can use the box. QVERIFY2
        // prints the text of the box, without which a failure would not say which entry of the
        // table was wrong.
        for (const auto &[box, checked] : checks) {
            QVERIFY(box);
            QVERIFY2(box->isChecked() == checked, qPrintable(box->text()));
        }

        // Custom title rows start as the check box says.
        QVERIFY(!w.documentCustomTitleEdit->isEnabled());
        QVERIFY(!w.documentTitleBackgroundButton->isEnabled());
        QCOMPARE(w.documentCustomTitleEdit->placeholderText(), QStringLiteral("PPT / PDF title"));
        QCOMPARE(w.documentTitleBackgroundButton->minimumWidth(), 92);
        // The exact string is compared, so spacing counts. The colour is the one the page property
        // holds below: hexadecimal 5b is 5 * 16 + 11 = 91, hence QColor(91, 91, 91).
        QCOMPARE(w.documentTitleBackgroundButton->styleSheet(),
                 QStringLiteral("QPushButton { background-color: #5b5b5b; color: white; font-weight: 600; }"));
        // The page carries the document title state as properties of its own, beside the widgets.
        // A new page must hold them already, the false and empty ones included, and they must
        // agree with the check boxes tested above.
        QCOMPARE(p.page.property("documentTitleVisible"), QVariant(true));
        QCOMPARE(p.page.property("documentExportSkipped"), QVariant(false));
        QCOMPARE(p.page.property("documentCustomTitleEnabled"), QVariant(false));
        QCOMPARE(p.page.property("documentCustomTitle"), QVariant(QString()));
        QCOMPARE(p.page.property("documentTitleBackgroundColor").value<QColor>(), QColor(91, 91, 91));

        QCOMPARE(w.webShareButton->objectName(), QStringLiteral("threeDWebShareButton"));
        QCOMPARE(w.webShareButton->toolTip(), QStringLiteral("Manage and share this 3D View."));
        QVERIFY(w.webShareButton->isEnabled() && w.webShareButton->isVisible());

        QCOMPARE(w.movieCountLabel->text(), QStringLiteral("Movies: 0"));
        // With no movies counted there is nothing to control, so all four buttons start disabled.
        for (QPushButton *button : {w.playAllMoviesButton, w.pauseAllMoviesButton, w.stopAllMoviesButton,
                                    w.resetAndPlayAllMoviesButton}) {
            QVERIFY(!button->isEnabled());
            QCOMPARE(button->minimumHeight(), 28);
        }
        // In a button text a single ampersand marks a shortcut key, so it is doubled to show one:
        // the user reads "Reset & Play All".
        QCOMPARE(w.resetAndPlayAllMoviesButton->text(), QStringLiteral("Reset && Play All"));

        QCOMPARE(w.cameraViewModeCombo->count(), 4);
        const QStringList modes{"Perspective", "Front Orthographic", "Side Orthographic", "Top Orthographic"};
        // The item data repeats the index, so "Top Orthographic" carries 3. Reordering the entries
        // without their data would break this agreement.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.cameraViewModeCombo->itemText(i), modes.at(i));
            QCOMPARE(w.cameraViewModeCombo->itemData(i).toInt(), i);
        }

        QCOMPARE(w.objectList->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w.objectList->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(w.objectList->iconSize(), QSize(18, 18));
        QCOMPARE(w.savedCameraViewList->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w.savedCameraViewList->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(w.savedCameraViewList->contextMenuPolicy(), Qt::CustomContextMenu);
        // The empty list reports 0 rows, while the bounds beside it are 1 and 6: the lower bound
        // is above the count, so the two must not be taken for the same figure.
        QCOMPARE(w.savedCameraViewList->property("tarvolentListVisibleRowCount"), QVariant(0));
        QCOMPARE(w.savedCameraViewList->property("tarvolentListMinVisibleRows"), QVariant(1));
        QCOMPARE(w.savedCameraViewList->property("tarvolentListMaxVisibleRows"), QVariant(6));
        // One point above the application font, whatever that is: a 9 point font gives 10 here.
        QCOMPARE(w.savedCameraViewList->font().pointSizeF(), QApplication::font().pointSizeF() + 1);
        // One row's height until the lists are filled.
        QCOMPARE(w.objectList->height(), w.objectList->minimumHeight());
    }

    // The page is never shown: texts, icons, grid cells and minimum heights are all set when the
    // panel is built and need no layout pass.
    void addObjectsGrid()
    {
        PanelPage p;
        const ThreeDViewPanelWidgets &w = p.set.panel;
        // Eighteen buttons in six rows of three, each with the cell it must stand in. The cell is
        // part of the expectation, so swapping two buttons fails even though both are still there.
        const struct {
            QPushButton *button;
            const char *text;
            int row, column;
        } expected[] = {
            {w.addGuideImageButton, "Guide Image", 0, 0}, {w.addPlaneButton, "Plane", 0, 1},
            {w.addCylinderButton, "Cylinder", 0, 2},      {w.addHorseshoeButton, "Horseshoe", 1, 0},
            {w.addBoxButton, "Box", 1, 1},                {w.addLShapeButton, "L Shape", 1, 2},
            {w.addSphereButton, "Sphere", 2, 0},          {w.addCirclePlaneButton, "Circle Plane", 2, 1},
            {w.addObjButton, "OBJ Mesh", 2, 2},           {w.addCurveButton, "Curve", 3, 0},
            {w.addDxfButton, "DXF", 3, 1},                {w.addImageButton, "Image", 3, 2},
            {w.addProjectorButton, "Projector", 4, 0},    {w.addProjectorArrayButton, "Projector Array", 4, 1},
            {w.addCameraButton, "Camera", 4, 2},          {w.addPersonButton, "Person", 5, 0},
            {w.addDistanceButton, "Distance", 5, 1},      {w.addCommentButton, "Comment", 5, 2}};
        // The grid is reached through the first button's parent, since the working set is not
        // asked for it. Every other button in the table is then looked up in this same grid.
        auto *grid = qobject_cast<QGridLayout *>(w.addGuideImageButton->parentWidget()->layout());
        QVERIFY(grid);
        for (int column = 0; column < 3; ++column)
            QCOMPARE(grid->columnStretch(column), 1);
        for (const auto &e : expected) {
            QVERIFY(e.button);
            QCOMPARE(e.button->text(), QString::fromLatin1(e.text));
            // The position comes back through pointers. The two spans are required by the call but
            // not compared.
            int row = -1, column = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(e.button), &row, &column, &rs, &cs);
            QCOMPARE(row, e.row);
            QCOMPARE(column, e.column);
            QVERIFY(!e.button->icon().isNull());
            QCOMPARE(e.button->iconSize(), QSize(20, 20));
            // Projector Array is the exception: its minimum height is 0, the value of a widget
            // that was never given one, while the others have 28.
            QCOMPARE(e.button->minimumHeight(), e.button == w.addProjectorArrayButton ? 0 : 28);
        }
        // "Create Projectors" comes with the series but stands in the Guide Image panel, without icon.
        QCOMPARE(w.createProjectorsButton->parentWidget(), static_cast<QWidget *>(p.set.selected.guideImagePanel));
        QVERIFY(w.createProjectorsButton->icon().isNull());
        QCOMPARE(w.createProjectorsButton->minimumHeight(), 28);
    }

    void selectedObjectGroup()
    {
        PanelPage p;
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        const ThreeDViewPanelWidgets &w = p.set.panel;
        const ThreeDViewSelectedObjectWidgets &s = p.set.selected;
        QVERIFY(w.objectNameEdit->text().isEmpty());
        QVERIFY(!w.objectNameEdit->isEnabled());
        QCOMPARE(w.objectNameEdit->placeholderText(), QStringLiteral("Object Name"));
        QCOMPARE(s.meshColorButton->text(), QStringLiteral("Default"));
        QVERIFY(!s.meshColorButton->isEnabled());
        // An empty style sheet means the button shows no colour of its own while its text says
        // "Default".
        QVERIFY(s.meshColorButton->styleSheet().isEmpty());
        // The label and its box are both disabled, in step with showWireframeCheck, which starts
        // unchecked.
        QVERIFY(!s.wireframeThicknessLabel->isEnabled());
        QVERIFY(!s.wireframeThicknessSpin->isEnabled());
        QCOMPARE(s.wireframeThicknessLabel->objectName(), QStringLiteral("wireframeThicknessLabel"));
        // The label must be reachable by name from the spin box's parent, so the two have to stay
        // under the same parent widget.
        QCOMPARE(s.wireframeThicknessSpin->parentWidget()->findChild<QLabel *>(QStringLiteral("wireframeThicknessLabel")),
                 s.wireframeThicknessLabel);
        QVERIFY(!w.exportSelectedObjButton->isEnabled());
        // The tools can be checked, but none is at the start: no transform tool is active until
        // one is chosen.
        for (QPushButton *tool : {s.translateButton, s.rotateButton, s.scaleButton}) {
            QVERIFY(tool->isCheckable());
            QVERIFY(!tool->isChecked());
        }
        QCOMPARE(s.transformSpaceCombo->count(), 2);
        QCOMPARE(s.transformSpaceCombo->itemData(1).toInt(), 1);
        QCOMPARE(s.transformSpaceCombo->itemText(1), QStringLiteral("World Space"));
        // The seven dimension toggles in their grid, all checked.
        auto *grid = qobject_cast<QGridLayout *>(w.dimensionToggleContainer->layout());
        QVERIFY(grid);
        QCOMPARE(grid->count(), 7);
        QCOMPARE(w.showDimensionsCheck->parentWidget(), w.dimensionToggleContainer);
        // Every spin box in the section shows no unit.
        for (QDoubleSpinBox *box : p.panel.content->findChildren<QDoubleSpinBox *>())
            QVERIFY2(box->suffix().isEmpty(), qPrintable(box->suffix()));
    }

    // One row for each spin box: its range, decimals, step and the value it shows on a new page.
    void selectedObjectRanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        // The name serves twice, as the row's tag and as the key for field(). The typed parameters
        // matter as well: Qt Test insists that the streamed type equals the column's, so a bare 0
        // or 1 has to become a double here first.
        auto row = [](const char *name, double min, double max, int decimals, double step, double value) {
            QTest::newRow(name) << QString::fromLatin1(name) << min << max << decimals << step << value;
        };
        row("object opacity", 0, 1, 2, 0.05, 1);
        row("wireframe", 1, 32, 1, 0.5, 1);
        row("uv rotate", 0, 360, 0, 1, 0);
        row("position x", -100000, 100000, 3, 0.01, 0);
        row("rotation y", -360, 360, 2, 1, 0);
        row("scale z", 0, 900, 3, 0.001, 0);
        // The value equals the minimum, as in many rows below: a QDoubleSpinBox starts at 0 and is
        // raised when its range is set, so a box nobody gave a value shows 0.1 here and 0.001 for
        // the plane width.
        row("throw ratio", 0.1, 10, 2, 0.01, 0.1);
        row("focal length", 8, 300, 1, 1, 35);
        // These figures agree with the focal length row through 2 * atan(18 / f) in degrees: 8
        // gives 132.1, 35 gives 54.4 and 300 gives 6.9. A change to one of the two rows therefore
        // calls for a look at the other.
        row("h-fov", 6.9, 132.1, 1, 0.5, 54.4);
        // Starts at 0, unlike the object opacity above, which starts at 1 over the same range.
        row("projection opacity", 0, 1, 2, 0.05, 0);
        row("ansi lumens", 1, 1000000, 0, 100, 5000);
        row("lens shift y", -100, 100, 1, 1, 0);
        row("output width", 1, 16384, 0, 1, 1);
        row("plane width", 0.001, 100, 3, 0.01, 0.001);
        row("plane radius", 0, 100, 3, 0.01, 0);
        row("plane round lines", 0, 512, 0, 1, 0);
        row("plane v lines", 0, 512, 0, 1, 0);
        row("cylinder height", 0.001, 100, 3, 0.01, 0.001);
        row("cylinder arc length", 0.001, 100, 3, 0.01, 0.001);
        row("cylinder round degree", 1, 360, 1, 0.1, 1);
        // The two cylinder counts differ at the bottom: this one may be 0, the round one below
        // starts at 1.
        row("cylinder line", 0, 512, 0, 1, 0);
        row("cylinder round line", 1, 512, 0, 1, 1);
        row("box depth", 0.001, 100, 3, 0.01, 0.001);
        row("box radius", 0, 100, 3, 0.01, 0);
        row("horseshoe radius", 0, 100, 3, 0.01, 0);
        row("horseshoe rotation z", -360, 360, 2, 1, 0);
        row("l shape width", 0.001, 100, 3, 0.01, 0.001);
        row("dome radius", 0.001, 100, 3, 0.01, 0.001);
        row("dome u", 3, 512, 0, 1, 3);
        row("dome v", 2, 512, 0, 1, 2);
        row("sphere height", 0, 100, 3, 0.01, 0);
        row("sphere u start", 0, 360, 1, 1, 0);
        row("sphere v end", 0, 180, 1, 1, 0);
        row("circle radius", 0, 100, 3, 0.01, 0);
        row("circle hole", 0, 100, 3, 0.01, 0);
        row("circle u", 3, 512, 0, 1, 3);
        row("circle v", 1, 512, 0, 1, 1);
        // Finer than the cylinder's round degree over the same range: two decimals and a step of
        // 0.01 against one decimal and 0.1.
        row("circle round degree", 1, 360, 2, 0.01, 1);
        row("person height", 0.001, 100, 3, 0.01, 0.001);
        row("curve extrude", 0, 100, 3, 0.01, 0);
        row("dxf thickness", 0, 10000, 1, 1, 0);
        row("dxf extrude", 0, 100, 3, 0.01, 0);
        row("locator 2 z", -100000, 100000, 3, 0.1, 0);
        row("font scale", 0.25, 100, 2, 0.05, 1);
    }
    void selectedObjectRanges()
    {
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(double, value);
        // A fresh page for every row, so the value read is the starting one. It is not shown, as a
        // box's range and value do not depend on its layout.
        PanelPage p;
        QDoubleSpinBox *box = field(p.set, name);
        QVERIFY(box);
        // QCOMPARE allows doubles a small relative error, which leaves no room around zero: where
        // a row says 0, only exactly 0 passes.
        QCOMPARE(box->minimum(), minimum);
        QCOMPARE(box->maximum(), maximum);
        // The decimals also shape the bounds, because QDoubleSpinBox rounds its range to them: a
        // minimum of 0.001 needs all three, and with two it would turn into 0.
        QCOMPARE(box->decimals(), decimals);
        QCOMPARE(box->singleStep(), step);
        QCOMPARE(box->value(), value);
        // With keyboard tracking off, valueChanged waits for Return or loss of focus.
        // metreFieldClampsToItsRange() tries this out with real key presses.
        QVERIFY(!box->keyboardTracking());
        QVERIFY(box->suffix().isEmpty());
        QCOMPARE(box->minimumHeight(), 28);
    }

    void metreFieldClampsToItsRange()
    {
        PanelPage p;
        // Object panels start hidden, and a widget inside a hidden one cannot take the keyboard
        // focus that is needed below.
        p.set.selected.planePanel->show();
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QApplication::setActiveWindow(&p.page);
        // Activation arrives through the window system some time after the call, so the check is
        // repeated until it holds or times out.
        QTRY_VERIFY(p.page.isActiveWindow());
        QDoubleSpinBox *width = p.set.selected.planeWidthSpin;
        // Values set from code are clamped, not refused: 150 becomes 100, and 0 becomes the
        // minimum of 0.001.
        width->setValue(150);
        QCOMPARE(width->value(), 100.0);
        width->setValue(0);
        QCOMPARE(width->value(), 0.001);

        // Created after the two setValue() calls, so their signals are not in the count.
        QSignalSpy committed(width, &QDoubleSpinBox::valueChanged);
        width->setFocus();
        QLineEdit *edit = width->findChild<QLineEdit *>();
        // Either widget may report the focus, since a spin box and its inner line edit share it.
        QTRY_VERIFY(edit->hasFocus() || width->hasFocus());
        // Selecting everything first makes the typed text replace the old value instead of being
        // inserted into it.
        auto type = [&](const QString &text) {
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        type(QStringLiteral("12.5"));
        QCOMPARE(committed.count(), 0); // no commit per keystroke
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(width->value(), 12.5);
        QCOMPARE(committed.count(), 1);
        // Typing past the maximum: the digit that would pass 100 m is refused.
        type(QStringLiteral("150"));
        // Only the upper bound is checked. The test passes if the last digit is refused, leaving
        // 15, and it would also pass if the value were clamped to 100.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(width->value() <= 100.0);
    }

    void projectorPanel()
    {
        PanelPage p;
        // Shown by hand in place of selecting a projector, so the rows inside are seen as the
        // builder left them.
        p.set.selected.projectorPanel->show();
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        const ThreeDViewPanelWidgets &w = p.set.panel;
        const ThreeDViewSelectedObjectWidgets &s = p.set.selected;

        QCOMPARE(w.projectorDefaultColorButton->text(), QStringLiteral("Default"));
        QVERIFY(!w.projectorDefaultColorButton->isEnabled());
        QCOMPARE(w.projectorDefaultColorButton->minimumHeight(), 26);
        QCOMPARE(s.horizontalFovSpin->objectName(), QStringLiteral("cameraHorizontalFovInput"));
        QCOMPARE(s.horizontalFovSpin->value(), 54.4);
        QCOMPARE(s.horizontalFovSpin->minimumWidth(), 70);
        QCOMPARE(s.horizontalFovSpin->maximumWidth(), 88);

        // These rows start hidden one by one, even though the panel around them is shown. The two
        // casts give the braced list a single element type, without which the loop would not
        // compile.
        for (QWidget *hidden : {s.throwRatioRow, s.cameraOpticsRow, s.viewOutputNameRow, s.presetRow, s.lensShiftRow,
                                s.outputSizeRow, s.projectionFilePathRow, s.projectionSpoutSenderRow,
                                s.projectionSpoutGpuRow, s.projectionNdiSourceRow, s.heatmapLegendRow,
                                s.brightnessLegendRow, static_cast<QWidget *>(s.viewMeshServerGroup),
                                static_cast<QWidget *>(s.exportCameraUvLutButton)})
            QVERIFY(hidden->isHidden());
        // The legend rows are found again by name and show exactly while their check box is checked.
        QCOMPARE(p.page.findChild<QWidget *>(QStringLiteral("projectorHeatmapLegendRow")), s.heatmapLegendRow);
        QCOMPARE(p.page.findChild<QWidget *>(QStringLiteral("projectorBrightnessLegendRow")), s.brightnessLegendRow);
        // Compared with the check box instead of a fixed value, so the pair must agree whichever
        // way the default is set.
        QCOMPARE(s.heatmapLegendRow->isHidden(), !w.pixelSizeCheck->isChecked());
        QCOMPARE(s.brightnessLegendRow->isHidden(), !w.brightnessCheck->isChecked());

        QCOMPARE(s.exportViewMeshToServerButton->text(), QStringLiteral("Export View Mesh (Tarvolent) (Ctrl+Shift+M)"));
        QVERIFY(s.exportViewMeshToServerButton->toolTip().contains(QStringLiteral("Ctrl+Shift+M")));
        for (QPushButton *accent : {s.projectorCalibrationButton, s.exportViewMeshToServerButton, s.exportViewMeshButton,
                                    s.exportCameraUvLutButton, s.exportProjectorSceneButton}) {
            QVERIFY(!accent->isEnabled());
            QVERIFY(accent->styleSheet().contains(QStringLiteral("#243b64")));
        }
        QVERIFY(!s.viewMeshServerGroup->isEnabled());
        QCOMPARE(s.viewMeshServerAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.viewMeshPlayerAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.viewMeshWarpSpin->minimum(), 1);
        QCOMPARE(s.viewMeshWarpSpin->maximum(), 8);
        QCOMPARE(s.viewMeshWarpSpin->width(), 82);
        QVERIFY(!w.viewOutputNameEdit->isEnabled());
        QCOMPARE(w.viewOutputNameEdit->placeholderText(), QStringLiteral("Auto"));
        QCOMPARE(w.projectionFilePathEdit->placeholderText(), QStringLiteral("No projection file"));
        QVERIFY(!w.projectionFileBrowseButton->isEnabled());
        QCOMPARE(w.projectionFileBrowseButton->width(), 34);
    }

    // The title is what the test finds the panel by, so it must equal the group's title exactly.
    // Dome has two texture layers but no "Create Guide Image" button, so the two columns do not
    // follow from each other.
    void objectPanelsAndTextureHosts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("layers"); // 0: no texture host
        QTest::addColumn<int>("guideImageButtons");
        QTest::newRow("Image") << "Image" << 1 << 0;
        QTest::newRow("OBJ") << "OBJ" << 2 << 1;
        QTest::newRow("DXF Settings") << "DXF Settings" << 1 << 0;
        QTest::newRow("Guide Image") << "Guide Image" << 2 << 0;
        QTest::newRow("Projector") << "Projector" << 0 << 0;
        QTest::newRow("Plane") << "Plane" << 2 << 1;
        QTest::newRow("Cylinder") << "Cylinder" << 2 << 1;
        QTest::newRow("Box") << "Box" << 2 << 1;
        QTest::newRow("Horseshoe") << "Horseshoe" << 2 << 1;
        QTest::newRow("L Shape") << "L Shape" << 2 << 1;
        QTest::newRow("Dome") << "Dome" << 2 << 0;
        QTest::newRow("Sphere") << "Sphere" << 2 << 1;
        QTest::newRow("Circle Plane") << "Circle Plane" << 2 << 1;
        QTest::newRow("Person") << "Person" << 0 << 0;
        QTest::newRow("Curve Settings") << "Curve Settings" << 2 << 1;
        QTest::newRow("Dimension") << "Dimension" << 0 << 0;
        QTest::newRow("Comment") << "Comment" << 0 << 0;
    }
    void objectPanelsAndTextureHosts()
    {
        QFETCH(QString, title);
        QFETCH(int, layers);
        QFETCH(int, guideImageButtons);
        PanelPage p;
        QGroupBox *panel = nullptr;
        for (QGroupBox *candidate : p.objectPanels())
            if (candidate->title() == title)
                panel = candidate;
        QVERIFY(panel);
        // The search goes through all levels of the panel. A host that appeared twice would fail
        // the size check, as would one in a panel listed with 0 layers.
        const QList<QWidget *> hosts = panel->findChildren<QWidget *>(QStringLiteral("lazyTextureSourceHost"));
        QCOMPARE(hosts.size(), layers > 0 ? 1 : 0);
        if (layers > 0) {
            QWidget *host = hosts.first();
            QCOMPARE(host->property("textureLayerCount"), QVariant(layers));
            // The host is a placeholder at this stage: it knows its number of layers, but the
            // controls for them have not been created.
            QCOMPARE(host->property("textureControlsCreated"), QVariant(false));
            QCOMPARE(host->layout()->contentsMargins(), QMargins());
            QCOMPARE(host->layout()->spacing(), 4);
            // The host is the panel's last entry and holds nothing until its kind is selected.
            QLayout *layout = panel->layout();
            QCOMPARE(layout->itemAt(layout->count() - 1)->widget(), host);
            QCOMPARE(host->layout()->count(), 0);
        }
        int buttons = 0;
        // Counted, not just looked for, so that a button added twice fails too.
        for (QPushButton *button : panel->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Create Guide Image"))
                ++buttons;
        QCOMPARE(buttons, guideImageButtons);
    }

    void objectPanelButtonsRunTheirCommands()
    {
        PanelPage p;
        // Clicks every button in the panel that has this text. click() works on a hidden button
        // but does nothing on a disabled one, so the page need not be shown, while a disabled
        // button would leave its counter at 0.
        auto clickIn = [](QGroupBox *panel, const QString &text) {
            for (QPushButton *button : panel->findChildren<QPushButton *>())
                if (button->text() == text)
                    button->click();
        };
        // One click on the plane's button and two on the cylinder's, whose texts are the same: if
        // their commands were exchanged, the counters would read 2 and 1 instead of 1 and 2.
        clickIn(p.set.selected.planePanel, QStringLiteral("Create Projectors"));
        clickIn(p.set.selected.cylinderPanel, QStringLiteral("Create Projectors"));
        clickIn(p.set.selected.cylinderPanel, QStringLiteral("Create Projectors"));
        clickIn(p.set.selected.spherePanel, QStringLiteral("Create Guide Image"));
        QCOMPARE(p.planeProjectorClicks, 1);
        QCOMPARE(p.cylinderProjectorClicks, 2);
        QCOMPARE(p.guideImageClicks, 1);

        // Without commands the buttons are there and do nothing.
        ThreeDViewTab page;
        ThreeDViewWorkingSet set;
        // Default commands, with none of the three set. There is no counter to compare: the test
        // passes by getting through both clicks.
        buildThreeDViewOptionPanel(&page, &set, {});
        clickIn(set.selected.planePanel, QStringLiteral("Create Projectors"));
        clickIn(set.selected.boxPanel, QStringLiteral("Create Guide Image"));
    }

    void screenshot()
    {
        // In the program's own look (last test: the style stays set), with every object
        // panel shown at once, so that one picture holds the whole panel.
        QApplication::setStyle(new TarvolentSpinBoxStyle);
        // Style and palette are set before either page is built, so both pictures show them from
        // the start. The application takes ownership of the style object.
        applyDarkPalette();
        PanelPage p;
        for (QGroupBox *panel : p.objectPanels())
            panel->show();
        // These rows are hidden in their own right, so showing the projector panel does not bring
        // them up.
        p.set.selected.cameraOpticsRow->show();
        p.set.selected.heatmapLegendRow->show();
        p.set.selected.brightnessLegendRow->show();
        p.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QCOMPARE(p.panel.area->width(), 450);
        QWidget *content = p.panel.content;
        // Grabs the content widget itself, so parts scrolled out of view are in the picture.
        // expandedTo() takes the larger value in each direction: a hint of 420 x 5000 and a size
        // of 436 x 4800 give 436 x 5000.
        const QImage image = content->grab(QRect(QPoint(0, 0), content->sizeHint().expandedTo(content->size()))).toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(artifactDirectory()).filePath(QStringLiteral("threedview-panel.png"))));
        // A second, untouched page for the other picture: the whole page with its filler, and the
        // object panels still hidden.
        PanelPage initial;
        initial.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&initial.page));
        QVERIFY(initial.page.grab().save(QDir(artifactDirectory()).filePath(QStringLiteral("threedview-panel-initial.png"))));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestThreeDViewPanel)
#include "tst_threedviewpanel.moc"
