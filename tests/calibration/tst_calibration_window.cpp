// The calibration window as a frame under Xvfb: its options and their clamps, what it
// hands its owner, the projector and target choosers, the automatic apply on opening, and
// the window after it was cut loose from its scene.
#include "calibration_window_fixture.h"

#include "platform/gpu/GpuDevice.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

using namespace calibration_window_test;

namespace {

// The window's boxes that take a typed number, by the names the tables give them.
QAbstractSpinBox *numberBox(const Window &window, const QString &field)
{
    // The table is built on each call because the boxes belong to the window passed in. A name
    // that is not listed yields a null pointer, so callers check the result; a misspelt field in a
    // data table then fails there instead of crashing.
    const QHash<QString, QAbstractSpinBox *> boxes = {
        {QStringLiteral("output width"), window.outputWidthBox},  {QStringLiteral("output height"), window.outputHeightBox},
        {QStringLiteral("vertex size"), window.vertexSizeBox},    {QStringLiteral("marker size"), window.markerSizeBox},
        {QStringLiteral("u scale"), window.uvLutScaleBox},        {QStringLiteral("edge feather"), window.uvLutEdgeFeatherBox}};
    return boxes.value(field);
}

} // namespace

// BoxScene supplies a scene with a box and a projector; Session adds a window on top of one. The
// window queues its automatic apply through the event loop, so tests either wait for it to finish
// or give it time to show that it does not happen. Callbacks capture locals by reference and the
// window reports once more while closing, so what they write to must be declared before the window
// or the callback taken off first.
class CalibrationWindowTest : public QObject {
    Q_OBJECT

public:
    // Qt Test calls a static initMain before it creates the application object, which is the last
    // moment for settings the application reads at its start. It is public because the main
    // function calls it, and no slot, so it does not run as a test.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void windowFrame();
    void columnFitsAndPanesGrow();
    void optionClamps_data();
    void optionClamps();
    void optionsReachTheOwner();
    void solveOptionTexts_data();
    void solveOptionTexts();
    void solveOptionsRequestApplies();
    void projectorChoices();
    void targetChoices();
    void applyOnOpening_data();
    void applyOnOpening();
    void objectChangesOfOtherObjects();
    void enterTakesTheBoxValueOnly_data();
    void enterTakesTheBoxValueOnly();
    void typedValueIsStoredOnceWhole_data();
    void typedValueIsStoredOnceWhole();
    void withoutAScene();
    void detachedWindow();
};

void CalibrationWindowTest::windowFrame()
{
    BoxScene s;
    Window window(s.scene.get(), {}, nullptr, s.projector);
    QCOMPARE(window.windowTitle(), QStringLiteral("Projector Calibration"));
    QVERIFY(window.isWindow());
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The type is compared as a whole: Qt::Tool is made of several bits that other window types
    // share, so testing with & could match a window that is none.
    QVERIFY(window.windowType() != Qt::Tool);
    // Closing this window must not count towards ending the application when the last window
    // closes.
    QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(window.isSizeGripEnabled());
    QCOMPARE(window.size(), QSize(1180, 760));
    QCOMPARE(window.projectorName(), QStringLiteral("Stage Left"));
    // The projector was given by index, so the chooser is locked to it.
    QVERIFY(!window.projectorList->isEnabled());
    QCOMPARE(window.targetIndex(), s.box);
    QCOMPARE(window.table->columnCount(), 7);
    QCOMPARE(window.table->horizontalHeaderItem(5)->text(), QStringLiteral("IX"));
    QCOMPARE(window.table->horizontalHeaderItem(0)->toolTip(), QStringLiteral("Use this point for calibration"));
    QCOMPARE(window.calibrateButton->text(), QStringLiteral("Calibrate Projector"));
    // No points are matched yet, and the button waits for six.
    QVERIFY(!window.calibrateButton->isEnabled());
    // Export and Update LUT wait for the owner's callbacks.
    QVERIFY(!window.exportLutButton->isEnabled());
    window.setExportUvLutCallback([] {});
    QVERIFY(window.exportLutButton->isEnabled());
    QVERIFY(!window.updateLutButton->isEnabled());
    window.setUpdateUvLutCallback([] {});
    QVERIFY(window.updateLutButton->isEnabled());
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Click wireframe vertices, then click matching real points. Need 6 or more. Current: 0"));

    // The focus is settled when the window is shown and events have run, so the check retries. The
    // cast is there because the comparison needs both sides to have the same type.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.focusWidget(), static_cast<QWidget *>(window.pointView));
}

