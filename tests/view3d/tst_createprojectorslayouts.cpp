// Every kind of layout the Create Projectors dialog makes, without a window or a frame
// rendered: the dialog set up and synchronised as for its surface, the projectors generated
// from its values, and the guide it writes for them. Rays are traced from each projector's
// pose through the edges of its image onto the ideal surface, and where they land is
// compared with the guide's frames: edges within one guide pixel, seams as the images
// overlap, and the throw the geometry gives.
#include <QtTest>

#include "guide/ProjectorLayout.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/ProjectorArrayLayout.h"
#include "scene/core/SceneMath.h"
#include "tests/scene/scene_widget_probe.h"
#include "view3d/CreateProjectorsDialog.h"
#include "view3d/CreateProjectorsGuide.h"
#include "view3d/CreateProjectorsSync.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <cmath>
#include <numbers>
#include <optional>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

enum Surface { Wall, Floor, Cylinder };

// One layout as the designer types it. Lengths in metres, angles in degrees.
struct Layout {
    Surface surface = Wall;
    double width = 6.0; // a plane's width, or a cylinder wall's radius
    double height = 3.0;
    double angle = 0.0; // a cylinder wall's
    bool inside = true; // a cylinder wall's placement; planes stand in front
    int basis = CreateProjectorsDialog::ThrowDistanceBasis;
    double distance = 3.0;
    double ratio = 1.0;
    int columns = 2;
    int rows = 1;
    double overlap = 10.0; // percent
    bool vertical = false;
    double lensShiftY = 50.0;
    double offset = 0.0; // a cylinder wall's rotation offset
    double throwMetres = -1.0; // the distance the geometry gives, worked out by hand; -1: not
    bool warned = false;       // the dialog says no layout reaches
};

} // namespace

Q_DECLARE_METATYPE(Layout)

