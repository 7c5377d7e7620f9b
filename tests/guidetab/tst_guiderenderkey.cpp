// The render key: every input that changes the picture changes it, and nothing else does.
#include "guidetab/GuideRenderKey.h"

#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Everything the key sees, so one case can change any single input.
struct KeyInputs {
    // Zoom, paths, projector layout and titles live in this record too, so a test can change them
    // and expect the key to stay the same.
    GuideSettings settings;
    // The key is expected to follow which image this is, not its pixels: a second
    // solidLogo(Qt::red) must change the key, while a QImage copy, which shares the data, must
    // not.
    QImage logo;
    QSize outputSize{1920, 1200};
    // Left invalid, so the tint case compares an unset colour with white.
    QColor tint;
    // A case that expects a new key must move away from this value; the logo opacity case uses
    // 0.5.
    double opacity = 0.7;
    // Separate from settings.rotate. Both feed the key, and each has its own case.
    bool rotate = false;

    // Passes on the members as they are at the moment of the call and keeps no result here, so a
    // test can take a key, change a member and take another.
    quint64 key() const { return guideRenderKey(settings, logo, outputSize, tint, opacity, rotate); }
};

// Each call makes a new image with its own identity, even for the same colour. Tests that compare
// two sets of inputs must therefore share one logo between them.
QImage solidLogo(const QColor &color)
{
    // The pixels are uninitialised until fill() runs.
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Returns a fresh set on every call, so one case cannot affect the next. The cases rely on its
// shape: layer 0 is an image, layer 1 a curve mask with three points, and the values set here
// differ from those the cases write.
KeyInputs baseInputs()
{
    KeyInputs in;
    GuideSettings &s = in.settings;
    // The grid is set before cellCount() is read for the colours. It must give at least six cells,
    // because a case writes colors[5].
    s.col = 4;
    s.row = 3;
    s.explain = QStringLiteral("North wall");
    // Each cell gets its own colour: cell 5 is (50, 40, 150), which the cell colour case replaces
    // with (1, 2, 3). The formula keeps all channels within 0-255 only up to i = 20, so a much
    // larger grid would need another one.
    for (int i = 0; i < s.cellCount(); ++i)
        s.colors.append(QColor(10 * i, 40, 200 - 10 * i));

    GuideImageObject image;
    image.type = QStringLiteral("image");
    // The path and the name work as a pair in the "text boundary moved" case, which shifts the P
    // of Poster to the end of the path. Changing either text here means changing that case as
    // well.
    image.file_path = QStringLiteral("/images/a.png");
    image.name = QStringLiteral("Poster");
    image.center_x = 0.5;
    image.center_y = 0.25;
    image.width = 200;
    image.height = 100;
    // The base size differs from the drawn 200 x 100. Only the drawn size counts for the key, as
    // the "layer base size" case checks.
    image.base_width = 400;
    image.base_height = 200;
    // The order of the two appends fixes the indices: this one becomes layer(in, 0).
    s.image_objects.append(image);

    GuideImageObject curve;
    curve.type = QStringLiteral("mask");
    curve.name = QStringLiteral("Curve");
    curve.mask_shape = QStringLiteral("curve");
    curve.width = 300;
    curve.height = 300;
    // The arguments are red, green, blue and alpha, so alpha is 0x30. The fill alpha case sets
    // 0x31, the smallest possible step, to show that alpha is hashed without rounding.
    curve.fill_color = QColor(0x80, 0x10, 0x20, 0x30);
    // Anchors lie at x = 0, 0.1 and 0.2, with handles 0.05 to either side. The cases address
    // points 0, 1 and 2, so there must be at least three.
    for (int i = 0; i < 3; ++i) {
        CurveMaskPoint p;
        p.anchor = QPointF(0.1 * i, 0.2);
        p.inHandle = QPointF(0.1 * i - 0.05, 0.2);
        p.outHandle = QPointF(0.1 * i + 0.05, 0.2);
        curve.mask_curve_points.append(p);
    }
    // Becomes layer 1, the one that point() and the mask cases expect.
    s.image_objects.append(curve);

    // A new image on each call, so the results of two baseInputs() calls have different keys until
    // one takes over the other's logo.
    in.logo = solidLogo(Qt::red);
    return in;
}

// One row of the table: a change made in place to fresh base inputs, and whether the key must
// differ afterwards.
struct KeyCase {
    const char *name;
    // Must really alter the base value. Writing the value already there would fail a row that
    // expects a new key, and would prove nothing in a row that expects the same one.
    std::function<void(KeyInputs &)> change;
    // False demands an equal key, so it also guards against hashing fields that would cause
    // needless new keys.
    bool changesKey;
};

// Returns a reference into the list, valid only until layers are added, removed or the list is
// copied and detached. The index is not checked here.
GuideImageObject &layer(KeyInputs &in, int index) { return in.settings.image_objects[index]; }
// Always reads layer 1, since only the curve mask has points in the base inputs.
CurveMaskPoint &point(KeyInputs &in, int index) { return layer(in, 1).mask_curve_points[index]; }

// A new input of the key needs a row here, with true if it changes the picture and false if not.
// Nothing in this test notices a field that has no row.
const std::vector<KeyCase> &keyCases()
{
    // Built once on first use, so an index taken in the data function names the same row when the
    // test runs.
    static const std::vector<KeyCase> cases = {
        // The record's picture fields.
        {"real_width", [](KeyInputs &in) { in.settings.real_width += 1; }, true},
        {"real_height", [](KeyInputs &in) { in.settings.real_height += 1; }, true},
        {"pixel_width", [](KeyInputs &in) { in.settings.pixel_width += 4; }, true},
        {"pixel_height", [](KeyInputs &in) { in.settings.pixel_height += 4; }, true},
        {"col", [](KeyInputs &in) { in.settings.col += 1; }, true},
        {"row", [](KeyInputs &in) { in.settings.row += 1; }, true},
        {"real_square_width", [](KeyInputs &in) { in.settings.real_square_width += 1; }, true},
        {"guide_pattern", [](KeyInputs &in) { in.settings.guide_pattern = GuidePatternTarvolent; }, true},
        {"number_text_format", [](KeyInputs &in) { in.settings.number_text_format = 5; }, true},
        {"font_scale", [](KeyInputs &in) { in.settings.font_scale = 1.25; }, true},
        {"real_square", [](KeyInputs &in) { in.settings.real_square = !in.settings.real_square; }, true},
        {"inverse_x", [](KeyInputs &in) { in.settings.inverse_x = !in.settings.inverse_x; }, true},
        {"inverse_y", [](KeyInputs &in) { in.settings.inverse_y = !in.settings.inverse_y; }, true},
        {"flip_h", [](KeyInputs &in) { in.settings.flip_h = !in.settings.flip_h; }, true},
        {"rotate field", [](KeyInputs &in) { in.settings.rotate = !in.settings.rotate; }, true},
        {"display_real", [](KeyInputs &in) { in.settings.display_real = !in.settings.display_real; }, true},
        {"display_resolution", [](KeyInputs &in) { in.settings.display_resolution ^= true; }, true},
        {"display_final_resolution_info", [](KeyInputs &in) { in.settings.display_final_resolution_info ^= true; }, true},
        {"show width dimension", [](KeyInputs &in) { in.settings.guide_image_show_width_dimension ^= true; }, true},
        {"show height dimension", [](KeyInputs &in) { in.settings.guide_image_show_height_dimension ^= true; }, true},
        {"display_outline", [](KeyInputs &in) { in.settings.display_outline ^= true; }, true},
        {"display_explain", [](KeyInputs &in) { in.settings.display_explain ^= true; }, true},
        {"display_square_status", [](KeyInputs &in) { in.settings.display_square_status ^= true; }, true},
        {"display_logo", [](KeyInputs &in) { in.settings.display_logo ^= true; }, true},
        {"display_centerline", [](KeyInputs &in) { in.settings.display_centerline ^= true; }, true},
        {"display_crossline", [](KeyInputs &in) { in.settings.display_crossline ^= true; }, true},
        {"display_innerline", [](KeyInputs &in) { in.settings.display_innerline ^= true; }, true},
        {"display_cell_boundary", [](KeyInputs &in) { in.settings.display_cell_boundary ^= true; }, true},
        {"display_number", [](KeyInputs &in) { in.settings.display_number ^= true; }, true},
        {"display_circle", [](KeyInputs &in) { in.settings.display_circle ^= true; }, true},
        {"explain", [](KeyInputs &in) { in.settings.explain += QLatin1Char('!'); }, true},
        // Adjacent texts must not run into each other: "ab"+"" is not "a"+"b".
        {"text boundary moved", [](KeyInputs &in) {
             // Joined, the two texts read "/images/a.pngPoster" both before and after. Only a key
             // that also takes in where each text ends can tell them apart.
             layer(in, 0).file_path = QStringLiteral("/images/a.pngP");
             layer(in, 0).name = QStringLiteral("oster");
         }, true},
        {"one cell colour", [](KeyInputs &in) { in.settings.colors[5] = QColor(1, 2, 3); }, true},
        {"cell colour alpha", [](KeyInputs &in) { in.settings.colors[0].setAlpha(254); }, true},
        {"cell colour invalid", [](KeyInputs &in) { in.settings.colors[0] = QColor(); }, true},
        {"one colour fewer", [](KeyInputs &in) { in.settings.colors.removeLast(); }, true},
        // Layers.
        {"layers swapped", [](KeyInputs &in) { in.settings.image_objects.swapItemsAt(0, 1); }, true},
        {"layer removed", [](KeyInputs &in) { in.settings.image_objects.removeLast(); }, true},
        {"layer type", [](KeyInputs &in) { layer(in, 0).type = QStringLiteral("mask"); }, true},
        {"layer file_path", [](KeyInputs &in) { layer(in, 0).file_path = QStringLiteral("/images/b.png"); }, true},
        {"layer name trailing space", [](KeyInputs &in) { layer(in, 0).name += QLatin1Char(' '); }, true},
        {"center_x", [](KeyInputs &in) { layer(in, 0).center_x += 0.001; }, true},
        {"center_x minus zero", [](KeyInputs &in) { layer(in, 1).center_x = -0.0; }, true},
        {"center_y", [](KeyInputs &in) { layer(in, 0).center_y += 0.001; }, true},
        {"width", [](KeyInputs &in) { layer(in, 0).width += 1; }, true},
        {"height", [](KeyInputs &in) { layer(in, 0).height += 1; }, true},
        {"rotation_degrees", [](KeyInputs &in) { layer(in, 0).rotation_degrees = 15; }, true},
        {"opacity", [](KeyInputs &in) { layer(in, 0).opacity = 0.5; }, true},
        {"corner_radius", [](KeyInputs &in) { layer(in, 1).corner_radius = 4; }, true},
        {"crop_left", [](KeyInputs &in) { layer(in, 0).crop_left = 0.1; }, true},
        {"crop_top", [](KeyInputs &in) { layer(in, 0).crop_top = 0.1; }, true},
        {"crop_right", [](KeyInputs &in) { layer(in, 0).crop_right = 0.9; }, true},
        {"crop_bottom", [](KeyInputs &in) { layer(in, 0).crop_bottom = 0.9; }, true},
        {"mask_shape", [](KeyInputs &in) { layer(in, 1).mask_shape = QStringLiteral("circle"); }, true},
        {"fill_color alpha", [](KeyInputs &in) { layer(in, 1).fill_color.setAlpha(0x31); }, true},
        {"mask_inverse", [](KeyInputs &in) { layer(in, 1).mask_inverse = true; }, true},
        {"mask_wireframe", [](KeyInputs &in) { layer(in, 1).mask_wireframe = true; }, true},
        {"mask_u_lines", [](KeyInputs &in) { layer(in, 1).mask_u_lines += 1; }, true},
        {"mask_v_lines", [](KeyInputs &in) { layer(in, 1).mask_v_lines += 1; }, true},
        {"mask_wireframe_thickness", [](KeyInputs &in) { layer(in, 1).mask_wireframe_thickness = 3; }, true},
        {"curve point removed", [](KeyInputs &in) { layer(in, 1).mask_curve_points.removeLast(); }, true},
        {"curve anchor", [](KeyInputs &in) { point(in, 1).anchor.rx() += 0.01; }, true},
        {"curve in handle", [](KeyInputs &in) { point(in, 1).inHandle.ry() += 0.01; }, true},
        {"curve out handle", [](KeyInputs &in) { point(in, 2).outHandle.rx() += 0.01; }, true},
        {"curve handles_broken", [](KeyInputs &in) { point(in, 0).handles_broken ^= true; }, true},
        {"curve handles_linear", [](KeyInputs &in) { point(in, 0).handles_linear ^= true; }, true},
        {"layer visible", [](KeyInputs &in) { layer(in, 0).visible = false; }, true},
        // Inputs beside the record.
        {"output width", [](KeyInputs &in) { in.outputSize.rwidth() += 4; }, true},
        {"output height", [](KeyInputs &in) { in.outputSize.rheight() += 4; }, true},
        {"logo with the same pixels", [](KeyInputs &in) { in.logo = solidLogo(Qt::red); }, true},
        {"logo edited", [](KeyInputs &in) { in.logo.setPixelColor(0, 0, Qt::blue); }, true},
        {"no logo", [](KeyInputs &in) { in.logo = QImage(); }, true},
        {"tint", [](KeyInputs &in) { in.tint = QColor(Qt::white); }, true},
        {"logo opacity", [](KeyInputs &in) { in.opacity = 0.5; }, true},
        {"rotate argument", [](KeyInputs &in) { in.rotate = true; }, true},

        // Fields that do not change the picture.
        {"nothing", [](KeyInputs &) {}, false},
        {"zoom", [](KeyInputs &in) { in.settings.zoom = 3.5; }, false},
        {"scale", [](KeyInputs &in) { in.settings.scale = 2.0; }, false},
        {"viewport offsets", [](KeyInputs &in) {
             // Both offsets change in one row, which is enough when the key must stay the same:
             // either one being hashed would show.
             in.settings.viewport_offset_x = 120;
             in.settings.viewport_offset_y = -40;
         }, false},
        {"projector layout", [](KeyInputs &in) {
             // The flags are flipped rather than set, so they change whatever their defaults are.
             GuideSettings &s = in.settings;
             s.projector_count = 3;
             s.projector_count_y = 2;
             s.projector_width = 3840;
             s.projector_height = 2160;
             s.projector_throw_distance = 5000;
             s.projector_throw_ratio = 1.5;
             s.projector_auto_layout_overlap = 0.4;
             s.display_projector_info = !s.display_projector_info;
             s.projector_real_pixel = !s.projector_real_pixel;
             s.projector_auto_placement = !s.projector_auto_placement;
             s.projector_auto_layout_enabled = !s.projector_auto_layout_enabled;
             s.projector_auto_layout_use_throw_distance = !s.projector_auto_layout_use_throw_distance;
             s.projector_floor = !s.projector_floor;
             s.projector_vertical_projection = !s.projector_vertical_projection;
         }, false},
        {"projector_scale", [](KeyInputs &in) { in.settings.projector_scale = 2.0; }, false},
        {"size locks", [](KeyInputs &in) {
             in.settings.fixed_ratio ^= true;
             in.settings.even_multiple_of_4 ^= true;
             in.settings.auto_col ^= true;
         }, false},
        {"document title fields", [](KeyInputs &in) {
             // These fields concern the document's title and export, and must leave the key alone
             // even when several change together.
             GuideSettings &s = in.settings;
             s.document_custom_title_enabled = true;
             s.document_custom_title = QStringLiteral("Hall A");
             s.document_title_visible = false;
             s.document_export_skipped = true;
             s.document_title_background_color = QColor(1, 2, 3);
         }, false},
        {"work_path", [](KeyInputs &in) { in.settings.work_path = QStringLiteral("/tmp/x"); }, false},
        {"logo_path", [](KeyInputs &in) { in.settings.logo_path = QStringLiteral("/tmp/logo.png"); }, false},
        {"layer base size", [](KeyInputs &in) {
             // Shrinks the base size from 400 x 200 to 10 x 20 while width and height stay, so the
             // picture is the same.
             layer(in, 0).base_width = 10;
             layer(in, 0).base_height = 20;
         }, false},
        {"logo copy", [](KeyInputs &in) { in.logo = QImage(in.logo); }, false},
    };
    // The table is static, so references to its rows stay valid after the return.
    return cases;
}

} // namespace

