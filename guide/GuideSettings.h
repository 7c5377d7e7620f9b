#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

// One point of a closed cubic Bezier curve mask. Coordinates are normalised to
// the owning layer's unrotated rectangle: (0,0) top-left, (1,1) bottom-right.
struct CurveMaskPoint {
    QPointF anchor;
    QPointF inHandle;
    QPointF outHandle;
    bool handles_broken = true;
    bool handles_linear = false;

    bool operator==(const CurveMaskPoint &) const = default;
};

// One layer of a guide: a placed image or a rectangle, circle or curve mask.
struct GuideImageObject {
    QString type = QStringLiteral("image");
    QString file_path;
    QString name;
    double center_x = 0.0;
    double center_y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double base_width = 0.0;
    double base_height = 0.0;
    double rotation_degrees = 0.0;
    double opacity = 1.0;
    double corner_radius = 0.0;
    QString mask_shape = QStringLiteral("rectangle");
    QColor fill_color = QColor(0, 0, 0, 255);
    bool mask_inverse = false;
    bool mask_wireframe = false;
    int mask_u_lines = 12;
    int mask_v_lines = 4;
    double mask_wireframe_thickness = 2.0;
    QList<CurveMaskPoint> mask_curve_points;
    double crop_left = 0.0;
    double crop_top = 0.0;
    double crop_right = 1.0;
    double crop_bottom = 1.0;
    bool visible = true;

    // A layer is a mask when its trimmed type is "mask" in any case.
    bool isMask() const;
};

// Trims and lower-cases a stored shape name; "circle" and "curve" stay, every
// other name is a rectangle.
QString normalizedMaskShape(QString shape);

// Crop fractions of a layer clamped to 0..1; a side span below 0.001 becomes the whole
// side. The values are taken by reference and rewritten.
void normalizeLayerCrop(double &left, double &top, double &right, double &bottom);

// Values of GuideSettings::guide_pattern.
enum GuidePattern { GuidePatternTarvolent = 0, GuidePatternDefault = 1 };

// Stored values of GuideSettings::number_text_format.
enum NumberTextFormat {
    NumberTextFormatKoreanCellName = 0,
    NumberTextFormatNumber = 3,
    NumberTextFormatEnglishCellName = 5,
};

// The complete description of one guide. Field names are the JSON keys.
struct GuideSettings {
    int real_width = 1920;
    int real_height = 1200;
    int pixel_width = 1920;
    int pixel_height = 1200;
    int col = 32;
    int row = 20;
    int real_square_width = 64;
    int projector_count = 1;
    int projector_count_y = 1;
    int projector_width = 1920;
    int projector_height = 1200;
    int guide_pattern = GuidePatternDefault;
    int number_text_format = NumberTextFormatNumber;
    double scale = 1.0;
    double font_scale = 1.0;
    double zoom = 1.0;
    double projector_scale = 1.0;
    double projector_throw_distance = 1920.0;
    double projector_throw_ratio = 1.0;
    double projector_auto_layout_overlap = 0.25;
    double viewport_offset_x = 0.0;
    double viewport_offset_y = 0.0;
    double logo_opacity = 0.7;
    bool fixed_ratio = true;
    bool even_multiple_of_4 = true;
    bool auto_col = true;
    bool real_square = false;
    bool inverse_x = false;
    bool inverse_y = false;
    bool flip_h = false;
    bool rotate = false;
    bool display_real = true;
    bool display_resolution = true;
    bool display_final_resolution_info = true;
    bool document_custom_title_enabled = false;
    bool document_title_visible = true;
    bool document_export_skipped = false;
    QString document_custom_title;
    QColor document_title_background_color = QColor(91, 91, 91);
    bool guide_image_show_width_dimension = true;
    bool guide_image_show_height_dimension = true;
    bool display_outline = true;
    bool display_explain = true;
    bool display_square_status = false;
    bool display_logo = true;
    bool display_centerline = true;
    bool display_crossline = false;
    bool display_innerline = false;
    bool display_cell_boundary = true;
    bool display_number = true;
    bool display_circle = false;
    bool display_projector_info = false;
    bool projector_real_pixel = false;
    bool projector_auto_placement = false;
    bool projector_auto_layout_enabled = true;
    bool projector_auto_layout_use_throw_distance = false;
    bool projector_floor = false;
    bool projector_vertical_projection = false;
    // The projectors stand round a closed ring whose circumference is the guide's width:
    // the last column overlaps the first across the guide's two ends, and the throw ratio
    // spans the chord of the arc an image covers, as it does for those projectors.
    bool projector_closed_ring = false;
    // A partial cylinder wall's angle in degrees, the guide's width its arc; 0: a flat guide.
    // As on a ring, the ratio spans the chord of the arc an image covers.
    double projector_arc_angle = 0.0;
    // How far the projectors are turned round a curved wall, degrees: their images and seams
    // move by this over the wall's angle of the guide's width.
    double projector_rotation_offset = 0.0;
    // The projectors stand outside the curved wall (a ring or a partial wall), which comes
    // towards them: the ratio's chord lies farther than the arc's middle by the sagitta.
    bool projector_arc_outside = false;
    QString explain;
    QString work_path = QStringLiteral("D:/");
    QString logo_path;
    QList<QColor> colors;                   // one per cell, column-major: c * rows + r
    QList<GuideImageObject> image_objects;  // painting order, lowest first

    // Columns and rows of the cell grid, as cellCount counts them.
    int cellColumns() const;
    int cellRows() const;
    int cellCount() const;
    // Regenerates the palette when it does not hold one colour per cell.
    void ensureCellColors();
    // Rebuilds the palette with new random colours of the colour style.
    void generateCellColors();
    // real_width / real_height, or 1 when the height is not positive.
    double aspect() const;
    // Room the preview keeps above and below the guide for the projector layout
    // texts, and how much taller than the guide the layout may be.
    double projectorInfoTopMargin() const;
    double projectorInfoBottomMargin() const;
    double projectorLayoutHeightFactor() const;
    // Writes the textured OBJ plane, its MTL and the Maya shader script beside
    // the exported PNG at pngPath; false with the reason in *error.
    bool exportObjMtl(const QString &pngPath, QString *error = nullptr) const;
    // Applies the saved style-default file; a missing file changes nothing. On
    // false the record is unchanged and *error holds the reason.
    bool loadStyleDefault(QString *error = nullptr);
    // Writes the record's style as the style-default file, atomically.
    bool saveStyleDefault(QString *error = nullptr) const;
};

// Cells needed along one axis of `length` pixels with cells of `cell` pixels.
int divideRoundUp(int length, int cell);
// Truncates to a multiple of 4 (at least 4) when enabled.
int applyMultipleOf4(int pixels, bool enabled);
// Maps any stored number format onto 0, 3 or 5.
int normalizeNumberTextFormat(int format);