// At its first size every row of the left column is shown whole (the column never scrolls
// sideways), and a larger window gives the point view and its panes the room.
void CalibrationWindowTest::columnFitsAndPanesGrow()
{
    BoxScene s;
    Window window(s.scene.get(), {}, nullptr, s.projector);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *scroll = window.findChild<QScrollArea *>();
    QVERIFY(scroll && scroll->widget());
    // The layout gets its sizes from events that may arrive after the window is exposed; before
    // that the widths mean nothing.
    QTRY_VERIFY(scroll->widget()->width() > 0);
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("%1 of %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
    // The first check compares the given width, which a layout may have squeezed. This one asks
    // for the width the rows need at least, so cut-off labels are caught as well.
    QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());

    // Both sizes are copied before the resize, since the view and its panes change in place.
    const QSize view = window.pointView->size();
    const QRectF pane = window.pointView->paneRects().projector;
    window.resize(window.width() + 400, window.height() + 300);
    // The point view must take the full 400 px, which means the left column keeps its width. A
    // pane is one part of the view, so it is asked for just over 100 px more.
    QTRY_VERIFY(window.pointView->width() >= view.width() + 400);
    QVERIFY(window.pointView->height() >= view.height() + 300);
    QVERIFY(window.pointView->paneRects().projector.width() > pane.width() + 100);
}

void CalibrationWindowTest::optionClamps_data()
{
    QTest::addColumn<int>("circle");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("feather");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("shownCircle");
    QTest::addColumn<int>("shownVertex");
    QTest::addColumn<double>("shownScale");
    QTest::addColumn<double>("shownFeather");
    QTest::addColumn<QString>("shownSamples");
    QTest::addColumn<int>("reportedSamples");
    // The marker size 0 rises to 1 and the vertex size 100 drops to 64. One sample means no
    // anti-aliasing and shows as Off.
    QTest::newRow("sizes below and above") << 0 << 100 << 1.0 << 0.0 << 1 << 1 << 64 << 1.0 << 0.0 << "Off" << 1;
    QTest::newRow("U scale 12") << 7 << 4 << 12.0 << 0.0 << 2 << 7 << 4 << 10.0 << 0.0 << "2x" << 2;
    QTest::newRow("negative scale and feather 9") << 7 << 4 << -1.0 << 9.0 << 4 << 7 << 4 << 0.0 << 8.0 << "4x" << 4;
    // 3 lies inside the range but is not one of the choices, so the list falls back to Off and 1
    // is reported. In the next row 9 is first cut to 4, which is a choice, so it shows as 4x and
    // not as Off.
    QTest::newRow("AA 3 shows Off") << 7 << 4 << 1.0 << 0.5 << 3 << 7 << 4 << 1.0 << 0.5 << "Off" << 1;
    QTest::newRow("AA 9 clamps to 4x") << 7 << 4 << 1.0 << 0.0 << 9 << 7 << 4 << 1.0 << 0.0 << "4x" << 4;
}

