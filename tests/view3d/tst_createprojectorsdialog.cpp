// The Create Projectors dialog as real widgets under Xvfb: its controls kept consistent with
// the throw basis and the surface, Reset per kind of surface, Enter that closes nothing, the
// double click that selects a whole value, and the preview's schematic; also the resolution
// question of Create Guide Image.
#include <QtTest>

#include <numbers>

#include "tests/dialog_answers.h"
#include "view3d/CreateProjectorsDialog.h"
#include "view3d/CreateProjectorsSync.h"
#include "view3d/GuideImageResolutionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

using Initial = CreateProjectorsDialog::InitialValues;

namespace {

Initial wallValues()
{
    Initial v;
    v.placementOptions = {{QStringLiteral("Front -> Plane"), true}, {QStringLiteral("Back -> Plane"), false}};
    return v;
}

QLineEdit *editOf(QAbstractSpinBox *spin)
{
    return spin->findChild<QLineEdit *>();
}

bool hasRowLabel(QDialog &dialog, const QString &text)
{
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// The bounding box of the pixels of the colour (within a small tolerance) in the part of
// the picture left of maxX.
QRect colourBounds(const QImage &image, QColor colour, int maxX)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < std::min(maxX, image.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 6 && std::abs(c.green() - colour.green()) < 6
                && std::abs(c.blue() - colour.blue()) < 6)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class TestCreateProjectorsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void synchronisation_data();
    void synchronisation();
    void basisEnablesItsControls_data();
    void basisEnablesItsControls();
    void resetPerSurface_data();
    void resetPerSurface();
    void resetReturnsShowFrustumToItsInitialState();
    void planeHasNoRotationOffsetRow();
    void enterNeitherAcceptsNorResets();
    void doubleClickSelectsTheWholeValue();
    void previewTexts_data();
    void previewTexts();
    void derivedThrowAndRealOverlapAreShown_data();
    void derivedThrowAndRealOverlapAreShown();
    void throwThatCannotGiveTheLayoutIsTold_data();
    void throwThatCannotGiveTheLayoutIsTold();
    void previewDrawsTheImageWithItsAspect();
    void longSummaryFitsThePreview();
    void guideImageResolutionQuestion();
};

void TestCreateProjectorsDialog::synchronisation_data()
{
    QTest::addColumn<bool>("cylinder");
    QTest::addColumn<double>("widthMm"); // plane width, or the cylinder's arc length
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<double>("angleDeg");
    QTest::addColumn<int>("basis");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("overlap");
    QTest::addColumn<int>("expectedColumns");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<double>("expectedRatio");

    // Auto columns and rows come with basis 2 only; basis 0 computes the ratio.
    QTest::newRow("plane 6000 x 3000 covered 3 x 2")
        << false << 6000.0 << 3000.0 << 0.0 << 2 << false << 3.0 << 1.0 << 2 << 1 << 10.0 << 3 << 2 << 1.0;
    QTest::newRow("full ring of 25133 mm") << true << 25133.0 << 1000.0 << 360.0 << 2 << false << 3.0 << 1.0 << 2
                                           << 1 << 10.0 << 10 << 1 << 1.0;
    QTest::newRow("the same arc as a partial wall") << true << 25133.0 << 1000.0 << 180.0 << 2 << false << 3.0 << 1.0
                                                    << 2 << 1 << 10.0 << 10 << 1 << 1.0;
    QTest::newRow("95 % overlap advances 5 % per image")
        << false << 3300.0 << 2000.0 << 0.0 << 2 << false << 3.0 << 1.0 << 2 << 1 << 95.0 << 3 << 3 << 1.0;
    QTest::newRow("counts above 64 show 64")
        << false << 100000.0 << 100000.0 << 0.0 << 2 << false << 0.3 << 1.0 << 2 << 1 << 10.0 << 64 << 64 << 1.0;
    // The lens's ratio spans the projector's own width, which stands upright when it is
    // turned: images 1.875 m wide and 3 m high.
    QTest::newRow("vertical projection turns the image")
        << false << 6000.0 << 3000.0 << 0.0 << 2 << true << 3.0 << 1.0 << 2 << 1 << 10.0 << 4 << 1 << 1.0;
    // 3 m over the 3.16 m the two turned images need across is 0.95 there, a 0.59 lens.
    QTest::newRow("vertical ratio from 3.0 m is the lens's")
        << false << 6000.0 << 3000.0 << 0.0 << 0 << true << 3.0 << 1.0 << 2 << 1 << 10.0 << 2 << 1 << 0.59;
    QTest::newRow("plane ratio from 4.0 m on 2 x 1")
        << false << 6000.0 << 3000.0 << 0.0 << 0 << false << 4.0 << 0.25 << 2 << 1 << 10.0 << 2 << 1 << 0.83;
    QTest::newRow("cylinder ratio from the chord") << true << 12566.0 << 3000.0 << 180.0 << 0 << false << 3.0 << 0.25
                                                   << 2 << 1 << 10.0 << 2 << 1 << 0.29;
    QTest::newRow("ratio basis leaves the values")
        << false << 6000.0 << 3000.0 << 0.0 << 1 << false << 4.0 << 0.4 << 2 << 1 << 10.0 << 2 << 1 << 0.4;
}

void TestCreateProjectorsDialog::synchronisation()
{
    QFETCH(bool, cylinder);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(double, angleDeg);
    QFETCH(int, basis);
    QFETCH(bool, vertical);
    QFETCH(double, distance);
    QFETCH(double, ratio);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, overlap);

