// The exchange between a guide tab's controls and its GuideSettings: every field both
// ways with its clamps, the sizes derived when a record is loaded, title reporting and the
// spin-box and folder utilities.
#include "guide/GuideStyleDefault.h"
#include "guidetab/GuideSpinBox.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// How one record field meets its control.
struct FieldBinding {
    // The field side touches nothing but the record. Values go in as they are given, with no range
    // check, so a row can put 200000 into a height and leave the clamping to the tab.
    std::function<void(GuideSettings &, const QVariant &)> setField;
    std::function<QVariant(const GuideSettings &)> field;
    // The control side takes the tab as an argument instead of holding one. That lets a single
    // table of bindings serve a different tab for each test row. Values here are in the control's
    // own unit, which may differ from the field's: an overlap of 0.3 in the record is 30.0 in its
    // box.
    std::function<void(GuideTab &, const QVariant &)> setControl;
    std::function<QVariant(GuideTab &)> control;
};

// The member pointers are captured by value, so the binding depends on no particular record or
// tab. T is left open so that integer-like members of other types fit as well. On the way in,
// setValue clamps to the range of the box, so reading the control back gives the clamped number
// and not necessarily the one passed in.
template <typename T>
FieldBinding intSpin(T GuideSettings::*member, QSpinBox *GuideTab::*box)
{
    return {[member](GuideSettings &s, const QVariant &v) { s.*member = v.toInt(); },
            [member](const GuideSettings &s) { return QVariant(s.*member); },
            [box](GuideTab &t, const QVariant &v) { (t.*box)->setValue(v.toInt()); },
            [box](GuideTab &t) { return QVariant((t.*box)->value()); }};
}

// Works as intSpin does, with one addition: QDoubleSpinBox also rounds to its number of decimals
// when a value is set. A row's expected value must therefore be one the box can hold exactly at
// its precision.
FieldBinding doubleSpin(double GuideSettings::*member, QDoubleSpinBox *GuideTab::*box)
{
    return {[member](GuideSettings &s, const QVariant &v) { s.*member = v.toDouble(); },
            [member](const GuideSettings &s) { return QVariant(s.*member); },
            [box](GuideTab &t, const QVariant &v) { (t.*box)->setValue(v.toDouble()); },
            [box](GuideTab &t) { return QVariant((t.*box)->value()); }};
}

// setChecked emits toggled but not clicked, so what the tab does in answer to a box here is what
// it would do for a change made by code.
FieldBinding check(bool GuideSettings::*member, QCheckBox *GuideTab::*box)
{
    return {[member](GuideSettings &s, const QVariant &v) { s.*member = v.toBool(); },
            [member](const GuideSettings &s) { return QVariant(s.*member); },
            [box](GuideTab &t, const QVariant &v) { (t.*box)->setChecked(v.toBool()); },
            [box](GuideTab &t) { return QVariant((t.*box)->isChecked()); }};
}

// A combo box is read and set by item data; values outside the items force the data in.
FieldBinding combo(int GuideSettings::*member, QComboBox *GuideTab::*box)
{
    return {[member](GuideSettings &s, const QVariant &v) { s.*member = v.toInt(); },
            [member](const GuideSettings &s) { return QVariant(s.*member); },
            [box](GuideTab &t, const QVariant &v) {
                // The data is forced in so that the tab's own handling of odd values can be
                // tested. For a colour style of 2, findData returns -1, the current item is
                // relabelled to carry 2, and currentData then yields 2 for the tab to reduce. The
                // change stays in the combo box, which does no harm because the next row gets
                // another tab.
                QComboBox *c = t.*box;
                const int index = c->findData(v);
                if (index >= 0) {
                    c->setCurrentIndex(index);
                } else {
                    c->setItemData(c->currentIndex(), v);
                }
            },
            [box](GuideTab &t) { return (t.*box)->currentData(); }};
}