void CalibrationWindowTest::optionClamps()
{
    QFETCH(int, circle);
    QFETCH(int, vertex);
    QFETCH(double, scale);
    QFETCH(double, feather);
    QFETCH(int, samples);
    BoxScene s;
    GuideProjectorCalibrationSettings settings;
    settings.circleSize = circle;
    settings.vertexSize = vertex;
    settings.uvLutScale = scale;
    settings.uvLutEdgeFeatherPx = feather;
    settings.uvLutAaSamples = samples;
    // These four values have no box among those checked here. They differ from the defaults so
    // that the end of the test can tell which are dropped, mode and name, and which come back
    // unchanged, address and number.
    settings.outputMode = 2;
    settings.outputName = QStringLiteral("Stored");
    settings.serverIp = QStringLiteral("10.1.2.3");
    settings.warpEditorNumber = 5;
    QList<GuideProjectorCalibrationSettings> reported; // outlives the window, which reports when it closes
    Window window(s.scene.get(), settings, nullptr, s.projector);
    // QTEST compares with the data column of that name in the current row, so the expected columns
    // need no QFETCH.
    QTEST(window.markerSizeBox->value(), "shownCircle");
    QTEST(window.vertexSizeBox->value(), "shownVertex");
    QTEST(window.uvLutScaleBox->value(), "shownScale");
    QTEST(window.uvLutEdgeFeatherBox->value(), "shownFeather");
    QTEST(window.uvLutAaSamplesList->currentText(), "shownSamples");
    QCOMPARE(window.pointView->markerSize(), double(window.markerSizeBox->value()));

    // The callback is set after the window is built, so the list holds just what the commit
    // reports, and a second report would show in its size.
    window.setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &r) { reported << r; });
    window.commitSettings();
    QCOMPARE(reported.size(), 1);
    const GuideProjectorCalibrationSettings &r = reported.front();
    QTEST(r.circleSize, "shownCircle");
    QTEST(r.vertexSize, "shownVertex");
    QTEST(r.uvLutScale, "shownScale");
    QTEST(r.uvLutEdgeFeatherPx, "shownFeather");
    QTEST(r.uvLutAaSamples, "reportedSamples");
    // The output choice is the projector's; the endpoint fields pass through.
    QCOMPARE(r.outputMode, 0);
    QVERIFY(r.outputName.isEmpty());
    QCOMPARE(r.serverIp, QStringLiteral("10.1.2.3"));
    QCOMPARE(r.warpEditorNumber, 5);
}

void CalibrationWindowTest::optionsReachTheOwner()
{
    BoxScene s;
    GuideProjectorCalibrationSettings settings;
    settings.projectorShowShading = true;
    QList<GuideProjectorCalibrationSettings> reported;
    // The window is held by pointer so that it can be closed in the middle of the test and the
    // report made on closing can be examined.
    auto window = std::make_unique<Window>(s.scene.get(), settings, nullptr, s.projector);
    QVERIFY(window->projectorShadeBox->isChecked());
    QVERIFY(window->pointView->projectedShaded());
    QVERIFY(!window->pointView->wireframeShaded());
    window->setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &r) { reported << r; });

    // Each change below has to arrive twice: in the owner's report at once and, where it affects
    // the drawing, in the point view.
    window->wireframeShadeBox->setChecked(true);
    QCOMPARE(reported.size(), 1);
    QVERIFY(reported.back().wireframeShowShading);
    QVERIFY(window->pointView->wireframeShaded());
    window->vertexSizeBox->setValue(9);
    QCOMPARE(reported.back().vertexSize, 9);
    QCOMPARE(window->pointView->vertexSize(), 9.0);
    // The list holds Off, 2x and 4x, so entry 2 stands for four samples.
    window->uvLutAaSamplesList->setCurrentIndex(2);
    QCOMPARE(reported.back().uvLutAaSamples, 4);
    window->uvLutScaleBox->setValue(2.5);
    QCOMPARE(reported.back().uvLutScale, 2.5);
    // Changing the output size is no option.
    const qsizetype before = reported.size();
    window->outputWidthBox->setValue(1280);
    QCOMPARE(reported.size(), before);
    // The window never writes its options into the projector itself.
    QVERIFY(!s.scene->object(s.projector).hasCalibrationSettings);

    // Closing hands over the final options once more.
    window.reset();
    // One report and no more on closing, even though the last change had already been reported.
    QCOMPARE(reported.size(), before + 1);
    QVERIFY(reported.back().wireframeShowShading);
}

void CalibrationWindowTest::solveOptionTexts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("offText");
    QTest::addColumn<QString>("onText");
    QTest::newRow("apply") << "apply" << "3D View projector update is off. Calibration preview will update without "
                                        "changing the projector object."
                           << "3D View projector update is on.";
    QTest::newRow("throw") << "throw" << "Throw Ratio is fixed to the current projector value."
                           << "Throw Ratio will be adjusted by calibration.";
    QTest::newRow("lens") << "lens" << "Lens Shift X/Y is fixed to the current projector values."
                          << "Lens Shift X/Y will be adjusted by calibration.";
}