    Initial v = wallValues();
    v.throwBasis = basis;
    v.autoColumnsRows = basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    v.verticalProjection = vertical;
    v.throwDistance = distance;
    v.throwRatio = ratio;
    v.columns = columns;
    v.rows = rows;
    v.minimumOverlap = overlap;
    v.showRotationOffset = cylinder;
    CreateProjectorsDialog dialog(nullptr, v);
    QSignalSpy ratioSignals(dialog.throwRatioSpin, &QDoubleSpinBox::valueChanged);
    QSignalSpy columnSignals(dialog.columnsSpin, &QSpinBox::valueChanged);
    if (cylinder)
        syncCylinderProjectorControls(dialog, {heightMm, 4000.0, widthMm, angleDeg});
    else
        syncPlaneProjectorControls(dialog, {widthMm, heightMm});

    QTEST(dialog.columnsSpin->value(), "expectedColumns");
    QTEST(dialog.rowsSpin->value(), "expectedRows");
    QTEST(dialog.throwRatioSpin->value(), "expectedRatio");
    QCOMPARE(dialog.throwRatioSpin->text(), QString::number(dialog.throwRatioSpin->value(), 'f', 2));
    // Written quietly: the synchronisation must not start the generation.
    QVERIFY(ratioSignals.isEmpty());
    QVERIFY(columnSignals.isEmpty());
}

void TestCreateProjectorsDialog::basisEnablesItsControls_data()
{
    QTest::addColumn<int>("basis");
    QTest::addColumn<bool>("distanceEnabled");
    QTest::addColumn<bool>("ratioEnabled");
    QTest::addColumn<bool>("autoEnabled");

    QTest::newRow("throw distance") << 0 << true << false << false;
    QTest::newRow("throw ratio") << 1 << false << true << false;
    QTest::newRow("distance and ratio") << 2 << true << true << true;
}

void TestCreateProjectorsDialog::basisEnablesItsControls()
{
    QFETCH(int, basis);
    // Opened on Throw Distance + Ratio with automatic counts, then switched.
    Initial v = wallValues();
    v.throwBasis = CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    v.autoColumnsRows = true;
    CreateProjectorsDialog dialog(nullptr, v);
    const PlaneSurfaceGeometry plane{6000.0, 3000.0};
    syncPlaneProjectorControls(dialog, plane);
    QVERIFY(!dialog.columnsSpin->isEnabled());

    QSignalSpy autoSignals(dialog.autoColumnsRowsCheck, &QCheckBox::toggled);
    dialog.throwBasisCombo->setCurrentIndex(basis);
    syncPlaneProjectorControls(dialog, plane);
    QTEST(dialog.throwDistanceSpin->isEnabled(), "distanceEnabled");
    QTEST(dialog.throwRatioSpin->isEnabled(), "ratioEnabled");
    QTEST(dialog.autoColumnsRowsCheck->isEnabled(), "autoEnabled");
    const bool stillAuto = basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    QCOMPARE(dialog.autoColumnsRowsCheck->isChecked(), stillAuto);
    QCOMPARE(dialog.columnsSpin->isEnabled(), !stillAuto);
    QCOMPARE(dialog.rowsSpin->isEnabled(), !stillAuto);
    QVERIFY(autoSignals.isEmpty());
}