// Looks up a field by the name used in the data rows. The name must be in the table: the loops
// over the flags call the result at once, and calling an empty std::function throws.
FieldBinding bindingFor(const QString &name)
{
    using S = GuideSettings;
    using T = GuideTab;
    // Built on the first call and shared afterwards, since the lookup runs for every row and again
    // for every flag in the loops. Most entries pair one member with one control through the
    // helpers. The last few are written out because the types differ, as with a bool shown in a
    // combo box. There true selects index 1 while reading goes by item data, so the second item
    // has to carry a true value.
    static const QHash<QString, FieldBinding> bindings = {
        {"real_width", intSpin(&S::real_width, &T::realWidthSpin)},
        {"real_height", intSpin(&S::real_height, &T::realHeightSpin)},
        {"pixel_width", intSpin(&S::pixel_width, &T::pixelWidthSpin)},
        {"pixel_height", intSpin(&S::pixel_height, &T::pixelHeightSpin)},
        {"col", intSpin(&S::col, &T::colSpin)},
        {"row", intSpin(&S::row, &T::rowSpin)},
        {"real_square_width", intSpin(&S::real_square_width, &T::realSquareWidthSpin)},
        {"projector_width", intSpin(&S::projector_width, &T::projectorWidthSpin)},
        {"projector_height", intSpin(&S::projector_height, &T::projectorHeightSpin)},
        {"projector_count", intSpin(&S::projector_count, &T::projectorCountXSpin)},
        {"projector_count_y", intSpin(&S::projector_count_y, &T::projectorCountYSpin)},
        {"font_scale", doubleSpin(&S::font_scale, &T::fontScaleSpin)},
        {"zoom", doubleSpin(&S::zoom, &T::zoomSpin)},
        {"projector_throw_ratio", doubleSpin(&S::projector_throw_ratio, &T::throwRatioSpin)},
        {"projector_throw_distance", doubleSpin(&S::projector_throw_distance, &T::throwDistanceSpin)},
        {"logo_opacity", doubleSpin(&S::logo_opacity, &T::logoOpacitySpin)},
        {"guide_pattern", combo(&S::guide_pattern, &T::colorStyleCombo)},
        {"number_text_format", combo(&S::number_text_format, &T::numberFormatCombo)},
        {"fixed_ratio", check(&S::fixed_ratio, &T::fixedRatioCheck)},
        {"even_multiple_of_4", check(&S::even_multiple_of_4, &T::multipleOf4Check)},
        {"auto_col", check(&S::auto_col, &T::autoGridCheck)},
        {"real_square", check(&S::real_square, &T::realSquareCheck)},
        {"inverse_x", check(&S::inverse_x, &T::inverseXCheck)},
        {"inverse_y", check(&S::inverse_y, &T::inverseYCheck)},
        {"flip_h", check(&S::flip_h, &T::flipHCheck)},
        {"rotate", check(&S::rotate, &T::rotateCheck)},
        {"display_real", check(&S::display_real, &T::showRealCheck)},
        {"display_resolution", check(&S::display_resolution, &T::showResolutionCheck)},
        {"display_final_resolution_info", check(&S::display_final_resolution_info, &T::showFinalResolutionCheck)},
        {"guide_image_show_width_dimension",
         check(&S::guide_image_show_width_dimension, &T::showWidthDimensionCheck)},
        {"guide_image_show_height_dimension",
         check(&S::guide_image_show_height_dimension, &T::showHeightDimensionCheck)},
        {"display_outline", check(&S::display_outline, &T::showOutlineCheck)},
        {"display_explain", check(&S::display_explain, &T::showExplainCheck)},
        {"display_square_status", check(&S::display_square_status, &T::showSquareStatusCheck)},
        {"display_logo", check(&S::display_logo, &T::showLogoCheck)},
        {"display_centerline", check(&S::display_centerline, &T::showCenterlineCheck)},
        {"display_crossline", check(&S::display_crossline, &T::showCrosslineCheck)},
        {"display_innerline", check(&S::display_innerline, &T::showInnerlineCheck)},
        {"display_cell_boundary", check(&S::display_cell_boundary, &T::showCellBoundaryCheck)},
        {"display_number", check(&S::display_number, &T::showNumberCheck)},
        {"display_circle", check(&S::display_circle, &T::showCircleCheck)},
        {"display_projector_info", check(&S::display_projector_info, &T::showProjectorsCheck)},
        {"projector_real_pixel", check(&S::projector_real_pixel, &T::realPixelCheck)},
        {"projector_auto_layout_enabled", check(&S::projector_auto_layout_enabled, &T::autoLayoutCheck)},
        {"projector_floor", check(&S::projector_floor, &T::floorProjectionCheck)},
        {"projector_vertical_projection",
         check(&S::projector_vertical_projection, &T::verticalProjectionCheck)},
        {"projector_auto_layout_use_throw_distance",
         {[](S &s, const QVariant &v) { s.projector_auto_layout_use_throw_distance = v.toBool(); },
          [](const S &s) { return QVariant(s.projector_auto_layout_use_throw_distance); },
          [](T &t, const QVariant &v) { t.layoutBasisCombo->setCurrentIndex(v.toBool() ? 1 : 0); },
          [](T &t) { return QVariant(t.layoutBasisCombo->currentData().toBool()); }}},
        {"projector_auto_layout_overlap",
         {[](S &s, const QVariant &v) { s.projector_auto_layout_overlap = v.toDouble(); },
          [](const S &s) { return QVariant(s.projector_auto_layout_overlap); },
          [](T &t, const QVariant &v) { t.minimumOverlapSpin->setValue(v.toDouble()); },
          [](T &t) { return QVariant(t.minimumOverlapSpin->value()); }}},
        {"explain",
         {[](S &s, const QVariant &v) { s.explain = v.toString(); },
          [](const S &s) { return QVariant(s.explain); },
          [](T &t, const QVariant &v) { t.titleEdit->setText(v.toString()); },
          [](T &t) { return QVariant(t.titleEdit->text()); }}},
        {"logo_path",
         {[](S &s, const QVariant &v) { s.logo_path = v.toString(); },
          [](const S &s) { return QVariant(s.logo_path); },
          [](T &t, const QVariant &v) { t.logoPathEdit->setText(v.toString()); },
          [](T &t) { return QVariant(t.logoPathEdit->text()); }}},
    };
    // An unknown name gives a default-constructed binding whose four functions are empty. Both
    // round-trip tests check one of them before they use the binding, so a misspelt row fails with
    // a clear message.
    return bindings.value(name);
}

// A record on which loading changes nothing but the field under test.
GuideSettings plainRecord()
{
    // The three switches cover the cases where loading would replace other fields. With
    // fixed_ratio on, the pixel width is worked out from the height; with auto_col on, row and col
    // come from the pixel size. A row that stores 40 columns could not expect 40 back with that
    // switch left on.
    GuideSettings s;
    s.fixed_ratio = false;
    s.auto_col = false;
    s.projector_auto_layout_enabled = false;
    return s;
}

// Compares a value read back with the expected one, tolerating rounding only where a
// floating-point number is involved. Integers, flags and text must match exactly.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // qFuzzyCompare is relative to the size of its operands, so it is useless when one of them is
    // 0. Adding 1 to both moves them away from zero: an overlap of 0.0 is compared as 1.0 with
    // 1.0. One double is enough to choose this path, because the other side converts.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return qFuzzyCompare(a.toDouble() + 1.0, b.toDouble() + 1.0);
    return a == b;
}

} // namespace

// Checks the two directions separately, record to control and control to record, and then the
// effects of a load that reach beyond one field. Qt Test runs the private slots in the order they
// are declared and calls init before each function and each data row, so no tab state passes from
// one row to the next. QSettings is different: it lasts for the whole run, and rememberedFolders
// relies on no earlier test having stored an export folder.
class GuideTabSettingsTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it creates the application object, so this is the place for
    // preparation that has to come first. It must stay static and keep this name to be found.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void init();

    // A slot ending in _data fills the table for the slot of the same name without the ending. The
    // pair is matched by name alone, so both have to be renamed together.
    void recordToControl_data();
    void recordToControl();
    void controlToRecord_data();
    void controlToRecord();
    void documentTitleFieldsRoundTrip();
    void applyDerivesOutputSize_data();
    void applyDerivesOutputSize();
    void applyRecomputesAutoPlacedThrowDistance();
    void applyRepairsLayerBaseSizesAndResetsHistory();
    void applyDerivesAutoGrid();
    void settingsNormalisesPixelSize();
    void logoPathOfMissingFileIsKept();
    void titleReporting();

    void stepToMultiple_data();
    void stepToMultiple();
    void gridBoxesStepInFours();
    void spinValueSettersFlashOnChange();
    void colorButton_data();
    void colorButton();
    void rememberedFolders();