// The table test changes one thing at a time within one set of inputs; the other two tests compare
// separately built sets.
class TestGuideRenderKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row added here.
    void keyFollowsThePicture_data();
    void keyFollowsThePicture();
    void normalisedMaskShapeIsHashed();
    void equalInputsGiveEqualKeys();
};

// A row carries only the case's index. The test looks the case up again, so the function object
// need not pass through the test data.
void TestGuideRenderKey::keyFollowsThePicture_data()
{
    QTest::addColumn<int>("index");
    const std::vector<KeyCase> &cases = keyCases();
    // The counter is an int to match the column's type, which is why the size is converted.
    for (int i = 0; i < int(cases.size()); ++i)
        QTest::newRow(cases[i].name) << i;
}

// Takes the key before and after the change on the same object. The logo is thus the same image
// both times unless the case replaces or edits it.
void TestGuideRenderKey::keyFollowsThePicture()
{
    QFETCH(int, index);
    const KeyCase &c = keyCases()[index];
    KeyInputs in = baseInputs();
    const quint64 before = in.key();
    c.change(in);
    const quint64 after = in.key();
    // Braces are not needed around these macros, as each expands to a single statement.
    if (c.changesKey)
        QVERIFY2(after != before, "the key did not change with an input that changes the picture");
    else
        QCOMPARE(after, before);
}