namespace {

constexpr double kPi = std::numbers::pi;

// Where a ray meets the ideal surface, in the guide's coordinates (0..1 across its width,
// down its height; along the arc of a cylinder wall), and how far along the ray; nothing when
// it misses. From outside a cylinder the nearer crossing is what the projector lights.
struct Landing {
    QPointF guide;
    double distance = 0.0;
};

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec vec(const SceneVector3 &v)
{
    return {v.x, v.y, v.z};
}

std::optional<Landing> land(const GuideObject &surface, double angleDegrees, const SceneVector3 &from,
                            const SceneVector3 &through)
{
    const Vec o = vec(worldToObjectLocal(from, surface));
    const Vec p = vec(worldToObjectLocal(through, surface));
    const Vec d{p.x - o.x, p.y - o.y, p.z - o.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double height = 2.0 * surface.halfHeight;
    double t = -1.0;
    if (angleDegrees <= 0.0) {
        if (std::abs(d.z) > 1e-12)
            t = -o.z / d.z;
    } else {
        const double radius = double(surface.widthMm) / 1000.0 / (angleDegrees * kPi / 180.0);
        const double a = d.x * d.x + d.z * d.z, b = 2.0 * (o.x * d.x + o.z * d.z);
        const double c = o.x * o.x + o.z * o.z - radius * radius;
        // A ray that grazes the wall meets it once; rounding may leave a hair's breadth.
        const double disc = b * b - 4.0 * a * c;
        if (disc >= -1e-6 * b * b) {
            const double root = std::sqrt(std::max(disc, 0.0));
            for (const double candidate : {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)}) {
                if (candidate > 1e-9) {
                    t = candidate;
                    break;
                }
            }
        }
    }
    if (t <= 0.0)
        return std::nullopt;
    const Vec hit{o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
    Landing l;
    l.distance = t * length;
    const double down = 0.5 - hit.y / height;
    if (angleDegrees <= 0.0) {
        l.guide = QPointF(hit.x / (2.0 * surface.halfWidth) + 0.5, down);
    } else {
        const double along = std::atan2(hit.x, -hit.z) / (angleDegrees * kPi / 180.0);
        l.guide = QPointF(along + 0.5, down);
    }
    return l;
}

// The ray through the point (u, v) of a projector's image (0..1 across and down), as its
// optics throw it.
std::optional<Landing> trace(const GuideObject &projector, const GuideObject &surface, double angle, double u,
                             double v)
{
    const FrustumSlice slice = frustumSlice(projector, 1.0f);
    const SceneVector3 local{float(slice.centerX - slice.halfWidth + u * 2.0 * slice.halfWidth),
                             float(slice.centerY + slice.halfHeight - v * 2.0 * slice.halfHeight), -1.0f};
    const Matrix4x4 model = modelMatrix(projector);
    return land(surface, angle, transformPoint({0.0f, 0.0f, 0.0f}, model), transformPoint(local, model));
}

// The world point of a guide point on the ideal surface.
SceneVector3 surfacePoint(const GuideObject &surface, double angleDegrees, QPointF g)
{
    const double y = (0.5 - g.y()) * 2.0 * surface.halfHeight;
    SceneVector3 local{float((g.x() - 0.5) * 2.0 * surface.halfWidth), float(y), 0.0f};
    if (angleDegrees > 0.0) {
        const double angle = angleDegrees * kPi / 180.0;
        const double radius = double(surface.widthMm) / 1000.0 / angle, t = (g.x() - 0.5) * angle;
        local = {float(radius * std::sin(t)), float(y), float(-radius * std::cos(t))};
    }
    return transformPoint(local, modelMatrix(surface));
}

// How far apart two places across a guide lie; on a closed ring the shorter way round.
double across(double a, double b, bool ring)
{
    return ring ? std::remainder(a - b, 1.0) : a - b;
}

// The dialog opened for the surface as its command opens it, the designer's values typed
// into it and synchronised.
std::unique_ptr<CreateProjectorsDialog> dialogFor(const Layout &l)
{
    const bool cylinder = l.surface == Cylinder;
    CreateProjectorsDialog::InitialValues v;
    v.showRotationOffset = cylinder;
    v.horizontalSurface = l.surface == Floor;
    v.surfaceWidth = cylinder ? 6.0 : l.width;
    v.surfaceHeight = l.height;
    // The wall as the scene keeps it: its arc in whole millimetres, the radius from that.
    const double arcMm = std::lround(l.width * l.angle * kPi / 180.0 * 1000.0);
    if (cylinder) {
        v.cylinderRadius = arcMm / (l.angle * kPi / 180.0) / 1000.0;
        v.cylinderAngle = l.angle;
        v.placementOptions = {{QStringLiteral("Outside -> Cylinder"), false},
                              {QStringLiteral("Inside -> Cylinder"), true}};
    } else {
        v.placementOptions = {{QStringLiteral("Front -> Plane"), true}, {QStringLiteral("Back -> Plane"), false}};
    }
    v.placement = cylinder ? l.inside : true;
    v.throwBasis = l.basis;
    v.throwDistance = l.distance;
    v.throwRatio = l.ratio;
    v.columns = l.columns;
    v.rows = l.rows;
    v.minimumOverlap = l.overlap;
    v.verticalProjection = l.vertical;
    v.lensShiftY = l.lensShiftY;
    v.rotationOffset = l.offset;
    auto dialog = std::make_unique<CreateProjectorsDialog>(nullptr, v);
    if (cylinder) {
        syncCylinderProjectorControls(*dialog, {l.height * 1000.0, v.cylinderRadius * 1000.0, arcMm, l.angle});
    } else {
        syncPlaneProjectorControls(*dialog, {l.width * 1000.0, l.height * 1000.0});
    }
    return dialog;
}

} // namespace

class TestCreateProjectorsLayouts : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void imagesLandOnTheirFrames_data();
    void imagesLandOnTheirFrames();
};