private:
    // Holds the tab of the running row. The test object is destroyed before the application object
    // in QTEST_MAIN, so the last tab goes while widgets may still exist.
    std::unique_ptr<GuideTab> tab;
};

void GuideTabSettingsTest::initTestCase()
{
    // The order matters. Test mode and the two names come first because they decide where the
    // standard paths and a plain QSettings() point. The file is removed and the settings are
    // cleared only after that, so the run works on its own store and not on that of the installed
    // program.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentGuideTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_guidetab_settings"));
    // A style file or remembered folder left by an earlier run would otherwise still be there when
    // the first tab is made. QFile::remove merely returns false when there is no such file, which
    // is fine here.
    QFile::remove(guideStyleDefaultFilePath());
    QSettings().clear();
}

void GuideTabSettingsTest::init()
{
    // The new tab is built before the assignment destroys the old one, so for a moment two tabs
    // exist side by side.
    tab = std::make_unique<GuideTab>(nullptr, false);
}

// Each row names a field, the raw value put into the record and the value its control must show
// after loading. Where the last two differ, the row pins down a clamp, a rounding or a change of
// unit.
void GuideTabSettingsTest::recordToControl_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("real_width") << "real_width" << QVariant(4321) << QVariant(4321);
    QTest::newRow("real_height clamped") << "real_height" << QVariant(200000) << QVariant(100000);
    QTest::newRow("pixel_width") << "pixel_width" << QVariant(2048) << QVariant(2048);
    // Output sizes are brought down to a multiple of 4: 1922 lies halfway between 1920 and 1924
    // and becomes 1920. The next row shows the lower limit, where 2 would go down to 0 but is held
    // at 4.
    QTest::newRow("pixel_width to multiple of 4") << "pixel_width" << QVariant(1922) << QVariant(1920);
    QTest::newRow("pixel_height at least 4") << "pixel_height" << QVariant(2) << QVariant(4);
    QTest::newRow("col") << "col" << QVariant(40) << QVariant(40);
    // The grid is not rounded on loading, unlike the pixel size. A stored 33 stays 33, and only
    // stepping the box moves it on to a multiple.
    QTest::newRow("col kept off the multiple") << "col" << QVariant(33) << QVariant(33);
    QTest::newRow("row clamped") << "row" << QVariant(900) << QVariant(512);
    QTest::newRow("real_square_width") << "real_square_width" << QVariant(100) << QVariant(100);
    QTest::newRow("projector_width") << "projector_width" << QVariant(3840) << QVariant(3840);
    QTest::newRow("projector_height") << "projector_height" << QVariant(2160) << QVariant(2160);
    QTest::newRow("projector_count clamped") << "projector_count" << QVariant(12) << QVariant(10);
    QTest::newRow("projector_count_y") << "projector_count_y" << QVariant(3) << QVariant(3);
    QTest::newRow("font_scale") << "font_scale" << QVariant(2.5) << QVariant(2.5);
    QTest::newRow("zoom") << "zoom" << QVariant(3.25) << QVariant(3.25);
    // This value has to come through whole, in contrast to the opacity below, where 1.7 is cut to
    // 1.0. A clamp added to the loading of zoom would break this row.
    QTest::newRow("zoom beyond the box") << "zoom" << QVariant(80.0) << QVariant(80.0);
    QTest::newRow("throw ratio") << "projector_throw_ratio" << QVariant(0.75) << QVariant(0.75);
    QTest::newRow("throw distance") << "projector_throw_distance" << QVariant(2500.0) << QVariant(2500.0);
    QTest::newRow("logo_opacity clamped") << "logo_opacity" << QVariant(1.7) << QVariant(1.0);
    QTest::newRow("colour style Tarvolent") << "guide_pattern" << QVariant(0) << QVariant(0);
    // The style is limited to 0 and 1, so 2 becomes 1 and -3 becomes 0.
    QTest::newRow("colour style 2 clamps to Default") << "guide_pattern" << QVariant(2) << QVariant(1);
    QTest::newRow("colour style -3 clamps to Tarvolent") << "guide_pattern" << QVariant(-3) << QVariant(0);
    QTest::newRow("number format 5") << "number_text_format" << QVariant(5) << QVariant(5);
    // The number format has a gap as well as an upper limit. 4 lies inside the range but is mapped
    // to 0, while 7 lies above it and is cut to 5.
    QTest::newRow("number format 4 is Korean") << "number_text_format" << QVariant(4) << QVariant(0);
    QTest::newRow("number format 7 clamps to 5") << "number_text_format" << QVariant(7) << QVariant(5);
    QTest::newRow("layout basis distance") << "projector_auto_layout_use_throw_distance" << QVariant(true)
                                           << QVariant(true);
    // The record keeps the overlap as a fraction and the box shows percent, so 0.3 reads as 30.
    // The next row would be 150 percent and is held at 95.
    QTest::newRow("overlap in percent") << "projector_auto_layout_overlap" << QVariant(0.3) << QVariant(30.0);
    QTest::newRow("overlap clamped") << "projector_auto_layout_overlap" << QVariant(1.5) << QVariant(95.0);
    // Spaces around the title survive loading. They are trimmed only when the title is reported,
    // which titleReporting covers.
    QTest::newRow("title as typed") << "explain" << QVariant("  Stage  ") << QVariant("  Stage  ");
    // The folder need not exist. The path is shown with the separators of the platform, even
    // though no picture can be loaded from it.
    QTest::newRow("logo path native")
        << "logo_path" << QVariant("/no/such/folder/logo.png")
        << QVariant(QDir::toNativeSeparators(QStringLiteral("/no/such/folder/logo.png")));
    // The same flags are listed in controlToRecord_data. A new flag needs an entry in bindingFor
    // and a place in both lists to be tested in both directions.
    for (const char *flag :
         {"fixed_ratio", "auto_col", "projector_real_pixel", "projector_auto_layout_enabled", "even_multiple_of_4",
          "real_square", "inverse_x", "inverse_y", "flip_h", "rotate", "display_real", "display_resolution", "display_final_resolution_info", "guide_image_show_width_dimension",
          "guide_image_show_height_dimension", "display_outline", "display_explain", "display_square_status",
          "display_logo", "display_centerline", "display_crossline", "display_innerline", "display_cell_boundary",
          "display_number", "display_circle", "display_projector_info", "projector_floor",
          "projector_vertical_projection"}) {
        // Storing the opposite of the plain record's value makes the row mean something. If the
        // flag were stored as it already stands, a control that was never updated could still show
        // the right answer.
        const bool flipped = !bindingFor(flag).field(plainRecord()).toBool();
        QTest::newRow(flag) << QString::fromLatin1(flag) << QVariant(flipped) << QVariant(flipped);
    }
}