void TestCreateProjectorsDialog::resetPerSurface_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("basis");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("autoCounts");
    QTest::addColumn<double>("lensShiftY");

    QTest::newRow("horizontal plane") << true << 2 << 1.0 << true << 0.0;
    QTest::newRow("wall") << false << 0 << 0.25 << false << 50.0;
}

void TestCreateProjectorsDialog::resetPerSurface()
{
    QFETCH(bool, horizontal);
    Initial v = wallValues();
    v.horizontalSurface = horizontal;
    v.resolutionWidth = 3840;
    v.resolutionHeight = 2160;
    v.verticalProjection = true;
    v.throwBasis = 1;
    v.throwDistance = 7.5;
    v.throwRatio = 2.0;
    v.columns = 5;
    v.rows = 3;
    v.lensShiftX = 12.0;
    v.lensShiftY = -20.0;
    v.minimumOverlap = 33.0;
    v.placement = false;
    CreateProjectorsDialog dialog(nullptr, v);
    dialog.createGuideImageCheck->setChecked(false);
    QCOMPARE(dialog.placementCombo->currentIndex(), 1);

    QSignalSpy widthSignals(dialog.resolutionWidthSpin, &QSpinBox::valueChanged);
    QSignalSpy basisSignals(dialog.throwBasisCombo, &QComboBox::currentIndexChanged);
    dialog.resetToDefaults();
    QVERIFY(widthSignals.isEmpty());
    QVERIFY(basisSignals.isEmpty());
    QVERIFY(!dialog.resolutionWidthSpin->signalsBlocked());

    QCOMPARE(dialog.resolutionWidthSpin->value(), 1920);
    QCOMPARE(dialog.resolutionHeightSpin->value(), 1200);
    QVERIFY(!dialog.verticalProjectionCheck->isChecked());
    QTEST(dialog.throwBasisCombo->currentData().toInt(), "basis");
    QCOMPARE(dialog.throwDistanceSpin->text(), QStringLiteral("3.000"));
    QTEST(dialog.throwRatioSpin->value(), "ratio");
    QTEST(dialog.autoColumnsRowsCheck->isChecked(), "autoCounts");
    QCOMPARE(dialog.columnsSpin->value(), 2);
    QCOMPARE(dialog.rowsSpin->value(), 1);
    QCOMPARE(dialog.lensShiftXSpin->value(), 0.0);
    QTEST(dialog.lensShiftYSpin->value(), "lensShiftY");
    QCOMPARE(dialog.minimumOverlapSpin->text(), QStringLiteral("10.0"));
    QCOMPARE(dialog.placementCombo->currentData().toBool(), true);
    QVERIFY(dialog.createGuideImageCheck->isChecked());
}

void TestCreateProjectorsDialog::resetReturnsShowFrustumToItsInitialState()
{
    for (const bool initial : {true, false}) {
        Initial v = wallValues();
        v.showFrustum = initial;
        CreateProjectorsDialog dialog(nullptr, v);
        dialog.resetToDefaults();
        QCOMPARE(dialog.showFrustumCheck->isChecked(), initial);
        dialog.showFrustumCheck->setChecked(!initial);
        dialog.resetToDefaults();
        QCOMPARE(dialog.showFrustumCheck->isChecked(), initial);
    }
}