void CalibrationWindowTest::solveOptionTexts()
{
    QFETCH(QString, box);
    QFETCH(QString, offText);
    QFETCH(QString, onText);
    BoxScene s;
    QList<GuideProjectorCalibrationSettings> reported;
    Window window(s.scene.get(), {}, nullptr, s.projector);
    // A name other than apply or throw selects the lens shift box, so a new row in the table needs
    // its own branch here.
    QCheckBox *check = box == QLatin1String("apply")   ? window.projectorUpdateBox
                       : box == QLatin1String("throw") ? window.autoThrowRatioBox
                                                       : window.autoLensShiftBox;
    window.setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &r) { reported << r; });
    // The options start switched on. Were the box already off, setChecked would change nothing, no
    // text would be set and the count of 1 below would fail.
    check->setChecked(false);
    QCOMPARE(window.statusLabel->text(), offText);
    QCOMPARE(reported.size(), 1);
    check->setChecked(true);
    QCOMPARE(window.statusLabel->text(), onText);
    QCOMPARE(reported.size(), 2);
}

void CalibrationWindowTest::solveOptionsRequestApplies()
{
    BoxScene s;
    // Six is the smallest number of matches that can be solved, so the window has something to
    // apply as soon as it opens.
    QVERIFY(s.scene->setProjectorCalibrationMatches(s.projector, s.box, QSize(1920, 1200), s.truthMatches(6), false));
    Window window(s.scene.get(), {}, nullptr, s.projector);
    QCOMPARE(window.usableMatchCount(), 6);
    // The queued apply writes its own text into the status line. It must be over first, or it
    // could replace the texts checked below.
    QTRY_VERIFY(window.calibrationApplied()); // the apply on opening

    // Turning the projector update off asks for nothing: its own text stays.
    window.projectorUpdateBox->setChecked(false);
    QVERIFY(window.statusLabel->text().startsWith(QStringLiteral("3D View projector update is off.")));
    // Turning a solve option off solves again at once, with the option's word in the text; with
    // the update off, only the preview took it.
    window.autoThrowRatioBox->setChecked(false);
    QVERIFY2(window.statusLabel->text().startsWith(QStringLiteral("Auto calibration preview updated; the 3D View "
                                                                  "projector is unchanged")),
             qPrintable(window.statusLabel->text()));
    // One text reports both options: the throw ratio is now marked as fixed, while the lens shift,
    // which was left on, is still adjusted.
    QVERIFY(window.statusLabel->text().contains(QStringLiteral("(fixed), H-FOV")));
    QVERIFY(window.statusLabel->text().endsWith(QStringLiteral("Lens Shift: adjusted")));
}

void CalibrationWindowTest::projectorChoices()
{
    CalibrationScene scene;
    // The order of creation fixes the indices: Box 0, first 1, hidden 2, Other 3, second 4, solo
    // 5. The labels checked below depend on them, so an object added in between changes the
    // expected texts.
    scene.addBox(QStringLiteral("Box"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    const int first = scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0);
    scene.object(first).name = QStringLiteral("Twin");
    const int hidden = scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0);
    scene.object(hidden).name = QStringLiteral("Twin");
    scene.object(hidden).visible = false;
    scene.addBox(QStringLiteral("Other"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    const int second = scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0);
    scene.object(second).name = QStringLiteral("Twin");
    const int solo = scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0);
    scene.object(solo).name = QStringLiteral("Solo");
    QCOMPARE(second, 4);

    Window window(&scene, {}, nullptr, second);
    QStringList texts;
    for (int i = 0; i < window.projectorList->count(); ++i)
        texts << window.projectorList->itemText(i);
    // A name used more than once gets its scene position, index plus one: 1 gives #2 and 4 gives
    // #5. The hidden Twin at index 2 is left out without closing the gap in the numbers, and Solo
    // is unique and needs none.
    QCOMPARE(texts, (QStringList{QStringLiteral("Twin  #2"), QStringLiteral("Twin  #5"), QStringLiteral("Solo")}));
    // This is the index in the scene, 4, and not the row in the list, which is 1.
    QCOMPARE(window.projectorIndex(), second);
    QCOMPARE(window.projectorName(), QStringLiteral("Twin  #5"));

    // A fixed index that is no visible projector falls back to the first one, still fixed.
    Window fallback(&scene, {}, nullptr, hidden);
    QCOMPARE(fallback.projectorIndex(), first);
    QVERIFY(!fallback.projectorList->isEnabled());

    // Without a fixed index the user chooses; the current object is the first choice.
    scene.setSelection({solo}, solo);
    // With -1 nothing is fixed. The current object is the last of the three entries, so this
    // choice cannot be mistaken for a fallback to the first one.
    Window free(&scene, {}, nullptr, -1);
    QVERIFY(free.projectorList->isEnabled());
    QCOMPARE(free.projectorIndex(), solo);
}