// Changes one field of a plain record, loads the whole record and reads the one matching control.
// The other controls are not looked at, so a mix-up between two of them shows only in the row of a
// field that is affected.
void GuideTabSettingsTest::recordToControl()
{
    QFETCH(QString, field);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, shown);
    const FieldBinding binding = bindingFor(field);
    QVERIFY(binding.field);

    GuideSettings record = plainRecord();
    binding.setField(record, stored);
    tab->applySettings(record, false);
    const QVariant actual = binding.control(*tab);
    QVERIFY2(sameValue(actual, shown), qPrintable(actual.toString()));
    // Every load must mark the preview as out of date, whichever field was changed.
    QVERIFY(tab->previewDirty);
}

// The opposite direction: a value placed in the control and the value the record must hold after a
// sync. Overlaps are entered in percent here and stored as fractions.
void GuideTabSettingsTest::controlToRecord_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("entered");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("real_width") << "real_width" << QVariant(5000) << QVariant(5000);
    QTest::newRow("real_height") << "real_height" << QVariant(777) << QVariant(777);
    QTest::newRow("pixel_width") << "pixel_width" << QVariant(1600) << QVariant(1600);
    QTest::newRow("pixel_height") << "pixel_height" << QVariant(900) << QVariant(900);
    QTest::newRow("col") << "col" << QVariant(48) << QVariant(48);
    QTest::newRow("row") << "row" << QVariant(24) << QVariant(24);
    QTest::newRow("real_square_width") << "real_square_width" << QVariant(12) << QVariant(12);
    QTest::newRow("projector_width") << "projector_width" << QVariant(1280) << QVariant(1280);
    QTest::newRow("projector_height") << "projector_height" << QVariant(800) << QVariant(800);
    QTest::newRow("projector_count") << "projector_count" << QVariant(4) << QVariant(4);
    QTest::newRow("projector_count_y") << "projector_count_y" << QVariant(2) << QVariant(2);
    QTest::newRow("font_scale") << "font_scale" << QVariant(0.5) << QVariant(0.5);
    QTest::newRow("zoom") << "zoom" << QVariant(4.0) << QVariant(4.0);
    QTest::newRow("throw ratio") << "projector_throw_ratio" << QVariant(1.35) << QVariant(1.35);
    QTest::newRow("throw distance") << "projector_throw_distance" << QVariant(3100.0) << QVariant(3100.0);
    QTest::newRow("logo_opacity") << "logo_opacity" << QVariant(0.25) << QVariant(0.25);
    // A value of 2 or -1 cannot be picked from the list, so the combo binding forces it into the
    // current item. The sync has to limit it to 0 or 1 by itself and not trust the item data.
    QTest::newRow("colour style item 2 stores 1") << "guide_pattern" << QVariant(2) << QVariant(1);
    QTest::newRow("colour style item -1 stores 0") << "guide_pattern" << QVariant(-1) << QVariant(0);
    // Both 1 and 4 are stored as 0, and 7 is cut to 5. Together with the row for 5, this shows
    // that values inside the range can still be replaced.
    QTest::newRow("number format 1 stores 0") << "number_text_format" << QVariant(1) << QVariant(0);
    QTest::newRow("number format 4 stores 0") << "number_text_format" << QVariant(4) << QVariant(0);
    QTest::newRow("number format 7 stores 5") << "number_text_format" << QVariant(7) << QVariant(5);
    QTest::newRow("number format English") << "number_text_format" << QVariant(5) << QVariant(5);
    QTest::newRow("layout basis") << "projector_auto_layout_use_throw_distance" << QVariant(true)
                                  << QVariant(true);
    QTest::newRow("overlap 40 %") << "projector_auto_layout_overlap" << QVariant(40.0) << QVariant(0.4);
    // Whatever the box and the sync each do with 120, the record must not end above 0.95, the same
    // limit as on loading. The row after it does the same for the lower end at 0.
    QTest::newRow("overlap 120 % stores 0.95") << "projector_auto_layout_overlap" << QVariant(120.0)
                                               << QVariant(0.95);
    QTest::newRow("overlap -5 % stores 0") << "projector_auto_layout_overlap" << QVariant(-5.0) << QVariant(0.0);
    // Title and path are treated differently on purpose here: the title keeps its outer spaces in
    // the record, while the path loses them and goes back to forward slashes.
    QTest::newRow("title not trimmed") << "explain" << QVariant(" Hall ") << QVariant(" Hall ");
    QTest::newRow("logo path trimmed, separators")
        << "logo_path" << QVariant(QDir::toNativeSeparators(QStringLiteral("  /a/b/logo.png  ")))
        << QVariant("/a/b/logo.png");
    for (const char *flag :
         {"fixed_ratio", "even_multiple_of_4", "auto_col", "real_square", "inverse_x", "inverse_y", "flip_h",
          "rotate", "display_real", "display_resolution", "display_final_resolution_info",
          "guide_image_show_width_dimension", "guide_image_show_height_dimension", "display_outline",
          "display_explain", "display_square_status", "display_logo", "display_centerline", "display_crossline",
          "display_innerline", "display_cell_boundary", "display_number", "display_circle",
          "display_projector_info", "projector_real_pixel", "projector_auto_layout_enabled", "projector_floor",
          "projector_vertical_projection"}) {
        const bool flipped = !bindingFor(flag).field(plainRecord()).toBool();
        QTest::newRow(flag) << QString::fromLatin1(flag) << QVariant(flipped) << QVariant(flipped);
    }
}