void TestCreateProjectorsDialog::planeHasNoRotationOffsetRow()
{
    const QString caption = QStringLiteral("Rotation Offset (°)");
    Initial v = wallValues();
    v.rotationOffset = 45.0;
    CreateProjectorsDialog plane(nullptr, v);
    plane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plane));
    QVERIFY(!hasRowLabel(plane, caption));
    QVERIFY(!plane.rotationOffsetSpin->isVisible());
    QCOMPARE(plane.rotationOffsetSpin->value(), 45.0);

    v.showRotationOffset = true;
    CreateProjectorsDialog cylinder(nullptr, v);
    cylinder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cylinder));
    QVERIFY(hasRowLabel(cylinder, caption));
    QVERIFY(cylinder.rotationOffsetSpin->isVisible());
}

void TestCreateProjectorsDialog::enterNeitherAcceptsNorResets()
{
    auto *dialog = new CreateProjectorsDialog(nullptr, wallValues());
    QPointer<CreateProjectorsDialog> guard(dialog);
    QSignalSpy finished(dialog, &QDialog::finished);
    QSignalSpy okClicks(dialog->okButton, &QPushButton::clicked);
    QSignalSpy resetClicks(dialog->resetButton, &QPushButton::clicked);
    QSignalSpy cancelClicks(dialog->cancelButton, &QPushButton::clicked);
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    for (QAbstractSpinBox *spin : std::initializer_list<QAbstractSpinBox *>{dialog->throwDistanceSpin,
                                                                            dialog->columnsSpin}) {
        spin->setFocus();
        QTest::keyClick(editOf(spin), Qt::Key_Return);
        QTest::keyClick(editOf(spin), Qt::Key_Enter);
    }
    QCoreApplication::processEvents();
    QVERIFY(guard);
    QVERIFY(dialog->isVisible());
    QVERIFY(finished.isEmpty());
    QVERIFY(okClicks.isEmpty() && resetClicks.isEmpty() && cancelClicks.isEmpty());

    // Escape rejects it, and it goes with closing.
    QTest::keyClick(editOf(dialog->throwDistanceSpin), Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QTRY_VERIFY(!guard);
}

void TestCreateProjectorsDialog::doubleClickSelectsTheWholeValue()
{
    Initial v = wallValues();
    v.throwDistance = 12.345;
    CreateProjectorsDialog dialog(nullptr, v);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (QAbstractSpinBox *spin : std::initializer_list<QAbstractSpinBox *>{
             dialog.throwDistanceSpin, dialog.lensShiftYSpin, dialog.resolutionWidthSpin}) {
        QLineEdit *edit = editOf(spin);
        edit->deselect();
        // Inside the decimals, where a word selection would stop at the point.
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 8, edit->height() / 2));
        QCOMPARE(edit->selectedText(), edit->text());
    }
}

void TestCreateProjectorsDialog::previewTexts_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("distance");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("throwLabel");
    QTest::addColumn<QString>("summary");

    QTest::newRow("landscape") << false << 3.0 << "12.00 m" << "7.50 m" << "3.00 m"
                               << "2 x 1  |  10.0% / 192px  |  Ratio 0.25";
    QTest::newRow("vertical projection") << true << 3.0 << "7.50 m" << "12.00 m" << "3.00 m"
                                         << "2 x 1  |  10.0% / 120px  |  Ratio 0.25";
    QTest::newRow("distance below 0.05 m") << false << 0.01 << "0.20 m" << "0.13 m" << "0.05 m"
                                           << "2 x 1  |  10.0% / 192px  |  Ratio 0.25";
}

void TestCreateProjectorsDialog::previewTexts()
{
    QFETCH(bool, vertical);
    QFETCH(double, distance);
    CreateProjectorsPreview::State s;
    s.verticalProjection = vertical;
    s.throwDistance = distance;
    const CreateProjectorsPreview::Texts t = CreateProjectorsPreview::textsFor(s);
    QTEST(t.imageWidth, "width");
    QTEST(t.imageHeight, "height");
    QTEST(t.surface, "height");
    QTEST(t.throwDistance, "throwLabel");
    QTEST(t.summary, "summary");
}