void CalibrationWindowTest::targetChoices()
{
    BoxScene s;
    CalibrationScene &scene = *s.scene;
    scene.addBox(QStringLiteral("Second"), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    const int second = scene.objectCount() - 1;
    // From here on come objects that must not be offered as targets: a hidden box, a camera and
    // another projector.
    scene.addBox(QStringLiteral("Hidden"), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    scene.object(scene.objectCount() - 1).visible = false;
    scene.addCamera(QStringLiteral("Camera"), 200, 100, D3D11SceneWidget::CameraSourceCode);
    scene.addTestProjector(0, 0, 4, 0, 0, 0, 1.5f, 0, 0);

    {
        Window window(&scene, {}, nullptr, s.projector);
        QStringList texts;
        for (int i = 0; i < window.targetList->count(); ++i)
            texts << window.targetList->itemText(i);
        // The two visible boxes remain, in scene order, and without stored matches the first one
        // is chosen.
        QCOMPARE(texts, (QStringList{QStringLiteral("Box"), QStringLiteral("Second")}));
        QCOMPARE(window.targetIndex(), s.box);
    }
    // A target with stored matches wins over the first item and over the previous choice.
    ProjectorCalibrationMatch match;
    // One match is enough to make the target win, far fewer than a solve would need. Nothing but
    // its target and label is filled in, and it still takes up a row in the table.
    match.targetIndex = second;
    match.vertexLabel = QStringLiteral("V1");
    QVERIFY(scene.setProjectorCalibrationMatches(s.projector, second, QSize(1920, 1200), {match}, false));
    Window window(&scene, {}, nullptr, s.projector);
    QCOMPARE(window.targetIndex(), second);
    QCOMPARE(window.table->rowCount(), 1);
    // Entry 0 is the Box, which has no matches, so the table empties. Filling the list again then
    // goes back to Second, although the user had just picked the Box.
    window.targetList->setCurrentIndex(0);
    QCOMPARE(window.table->rowCount(), 0);
    window.populateTargetList();
    QCOMPARE(window.targetIndex(), second);
}

void CalibrationWindowTest::applyOnOpening_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("applied");
    // Five and six are the two sides of the limit, so a shift of the threshold by one in either
    // direction fails a row.
    QTest::newRow("five matches") << 5 << false;
    QTest::newRow("six matches") << 6 << true;
}

void CalibrationWindowTest::applyOnOpening()
{
    QFETCH(int, stored);
    QFETCH(bool, applied);
    BoxScene s;
    QVERIFY(s.scene->setProjectorCalibrationMatches(s.projector, s.box, QSize(1920, 1200), s.truthMatches(stored),
                                                    false));
    const float startX = s.scene->object(s.projector).positionX;
    Window window(s.scene.get(), {}, nullptr, s.projector);
    QCOMPARE(window.usableMatchCount(), stored);
    QVERIFY(!window.calibrationApplied()); // not yet: the apply waits for the event loop
    // A fixed wait and not a retry, because the five-match row has to show that nothing happens; a
    // retry would be content at once.
    QTest::qWait(50);
    QCOMPARE(window.calibrationApplied(), applied);
    // The button follows the same limit as the automatic apply, so with five matches neither way
    // to a solve is open.
    QCOMPARE(window.calibrateButton->isEnabled(), applied);
    if (applied) {
        QVERIFY(window.statusLabel->text().startsWith(QStringLiteral("Auto Calibration applied.")));
        QVERIFY(std::abs(s.scene->object(s.projector).positionX - kTruth.x) < 0.01f);
    } else {
        // Exact equality is right here: the position must not have been written, so no rounding
        // can come in.
        QCOMPARE(s.scene->object(s.projector).positionX, startX);
        QCOMPARE(window.statusLabel->text(), QStringLiteral("Click wireframe vertices, then click matching real "
                                                            "points. Need 6 or more. Current: 5"));
    }
}

void CalibrationWindowTest::objectChangesOfOtherObjects()
{
    BoxScene s;
    s.scene->addBox(QStringLiteral("Second"), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    Window window(s.scene.get(), {}, nullptr, s.projector);
    const int revision = window.pointView->surfaceRevision();
    // The last object is the second box, which is not the window's target. It, the index -1 and
    // the projector itself must each be turned down, and the unchanged revision shows that the
    // drawn surface was not built again for them.
    QVERIFY(!window.handleObjectChanged(s.scene->objectCount() - 1));
    QVERIFY(!window.handleObjectChanged(-1));
    QVERIFY(!window.handleObjectChanged(s.projector));
    QCOMPARE(window.pointView->surfaceRevision(), revision);
}

void CalibrationWindowTest::enterTakesTheBoxValueOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("update"); // "Apply Calibration to 3D View Projector"
    // The size rows keep the projector update on and the others switch it off. With the update
    // off, an Enter that solved and wrote the projector would go against the option, which is what
    // the pose comparison looks for.
    QTest::newRow("output width 3840, the rows found at 1920") << "output width" << "3840" << true;
    QTest::newRow("output height 2160, the rows found at 1200") << "output height" << "2160" << true;
    QTest::newRow("vertex size, projector update off") << "vertex size" << "9" << false;
    QTest::newRow("marker size, projector update off") << "marker size" << "12" << false;
    QTest::newRow("UV LUT U scale, projector update off") << "u scale" << "2.5" << false;
    QTest::newRow("edge feather, projector update off") << "edge feather" << "1.25" << false;
    // No box belongs to this row: the key goes to the table itself, and there is nothing to type.
    QTest::newRow("a row of the table, projector update off") << "table" << QString() << false;
}

// Enter in a box takes the box's value and does nothing else: it is not a click of Calibrate
// Projector, which solves and writes the projector whatever the update option says.
void CalibrationWindowTest::enterTakesTheBoxValueOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, update);
    GuideProjectorCalibrationSettings settings;
    settings.projectorUpdate = update;
    Session s(settings);
    s.window->show();
    s.window->activateWindow();
    // Keyboard focus needs an active window; without it the focus wait further down would run out.
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    QVERIFY(!s.window->calibrateButton->isDefault()); // nor drawn as the one Enter would click
    s.placeRows(8);
    // The bad row makes the stored rows disagree with the true pose. A solve started by Enter
    // would therefore work on different points than those the truth gives, instead of landing on a
    // perfect fit.
    s.window->setRowImagePoint(3, s.truth[3] + QPointF(20, 0), true); // a row clicked 20 px off
    // The queued apply has to be finished before the state is taken, or its own change would look
    // like one made by Enter.
    QTRY_VERIFY(!s.window->autoApplyPending);
    D3D11SceneWidget::TransformState before;
    QVERIFY(s.box.scene->projectorTransformState(s.box.projector, &before));
    const int undoDepth = s.box.scene->undoCount();

    QWidget *target = field == QLatin1String("table") ? static_cast<QWidget *>(s.window->table)
                                                      : numberBox(*s.window, field);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    if (auto *box = qobject_cast<QAbstractSpinBox *>(target)) {
        // Typing replaces the selected text. Without the selection the digits would be added to
        // the old number.
        box->selectAll();
        QTest::keyClicks(box, typed);
    } else {
        s.window->table->setCurrentCell(2, Window::IxColumn);
    }
    {
        // A solve far off would ask first; nobody is there to say yes.
        MessageBoxAnswerer no(QMessageBox::No);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::qWait(40);
        QCOMPARE(no.boxes.size(), 0);
    }
    D3D11SceneWidget::TransformState after;
    QVERIFY(s.box.scene->projectorTransformState(s.box.projector, &after));
    // The tolerance is 0, so the pose has to be unchanged to the last bit. A new solve that ended
    // nearly in the same place would still be noticed.
    QVERIFY2(poseMismatch(after, before, 0.0f).isEmpty(), qPrintable(poseMismatch(after, before, 0.0f)));

    // The box holds what was typed, and that value went where the box's own change sends it.
    if (auto *spin = qobject_cast<QSpinBox *>(target))
        QCOMPARE(spin->value(), typed.toInt());
    else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(target))
        QCOMPARE(decimal->value(), typed.toDouble());
    const QSize stored = s.box.scene->projectorCalibrationImageSize(s.box.projector);
    // Each size box changes its own side: 3840 goes with the old height 1200, and 2160 with the
    // old width 1920. The aspect is not kept.
    if (field == QLatin1String("output width")) {
        QCOMPARE(stored, QSize(3840, 1200));
    } else if (field == QLatin1String("output height")) {
        QCOMPARE(stored, QSize(1920, 2160));
    } else {
        QCOMPARE(stored, QSize(1920, 1200));
        QCOMPARE(s.box.scene->undoCount(), undoDepth);
    }
    if (field == QLatin1String("vertex size"))
        QCOMPARE(s.window->calibrationSettings().vertexSize, 9);
    // This is the opening of the text for a manual solve. The automatic one begins with "Auto
    // Calibration applied.", so it does not match here.
    QVERIFY2(!s.status().startsWith(QStringLiteral("Calibration applied.")), qPrintable(s.status()));
}