// Starts from a loaded plain record so that the derived fields stay out of the way, then moves one
// control and copies all the controls into the tab's record.
void GuideTabSettingsTest::controlToRecord()
{
    QFETCH(QString, field);
    QFETCH(QVariant, entered);
    QFETCH(QVariant, stored);
    const FieldBinding binding = bindingFor(field);
    QVERIFY(binding.field);

    tab->applySettings(plainRecord(), false);
    // The control has to be set after the load, since loading a record writes to the controls and
    // would overwrite the entry.
    binding.setControl(*tab, entered);
    // Read back the raw copy: settings() would run the pixel-size rule on top.
    tab->syncSettingsFromControls(false);
    const QVariant actual = binding.field(tab->guideSettings);
    QVERIFY2(sameValue(actual, stored), qPrintable(actual.toString()));
    // These two hold for every row, whichever control was moved: a sync leaves the projector scale
    // at 1 and the auto-placement mark off.
    QCOMPARE(tab->guideSettings.projector_scale, 1.0);
    QVERIFY(!tab->guideSettings.projector_auto_placement);
}

// Follows the five document title fields through the controls and out again with settings(). They
// are tested together because the switch for the custom title also governs whether the text and
// colour controls are enabled.
void GuideTabSettingsTest::documentTitleFieldsRoundTrip()
{
    GuideSettings record = plainRecord();
    // Each value is told apart from its neighbours, with two flags on and one off, so that swapped
    // check boxes would be noticed.
    record.document_custom_title_enabled = true;
    record.document_title_visible = false;
    record.document_export_skipped = true;
    record.document_custom_title = QStringLiteral("Main Hall");
    record.document_title_background_color = QColor(10, 200, 30);
    tab->applySettings(record, false);
    QVERIFY(tab->documentCustomTitleCheck->isChecked());
    QVERIFY(!tab->documentTitleVisibleCheck->isChecked());
    QVERIFY(tab->documentExportSkippedCheck->isChecked());
    QCOMPARE(tab->documentCustomTitleEdit->text(), QStringLiteral("Main Hall"));
    QVERIFY(tab->documentCustomTitleEdit->isEnabled());
    QVERIFY(tab->documentTitleColorButton->isEnabled());
    // The colour appears as upper-case hex: 10, 200 and 30 are 0A, C8 and 1E.
    QCOMPARE(tab->documentTitleColorButton->text(), QStringLiteral("#0AC81E"));

    const GuideSettings back = tab->settings();
    QVERIFY(back.document_custom_title_enabled);
    QVERIFY(!back.document_title_visible);
    QVERIFY(back.document_export_skipped);
    QCOMPARE(back.document_custom_title, QStringLiteral("Main Hall"));
    QCOMPARE(back.document_title_background_color, QColor(10, 200, 30));

    // An invalid colour falls back to the grey of a new tab; custom title off disables.
    record.document_custom_title_enabled = false;
    // An invalid QColor stands for a record without a colour. The title text is left in the
    // record, so the disabled edit shows that the switch decides and not whether there is text.
    record.document_title_background_color = QColor();
    tab->applySettings(record, false);
    QCOMPARE(tab->documentTitleBackgroundColor(), QColor(91, 91, 91));
    QVERIFY(!tab->documentCustomTitleEdit->isEnabled());
    QVERIFY(!tab->documentTitleColorButton->isEnabled());
}

// The rows take a record with awkward sizes and give the size the tab must settle on. The detached
// column tells whether the output height is expected to have left the projector's height.
void GuideTabSettingsTest::applyDerivesOutputSize_data()
{
    QTest::addColumn<bool>("fixedRatio");
    QTest::addColumn<int>("realWidth");
    QTest::addColumn<int>("realHeight");
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<int>("projectorHeight");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");
    QTest::addColumn<bool>("detached");

    // With the ratio locked the height leads and the stored width of 7 is ignored. The height 1082
    // goes down to 1080, and 1080 times 1000 / 500 gives 2160. That height equals the projector's,
    // so it is not detached.
    QTest::newRow("locked follows height") << true << 1000 << 500 << 7 << 1082 << 1080 << 2160 << 1080 << false;
    // The height 1000 is already a multiple of 4 and the ratio is 1920 / 1200, or 1.6, which gives
    // a width of 1600. As 1000 differs from the projector height of 1200, the height counts as
    // detached.
    QTest::newRow("locked, detached height") << true << 1920 << 1200 << 0 << 1000 << 1200 << 1600 << 1000 << true;
    // A real height of 0 gives no ratio to work with and must not be divided by. The width then
    // simply takes the height, 600 by 600.
    QTest::newRow("locked, flat surface") << true << 1000 << 0 << 0 << 600 << 1200 << 600 << 600 << true;
    // Without the lock each side is rounded down separately, 1923 to 1920 and 1201 to 1200, and
    // the real size plays no part. The last row checks the lower limit of 4 for both sides.
    QTest::newRow("unlocked rounds both") << false << 1000 << 500 << 1923 << 1201 << 1200 << 1920 << 1200 << false;
    QTest::newRow("unlocked at least 4") << false << 1000 << 500 << 0 << 3 << 4 << 4 << 4 << false;
}

// Checks the derived size in the record and in the boxes, because settings() reads from the boxes
// and the two must agree after a load.
void GuideTabSettingsTest::applyDerivesOutputSize()
{
    QFETCH(bool, fixedRatio);
    QFETCH(int, realWidth);
    QFETCH(int, realHeight);
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(int, projectorHeight);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);
    QFETCH(bool, detached);

    GuideSettings record = plainRecord();
    record.fixed_ratio = fixedRatio;
    record.real_width = realWidth;
    record.real_height = realHeight;
    record.pixel_width = pixelWidth;
    record.pixel_height = pixelHeight;
    record.projector_height = projectorHeight;
    tab->applySettings(record, false);
    QCOMPARE(tab->guideSettings.pixel_width, expectedWidth);
    QCOMPARE(tab->guideSettings.pixel_height, expectedHeight);
    QCOMPARE(tab->pixelWidthSpin->value(), expectedWidth);
    QCOMPARE(tab->pixelHeightSpin->value(), expectedHeight);
    QCOMPARE(tab->pixelHeightDetached, detached);
    // Loading also records the size as the last one fitted and drops the preview's logical size,
    // so nothing measured for the previous record is carried over.
    QCOMPARE(tab->lastFittedOutputSize, QSize(expectedWidth, expectedHeight));
    QVERIFY(!tab->previewLogicalSize.isValid());
}