// The shape name is brought to a known form before it is hashed, so spellings that draw the same
// shape share a key.
void TestGuideRenderKey::normalisedMaskShapeIsHashed()
{
    KeyInputs circle = baseInputs();
    layer(circle, 1).mask_shape = QStringLiteral("circle");
    KeyInputs spelled = baseInputs();
    // Differs from "circle" in both letter case and a trailing space, so both must be ignored for
    // the keys to match.
    layer(spelled, 1).mask_shape = QStringLiteral("Circle ");
    spelled.logo = circle.logo;  // another image would change the key by itself
    QCOMPARE(spelled.key(), circle.key());

    // Unknown shape names draw a rectangle, so they share the rectangle's key.
    KeyInputs rectangle = baseInputs();
    layer(rectangle, 1).mask_shape = QStringLiteral("rectangle");
    KeyInputs unknown = baseInputs();
    // The leading spaces and the capital are there too, but the name is unknown in any spelling
    // and must fall back to the rectangle.
    layer(unknown, 1).mask_shape = QStringLiteral("  Hexagon");
    unknown.logo = rectangle.logo;
    QCOMPARE(unknown.key(), rectangle.key());
}

// Guards against a key that depends on anything besides the inputs, such as the address of the
// record or of its lists.
void TestGuideRenderKey::equalInputsGiveEqualKeys()
{
    const KeyInputs a = baseInputs();
    // Built separately, so its texts and lists are equal in content without being the same
    // objects.
    KeyInputs b = baseInputs();
    b.logo = a.logo;  // the same image, not another with the same pixels
    QCOMPARE(b.key(), a.key());
    // The same object asked twice must answer the same, so nothing may carry over from one call to
    // the next.
    QCOMPARE(a.key(), a.key());
    // A function that always returned 0 would pass both comparisons above; this line rules it out.
    QVERIFY(a.key() != 0);
}

// Supplies main(), which creates the application object and runs the slots. The moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestGuideRenderKey)
#include "tst_guiderenderkey.moc"