void CalibrationWindowTest::typedValueIsStoredOnceWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("output width 3840") << "output width" << "3840";
    QTest::newRow("output height 2160") << "output height" << "2160";
    QTest::newRow("marker size 12") << "marker size" << "12";
    QTest::newRow("vertex size 12") << "vertex size" << "12";
    // The fractions are chosen so that QString::number gives them back just as typed, since the
    // test compares the stored value with the typed text.
    QTest::newRow("UV LUT U scale 2.5") << "u scale" << "2.5";
    QTest::newRow("edge feather 1.25") << "edge feather" << "1.25";
}

// A value typed into a box is stored once it is whole, on Enter: on the way to 3840 no image
// of 3, 38 or 384 px is kept with the rows, nor an undo step made for it, so one undo takes
// the box back to the value before the typing.
void CalibrationWindowTest::typedValueIsStoredOnceWhole()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    Session s;
    D3D11SceneWidget &scene = *s.box.scene;
    const int projector = s.box.projector;
    // As the main window stores the options: an undo step when they change.
    s.window->setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &settings) {
        scene.setProjectorCalibrationSettings(projector, settings, true, true);
    });
    s.window->show();
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    s.placeRows(8);
    // An apply still in the queue could notify or touch the undo stack during the typing, so it
    // has to be done before the counting begins.
    QTRY_VERIFY(!s.window->autoApplyPending);

    QAbstractSpinBox *box = numberBox(*s.window, field);
    QVERIFY(box);
    // What the projector holds of this box: the rows' image size, or the option.
    const auto held = [&] {
        // The second argument is what comes back if the projector has no settings of its own yet,
        // so reading works before the first change as well.
        const GuideProjectorCalibrationSettings o = scene.projectorCalibrationSettings(projector, {});
        const QSize size = scene.projectorCalibrationImageSize(projector);
        return field == QLatin1String("output width")    ? QString::number(size.width())
               : field == QLatin1String("output height") ? QString::number(size.height())
               : field == QLatin1String("marker size")   ? QString::number(o.circleSize)
               : field == QLatin1String("vertex size")   ? QString::number(o.vertexSize)
               : field == QLatin1String("u scale")       ? QString::number(o.uvLutScale)
                                                         : QString::number(o.uvLutEdgeFeatherPx);
    };
    // Taken after the rows are placed, so for the size boxes it is the size those rows were stored
    // with.
    const QString before = held();
    QStringList stored{before}; // every value the projector held, in turn
    scene.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) {
        // The callback reports other changes too. An entry is added only if the value differs from
        // the last one, so repeated reports of the same state do not lengthen the list.
        if (stored.constLast() != held())
            stored << held();
    });
    const int depth = scene.undoCount();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    // The keys go in one at a time so that the state can be looked at after each of them. After
    // "3", "38", "384" and even the full "3840" the projector still holds the old width; only
    // Enter hands it over.
    for (const QChar key : typed) {
        QTest::keyClicks(box, QString(key));
        QCOMPARE(held(), before);
        QCOMPARE(scene.undoCount(), depth);
    }
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(held(), typed);
    // The list must be exactly the old and the new value, 1920 and 3840 for the width. The checks
    // after each key look at single moments, while this also catches a value that was stored and
    // replaced within one key press.
    QVERIFY2(stored == QStringList({before, typed}), qPrintable(stored.join(u',')));
    // One step for the whole entry, so a single undo leads back to the old value and a single redo
    // to the typed one.
    QCOMPARE(scene.undoCount(), depth + 1);
    QVERIFY(scene.undo());
    QCOMPARE(held(), before);
    QVERIFY(scene.redo());
    QCOMPARE(held(), typed);
    // The lambda refers to stored and held, which are destroyed before the session because they
    // were declared after it. A report during the session's teardown would reach dead variables if
    // the callback were left in place.
    scene.setTransformStateChangedCallback({});
}