// The mark projector_auto_placement asks the tab to work out the throw distance once, while
// loading. The mark is then cleared, so a record saved afterwards keeps its distance when it is
// loaded again.
void GuideTabSettingsTest::applyRecomputesAutoPlacedThrowDistance()
{
    GuideSettings record = plainRecord();
    record.real_width = 10000;
    record.real_height = 3000;
    record.projector_width = 1920;
    record.projector_height = 1200;
    record.projector_count = 2;
    record.projector_count_y = 1;
    record.projector_auto_layout_overlap = 0.25;
    record.projector_throw_ratio = 1.0;
    // A value far from any sensible result, so that it is easy to see whether the stored distance
    // was replaced or kept.
    record.projector_throw_distance = 42.0;
    record.projector_auto_placement = true;
    // At a throw ratio of 1.0 the distance equals the width of one projected picture. The surface
    // is 10000 wide, so each picture is 10000 / 1.75, about 5714.29.
    tab->applySettings(record, false);
    // Two columns overlapping by a quarter cover 1.75 projector widths.
    QVERIFY(qAbs(tab->guideSettings.projector_throw_distance - 10000.0 / 1.75) < 1e-6);
    QVERIFY(!tab->guideSettings.projector_auto_placement);
    // The record holds the exact figure after loading, but the box keeps whole numbers here.
    // settings() reads the box, so the stored distance becomes 5714.0 and the fraction is lost.
    QCOMPARE(tab->throwDistanceSpin->value(), 5714.0);
    const GuideSettings stored = tab->settings();
    QCOMPARE(stored.projector_throw_distance, 5714.0);
    QVERIFY(!stored.projector_auto_placement);

    // Without the mark the stored distance stands.
    record.projector_auto_placement = false;
    tab->applySettings(record, false);
    QCOMPARE(tab->guideSettings.projector_throw_distance, 42.0);
}

// Loading a record replaces the layers, so two things must happen: unusable base sizes are filled
// in from the layer's size, and all state that refers to the old layers is dropped.
void GuideTabSettingsTest::applyRepairsLayerBaseSizesAndResetsHistory()
{
    GuideImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.width = 300;
    layer.height = 0.25;
    // Neither NaN nor a negative number can serve as a base size. The width 300 is taken over as
    // it is, but the height 0.25 is raised to 1, the smallest base size accepted here. The second
    // layer has valid base sizes, which must stay at 120 and 60.
    layer.base_width = std::numeric_limits<double>::quiet_NaN();
    layer.base_height = -5;
    GuideImageObject sized = layer;
    sized.base_width = 120;
    sized.base_height = 60;
    GuideSettings record = plainRecord();
    record.image_objects = {layer, sized};

    // Plants selection, history and a cached picture before the load, so that the checks below
    // prove a reset and not merely the starting state of a new tab. The indices 0 and 1 refer to
    // positions in the old list and would point at unrelated layers if they survived.
    tab->guideImageSelected = true;
    tab->currentLayer = 1;
    tab->selectedLayers = {0, 1};
    tab->layerUndoStack.append(tab->captureLayerUndoState());
    tab->layerRedoStack.append(tab->captureLayerUndoState());
    tab->layerUndoGroupOpen = true;
    tab->layerImageCache.insert(QStringLiteral("/x.png"), QImage(4, 4, QImage::Format_RGB32));

    tab->applySettings(record, false);
    const QList<GuideImageObject> &layers = tab->guideSettings.image_objects;
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0].base_width, 300.0);
    QCOMPARE(layers[0].base_height, 1.0);
    QCOMPARE(layers[1].base_width, 120.0);
    QCOMPARE(layers[1].base_height, 60.0);
    QVERIFY(!tab->guideImageSelected);
    QCOMPARE(tab->currentLayer, -1);
    QVERIFY(tab->selectedLayers.isEmpty());
    QVERIFY(tab->layerUndoStack.isEmpty());
    QVERIFY(tab->layerRedoStack.isEmpty());
    QVERIFY(!tab->layerUndoGroupOpen);
    QVERIFY(tab->layerImageCache.isEmpty());

    // A state captured after the load describes the new record, two layers and none current, so
    // the first undo step starts from there.
    const GuideLayerUndoState state = tab->captureLayerUndoState();
    QCOMPARE(state.objects.size(), 2);
    QCOMPARE(state.currentIndex, -1);
}

// With the automatic grid on, the stored 8 by 8 gives way to a grid worked out from the output
// size. For 3840 by 2160 that is 64 columns and 36 rows, which makes square cells of 60 pixels.
void GuideTabSettingsTest::applyDerivesAutoGrid()
{
    GuideSettings record = plainRecord();
    record.auto_col = true;
    record.pixel_width = 3840;
    record.pixel_height = 2160;
    record.col = 8;
    record.row = 8;
    tab->applySettings(record, false);
    QCOMPARE(tab->guideSettings.row, 36);
    QCOMPARE(tab->guideSettings.col, 64);
    QCOMPARE(tab->rowSpin->value(), 36);
    QCOMPARE(tab->colSpin->value(), 64);
    // The column box is locked while the grid is automatic, and it is released with the stored
    // number of columns once a record without the switch is loaded.
    QVERIFY(!tab->colSpin->isEnabled());

    record.auto_col = false;
    tab->applySettings(record, false);
    QCOMPARE(tab->colSpin->value(), 8);
    QVERIFY(tab->colSpin->isEnabled());
}

// settings() does more than read the controls: it applies the pixel-size rule and writes the
// result back to the boxes. This is why controlToRecord avoids it.
void GuideTabSettingsTest::settingsNormalisesPixelSize()
{
    GuideSettings record = plainRecord();
    record.fixed_ratio = true;
    record.real_width = 1920;
    record.real_height = 1200;
    tab->applySettings(record, false);
    // Makes the width the leading side. 1922 then goes down to 1920, and the locked ratio of 1920
    // to 1200 gives a height of 1200. The box itself must show 1920 afterwards, so that screen and
    // record agree.
    tab->heightEditedLast = false;
    tab->pixelWidthSpin->setValue(1922);
    const GuideSettings stored = tab->settings();
    QCOMPARE(stored.pixel_width, 1920);
    QCOMPARE(stored.pixel_height, 1200);
    QCOMPARE(tab->pixelWidthSpin->value(), 1920);
}