// The greyed one of distance and ratio shows what the projectors get, and the schematic and
// its summary show the placed image and its real overlap, not the minimum asked for.
void TestCreateProjectorsDialog::derivedThrowAndRealOverlapAreShown_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<int>("resolutionHeight");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("basis");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("shownDistance");
    QTest::addColumn<double>("shownRatio");
    QTest::addColumn<QString>("imageWidth");
    QTest::addColumn<QString>("throwLabel");
    QTest::addColumn<QString>("summary");

    QTest::newRow("wall by ratio") << 14000.0 << 4500.0 << 1200 << false << 1 << 1.0 << 3 << 1 << 7.2 << 1.0
                                   << "7.20 m" << "7.20 m" << "3 x 1  |  52.8% / 1013px  |  Ratio 1.00";
    QTest::newRow("wall by distance") << 14000.0 << 4500.0 << 1200 << false << 0 << 1.0 << 3 << 1 << 3.0 << 0.42
                                      << "7.20 m" << "3.00 m" << "3 x 1  |  52.8% / 1013px  |  Ratio 0.42";
    // A 1.0 lens turned: 1.78 across the floor, where the projectors and their guide show it.
    QTest::newRow("floor, portrait by ratio") << 10000.0 << 6000.0 << 1080 << true << 1 << 1.0 << 2 << 1 << 10.159
                                              << 1.0 << "5.71 m" << "10.16 m"
                                              << "2 x 1  |  25.0% / 270px  |  Ratio 1.00 (1.78 across)";
    QTest::newRow("floor, portrait by distance") << 9000.0 << 6000.0 << 1080 << true << 0 << 1.0 << 2 << 1 << 3.0
                                                 << 0.33 << "5.14 m" << "3.00 m"
                                                 << "2 x 1  |  25.0% / 270px  |  Ratio 0.33 (0.58 across)";
    // A closed ring of radius 4 m, 3.5 m high: 4 images of 8.38 m along the arc, 25 % apart,
    // from 3.73 m with the ratio spanning the chord.
    QTest::newRow("closed ring by ratio") << -4000.0 << 3500.0 << 1200 << false << 1 << 0.25 << 4 << 1 << 3.732
                                          << 0.25 << "8.38 m" << "3.73 m" << "4 x 1  |  25.0% / 480px  |  Ratio 0.25";
    // Images 3.43 x 2.14 m on a 1 m high wall: its two rows must overlap by 1 m of theirs,
    // 46.7 %, which the summary says besides the columns' 25 %.
    QTest::newRow("rows taller than the wall") << 6000.0 << 1000.0 << 1200 << false << 1 << 1.0 << 2 << 2 << 3.429
                                               << 1.0 << "3.43 m" << "3.43 m"
                                               << "2 x 2  |  25.0% / 480px  |  rows 46.7% / 560px  |  Ratio 1.00";
}

void TestCreateProjectorsDialog::derivedThrowAndRealOverlapAreShown()
{
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(int, resolutionHeight);
    QFETCH(bool, vertical);
    QFETCH(int, basis);
    QFETCH(double, ratio);
    QFETCH(int, columns);
    QFETCH(int, rows);
    Initial v = wallValues();
    v.resolutionHeight = resolutionHeight;
    v.verticalProjection = vertical;
    v.throwBasis = basis;
    v.throwDistance = 3.0;
    v.throwRatio = ratio;
    v.columns = columns;
    v.rows = rows;
    v.minimumOverlap = 25.0;
    // A negative width is a closed cylinder wall of that radius.
    const bool ring = widthMm < 0.0;
    v.showRotationOffset = ring;
    v.surfaceWidth = widthMm / 1000.0;
    v.surfaceHeight = heightMm / 1000.0;
    v.cylinderRadius = -widthMm / 1000.0;
    v.cylinderAngle = 360.0;
    CreateProjectorsDialog dialog(nullptr, v);
    if (ring)
        syncCylinderProjectorControls(dialog, {heightMm, -widthMm, -widthMm * 2.0 * std::numbers::pi, 360.0});
    else
        syncPlaneProjectorControls(dialog, {widthMm, heightMm});
    QTEST(dialog.throwDistanceSpin->value(), "shownDistance");
    QTEST(dialog.throwRatioSpin->value(), "shownRatio");
    const CreateProjectorsPreview::Texts t = CreateProjectorsPreview::textsFor(dialog.preview->stateProvider());
    QTEST(t.imageWidth, "imageWidth");
    QTEST(t.throwDistance, "throwLabel");
    QTEST(t.summary, "summary");
}