void CalibrationWindowTest::withoutAScene()
{
    // A fixed index of 0 is passed along with no scene. The index must not be believed without a
    // scene to look it up in, so both choices end at -1.
    Window window(nullptr, {}, nullptr, 0);
    QCOMPARE(window.projectorIndex(), -1);
    QCOMPARE(window.targetIndex(), -1);
    QCOMPARE(window.projectorList->count(), 0);
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Add or select a projector object first."));
    QVERIFY(!window.importMatrixButton->isEnabled());
    QVERIFY(!window.applyCalibration(false, false));
    // The window's own scene is null as well, yet null must not match null, or a window without a
    // scene would pass as belonging to any caller that has none.
    QVERIFY(!window.isForScene(nullptr));
}

void CalibrationWindowTest::detachedWindow()
{
    BoxScene s;
    // Six stored matches are enough for the apply on opening, so there really is one in the queue
    // for the detaching to stop.
    QVERIFY(s.scene->setProjectorCalibrationMatches(s.projector, s.box, QSize(1920, 1200), s.truthMatches(6), false));
    int settingsCalls = 0, projectorCalls = 0, exportCalls = 0;
    auto window = std::make_unique<Window>(s.scene.get(), GuideProjectorCalibrationSettings{}, nullptr, s.projector);
    window->setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &) { ++settingsCalls; });
    window->setProjectorChangedCallback([&] { ++projectorCalls; });
    window->setExportUvLutCallback([&] { ++exportCalls; });
    QVERIFY(window->isForScene(s.scene.get()));
    // The apply queued on opening never runs once the window is detached.
    window->detachScene();
    QVERIFY(!window->isForScene(s.scene.get()));
    const float startX = s.scene->object(s.projector).positionX;
    // This gives the event loop time to deliver the queued apply; without the wait the check below
    // would pass before it had a chance to run.
    QTest::qWait(50);
    QVERIFY(!window->calibrationApplied());
    // A disabled button ignores click(), which would prove nothing. It is enabled by force so that
    // the click reaches the window's handler, which has to cope without a scene.
    window->calibrateButton->setEnabled(true);
    window->calibrateButton->click();
    QCOMPARE(s.scene->object(s.projector).positionX, startX);
    // A changed option and the closing each lead to a report in an attached window. Both are tried
    // here, and the count of settings calls must still be 0.
    window->wireframeShadeBox->setChecked(true);
    window.reset();
    QCOMPARE(settingsCalls, 0);
    QCOMPARE(projectorCalls, 0);
    QCOMPARE(exportCalls, 0);
    // Nothing was stored into the projector on the way out.
    QCOMPARE(s.scene->projectorCalibrationMatches(s.projector, s.box).size(), size_t(6));
}

// The main function made here runs initMain before the application exists, then the private slots
// in the order of their declaration, each one with a data slot once per row.
QTEST_MAIN(CalibrationWindowTest)
#include "tst_calibration_window.moc"
