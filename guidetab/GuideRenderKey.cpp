#include "guidetab/GuideRenderKey.h"

#include "guide/DrawingHelpers.h"

#include <bit>
#include <cstdint>

namespace {

constexpr quint64 kFnvPrime = 0x100000001B3ULL;
constexpr quint64 kKeySeed = 0x14650FB0739D0383ULL;

// FNV-1a over a little-endian byte stream; every item has a fixed width, so adjacent
// fields can never run into each other.
class KeyHasher {
public:
    quint64 state = kKeySeed;

    void addBytes64(quint64 value)
    {
        for (int i = 0; i < 8; ++i) {
            state = (state ^ (value & 0xffu)) * kFnvPrime;
            value >>= 8;
        }
    }
    void addInt(int value) { addBytes64(static_cast<quint64>(static_cast<qint64>(value))); }
    void addCount(qsizetype count) { addBytes64(static_cast<quint64>(count)); }
    // By bit pattern: 0.0 and -0.0 give different keys, NaNs hash like any other value.
    void addDouble(double value) { addBytes64(std::bit_cast<quint64>(value)); }
    void addBool(bool value) { state = (state ^ (value ? 1u : 0u)) * kFnvPrime; }
    void addColor(const QColor &color)
    {
        const bool valid = color.isValid();
        addBool(valid);
        addBytes64(valid ? static_cast<quint64>(color.rgba()) : 0u);
    }
    void addText(const QString &text) { fnv1aAppendString(state, text); }
};

void addLayer(KeyHasher &h, const GuideImageObject &o)
{
    h.addText(o.type);
    h.addText(o.file_path);
    h.addText(o.name);
    for (const double value : {o.center_x, o.center_y, o.width, o.height, o.rotation_degrees, o.opacity,
                               o.corner_radius, o.crop_left, o.crop_top, o.crop_right, o.crop_bottom})
        h.addDouble(value);
    h.addText(normalizedMaskShape(o.mask_shape));
    h.addColor(o.fill_color);
    h.addBool(o.mask_inverse);
    h.addBool(o.mask_wireframe);
    h.addInt(o.mask_u_lines);
    h.addInt(o.mask_v_lines);
    h.addDouble(o.mask_wireframe_thickness);
    h.addCount(o.mask_curve_points.size());
    for (const CurveMaskPoint &p : o.mask_curve_points) {
        for (const double value : {p.anchor.x(), p.anchor.y(), p.inHandle.x(), p.inHandle.y(), p.outHandle.x(),
                                   p.outHandle.y()})
            h.addDouble(value);
        h.addBool(p.handles_broken);
        h.addBool(p.handles_linear);
    }
    h.addBool(o.visible);
}

} // namespace

quint64 guideRenderKey(const GuideSettings &s, const QImage &logo, QSize outputSize, const QColor &logoTint,
                       double logoOpacity, bool rotate)
{
    KeyHasher h;
    for (const int value : {s.real_width, s.real_height, s.pixel_width, s.pixel_height, s.col, s.row,
                            s.real_square_width, s.guide_pattern, s.number_text_format})
        h.addInt(value);
    h.addDouble(s.font_scale);
    for (const bool value : {s.real_square, s.inverse_x, s.inverse_y, s.flip_h, s.rotate, s.display_real,
                             s.display_resolution, s.display_final_resolution_info})
        h.addBool(value);
    for (const bool value : {s.guide_image_show_width_dimension, s.guide_image_show_height_dimension,
                             s.display_outline, s.display_explain, s.display_square_status, s.display_logo,
                             s.display_centerline, s.display_crossline, s.display_innerline,
                             s.display_cell_boundary, s.display_number, s.display_circle})
        h.addBool(value);
    h.addText(s.explain);
    h.addCount(s.colors.size());
    for (const QColor &color : s.colors)
        h.addColor(color);
    h.addCount(s.image_objects.size());
    for (const GuideImageObject &o : s.image_objects)
        addLayer(h, o);
    h.addInt(outputSize.width());
    h.addInt(outputSize.height());
    // The cache key changes with every change of the pixels, so they never need hashing.
    h.addBytes64(static_cast<quint64>(logo.cacheKey()));
    h.addInt(logo.width());
    h.addInt(logo.height());
    h.addInt(static_cast<int>(logo.format()));
    h.addColor(logoTint);
    h.addDouble(logoOpacity);
    h.addBool(rotate);
    return h.state;
}