void TestCreateProjectorsLayouts::imagesLandOnTheirFrames_data()
{
    QTest::addColumn<Layout>("layout");
    constexpr int distance = CreateProjectorsDialog::ThrowDistanceBasis;
    constexpr int ratio = CreateProjectorsDialog::ThrowRatioBasis;
    constexpr int both = CreateProjectorsDialog::ThrowDistanceAndRatioBasis;

    // Planes: edge to edge across and down, with wider and narrower images than the layout
    // wants.
    QTest::newRow("14 x 4.5 m wall, 3 columns, ratio 1.0")
        << Layout{.width = 14.0, .height = 4.5, .basis = ratio, .columns = 3, .overlap = 25.0, .throwMetres = 7.2};
    QTest::newRow("14 x 4.5 m wall, 3 columns from 3 m")
        << Layout{.width = 14.0, .height = 4.5, .basis = distance, .columns = 3, .overlap = 25.0, .throwMetres = 3.0};
    // Images 3.16 x 1.97 m on a 1 m high wall: the rows run past both of its edges.
    QTest::newRow("6 x 1 m wall, 2 x 2 from 3 m") << Layout{.width = 6.0, .height = 1.0, .rows = 2};
    QTest::newRow("6 x 1 m wall, 2 x 3 from 3 m") << Layout{.width = 6.0, .height = 1.0, .rows = 3};
    // 3 m at ratio 1: images 3 m wide where 3 columns need 3.57 m on the 10 m wall.
    QTest::newRow("10 x 2 m wall, narrow images, distance and ratio")
        << Layout{.width = 10.0, .height = 2.0, .basis = both, .columns = 3};
    QTest::newRow("6 x 3 m wall, one row lower than the wall")
        << Layout{.width = 6.0, .height = 3.0, .basis = both, .ratio = 1.5};
    QTest::newRow("6 x 3 m wall, 4 x 3 from too short a throw")
        << Layout{.width = 6.0, .height = 3.0, .distance = 0.1, .columns = 4, .rows = 3, .warned = true};
    QTest::newRow("6 x 3 m wall, one column of 3 rows, ratio 0.5")
        << Layout{.width = 6.0, .height = 3.0, .basis = ratio, .ratio = 0.5, .columns = 1, .rows = 3};
    QTest::newRow("8 x 6 m wall, 4 x 3 portrait projectors from 2.5 m")
        << Layout{.width = 8.0, .height = 6.0, .distance = 2.5, .columns = 4, .rows = 3, .overlap = 15.0,
                  .vertical = true};
    QTest::newRow("10 x 6 m floor, 2 portrait projectors, ratio 1.0")
        << Layout{.surface = Floor, .width = 10.0, .height = 6.0, .basis = ratio, .overlap = 25.0, .vertical = true,
                  .lensShiftY = 0.0};
    QTest::newRow("12 x 9 m floor, 3 x 3 from 4 m with ratio 0.8")
        << Layout{.surface = Floor, .width = 12.0, .height = 9.0, .basis = both, .distance = 4.0, .ratio = 0.8,
                  .columns = 3, .rows = 3, .lensShiftY = 0.0};

    // Closed rings, from inside and from outside. Outside a ring of radius 4 m, 4 columns of
    // 7.39 m with 15 %: the chord's 6.384 m at ratio 1.2 need 7.661 m, and the wall comes
    // 1.590 m nearer at the middle: 6.071 m.
    QTest::newRow("outside ring, 4 columns, ratio 1.2")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .inside = false, .basis = ratio, .ratio = 1.2,
                  .columns = 4, .overlap = 15.0, .throwMetres = 6.0713};
    // Ratio 0.3 lights at most 31 degrees either side; its images graze the ring from 0.665 m.
    QTest::newRow("outside ring, 4 columns, ratio 0.3")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .inside = false, .basis = ratio, .ratio = 0.3,
                  .columns = 4, .overlap = 15.0, .throwMetres = 0.6648, .warned = true};
    QTest::newRow("outside ring, 4 columns from 4 m")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .inside = false, .distance = 4.0, .columns = 4,
                  .overlap = 15.0};
    // Closer than 4 / cos(52.9 degrees) - 4 = 2.639 m the arc's ends are behind its curve.
    QTest::newRow("outside ring, 4 columns from 2 m")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .inside = false, .distance = 2.0, .columns = 4,
                  .overlap = 15.0, .warned = true};
    QTest::newRow("outside ring, 6 x 2 from 5 m with ratio 1.5")
        << Layout{.surface = Cylinder, .width = 5.0, .height = 4.0, .angle = 360.0, .inside = false, .basis = both,
                  .distance = 5.0, .ratio = 1.5, .columns = 6, .rows = 2};
    QTest::newRow("outside ring turned 45 degrees, ratio 1.2")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .inside = false, .basis = ratio, .ratio = 1.2,
                  .columns = 4, .overlap = 15.0, .offset = 45.0};
    QTest::newRow("inside ring, 4 columns, ratio 0.3")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .basis = ratio, .ratio = 0.3, .columns = 4,
                  .overlap = 15.0, .throwMetres = 3.5047};
    QTest::newRow("inside ring turned 30 degrees, 4 x 2 portrait")
        << Layout{.surface = Cylinder, .width = 4.0, .height = 6.0, .angle = 360.0, .basis = ratio, .ratio = 0.3,
                  .columns = 4, .rows = 2, .vertical = true, .offset = 30.0};
    QTest::newRow("inside ring, 5 x 3 from 3 m")
        << Layout{.surface = Cylinder, .width = 4.0, .height = 5.0, .angle = 360.0, .columns = 5, .rows = 3};
    // The dialog's defaults on a ring of radius 4 m: from 3 m even ratio 0.10 lights 9.00 m of
    // the 13.96 m each image wants.
    QTest::newRow("inside ring from too short a throw")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 360.0, .ratio = 0.25, .warned = true};

    // Partial walls.
    QTest::newRow("180-degree wall, 3 columns, ratio 0.3")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 180.0, .basis = ratio, .ratio = 0.3, .columns = 3,
                  .overlap = 15.0, .throwMetres = 2.0538};
    QTest::newRow("180-degree wall, 3 x 2 narrow images from 1.6 m with ratio 0.3")
        << Layout{.surface = Cylinder, .width = 4.0, .angle = 180.0, .basis = both, .distance = 1.6, .ratio = 0.3,
                  .columns = 3, .rows = 2};
    QTest::newRow("120-degree wall, 3 columns from 4 m")
        << Layout{.surface = Cylinder, .width = 6.0, .height = 3.5, .angle = 120.0, .distance = 4.0, .columns = 3,
                  .overlap = 15.0};
    QTest::newRow("120-degree wall outside, 2 x 2, ratio 1.0")
        << Layout{.surface = Cylinder, .width = 6.0, .height = 5.0, .angle = 120.0, .inside = false, .basis = ratio,
                  .rows = 2};
    QTest::newRow("270-degree wall lower than its images, 3 columns")
        << Layout{.surface = Cylinder, .width = 5.0, .height = 2.0, .angle = 270.0, .basis = ratio, .ratio = 0.5,
                  .columns = 3};
    QTest::newRow("90-degree wall turned 20 degrees, 2 portrait columns from 5 m")
        << Layout{.surface = Cylinder, .width = 8.0, .height = 4.0, .angle = 90.0, .distance = 5.0, .vertical = true,
                  .offset = 20.0};
}