// A path that leads nowhere still belongs to the user's record. The tab shows the built-in logo in
// the meantime but must not erase the path, or saving would lose it when a drive is merely absent.
void GuideTabSettingsTest::logoPathOfMissingFileIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
    // A real picture of 8 by 4 pixels, so that its size shows which image the tab is holding.
    QImage logo(8, 4, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    QVERIFY(logo.save(logoPath));

    GuideSettings record = plainRecord();
    // Spaces around the path and native separators must not keep the file from being found. The
    // record ends up with the clean absolute path.
    record.logo_path = QStringLiteral("  ") + QDir::toNativeSeparators(logoPath) + QStringLiteral(" ");
    tab->applySettings(record, false);
    QVERIFY(tab->customLogoLoaded);
    QCOMPARE(tab->logoImage.size(), QSize(8, 4));
    QCOMPARE(tab->guideSettings.logo_path, QFileInfo(logoPath).absoluteFilePath());
    QVERIFY(tab->logoClearButton->isEnabled());
    QVERIFY(tab->logoOpacitySpin->isEnabled());
    QCOMPARE(tab->logoPathEdit->toolTip(), QDir::toNativeSeparators(logoPath));

    record.logo_path = dir.filePath(QStringLiteral("missing.png"));
    tab->applySettings(record, false);
    QVERIFY(!tab->customLogoLoaded);
    QCOMPARE(tab->logoImage.size(), tab->defaultLogoImage.size());
    // The built-in logo is one picture for every tab, so renders upload it once.
    QCOMPARE(tab->logoImage.cacheKey(), GuideTab(nullptr, false).logoImage.cacheKey());
    QCOMPARE(tab->guideSettings.logo_path, record.logo_path);
    // The two controls follow different conditions. Opacity needs a custom picture that has been
    // loaded, while clearing needs only a path, so a missing file can still be removed from the
    // record.
    QVERIFY(!tab->logoOpacitySpin->isEnabled());
    QVERIFY(tab->logoClearButton->isEnabled());
}

// Counts the calls as well as their texts, since a title reported too often is as wrong here as
// one reported too late.
void GuideTabSettingsTest::titleReporting()
{
    QStringList reported;
    tab->setTitleChangedCallback([&reported](const QString &title) { reported << title; });
    // Reported at once, even when empty.
    QCOMPARE(reported, QStringList{QString()});

    tab->titleEdit->setText(QStringLiteral("  Wall  "));
    // The argument decides whether a sync may report the title. With false the count stays at 1
    // although the text has changed; with true the trimmed title goes out, while the record keeps
    // the spaces.
    tab->syncSettingsFromControls(false);
    QCOMPARE(reported.size(), 1);
    tab->syncSettingsFromControls(true);
    QCOMPARE(reported, (QStringList{QString(), QStringLiteral("Wall")}));
    QCOMPARE(tab->guideSettings.explain, QStringLiteral("  Wall  "));
    QCOMPARE(tab->title(), QStringLiteral("Wall"));

    // Only the trimmed text counts.
    tab->titleEdit->setText(QStringLiteral("Wall "));
    // "Wall " trims to the title reported last, so there is no third call.
    tab->syncSettingsFromControls(true);
    QCOMPARE(reported.size(), 2);

    // Loading a record reports its title.
    GuideSettings record = plainRecord();
    record.explain = QStringLiteral("Floor");
    // Loading reports a changed title even though the second argument is false, so that argument
    // does not silence the callback.
    tab->applySettings(record, false);
    QCOMPARE(reported.last(), QStringLiteral("Floor"));
    QCOMPARE(reported.size(), 3);

    // A new callback hears the current title again.
    QStringList second;
    tab->setTitleChangedCallback([&second](const QString &title) { second << title; });
    QCOMPARE(second, QStringList{QStringLiteral("Floor")});
}

// The rows give the range and start of a box, the multiple and the number of steps, then whether
// the call takes charge and where the value lands.
void GuideTabSettingsTest::stepToMultiple_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("multiple");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("expected");

    // Going up from 1921 reaches the next multiple, 1924, and not 1925. From a value that is
    // already a multiple, a full step of 4 follows, as the next row shows.
    QTest::newRow("up from 1921") << 4 << 32768 << 1921 << 4 << 1 << true << 1924;
    QTest::newRow("up from a multiple") << 4 << 32768 << 1924 << 4 << 1 << true << 1928;
    QTest::newRow("down from 1924") << 4 << 32768 << 1924 << 4 << -1 << true << 1920;
    // Going down from 1923 reaches 1920, the multiple just below, and so does 1924, which is a
    // full step away.
    QTest::newRow("down from 1923") << 4 << 32768 << 1923 << 4 << -1 << true << 1920;
    QTest::newRow("down from 4 clamps") << 4 << 32768 << 4 << 4 << -1 << true << 4;
    // The first step only reaches the grid and the rest are full ones: 1921 to 1924, 1928 and
    // 1932.
    QTest::newRow("three steps up") << 4 << 32768 << 1921 << 4 << 3 << true << 1932;
    // The limit of the box holds the value at 512, yet the call still counts as handled.
    QTest::newRow("at the maximum") << 4 << 512 << 512 << 4 << 1 << true << 512;
    QTest::newRow("multiple of 5") << 0 << 100 << 12 << 5 << 1 << true << 15;
    // With no steps, or a multiple of 1, the function returns false and leaves the value alone, so
    // a caller knows to step in the ordinary way.
    QTest::newRow("no steps") << 4 << 512 << 33 << 4 << 0 << false << 33;
    QTest::newRow("multiple below 2") << 4 << 512 << 33 << 1 << 1 << false << 33;
}

void GuideTabSettingsTest::stepToMultiple()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, multiple);
    QFETCH(int, steps);
    QFETCH(bool, handled);
    QFETCH(int, expected);

    // The box has no parent widget, so the smart pointer has to own it.
    std::unique_ptr<GuideSpinBox> box(makeGuideSpinBox(minimum, maximum, value));
    QCOMPARE(stepSpinBoxToMultiple(box.get(), multiple, steps), handled);
    QCOMPARE(box->value(), expected);
    QVERIFY(!stepSpinBoxToMultiple(nullptr, 4, 1));
}

// Checks that the boxes of a real tab use the stepping tested above. An ordinary step would take
// 33 to 34, not 36.
void GuideTabSettingsTest::gridBoxesStepInFours()
{
    GuideSettings record = plainRecord();
    record.col = 33;
    tab->applySettings(record, false);
    QCOMPARE(tab->colSpin->value(), 33);
    tab->colSpin->stepBy(1);
    QCOMPARE(tab->colSpin->value(), 36);
    // The row is not set in this test, so the result rests on the default of GuideSettings. One
    // step down ends at 16 from any value from 17 to 20; a default outside that span means a new
    // expected number here.
    tab->rowSpin->stepBy(-1);
    QCOMPARE(tab->rowSpin->value(), 16);
}