// A distance for which no ratio in 0.1..10 gives the layout's images is told below the
// schematic, which shows what the held ratio throws; any other throw says nothing.
void TestCreateProjectorsDialog::throwThatCannotGiveTheLayoutIsTold_data()
{
    QTest::addColumn<double>("widthMm"); // a negative width: a closed ring of that radius
    QTest::addColumn<bool>("outside");   // a ring's projectors stand outside it
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("basis");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("imageWidth");
    QTest::addColumn<QString>("summary");

    // Two columns round a ring of radius 4 m want 13.96 m each, with a sagitta of 4.69 m, more
    // than 3 m: ratio 0.10 from 3 m lights 9.01 m, and the images do not meet.
    QTest::newRow("ring from the defaults' 3 m")
        << -4000.0 << false << 2 << 3.0 << 0.25 << 0
        << "Throw Distance 3.00 m is too short for this layout: even ratio 0.10 throws images 9.01 m wide where "
           "it needs 13.96 m. It needs at least 5.48 m."
        << "9.01 m" << "2 x 1  |  0.0% / 0px  |  Ratio 0.10";
    // The 6 x 3 m wall wants 4.8 m images, its height times 1.6.
    // Images too narrow for the wall spread from edge to edge, as their guide draws them:
    // two of 3 m just meet.
    QTest::newRow("wall from 0.3 m")
        << 6000.0 << false << 2 << 0.3 << 0.25 << 0
        << "Throw Distance 0.30 m is too short for this layout: even ratio 0.10 throws images 3.00 m wide where "
           "it needs 4.80 m. It needs at least 0.48 m."
        << "3.00 m" << "2 x 1  |  0.0% / 0px  |  Ratio 0.10";
    // Images wider than the wall run past both of its edges: two of 10 m overlap by 6 m.
    QTest::newRow("wall from 100 m")
        << 6000.0 << false << 2 << 100.0 << 0.25 << 0
        << "Throw Distance 100.00 m is too long for this layout: even ratio 10.00 throws images 10.00 m wide "
           "where it needs 4.80 m. It needs at most 48.00 m."
        << "10.00 m" << "2 x 1  |  60.0% / 1152px  |  Ratio 10.00";
    QTest::newRow("wall from 3 m") << 6000.0 << false << 2 << 3.0 << 0.25 << 0 << "" << "4.80 m"
                                   << "2 x 1  |  75.0% / 1440px  |  Ratio 0.63";
    QTest::newRow("ring by ratio") << -4000.0 << false << 2 << 3.0 << 0.25 << 1 << "" << "13.96 m"
                                   << "2 x 1  |  10.0% / 192px  |  Ratio 0.25";
    // From outside, four images of 6.98 m (50 degrees either side of their middles) need a
    // ratio of tan(50 degrees) / 2 = 0.60, or 4 / cos(50 degrees) - 4 = 2.22 m; ratio 0.3
    // lights at most atan(0.6) = 31 degrees either side, 4.32 m, its images grazing the ring;
    // from 2 m the ring is seen 48.2 degrees either side, 6.73 m; from 3 m 55.2, 7.70 m, where
    // ratio 0.72 grazes it.
    QTest::newRow("outside ring, ratio too low")
        << -4000.0 << true << 4 << 3.0 << 0.3 << 1
        << "Throw Ratio 0.30 is too low for this layout from outside: the wall's curve hides the images' edges, so "
           "each lights at most 4.32 m of it where it needs 6.98 m. It needs at least ratio 0.60."
        << "4.32 m" << "4 x 1  |  0.0% / 0px  |  Ratio 0.30";
    QTest::newRow("outside ring, throw too short")
        << -4000.0 << true << 4 << 2.0 << 0.3 << 0
        << "Throw Distance 2.00 m is too short for this layout from outside: the wall's curve hides the images' "
           "edges, so each lights at most 6.73 m of it where it needs 6.98 m. It needs at least 2.22 m."
        << "6.73 m" << "4 x 1  |  6.6% / 127px  |  Ratio 0.56";
    QTest::newRow("outside ring, images past what is seen")
        << -4000.0 << true << 4 << 3.0 << 0.3 << 2
        << "From outside, Throw Distance 3.00 m with ratio 0.30 throws images wider than the wall it can see, so "
           "their edges miss it and each lights 7.70 m of it. Ratio 0.72 keeps their edges on the wall from there."
        << "7.70 m" << "4 x 1  |  18.4% / 353px  |  Ratio 0.30";
    // Two images of 13.96 m would each need more than half the ring; ratio 1.0 lights at most
    // atan(2) = 63.4 degrees either side, 8.86 m.
    QTest::newRow("outside ring, two columns")
        << -4000.0 << true << 2 << 3.0 << 1.0 << 1
        << "No outside layout lights this wall's edges: each image needs 13.96 m of the arc, more than a projector "
           "outside the wall can see of it. Use more columns, or place the projectors inside."
        << "8.86 m" << "2 x 1  |  0.0% / 0px  |  Ratio 1.00";
}