void TestCreateProjectorsLayouts::imagesLandOnTheirFrames()
{
    QFETCH(Layout, layout);
    const bool cylinder = layout.surface == Cylinder;
    const bool closed = cylinder && layout.angle >= 360.0;
    const std::unique_ptr<CreateProjectorsDialog> dialog = dialogFor(layout);
    const CreateProjectorsDialog &d = *dialog;

    // The surface and the projectors the dialog's values place on it.
    SceneProbe view;
    if (cylinder) {
        view.addCylinderWall(QStringLiteral("Hall"), int(std::lround(layout.width * 1000.0)),
                             int(std::lround(layout.height * 1000.0)), float(layout.angle),
                             D3D11SceneWidget::CylinderWallSourceCode);
        view.object(0).cylinderProjectorRotationOffset = float(layout.offset);
    } else {
        GuideObject plane = scene_test::plane(QStringLiteral("Hall"));
        plane.halfWidth = float(layout.width / 2.0);
        plane.halfHeight = float(layout.height / 2.0);
        plane.widthMm = int(std::lround(layout.width * 1000.0));
        plane.heightMm = int(std::lround(layout.height * 1000.0));
        plane.positionY = float(layout.height / 2.0);
        if (layout.surface == Floor) {
            plane.positionY = 0.0f;
            plane.rotationX = -float(kPi) / 2.0f;
        }
        view.append(plane);
    }
    const int basis = d.throwBasisCombo->currentData().toInt();
    const bool useRatio = basis != CreateProjectorsDialog::ThrowDistanceBasis;
    const bool useBoth = basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    const int columns = d.columnsSpin->value(), rows = d.rowsSpin->value();
    const auto generate = cylinder ? &D3D11SceneWidget::generateCylinderProjectors
                                   : &D3D11SceneWidget::generatePlaneProjectors;
    QVERIFY((view.*generate)(columns, rows, d.resolutionWidthSpin->value(), d.resolutionHeightSpin->value(),
                              d.throwDistanceSpin->value() * 1000.0, d.throwRatioSpin->value(), useRatio, useBoth,
                              d.lensShiftXSpin->value(), d.lensShiftYSpin->value(), d.minimumOverlapSpin->value(),
                              d.verticalProjectionCheck->isChecked(), d.placementCombo->currentData().toBool(),
                              D3D11SceneWidget::ProjectorSourceCode, 520, 260, 0, nullptr));
    QCOMPARE(view.objectCount(), 1 + columns * rows);
    const GuideObject &surface = view.object(0);

    // The dialog says so exactly where no layout reaches.
    const ProjectorArrayLayout placed = d.arrayLayout();
    const QString warning = CreateProjectorsDialog::throwWarningText(placed, basis);
    QVERIFY2(warning.isEmpty() != layout.warned, qPrintable(warning));

    // The guide it writes, and its frames.
    const GuideSettings g = projectorLayoutGuideSettings(
        projectorLayoutGuide(placed, surface.widthMm, surface.heightMm, layout.surface == Floor,
                             cylinder ? layout.angle : 0.0, layout.offset));
    const QSizeF one = normalizedProjectorSize(g, QSizeF(g.pixel_width, g.pixel_height));
    const ProjectorLayout frames = computeProjectorLayout(QRectF(0, 0, 1, 1), one.width(), one.height(), columns,
                                                          rows, g.projector_floor, g.projector_closed_ring,
                                                          projectorLayoutShift(g));
    QCOMPARE(frames.rects.size(), columns * rows);
    const double px = g.pixel_width, py = g.pixel_height;

    QStringList off;
    const auto expect = [&](const GuideObject &p, const char *what, double got, double wanted, double pixels) {
        if (!(std::abs(got - wanted) * pixels <= 1.0))
            off << QStringLiteral("%1 %2: %3 px off")
                       .arg(p.name, QLatin1String(what))
                       .arg((got - wanted) * pixels, 0, 'f', 2);
    };
    struct Traced {
        QRectF frame;
        double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    };
    std::vector<Traced> traced;
    int ringStart = 0;
    for (int i = 0; i < columns * rows; ++i) {
        const GuideObject &p = view.object(1 + i);
        const auto at = [&](double u, double v) { return trace(p, surface, cylinder ? layout.angle : 0.0, u, v); };
        // From outside a cylinder the projector faces the wall's far side: its image's left
        // edge lands on the frame's right.
        const bool mirrored = cylinder && !layout.inside;
        const auto middle = at(0.5, 0.5), left = at(mirrored ? 1.0 : 0.0, 0.5), right = at(mirrored ? 0.0 : 1.0, 0.5);
        if (!middle || !left || !right) {
            off << QStringLiteral("%1 misses the surface").arg(p.name);
            continue;
        }
        // Its frame, in the same order; a turned ring's images keep their order round it but
        // may start at another frame, found from the first.
        Traced t;
        if (i == 0 && closed) {
            double nearest = 2.0;
            for (int j = 0; j < columns; ++j) {
                const double dx = std::abs(across(frames.rects.at(j).center().x(), middle->guide.x(), true));
                if (dx < nearest) {
                    nearest = dx;
                    ringStart = j;
                }
            }
        }
        t.frame = frames.rects.at(i / columns * columns + (i % columns + ringStart) % columns);
        t.left = t.frame.left() + across(left->guide.x(), t.frame.left(), closed);
        t.right = t.frame.right() + across(right->guide.x(), t.frame.right(), closed);
        if (placed.edgesHidden) {
            // Images that graze the wall meet it at a tangent, where a ray lands a hair's
            // breadth off: the frame's edges are seen at the image's edges instead, within
            // one of its pixels.
            const double y = t.frame.center().y();
            float u0 = -1.0f, u1 = -1.0f, v = 0.0f;
            projectorUvAtWorldPoint(p, surfacePoint(surface, layout.angle, {t.frame.left(), y}), u0, v, 1000.0f);
            projectorUvAtWorldPoint(p, surfacePoint(surface, layout.angle, {t.frame.right(), y}), u1, v, 1000.0f);
            expect(p, "left edge seen", u0, mirrored ? 1.0 : 0.0, p.resolutionWidth);
            expect(p, "right edge seen", u1, mirrored ? 0.0 : 1.0, p.resolutionWidth);
            t.left = t.frame.left();
            t.right = t.frame.right();
        } else {
            expect(p, "left edge", t.left, t.frame.left(), px);
            expect(p, "right edge", t.right, t.frame.right(), px);
        }
        if (cylinder) {
            // A flat image on a curved wall is no rectangle: its middle is the frame's.
            expect(p, "middle", middle->guide.y(), t.frame.center().y(), py);
        } else {
            const auto top = at(0.5, 0.0), bottom = at(0.5, 1.0);
            QVERIFY(top && bottom);
            t.top = top->guide.y();
            t.bottom = bottom->guide.y();
            expect(p, "top edge", t.top, t.frame.top(), py);
            expect(p, "bottom edge", t.bottom, t.frame.bottom(), py);
        }
        // The throw: the lens's axis meets the surface where the projector stands off it, as
        // the guide holds, and as the geometry of the layout gives it.
        const auto axis = land(surface, cylinder ? layout.angle : 0.0, {p.positionX, p.positionY, p.positionZ},
                               transformPoint({0.0f, 0.0f, -1.0f}, modelMatrix(p)));
        QVERIFY(axis);
        if (std::abs(axis->distance * 1000.0 - g.projector_throw_distance) > 1.0)
            off << QStringLiteral("%1 throws %2 m, its guide %3 mm")
                       .arg(p.name)
                       .arg(axis->distance)
                       .arg(g.projector_throw_distance);
        if (layout.throwMetres > 0.0 && std::abs(axis->distance - layout.throwMetres) > 1e-3)
            off << QStringLiteral("%1 throws %2 m, not %3 m").arg(p.name).arg(axis->distance).arg(layout.throwMetres);
        traced.push_back(t);
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join(QStringLiteral("; "))));

    // Seams: neighbours overlap as their frames do, and as the cards and the dialog say.
    const double imageWidth = traced.front().right - traced.front().left;
    for (int row = 0; row < rows; ++row) {
        for (int j = 0; j + 1 < columns + (closed ? 1 : 0) && columns > 1; ++j) {
            const Traced &a = traced[size_t(row * columns + j)];
            const Traced &b = traced[size_t(row * columns + (j + 1) % columns)];
            const double overlap = across(a.right, b.left, closed);
            const double drawn = across(a.frame.right(), b.frame.left(), closed);
            QVERIFY2(std::abs(overlap - drawn) * px <= 2.0, qPrintable(QString::number((overlap - drawn) * px)));
            QVERIFY2(std::abs(std::max(overlap, 0.0) / imageWidth - placed.horizontalOverlap) < 2e-3,
                     qPrintable(QStringLiteral("%1 %2").arg(overlap / imageWidth).arg(placed.horizontalOverlap)));
        }
    }
    if (!cylinder && rows > 1) {
        for (int j = 0; j < columns; ++j) {
            const Traced &a = traced[size_t(j)], &b = traced[size_t(columns + j)];
            const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            const double drawn = std::min(a.frame.bottom(), b.frame.bottom()) - std::max(a.frame.top(), b.frame.top());
            QVERIFY2(std::abs(overlap - drawn) * py <= 2.0, qPrintable(QString::number((overlap - drawn) * py)));
            QVERIFY(std::abs(std::max(overlap, 0.0) / (a.bottom - a.top) - placed.verticalOverlap) < 2e-3);
        }
    }
}

QTEST_MAIN(TestCreateProjectorsLayouts)
#include "tst_createprojectorslayouts.moc"