// The flash is detected through a property on the box, which is present once an overlay has been
// made. The cases that must not flash therefore come first on each box.
void GuideTabSettingsTest::spinValueSettersFlashOnChange()
{
    const char *overlay = "tarvolentSpinBoxAutoFlashOverlay";
    std::unique_ptr<GuideSpinBox> box(makeGuideSpinBox(0, 100, 10));
    // An equal value does not flash even when asked to, and a changed value does not flash unless
    // asked to. It takes both.
    setSpinBoxValue(box.get(), 10, true);
    QVERIFY(!box->property(overlay).isValid());
    setSpinBoxValue(box.get(), 20, false);
    QCOMPARE(box->value(), 20);
    QVERIFY(!box->property(overlay).isValid());
    // The comparison involves the value that fits the box: 500 is held at 100, which still differs
    // from 20 and so flashes.
    setSpinBoxValue(box.get(), 500, true);
    QCOMPARE(box->value(), 100);
    QVERIFY(box->property(overlay).isValid());

    // Typed but uncommitted text gives way to the value, even an unchanged one.
    box->editor()->setText(QStringLiteral("7"));
    setSpinBoxValue(box.get(), 100, false);
    QCOMPARE(box->editor()->text(), QStringLiteral("100"));
    // There is nothing to check after a null box; the call passes by returning.
    setSpinBoxValue(nullptr, 1, true);

    std::unique_ptr<QDoubleSpinBox> real(makeDoubleSpinBox(0.0, 10.0, 1.0, 0.1, 2));
    setDoubleSpinValue(real.get(), 1.0, true);
    QVERIFY(!real->property(overlay).isValid());
    setDoubleSpinValue(real.get(), 2.5, true);
    QCOMPARE(real->value(), 2.5);
    QVERIFY(real->property(overlay).isValid());
    setDoubleSpinValue(nullptr, 1.0, true);
}

// The text colour depends on the brightness of the background. The two middle rows fix the border:
// 145 on all three channels gets dark text, and one less in red is enough for light text.
void GuideTabSettingsTest::colorButton_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textColor");

    QTest::newRow("dark") << QColor(91, 91, 91) << true << "#5B5B5B" << "#f5f5f5";
    QTest::newRow("light") << QColor(250, 250, 250) << true << "#FAFAFA" << "#141414";
    QTest::newRow("at the threshold") << QColor(145, 145, 145) << true << "#919191" << "#141414";
    QTest::newRow("just below") << QColor(144, 145, 145) << true << "#909191" << "#f5f5f5";
    QTest::newRow("invalid is black") << QColor() << true << "#000000" << "#f5f5f5";
    // A disabled button shows a fixed caption and no colour of its own. The text colour column is
    // empty because that branch does not compare it.
    QTest::newRow("disabled") << QColor(255, 0, 0) << false << "Mask Color" << "";
}

void GuideTabSettingsTest::colorButton()
{
    QFETCH(QColor, color);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(QString, textColor);

    QPushButton button;
    updateColorButton(&button, color, enabled);
    QCOMPARE(button.isEnabled(), enabled);
    QCOMPARE(button.text(), text);
    if (enabled) {
        const QString background = color.isValid() ? color.name() : QStringLiteral("#000000");
        // The style sheet is compared character by character, so even a changed space fails the
        // test. The background comes from QColor::name(), which is lower case, while the caption
        // is upper case: #5b5b5b in the sheet and #5B5B5B on the button.
        QCOMPARE(button.styleSheet(),
                 QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                                "rgba(255,255,255,0.45); }QPushButton:hover { border-color: rgba(255,255,255,0.85); }")
                     .arg(background, textColor));
    } else {
        QVERIFY(button.styleSheet().isEmpty());
    }
    updateColorButton(nullptr, color, enabled);
}

// Remembered folders live in QSettings and not in a tab. The first check expects nothing stored
// yet, which holds because initTestCase clears the settings.
void GuideTabSettingsTest::rememberedFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(rememberedGuideExportDirectory(), QString());

    rememberGuideExportDirectory(dir.path());
    QCOMPARE(rememberedGuideExportDirectory(), dir.path());
    // The key is checked literally, because a folder saved under one name cannot be found under
    // another after the key changes.
    QCOMPARE(QSettings().value(QStringLiteral("paths/guideExportDirectory")).toString(), dir.path());
    // An empty folder stores nothing.
    rememberGuideExportDirectory(QString());
    QCOMPARE(rememberedGuideExportDirectory(), dir.path());

    // A new tab starts its work folder in the remembered export folder.
    GuideTab fresh(nullptr, false);
    // The work folder is read when a tab is constructed, so this needs a tab made after the folder
    // was stored; the one from init is too early.
    QCOMPARE(fresh.guideSettings.work_path, dir.path());

    rememberGuideLayerImageDirectory(dir.path());
    QCOMPARE(rememberedGuideLayerImageDirectory(), dir.path());
    // The logo folder is written straight to the settings, so this covers only the reading side
    // and its key.
    QSettings().setValue(QStringLiteral("paths/guideLogoDirectory"), dir.path());
    QCOMPARE(rememberedGuideLogoDirectory(), dir.path());

    // A folder that is gone reads as empty.
    const QString gone = dir.path();
    // Deletes the folder while its path stays in the settings. The readers must test for existence
    // each time, and a tab made now falls back to the default work folder.
    dir.remove();
    QCOMPARE(rememberedGuideExportDirectory(), QString());
    QCOMPARE(rememberedGuideLayerImageDirectory(), QString());
    QCOMPARE(rememberedGuideLogoDirectory(), QString());
    GuideTab later(nullptr, false);
    QCOMPARE(later.guideSettings.work_path, GuideSettings().work_path);
    // Leaves the test store empty, so that no path to a deleted folder remains for a later run.
    QSettings().clear();
}

// The widget version of the macro is needed because the tests create real controls. The moc file
// is included below since the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(GuideTabSettingsTest)
#include "tst_guidetab_settings.moc"