void TestCreateProjectorsDialog::throwThatCannotGiveTheLayoutIsTold()
{
    QFETCH(double, widthMm);
    QFETCH(bool, outside);
    QFETCH(int, columns);
    QFETCH(double, distance);
    QFETCH(double, ratio);
    QFETCH(int, basis);
    QFETCH(QString, warning);
    Initial v = wallValues();
    const bool ring = widthMm < 0.0;
    v.showRotationOffset = ring;
    if (ring)
        v.placementOptions = {{QStringLiteral("Outside -> Cylinder"), false},
                              {QStringLiteral("Inside -> Cylinder"), true}};
    v.placement = !outside;
    v.throwBasis = basis;
    v.throwDistance = distance;
    v.throwRatio = ratio;
    v.columns = columns;
    v.surfaceWidth = std::abs(widthMm) / 1000.0;
    v.cylinderRadius = -widthMm / 1000.0;
    v.cylinderAngle = 360.0;
    CreateProjectorsDialog dialog(nullptr, v);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.throwWarningLabel->text(), warning);
    QCOMPARE(dialog.throwWarningLabel->isVisible(), !warning.isEmpty());
    const CreateProjectorsPreview::Texts t = CreateProjectorsPreview::textsFor(dialog.preview->stateProvider());
    QTEST(t.imageWidth, "imageWidth");
    QTEST(t.summary, "summary");

    // The warning follows the edits: a long enough throw from inside silences it.
    dialog.placementCombo->setCurrentIndex(dialog.placementCombo->findData(true));
    dialog.throwBasisCombo->setCurrentIndex(CreateProjectorsDialog::ThrowDistanceBasis);
    dialog.throwDistanceSpin->setValue(ring ? 6.0 : 3.0);
    QTRY_VERIFY(dialog.throwWarningLabel->isHidden());
    QVERIFY(dialog.throwWarningLabel->text().isEmpty());
    // A warning that comes later gets room of its own below the schematic, and gives it back.
    QTest::qWait(50);
    const int fitted = dialog.height();
    dialog.throwDistanceSpin->setValue(0.05);
    QTRY_VERIFY(dialog.throwWarningLabel->isVisible());
    QTRY_VERIFY(dialog.throwWarningLabel->geometry().top() >= dialog.preview->geometry().bottom());
    QVERIFY(dialog.throwWarningLabel->geometry().bottom() < dialog.createGuideImageCheck->geometry().top());
    QVERIFY(dialog.preview->height() >= 180);
    dialog.throwDistanceSpin->setValue(ring ? 6.0 : 3.0);
    QTRY_VERIFY(dialog.throwWarningLabel->isHidden());
    QCOMPARE(dialog.height(), fitted);
}

// A summary that says the rows' overlap too is drawn smaller rather than cut off at the
// narrowest the preview gets.
void TestCreateProjectorsDialog::longSummaryFitsThePreview()
{
    Initial v = wallValues();
    v.surfaceWidth = 6.0;
    v.surfaceHeight = 1.0;
    v.rows = 2;
    CreateProjectorsDialog dialog(nullptr, v);
    const QString summary = CreateProjectorsPreview::textsFor(dialog.preview->stateProvider()).summary;
    QVERIFY2(summary.contains(QStringLiteral("rows 50.7% / 608px")), qPrintable(summary));
    // The application's style gives the dialog a font of about this size.
    QFont font = dialog.preview->font();
    font.setPixelSize(14);
    dialog.preview->setFont(font);
    dialog.preview->resize(270, 180);
    const QImage picture = dialog.preview->grab().toImage();
    // The text is drawn within its strip; cut, it would run to the strip's ends.
    int left = picture.width(), right = -1;
    for (int y = picture.height() - 23; y < picture.height() - 5; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.green() > 150 && c.blue() > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY2(left > 9 && right < picture.width() - 10 && right - left > picture.width() / 2,
             qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
}

void TestCreateProjectorsDialog::previewDrawsTheImageWithItsAspect()
{
    const QColor outline(92, 214, 255);
    for (const bool vertical : {false, true}) {
        Initial v = wallValues();
        v.verticalProjection = vertical;
        CreateProjectorsDialog dialog(nullptr, v);
        dialog.resize(420, dialog.sizeHint().height());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage picture = dialog.preview->grab().toImage();
        QCOMPARE(picture.pixelColor(3, picture.height() / 2), QColor(27, 29, 32));
        // The image outline, in the left panel only: 12 m x 7.5 m, or turned.
        const QRect image = colourBounds(picture, outline, picture.width() / 2);
        QVERIFY(!image.isEmpty());
        const double aspect = double(image.width()) / double(image.height());
        const double expected = vertical ? 7.5 / 12.0 : 12.0 / 7.5;
        QVERIFY2(std::abs(aspect - expected) < 0.08, qPrintable(QString::number(aspect)));
        // The surface line of the side view in the right panel.
        QRect surface = colourBounds(picture, outline, picture.width());
        QVERIFY(surface.right() > picture.width() * 3 / 4);
    }
}

void TestCreateProjectorsDialog::guideImageResolutionQuestion()
{
    struct Seen {
        QString title;
        int width = 0;
        int height = 0;
        bool stayedOnEnter = false;
    };
    auto seen = std::make_shared<Seen>();
    whenShown<QDialog>([seen](QDialog *dialog) {
        seen->title = dialog->windowTitle();
        const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
        if (spins.size() != 2) {
            dialog->reject();
            return;
        }
        seen->width = spins.at(0)->value();
        seen->height = spins.at(1)->value();
        spins.at(0)->setFocus();
        spins.at(0)->setValue(2560);
        QTest::keyClick(editOf(spins.at(0)), Qt::Key_Return);
        seen->stayedOnEnter = dialog->isVisible() && dialog->result() == 0;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("OK"))
                button->click();
        }
    });
    int width = 99999, height = 0;
    QVERIFY(askGuideImageResolution(nullptr, QStringLiteral("Cylinder"), width, height));
    QCOMPARE(seen->title, QStringLiteral("Create Guide Image - Cylinder"));
    QCOMPARE(seen->width, 16384);
    QCOMPARE(seen->height, 1);
    QVERIFY(seen->stayedOnEnter);
    QCOMPARE(width, 2560);
    QCOMPARE(height, 1);

    whenShown<QDialog>([](QDialog *dialog) { dialog->reject(); });
    width = 1920;
    height = 1200;
    QVERIFY(!askGuideImageResolution(nullptr, QStringLiteral("Box"), width, height));
    QCOMPARE(width, 1920);
}

QTEST_MAIN(TestCreateProjectorsDialog)
#include "tst_createprojectorsdialog.moc"
