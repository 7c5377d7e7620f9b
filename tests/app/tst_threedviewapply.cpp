// Rebuilding a 3D View tab from its stored record, on the real window under Xvfb with a
// real scene: every kind made by its add operation with its sizes and names, guide images
// and planes showing guides, skipped objects and the looked-through object, files that are gone,
// the stored source codes of textures, second layers and projections, the TUIO rule,
// the endpoint and calibration of projectors, sources whose files are missing (kept, and a
// movie picked up once it appears), the view's own fields and panel, the saved camera view
// list and its delete question. The scene's own capture after the apply is the witness.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"
#include "tests/app/threedview_fixture.h"
#include "view3d/Guide3DViewJson.h"
#include "tests/platform/movie_fixtures.h"
#include "tests/scene/card_compare.h"
#include "tests/scene/document_state_text.h"
#include "tests/scene/warning_counter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImageWriter>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// Qt Test stores table cells as QVariant, so a whole object record can only be a column once its
// type is declared here. The macro specialises a Qt template and has to stay outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(Guide3DObjectSettings)

namespace {

using Scene = D3D11SceneWidget;
using ObjectRecord = D3D11SceneWidget::DocumentObjectState;
using GuideObject = D3D11SceneWidget::GuideObject;

// A guide tab's source id stands in a table as kGuideCode + its position among guide tabs.
constexpr int kGuideCode = 1000;

// Builds a guide tab whose numbers the tables repeat: a guide image without a size of its own is
// expected at 4000 x 2500 mm, and 8 columns by 5 rows give 7 and 4 inner grid lines. Changing a
// size here changes those expectations too.
GuideTab *addGuide(MainWindow &window, const QString &title)
{
    GuideSettings settings;
    settings.real_width = 4000;
    settings.real_height = 2500;
    settings.pixel_width = 320;
    settings.pixel_height = 200;
    settings.auto_col = false;
    settings.col = 8;
    settings.row = 5;
    settings.generateCellColors();
    // The title goes into explain, which is where an unnamed guide image takes its name from; the
    // tables therefore expect "Front wall" for guide 0 and "Side wall" for guide 1.
    settings.explain = title;
    return window.addGuideTab(&settings, false, false, true);
}

// A record with just its kind and name filled in; every other field keeps the default of the
// struct, and many rows rely on that, for instance on a plane size that counts as not stored.
// guide_index carries the kind: either a kind code such as PlaneKindCode, or a guide tab's
// position from 0 up for a guide image, so stored(1) is the guide image of the second guide tab.
Guide3DObjectSettings stored(int kind, const QString &name = QString())
{
    Guide3DObjectSettings s;
    s.guide_index = kind;
    s.name = name;
    return s;
}

// The record has to be marked valid, because apply3DViewSettings leaves the window as it is for
// one that is not. The title "Stage" is read back in invalidRecordOrNoSceneChangesNothing.
Guide3DViewSettings viewOf(const QList<Guide3DObjectSettings> &objects)
{
    Guide3DViewSettings view;
    view.valid = true;
    view.title = QStringLiteral("Stage");
    view.objects = objects;
    return view;
}

// One 3D View tab with two guide tabs beside it, "Front wall" and "Side wall".
struct Fixture {
    // The window is a member by value and lives as long as the fixture. The pointers after it are
    // only for access: the fixture has no destructor and deletes none of them, so they must not be
    // used once it has gone out of scope.
    MainWindow window;
    ThreeDViewTab *page = nullptr;
    Scene *scene = nullptr;
    QList<GuideTab *> guides;

    Fixture()
    {
        const threedview_test::LiveView view = threedview_test::addLiveView(window);
        page = view.page;
        scene = view.scene;
        guides << addGuide(window, QStringLiteral("Front wall")) << addGuide(window, QStringLiteral("Side wall"));
        // apply3DViewSettings takes no tab and works on the active 3D view, so the page is made
        // active again after the guide tabs have been added. With no active view an apply would do
        // nothing and the captures would show an untouched scene.
        window.activate3DViewTab(page);
    }
    // The position counts within guides, not within the window's tabs. Ids exist only once the
    // tabs do, which is after the tables are built, so a row writes 1001 and sceneCode turns it
    // into guideId(1) at run time; codes below 1000, such as -5 for a movie, pass through
    // unchanged.
    int guideId(int position) const { return MainWindow::guideSourceId(guides.at(position)); }
    // A table's source code with the guide stand-ins replaced.
    int sceneCode(int code) const { return code >= kGuideCode ? guideId(code - kGuideCode) : code; }
    // Applies to the active view and then reads the scene itself, so a test compares what was
    // really built and not the record it passed in.
    Scene::DocumentState apply(const Guide3DViewSettings &view)
    {
        window.apply3DViewSettings(view);
        return scene->captureDocumentState();
    }
    // For records that should give one object. A skipped object yields a default record instead of
    // a read from an empty list, so the test then fails on its comparisons and does not crash.
    ObjectRecord applyOne(const Guide3DObjectSettings &object)
    {
        const Scene::DocumentState state = apply(viewOf({object}));
        return state.objects.empty() ? ObjectRecord() : state.objects.front();
    }
};

// The sizes a kind was made with, as the scene reports them (millimetres).
QList<double> kindSizes(const ObjectRecord &r)
{
    // The scene reuses a few fields for several kinds, so the meaning of a list depends on the
    // source code: a dome keeps its radius in wall_cylinder_radius and its height in box_height, a
    // distance measure its length in box_width. The order of the values here must match the order
    // in the tables.
    switch (r.sourceCode) {
    case Scene::PlaneSourceCode:
    case Scene::ImageFileSourceCode:
        return {r.plane_width, r.plane_height};
    case Scene::CylinderWallSourceCode:
        // The fourth value is the object's Z position, turned from metres into millimetres. It
        // tells a cylinder that stayed in place (0) from one that was moved back by its radius.
        return {r.wall_cylinder_radius, r.wall_cylinder_height, r.wall_cylinder_angle, r.translate_z * 1000.0};
    case Scene::HorseshoeSourceCode:
    case Scene::LShapeSourceCode:
        return {r.box_width, r.box_height, r.box_depth, r.wall_cylinder_radius};
    case Scene::BoxSourceCode:
        return {r.box_width, r.box_height, r.box_depth};
    case Scene::DomeSourceCode:
    case Scene::SphereSourceCode:
        return {r.wall_cylinder_radius, r.box_height};
    case Scene::CirclePlaneSourceCode:
        // The hole radius is captured in metres while the outer radius is in millimetres, hence
        // the factor on one of them only.
        return {r.wall_cylinder_radius, r.circlePlaneHoleRadius * 1000.0};
    case Scene::PersonSourceCode:
        return {r.people_height};
    case Scene::DistanceMeasureSourceCode:
        return {r.box_width};
    default:
        // Codes from 0 up are guide images and are measured like planes. Kinds without a case of
        // their own and with a negative code, such as projector, camera, comment and curve, give
        // an empty list, which the tables write as {}.
        return r.sourceCode >= 0 ? QList<double>{r.plane_width, r.plane_height} : QList<double>{};
    }
}

// Two lists match when they have the same length and each pair differs by at most 1 mm. The margin
// absorbs fractions: a 6000 mm arc over 180 degrees has a radius of 1909.86 mm, and the table says
// 1910.
bool sameSizes(const QList<double> &a, const QList<double> &b)
{
    // The lengths are compared first, since the loop reads b at the indices of a; an object of a
    // kind with fewer sizes gives a plain mismatch.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > 1.0)
            return false;
    }
    return true;
}

// Text for the failure message, so that a mismatch shows the sizes the scene reported; an object
// without sizes gives an empty string.
QString sizesText(const QList<double> &sizes)
{
    QStringList parts;
    for (double v : sizes)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

// The callers use unequal sides, 64 x 32 and 40 x 20, so an image that was turned or had its sides
// swapped is recognised by its size alone.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(40, 90, 200));
    image.setPixelColor(0, 0, Qt::white);
    return image;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and _data.
// QFETCH finds a column by name and type, so a changed column has to be changed in both methods.
// Every test builds its own Fixture, which leaves the files in the temporary folder as the only
// thing the tests share.
class TestThreeDViewApply : public QObject {
    Q_OBJECT

private:
    // Removed with all its contents when the test object is destroyed. The paths below are filled
    // once in initTestCase and then only read or copied from, so the order of the tests does not
    // matter to them.
    QTemporaryDir folder;
    QString png;     // 64 x 32
    QString turned;  // a 40 x 20 JPEG whose orientation tag turns it to 20 x 40
    QString objFile;
    QString movie;   // a real movie, 64 x 48
    // A path inside the existing folder at which initTestCase creates nothing, so the file is
    // missing though its directory is there. Tests that share a name, such as later.mp4, depend on
    // it staying absent; the one test that does create its file uses the name appears.mp4 for
    // itself.
    QString gone(const QString &name) const { return QDir(folder.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard paths away from the user's own. The organization and
        // application names have to be set before QSettings is constructed without arguments, as
        // it picks its storage from them; clearing it then drops what an earlier run left behind.
        // All this comes before the first window is made.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideThreeDViewApplyTest"));
        QSettings().clear();
        QVERIFY(folder.isValid());
        const QDir dir(folder.path());
        png = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(picture(64, 32).save(png));
        turned = dir.filePath(QStringLiteral("turned.jpg"));
        // The JPEG keeps its 40 x 20 pixels and only carries an orientation tag, so a reader that
        // ignores the tag gets 40 x 20 and one that follows it gets the expected 20 x 40. The
        // picture is converted to RGB32 because JPEG has no alpha channel.
        QImageWriter writer(turned);
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(picture(40, 20).convertToFormat(QImage::Format_RGB32)));
        objFile = dir.filePath(QStringLiteral("stage.obj"));
        // Four vertices and two triangles that form a unit square. The file is closed before any
        // test runs, so its text is on disk when a mesh object reads it.
        QFile obj(objFile);
        QVERIFY(obj.open(QIODevice::WriteOnly));
        obj.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
        obj.close();
        // An empty path means the movie could not be made. Failing in initTestCase makes Qt Test
        // skip the tests that follow, so none of them runs against a movie that is not there.
        movie = movie_test::makeMovie(dir, QStringLiteral("clip.mp4"), QSize(64, 48), 30);
        QVERIFY(!movie.isEmpty());
    }

    void everyKind_data()
    {
        QTest::addColumn<Guide3DObjectSettings>("object");
        QTest::addColumn<int>("sourceCode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<double>>("sizes");

        // The record is taken by value, so each row keeps its own copy and s can be changed for
        // the next one. Fields set for an earlier row stay set until s is assigned from stored()
        // again, which several rows below make use of.
        auto row = [](const char *tag, Guide3DObjectSettings s, int code, const QString &name, QList<double> sizes) {
            QTest::newRow(tag) << s << code << name << sizes;
        };
        Guide3DObjectSettings s = stored(PlaneKindCode);
        s.plane_width = 2000.5;
        s.plane_height = 999.5;
        row("plane, sizes rounded half away from zero", s, Scene::PlaneSourceCode, "Plane", {2001, 1000});
        s = stored(PlaneKindCode, QStringLiteral("  Back wall "));
        // A stored size of 0 stands for the default, 6000 x 3000 mm for a plane. The same row
        // shows that a stored name is trimmed at both ends.
        s.plane_width = s.plane_height = 0.0;
        row("plane, default size, stored name", s, Scene::PlaneSourceCode, "Back wall", {6000, 3000});

        s = stored(CylinderWallKindCode);
        s.wall_cylinder_radius = 2500;
        s.wall_cylinder_height = 2800;
        s.wall_cylinder_angle = 120;
        row("cylinder with its radius stays in place", s, Scene::CylinderWallSourceCode, "Cylinder",
            {2500, 2800, 120, 0});
        s = stored(CylinderWallKindCode);
        // With no radius stored the default 6000 mm is the arc length, and the radius follows from
        // the angle: 180 degrees is pi, and 6000 / 3.1416 gives 1910. The cylinder is also moved
        // back along Z by that radius, so the last value repeats it.
        s.wall_cylinder_angle = 180;
        row("cylinder without a radius: 6000 mm of arc, moved back", s, Scene::CylinderWallSourceCode, "Cylinder",
            {1910, 3000, 180, 1910});
        // The radius is still missing from the row above. The angle is limited to 360 before the
        // radius is worked out, 6000 / 6.2832 = 955; dividing by the stored 500 degrees would give
        // 688. The height stops at 100000 mm.
        s.wall_cylinder_angle = 500;
        s.wall_cylinder_height = 250000;
        row("cylinder angle and height clamped", s, Scene::CylinderWallSourceCode, "Cylinder",
            {955, 100000, 360, 955});

        s = stored(HorseshoeKindCode);
        // Zero box sizes are replaced by the defaults of the kind: a horseshoe becomes 6000 wide
        // and the L shape further down 4000, both 3000 high and 4000 deep. The corner radius has
        // no such default and is passed on as stored, 500 here and 0 for the L shape.
        s.box_width = s.box_height = s.box_depth = 0.0;
        s.wall_cylinder_radius = 500;
        row("horseshoe with default sizes", s, Scene::HorseshoeSourceCode, "Horseshoe", {6000, 3000, 4000, 500});
        s = stored(LShapeKindCode);
        s.box_width = s.box_height = s.box_depth = 0.0;
        row("L shape with default sizes", s, Scene::LShapeSourceCode, "L Shape", {4000, 3000, 4000, 0});

        s = stored(DomeKindCode);
        // Both a radius and a width are stored, and the radius of 800 is taken although half the
        // width would be 1500. Only when the radius is 0, in the next row, does the width decide.
        // A height of 0 becomes 2000.
        s.wall_cylinder_radius = 800;
        s.box_width = 3000;
        s.box_height = 0;
        row("dome prefers its radius", s, Scene::DomeSourceCode, "Dome", {800, 2000});
        s.wall_cylinder_radius = 0;
        row("dome from half its width", s, Scene::DomeSourceCode, "Dome", {1500, 2000});

        s = stored(SphereKindCode);
        s.box_width = 3000;
        s.box_height = 2500;
        row("sphere from half its width", s, Scene::SphereSourceCode, "Sphere", {1500, 2500});
        // Negative sizes count as missing. A width of -1 leaves the decision to the radius of 800,
        // and when that is -1 as well the sphere gets a radius of 2000; a height of -1 becomes
        // 4000.
        s.box_width = -1;
        s.wall_cylinder_radius = 800;
        s.box_height = -1;
        row("sphere from its radius, default height", s, Scene::SphereSourceCode, "Sphere", {800, 4000});
        s.wall_cylinder_radius = -1;
        row("sphere with neither", s, Scene::SphereSourceCode, "Sphere", {2000, 4000});

        s = stored(CirclePlaneKindCode);
        // The width of 2000 is a diameter and gives a radius of 1000. The hole of 1500 would be
        // larger than the disc, so it is cut to 1 mm less than the radius, 999.
        s.box_width = 2000;
        s.circle_plane_hole_radius = 1500;
        row("circle plane hole kept inside", s, Scene::CirclePlaneSourceCode, "Circle Plane", {1000, 999});

        row("projector", stored(ProjectorKindCode), Scene::ProjectorSourceCode, "Projector", {});
        row("camera", stored(CameraKindCode), Scene::CameraSourceCode, "Camera", {});
        s = stored(PersonKindCode);
        // The height is rounded to whole millimetres, 1849.6 to 1850, and the automatic name gives
        // it in whole centimetres. Without a stored height the person is 1700 mm tall and the name
        // says 170 cm.
        s.people_height = 1849.6;
        row("person named after the height", s, Scene::PersonSourceCode, "Person 185 cm", {1850});
        row("person of default height", stored(PersonKindCode), Scene::PersonSourceCode, "Person 170 cm", {1700});

        s = stored(BoxKindCode);
        // A box differs from the horseshoe and the L shape: a side of 0 is raised to 1 mm and not
        // replaced by a default size.
        s.box_width = 1200.4;
        s.box_height = 900;
        s.box_depth = 0;
        row("box without defaults, at least 1 mm", s, Scene::BoxSourceCode, "Box", {1200, 900, 1});
        s = stored(DistanceMeasureKindCode);
        s.box_width = 0;
        row("distance measure of default length", s, Scene::DistanceMeasureSourceCode, "Distance Measure", {1000});
        row("comment", stored(CommentKindCode), Scene::CommentSourceCode, "Comment", {});
        row("curve", stored(CurveKindCode), Scene::CurveSourceCode, "Curve", {});
    }
    void everyKind()
    {
        QFETCH(Guide3DObjectSettings, object);
        QFETCH(int, sourceCode);
        QFETCH(QString, name);
        QFETCH(QList<double>, sizes);
        Fixture f;
        const Scene::DocumentState state = f.apply(viewOf({object}));
        // The count is checked before front() is used. A failed QCOMPARE returns from the test
        // method, so an empty list is not read.
        QCOMPARE(int(state.objects.size()), 1);
        const ObjectRecord &r = state.objects.front();
        QCOMPARE(r.sourceCode, sourceCode);
        QCOMPARE(r.name, name);
        QVERIFY2(sameSizes(kindSizes(r), sizes), qPrintable(sizesText(kindSizes(r))));
    }

    void fileKinds()
    {
        // Image and mesh objects read their files; the name is the file's base name.
        Fixture f;
        // No size is stored for this image, so the object takes the picture's pixels as
        // millimetres, 64 x 32. The mesh and the named poster go through the same apply, which
        // also shows that the three objects keep their order.
        Guide3DObjectSettings image = stored(ImagePlaneKindCode);
        image.obj_path = png;
        Guide3DObjectSettings mesh = stored(ObjMeshKindCode);
        mesh.obj_path = objFile;
        Guide3DObjectSettings named = stored(ImagePlaneKindCode, QStringLiteral("Poster"));
        named.obj_path = png;
        named.plane_width = 1000;
        const Scene::DocumentState state = f.apply(viewOf({image, mesh, named}));
        QCOMPARE(int(state.objects.size()), 3);
        QCOMPARE(state.objects[0].sourceCode, int(Scene::ImageFileSourceCode));
        QCOMPARE(state.objects[0].name, QStringLiteral("picture"));
        QVERIFY(sameSizes(kindSizes(state.objects[0]), {64, 32}));
        QCOMPARE(state.objects[0].obj_path, png);
        QCOMPARE(state.objects[1].sourceCode, int(Scene::ObjMeshSourceCode));
        QCOMPARE(state.objects[1].name, QStringLiteral("stage"));
        QCOMPARE(state.objects[1].obj_path, objFile);
        QCOMPARE(state.objects[2].name, QStringLiteral("Poster"));
        QCOMPARE(state.objects[2].plane_width, 1000.0f);
    }

    void guideImagesAndGuidePlanes_data()
    {
        QTest::addColumn<Guide3DObjectSettings>("object");
        QTest::addColumn<int>("sourceCode"); // -2: skipped
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pivotBottomCenter");
        QTest::addColumn<QList<double>>("sizes");
        QTest::addColumn<int>("textureGuide"); // the guide tab a plane shows, -1 none

        Guide3DObjectSettings s = stored(1);
        // With this flag off the record says nothing about the pivot, and the kind decides: the
        // rows expect false for a guide image and true for a plane, including an older guide plane
        // that is turned into a guide image.
        s.pivotBottomCenterStored = false;
        QTest::newRow("guide image of the second guide tab, its size") << s << kGuideCode + 1 << "Side wall" << false
                                                                       << QList<double>{4000, 2500} << -1;
        s = stored(0, QStringLiteral(" Left "));
        s.plane_width = 1000;
        s.plane_height = 500;
        s.pivotBottomCenterStored = false;
        QTest::newRow("guide image with its own size and name") << s << kGuideCode << "Left" << false
                                                                << QList<double>{1000, 500} << -1;
        // Only positions 0 and 1 exist in the fixture, so position 5 has no guide tab to show and
        // the object is dropped. The remaining columns of this row are fillers, as the test
        // returns once it has seen the empty scene.
        QTest::newRow("guide image of a missing guide tab is left out") << stored(5) << -2 << "" << false
                                                                        << QList<double>{} << -1;

        // A plane record without a size of its own is an older file's guide plane: a guide
        // image of its guide, standing on its bottom edge, copies of "Plane" named after it.
        s = stored(PlaneKindCode, QStringLiteral("Plane Copy Copy"));
        // Three things together make this an older guide plane: the plane kind, no size of its own
        // and a guide position as its texture. "Plane Copy Copy" is just the default name with
        // copy endings, so the guide's name replaces it; "Stage Copy" in the next row was given by
        // a user and stays.
        s.texture_guide_index = 0;
        s.texture_source_active = true;
        s.pivotBottomCenterStored = false;
        QTest::newRow("older guide plane, a copied plane, takes the guide's name")
            << s << kGuideCode << "Front wall" << true << QList<double>{4000, 2500} << -1;
        s.name = QStringLiteral("Stage Copy");
        QTest::newRow("older guide plane with another name keeps it") << s << kGuideCode << "Stage Copy" << true
                                                                      << QList<double>{4000, 2500} << -1;
        s.name = QString();
        s.texture_guide_index = 1;
        QTest::newRow("unnamed older guide plane") << s << kGuideCode + 1 << "Side wall" << true
                                                   << QList<double>{4000, 2500} << -1;

        // A plane with its own size, as this program writes it, stays a plane showing the guide.
        s.name = QStringLiteral("Plane Copy Copy");
        // The record is the same apart from its size, and the size alone switches the result from
        // a guide image to a plane with a guide texture. The name "Plane Copy Copy" is now kept,
        // since a plane is not named after the guide it shows.
        s.texture_guide_index = 0;
        s.plane_width = 14000;
        s.plane_height = 4500;
        QTest::newRow("plane with its size showing a guide stays a plane")
            << s << int(Scene::PlaneSourceCode) << "Plane Copy Copy" << true << QList<double>{14000, 4500} << 0;
        s.name = QString();
        // One stored side is enough to count as a size: with a width of 14000 and a height of 0
        // the object stays a plane, and the missing height becomes the default 3000.
        s.texture_guide_index = 1;
        s.plane_height = 0;
        QTest::newRow("unnamed plane with its width showing the second guide")
            << s << int(Scene::PlaneSourceCode) << "Plane" << true << QList<double>{14000, 3000} << 1;
        // Both sides are 0 again, yet the object stays a plane because a texture file is named as
        // well. The guide at position 1 is what it shows, so wall.png does not need to exist.
        s.plane_width = s.plane_height = 0;
        s.texture_file_path = QStringLiteral("wall.png");
        QTest::newRow("a guide position wins over a texture file") << s << int(Scene::PlaneSourceCode) << "Plane"
                                                                   << true << QList<double>{6000, 3000} << 1;
        s.texture_file_path.clear();
        // A missing guide tab is handled differently from a guide image's: the plane itself
        // remains, at its default size, and only its texture is switched off.
        s.texture_guide_index = 4;
        QTest::newRow("naming a missing guide tab it shows none")
            << s << int(Scene::PlaneSourceCode) << "Plane" << true << QList<double>{6000, 3000} << -1;
    }
    void guideImagesAndGuidePlanes()
    {
        QFETCH(Guide3DObjectSettings, object);
        QFETCH(int, sourceCode);
        QFETCH(QString, name);
        QFETCH(bool, pivotBottomCenter);
        QFETCH(QList<double>, sizes);
        QFETCH(int, textureGuide);
        Fixture f;
        const Scene::DocumentState state = f.apply(viewOf({object}));
        // Nothing was built for such a row, so there is no object to compare and the test ends
        // here.
        if (sourceCode == -2) {
            QVERIFY(state.objects.empty());
            return;
        }
        QCOMPARE(int(state.objects.size()), 1);
        const ObjectRecord &r = state.objects.front();
        QCOMPARE(r.sourceCode, f.sceneCode(sourceCode));
        QCOMPARE(r.name, name);
        QCOMPARE(r.pivot_bottom_center, pivotBottomCenter);
        QVERIFY2(sameSizes(kindSizes(r), sizes), qPrintable(sizesText(kindSizes(r))));
        if (sourceCode >= kGuideCode) {
            // The pointers are compared and not the pixels: the object has to use the guide tab's
            // own shared texture. The line counts are one less than the cells, 8 columns giving 7
            // lines and 5 rows giving 4.
            GuideTab *guide = f.guides.at(sourceCode - kGuideCode);
            QVERIFY(r.guideImage && r.guideImage == guide->sharedGuideTexture());
            QCOMPARE(r.guideULines, guide->settings().col - 1);
            QCOMPARE(r.guideVLines, guide->settings().row - 1);
        }
        if (sourceCode == int(Scene::PlaneSourceCode)) {
            // For a plane the last column decides: -1 expects the texture to be off, any other
            // value is a position among the guide tabs. The source is checked against the id of
            // that tab, as the stored position itself means nothing to the scene.
            GuideTab *guide = textureGuide >= 0 ? f.guides.at(textureGuide) : nullptr;
            QCOMPARE(r.textureSourceEnabled, guide != nullptr);
            if (guide) {
                QCOMPARE(r.textureSource, f.sceneCode(kGuideCode + textureGuide));
                QVERIFY(r.guideImage && r.guideImage == guide->sharedGuideTexture());
            }
        }
    }

    // An older guide plane reopened is its guide's guide image, so it follows the guide when
    // the guide changes; a plane with its own size keeps its size and shows the new guide.
    void olderGuidePlanesFollowTheirGuide()
    {
        Fixture f;
        Guide3DObjectSettings older = stored(PlaneKindCode, QStringLiteral("Plane Copy"));
        older.texture_guide_index = 1;
        older.texture_source_active = true;
        older.translate_x = 2.0;
        // The second record is a copy of the first, with the same guide and position, and differs
        // only in name and size. What the two objects do differently after the guide changes
        // therefore comes from those fields.
        Guide3DObjectSettings sized = older;
        sized.name = QStringLiteral("Screen");
        sized.plane_width = 14000;
        sized.plane_height = 4500;
        f.apply(viewOf({older, sized}));
        QCOMPARE(f.scene->objectCount(), 2);

        GuideTab *guide = f.guides.at(1);
        GuideSettings changed = guide->settings();
        changed.real_width = 5000;
        changed.real_height = 2000;
        changed.explain = QStringLiteral("Long wall");
        // The guide takes its new size and title first, and handleGuideTabChanged then brings the
        // objects that use it up to date. In the other order the window would still read the old
        // settings of the guide.
        guide->applySettings(changed, false);
        f.window.handleGuideTabChanged(guide);

        // This reads the live object and not a capture. Kind 0 is a guide image: it has taken the
        // new title and grown from 4000 x 2500 to 5000 x 2000, while its X position of 2 and its
        // bottom pivot stay as they were applied.
        const Scene::GuideObject *followed = f.scene->objectAt(0);
        QCOMPARE(followed->kind, 0);
        QCOMPARE(followed->sourceCode, f.guideId(1));
        QCOMPARE(followed->name, QStringLiteral("Long wall"));
        QCOMPARE(QSize(followed->widthMm, followed->heightMm), QSize(5000, 2000));
        QVERIFY(followed->pivotBottomCenter);
        QCOMPARE(followed->positionX, 2.0f);
        QCOMPARE(followed->guideTexture, guide->sharedGuideTexture());
        const Scene::GuideObject *kept = f.scene->objectAt(1);
        // Kind 1 is a plane. It keeps its own name and its 14000 x 4500 mm, but its texture
        // pointer has to equal the one the guide tab hands out after the change.
        QCOMPARE(kept->kind, 1);
        QCOMPARE(kept->name, QStringLiteral("Screen"));
        QCOMPARE(QSize(kept->widthMm, kept->heightMm), QSize(14000, 4500));
        QCOMPARE(kept->textureSource, f.guideId(1));
        QCOMPARE(kept->guideTexture, guide->sharedGuideTexture());
    }

    void skippedObjectsMoveTheLookedThroughIndex_data()
    {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<int>("looked");
        // The stored list is a missing guide image at 0, a plane at 1, a projector at 2 and a
        // camera at 3. The first is skipped, so the scene holds the plane, projector and camera at
        // 0, 1 and 2, and the stored 2 has to become 1 and the stored 3 become 2.
        QTest::newRow("projector after a skipped guide image") << 2 << 1;
        QTest::newRow("camera at the end") << 3 << 2;
        QTest::newRow("the skipped object itself") << 0 << -1;
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("a plane cannot be looked through") << 1 << -1;
    }
    void skippedObjectsMoveTheLookedThroughIndex()
    {
        QFETCH(int, storedIndex);
        QFETCH(int, looked);
        Fixture f;
        // The stored index counts the records of the file and not the objects that were made.
        // Using it unchanged would look through the camera when the projector was meant, and would
        // point past the end for the camera.
        Guide3DViewSettings view =
            viewOf({stored(9), stored(PlaneKindCode), stored(ProjectorKindCode), stored(CameraKindCode)});
        view.projector_camera_view_object_index = storedIndex;
        const Scene::DocumentState state = f.apply(view);
        QCOMPARE(int(state.objects.size()), 3);
        QCOMPARE(state.objects[1].sourceCode, int(Scene::ProjectorSourceCode));
        QCOMPARE(state.viewThroughObject, looked);
    }

    void filesThatAreGone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("sourceCode"); // 0: left out
        QTest::newRow("OBJ") << int(ObjMeshKindCode) << gone("moved.obj") << "Failed to restore OBJ mesh"
                             << int(Scene::ObjMeshSourceCode);
        QTest::newRow("DXF") << int(DxfKindCode) << gone("moved.dxf") << "Failed to restore DXF mesh"
                             << int(Scene::DxfSourceCode);
        QTest::newRow("image") << int(ImagePlaneKindCode) << gone("moved.png") << "Failed to restore 3D image"
                               << int(Scene::ImageFileSourceCode);
        // Without a path there is nothing to remember, so the object is left out and no warning is
        // given. The text in these two rows is the common beginning of the messages, so any
        // warning about a failed restore would be counted.
        QTest::newRow("OBJ without a path") << int(ObjMeshKindCode) << "" << "Failed to restore" << 0;
        QTest::newRow("image without a path") << int(ImagePlaneKindCode) << "" << "Failed to restore" << 0;
    }
    void filesThatAreGone()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, warning);
        QFETCH(int, sourceCode);
        Fixture f;
        Guide3DObjectSettings object = stored(kind);
        object.obj_path = path;
        Scene::DocumentState state;
        {
            // The counter covers just the apply, and the block ends it before the remaining
            // checks. The state is declared outside so that it outlives the block.
            WarningCounter warnings(warning);
            // A projector after it keeps its place in the list of what was made.
            Guide3DViewSettings view = viewOf({object, stored(ProjectorKindCode)});
            // Index 1 names the projector. A placeholder for the missing file keeps the projector
            // at 1; when the first object is left out, the projector moves to 0 and the
            // looked-through index has to follow it.
            view.projector_camera_view_object_index = 1;
            state = f.apply(view);
            QCOMPARE(warnings.count(), sourceCode ? 1 : 0);
        }
        QCOMPARE(int(state.objects.size()), sourceCode ? 2 : 1);
        QCOMPARE(state.viewThroughObject, sourceCode ? 1 : 0);
        if (!sourceCode)
            return;
        // The placeholder keeps the path, so the view still names the file when saved.
        QCOMPARE(state.objects[0].sourceCode, sourceCode);
        QCOMPARE(state.objects[0].obj_path, path);
        QCOMPARE(state.objects[0].name, QFileInfo(path).completeBaseName());
    }

    void surfaceSources_data()
    {
        QTest::addColumn<Guide3DObjectSettings>("object");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<bool>("layerEnabled");
        QTest::addColumn<int>("layerSource");
        QTest::addColumn<QString>("layerPath");
        QTest::addColumn<QSize>("layerImageSize");

        // Each of the two helpers fills the half it is not about with "off, source -1, no path". A
        // row for the main texture thus also checks that the second layer stays off, and the other
        // way round.
        const auto row = [](const char *tag, const Guide3DObjectSettings &s, bool enabled, int source,
                            const QString &path, QSize size) {
            QTest::newRow(tag) << s << enabled << source << path << size << false << -1 << QString() << QSize();
        };
        const auto layerRow = [](const char *tag, const Guide3DObjectSettings &s, bool enabled, int source,
                                 const QString &path, QSize size) {
            QTest::newRow(tag) << s << false << -1 << QString() << QSize() << enabled << source << path << size;
        };
        Guide3DObjectSettings s = stored(BoxKindCode);
        // The record is carried from row to row, and the movie path set for the movie row remains
        // for those after it. The guide row therefore also shows that a guide position wins over a
        // file path, which is expected to come out empty.
        s.texture_source_active = true;
        s.texture_guide_index = StoredSpoutSource;
        s.texture_spout_sender = QStringLiteral(" Resolume ");
        row("Spout", s, true, -2, QString(), QSize());
        // Stored codes and scene codes are two separate sets, and the numbers in the rows are the
        // scene's: -2 for Spout, -4 for NDI, -5 for a movie and -1 for an image file. A source
        // that could not be used is also -1, but with the texture switched off.
        s.texture_guide_index = StoredNdiSource;
        row("NDI", s, true, -4, QString(), QSize());
        s.texture_guide_index = StoredTextureMovieSource;
        s.texture_file_path = movie;
        row("a movie on a texture is -17", s, true, -5, movie, QSize());
        s.texture_guide_index = StoredProjectionMovieSource;
        row("-18 on a texture is an image file, and a movie is none", s, false, -1, QString(), QSize());
        s.texture_guide_index = 1;
        row("guide position", s, true, kGuideCode + 1, QString(), QSize());
        Guide3DObjectSettings p = stored(PlaneKindCode);
        p.texture_guide_index = 1;
        p.texture_file_path = png;
        row("a plane with a guide and a file shows the guide", p, true, kGuideCode + 1, QString(), QSize());
        s.texture_guide_index = 7;
        row("a missing guide tab", s, false, -1, QString(), QSize());
        s.texture_guide_index = -1;
        s.texture_file_path = png;
        row("image file", s, true, -1, png, QSize(64, 32));
        // The spaces around the path are removed before the file is opened, and the capture holds
        // the trimmed path. The size of 20 x 40 is the one after the orientation tag has been
        // followed.
        s.texture_file_path = QStringLiteral("  ") + turned + QStringLiteral(" ");
        row("image file turned by its orientation, path trimmed", s, true, -1, turned, QSize(20, 40));

        Guide3DObjectSettings l = stored(BoxKindCode);
        // TUIO takes the place of any source in the second layer: Spout is stored too, yet the
        // layer comes out enabled with source -1 and no path.
        l.texture_layer_2.tuio = true;
        l.texture_layer_2.guide_index = StoredSpoutSource;
        layerRow("layer 2 with TUIO whatever its source", l, true, -1, QString(), QSize());
        l.texture_layer_2.tuio = false;
        l.texture_layer_2.guide_index = StoredTextureMovieSource;
        l.texture_layer_2.file_path = movie;
        layerRow("layer 2 movie", l, true, -5, movie, QSize());
        // Guide position 9 does not exist, and the layer then uses the picture named in its file
        // path. A position that does exist wins over the file, as the last row shows, where the
        // path of the turned JPEG is still in the record but is not captured.
        l.texture_layer_2.guide_index = 9;
        l.texture_layer_2.file_path = png;
        layerRow("layer 2 of a missing guide tab falls back to its file", l, true, -1, png, QSize(64, 32));
        l.texture_layer_2.guide_index = -1;
        l.texture_layer_2.file_path = turned;
        layerRow("layer 2 image turned by its orientation", l, true, -1, turned, QSize(20, 40));
        l.texture_layer_2.guide_index = 0;
        layerRow("layer 2 guide", l, true, kGuideCode, QString(), QSize());
    }
    void surfaceSources()
    {
        QFETCH(Guide3DObjectSettings, object);
        QFETCH(bool, enabled);
        QFETCH(int, source);
        QFETCH(QString, path);
        QFETCH(QSize, imageSize);
        QFETCH(bool, layerEnabled);
        QFETCH(int, layerSource);
        QFETCH(QString, layerPath);
        QFETCH(QSize, layerImageSize);
        Fixture f;
        const ObjectRecord r = f.applyOne(object);
        QCOMPARE(r.textureSourceEnabled, enabled);
        QCOMPARE(r.textureSource, f.sceneCode(source));
        QCOMPARE(r.texture_file_path, path);
        // The sender is stored with spaces around it, " Resolume ", and has to arrive trimmed. It
        // is only compared for Spout, since the other rows leave the field without meaning.
        if (source == -2)
            QCOMPARE(r.texture_spout_sender, QStringLiteral("Resolume"));
        // A default QSize is invalid, so rows without a picture skip this check. The same goes for
        // the second layer below.
        if (imageSize.isValid())
            QCOMPARE(r.textureImage.size(), imageSize);
        if (source >= kGuideCode)
            QVERIFY(r.guideImage && r.guideImage == f.guides.at(source - kGuideCode)->sharedGuideTexture());
        QCOMPARE(r.texture_layer_2.sourceEnabled, layerEnabled);
        QCOMPARE(r.texture_layer_2.source, f.sceneCode(layerSource));
        QCOMPARE(r.texture_layer_2.file_path, layerPath);
        if (layerImageSize.isValid())
            QCOMPARE(r.texture_layer_2.image.size(), layerImageSize);
    }

    void projectionSources_data()
    {
        QTest::addColumn<Guide3DObjectSettings>("object");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("resolution");

        // A projector uses other codes than a texture: an image file is -3 here, and -1 means that
        // it shows nothing. The resolution of 1920 x 1200 is the default of the record, and a
        // video source does not change it.
        Guide3DObjectSettings s = stored(ProjectorKindCode);
        s.projector_image_guide_index = StoredSpoutSource;
        s.projector_spout_sender = QStringLiteral("Sender");
        QTest::newRow("Spout") << s << -2 << QString() << QSize(1920, 1200);
        s.projector_image_guide_index = StoredNdiSource;
        QTest::newRow("NDI") << s << -4 << QString() << QSize(1920, 1200);
        s.projector_image_guide_index = StoredProjectionMovieSource;
        s.projector_image_file_path = movie;
        QTest::newRow("a projected movie is -18") << s << -5 << movie << QSize(1920, 1200);
        s.projector_image_guide_index = StoredTextureMovieSource;
        QTest::newRow("-17 is read as an image, and a movie is none") << s << -1 << QString() << QSize(1920, 1200);
        // For a projector the file path wins over a guide position, the reverse of the rule for
        // textures in surfaceSources. The guide at position 0 exists, so it would be shown if the
        // order were changed.
        s.projector_image_guide_index = 0;
        s.projector_image_file_path = png;
        QTest::newRow("a path wins over a guide position") << s << -3 << png << QSize(1920, 1200);
        // A resolution of 0 is filled in from the image, 64 x 32. The next row still has no
        // resolution and uses the turned JPEG, which gives 20 x 40 and so the size after turning.
        s.projector_resolution_width = s.projector_resolution_height = 0;
        QTest::newRow("an image gives a missing resolution its size") << s << -3 << png << QSize(64, 32);
        s.projector_image_file_path = turned;
        QTest::newRow("image turned by its orientation") << s << -3 << turned << QSize(20, 40);
        // A camera goes through the same projection fields as a projector. Its record is a new one
        // without a file path, which is why the guide position takes effect here.
        s = stored(CameraKindCode);
        s.projector_image_guide_index = 1;
        QTest::newRow("guide position") << s << kGuideCode + 1 << QString() << QSize(1920, 1200);
        s.projector_image_guide_index = 6;
        QTest::newRow("a missing guide tab") << s << -1 << QString() << QSize(1920, 1200);
    }
    void projectionSources()
    {
        QFETCH(Guide3DObjectSettings, object);
        QFETCH(int, source);
        QFETCH(QString, path);
        QFETCH(QSize, resolution);
        Fixture f;
        const ObjectRecord r = f.applyOne(object);
        QCOMPARE(r.projectorSource, f.sceneCode(source));
        QCOMPARE(r.projector_image_file_path, path);
        QCOMPARE(QSize(r.projector_resolution_width, r.projector_resolution_height), resolution);
        if (source == -2)
            QCOMPARE(r.projector_spout_sender, QStringLiteral("Sender"));
        if (source >= kGuideCode)
            QVERIFY(r.guideImage && r.guideImage == f.guides.at(source - kGuideCode)->sharedGuideTexture());
    }

    void receiveTuioOnlyOnATextureWithoutAPicture_data()
    {
        QTest::addColumn<bool>("receive");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        // Receiving is on only if the record asks for it, the texture is active and no source is
        // named. Each of the other rows breaks one of these conditions and expects false.
        QTest::newRow("active texture without a picture") << true << true << -1 << "" << true;
        // The file names here are bare and no such files are made for this test. What the record
        // refers to is enough to turn receiving off, whether or not the file can be opened.
        QTest::newRow("a movie") << true << true << int(StoredTextureMovieSource) << "clip.mp4" << false;
        QTest::newRow("an image file") << true << true << -1 << "poster.png" << false;
        QTest::newRow("a guide") << true << true << 0 << "" << false;
        QTest::newRow("inactive texture") << true << false << -1 << "" << false;
        QTest::newRow("stored off") << false << true << -1 << "" << false;
    }
    void receiveTuioOnlyOnATextureWithoutAPicture()
    {
        QFETCH(bool, receive);
        QFETCH(bool, active);
        QFETCH(int, code);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        Fixture f;
        Guide3DObjectSettings s = stored(BoxKindCode);
        s.receive_tuio = receive;
        s.texture_source_active = active;
        s.texture_guide_index = code;
        s.texture_file_path = path;
        // Two values outside their range go along with every row: port 70000 is cut to 65535, and
        // an invalid colour becomes the default (255, 38, 13). They are corrected even when
        // receiving ends up off.
        s.tuio_port = 70000;
        s.tuio_circle_color = QColor();
        const ObjectRecord r = f.applyOne(s);
        QCOMPARE(r.receive_tuio, expected);
        QCOMPARE(r.tuio_port, 65535);
        QCOMPARE(r.tuio_circle_color, QColor(255, 38, 13));
    }

    void projectorEndpointAndCalibration()
    {
        Fixture f;
        Guide3DObjectSettings projector = stored(ProjectorKindCode);
        // Both values are below their minimum, so a step of 10 pixels is raised to 40 and 0 lumens
        // to 1.
        projector.projector_pixel_footprint_sample_step_pixels = 10;
        projector.projector_ansi_lumens = 0;
        ProjectorCalibrationMatchSettings match;
        // The fields of the match all get different values, so two that were mixed up would show.
        // 1.25 and 600.5 have an exact float form and survive the change from the record's type to
        // the scene's.
        match.target_index = 2;
        match.target_name = QStringLiteral("Screen");
        match.vertex_label = QStringLiteral("A");
        match.world_x = 1.25;
        match.image_y = 600.5;
        match.enabled = false;
        projector.matches = {match};
        Guide3DObjectSettings camera = stored(CameraKindCode);
        // This flag says that the object has an endpoint of its own, so the view's is not used for
        // the camera. The address is trimmed, the warp of 0 is raised to 1, and the stored port
        // 5555 gives way to 17779.
        camera.hasViewMeshSettings = true;
        camera.tarvolent_view_mesh_settings.serverIp = QStringLiteral(" 192.168.0.9 ");
        camera.tarvolent_view_mesh_settings.serverPort = 5555;
        camera.tarvolent_view_mesh_settings.warp = 0;
        Guide3DObjectSettings calibrated = stored(ProjectorKindCode);
        calibrated.hasCalibrationSettings = true;
        calibrated.projector_calibration_settings.projectorUpdate = false;
        Guide3DViewSettings view = viewOf({projector, camera, calibrated, stored(PlaneKindCode)});
        view.tarvolent_view_mesh_server_ip = QStringLiteral(" 10.1.2.3 ");
        view.tarvolent_view_mesh_server_port = 1;
        view.tarvolent_view_mesh_player_ip = QString();
        view.tarvolent_view_mesh_warp = 12;
        // The view has calibration options and so has the third object. The first projector has
        // none and must not take over the view's, which is why the test checks that its flag stays
        // off.
        view.projector_calibration_settings.projectorUpdate = false;
        const Scene::DocumentState state = f.apply(view);
        QCOMPARE(int(state.objects.size()), 4);

        // Without an endpoint of its own a projector takes the view's, port always 17779.
        const ObjectRecord &p = state.objects[0];
        QVERIFY(p.hasViewMeshSettings);
        QCOMPARE(p.tarvolent_view_mesh_settings.serverIp, QStringLiteral("10.1.2.3"));
        QCOMPARE(p.tarvolent_view_mesh_settings.serverPort, 17779);
        QCOMPARE(p.tarvolent_view_mesh_settings.playerIp, QStringLiteral("127.0.0.1"));
        QCOMPARE(p.tarvolent_view_mesh_settings.warp, 8);
        QCOMPARE(p.pixelFootprint.sampleStepPixels, 40);
        QCOMPARE(p.pixelFootprint.ansiLumens, 1.0f);
        QCOMPARE(int(p.matches.size()), 1);
        QCOMPARE(p.matches[0].targetIndex, 2);
        QCOMPARE(p.matches[0].targetName, QStringLiteral("Screen"));
        QCOMPARE(p.matches[0].vertexLabel, QStringLiteral("A"));
        QCOMPARE(p.matches[0].worldX, 1.25f);
        QCOMPARE(p.matches[0].imageY, 600.5f);
        QVERIFY(!p.matches[0].enabled);
        QVERIFY(!p.hasCalibrationSettings);
        const ObjectRecord &c = state.objects[1];
        QVERIFY(c.hasViewMeshSettings);
        QCOMPARE(c.tarvolent_view_mesh_settings.serverIp, QStringLiteral("192.168.0.9"));
        QCOMPARE(c.tarvolent_view_mesh_settings.serverPort, 17779);
        QCOMPARE(c.tarvolent_view_mesh_settings.warp, 1);
        QVERIFY(state.objects[2].hasCalibrationSettings);
        QVERIFY(!state.objects[2].projector_calibration_settings.projectorUpdate);
        QVERIFY(!state.objects[3].hasViewMeshSettings);
        // The view's own calibration options stay with its tab.
        QVERIFY(!f.page->state()->viewCalibrationSettings.projectorUpdate);
    }

    void missingSourcesKeepTheirReference()
    {
        // Six objects cover three places that can name a file, the texture, the second layer and
        // the projection, each with a missing movie and a missing image. If one lost its path,
        // saving the view after opening it without the files would drop the reference for good.
        Fixture f;
        const QString laterMovie = gone("later.mp4");
        const QString laterImage = gone("later.png");
        Guide3DObjectSettings movieSurface = stored(BoxKindCode);
        movieSurface.texture_source_active = true;
        movieSurface.texture_guide_index = StoredTextureMovieSource;
        movieSurface.texture_file_path = laterMovie;
        movieSurface.texture_movie_hwaccel = false;
        Guide3DObjectSettings imageSurface = stored(BoxKindCode);
        imageSurface.texture_source_active = true;
        imageSurface.texture_file_path = laterImage;
        Guide3DObjectSettings layers = stored(CylinderWallKindCode);
        layers.texture_layer_2.guide_index = StoredTextureMovieSource;
        layers.texture_layer_2.file_path = laterMovie;
        Guide3DObjectSettings layerImage = stored(CylinderWallKindCode);
        layerImage.texture_layer_2.file_path = laterImage;
        Guide3DObjectSettings movieProjector = stored(ProjectorKindCode);
        movieProjector.projector_image_guide_index = StoredProjectionMovieSource;
        movieProjector.projector_image_file_path = laterMovie;
        Guide3DObjectSettings imageProjector = stored(ProjectorKindCode);
        imageProjector.projector_image_file_path = laterImage;
        const Scene::DocumentState state =
            f.apply(viewOf({movieSurface, imageSurface, layers, layerImage, movieProjector, imageProjector}));
        QCOMPARE(int(state.objects.size()), 6);

        // What a capture writes back: the code and the path, as with the file there.
        QVERIFY(state.objects[0].textureSourceEnabled);
        QCOMPARE(state.objects[0].textureSource, -5);
        QCOMPARE(state.objects[0].texture_file_path, laterMovie);
        QVERIFY(state.objects[1].textureSourceEnabled);
        QCOMPARE(state.objects[1].textureSource, -1);
        QCOMPARE(state.objects[1].texture_file_path, laterImage);
        QVERIFY(state.objects[2].texture_layer_2.sourceEnabled);
        QCOMPARE(state.objects[2].texture_layer_2.source, -5);
        QCOMPARE(state.objects[2].texture_layer_2.file_path, laterMovie);
        QVERIFY(state.objects[3].texture_layer_2.sourceEnabled);
        QCOMPARE(state.objects[3].texture_layer_2.source, -1);
        QCOMPARE(state.objects[3].texture_layer_2.file_path, laterImage);
        QCOMPARE(state.objects[4].projectorSource, -5);
        QCOMPARE(state.objects[4].projector_image_file_path, laterMovie);
        QCOMPARE(state.objects[5].projectorSource, -3);
        QCOMPARE(state.objects[5].projector_image_file_path, laterImage);

        // The movies show the card of a missing file, the projector without its image its
        // info card.
        const GuideObject *surface = f.scene->objectAt(0);
        // The expected card is drawn from the object's own width, height and half sizes, since a
        // surface's card depends on its shape. The projector's card below is drawn at its
        // resolution of 1920 x 1200 instead.
        const QImage card = moviePlaceholderImageForSource(surface->widthMm, surface->heightMm, surface->halfWidth,
                                                           surface->halfHeight, QImage(), MovieCard::FileMissing,
                                                           laterMovie);
        QVERIFY(live_test::sameCard(surface->image, card));
        QVERIFY(live_test::sameCard(f.scene->objectAt(4)->image,
                                    moviePlaceholderImage(1920, 1200, MovieCard::FileMissing, laterMovie)));
        // Only the presence of a picture is checked here; its content is not compared.
        QVERIFY(!f.scene->objectAt(5)->image.isNull());

        // Applied again (a tab copy, a saved view), the references are still there.
        const Scene::DocumentState again = f.apply(viewOf({movieSurface, imageSurface, layers, layerImage,
                                                           movieProjector, imageProjector}));
        QCOMPARE(scene_test::describeState(again), scene_test::describeState(state));
    }

    void missingMoviePlaysOnceItAppears()
    {
        Fixture f;
        // The window is shown and its 3D page made current before the record is applied, and the
        // test goes on only once the window is exposed. The end of the test waits for a movie
        // texture to reach the live scene.
        f.window.show();
        f.window.mainTabs->setCurrentWidget(f.page);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QString later = gone("appears.mp4");
        Guide3DObjectSettings s = stored(PlaneKindCode);
        s.texture_source_active = true;
        s.texture_guide_index = StoredTextureMovieSource;
        s.texture_file_path = later;
        s.texture_movie_hwaccel = false;
        f.apply(viewOf({s}));
        // The pointer is used to the end of the test. That works because nothing is applied again
        // after this point; another apply would rebuild the objects.
        const GuideObject *plane = f.scene->objectAt(0);
        QVERIFY(plane && !plane->image.isNull());
        // The card stays while the decoder looks for the file; the panel names the missing
        // file, and there is nothing to pause or stop.
        QTest::qWait(1500);
        QVERIFY(!plane->image.isNull());
        // The panel shows the movie of the selected object, so the plane is selected and the panel
        // refreshed before its labels are read. The status text is polled because it depends on
        // the decoder's progress, and updateMovieStatus then carries it over to the labels.
        f.scene->setCurrentObjectIndex(0);
        f.window.updateTextureSourcePanel();
        const QString missing = QStringLiteral("File missing: appears.mp4");
        QTRY_COMPARE(f.scene->movieStatusText(0), missing);
        f.window.updateMovieStatus();
        const ThreeDViewTextureSectionLists &t = f.window.active3DView.textures;
        // The panel keeps parallel lists in which one position belongs to one movie row. The label
        // with the expected text gives that position, and the pause and stop buttons are read at
        // the same one. If no label matches, slot equals the list's size and the check after it
        // ends the test before at() is called.
        const qsizetype slot = std::find_if(t.textureMovieStatusLabels.cbegin(), t.textureMovieStatusLabels.cend(),
                                            [&](const QLabel *label) { return label && label->text() == missing; })
            - t.textureMovieStatusLabels.cbegin();
        QVERIFY(slot < t.textureMovieStatusLabels.size());
        QVERIFY(t.textureMovieStatusLabels.at(slot)->styleSheet().contains(QLatin1String("#ff6b6b")));
        QVERIFY(!t.textureMoviePauseButtons.at(slot)->isEnabled());
        QVERIFY(!t.textureMovieStopButtons.at(slot)->isEnabled());
        QVERIFY(QFile::copy(movie, later));
        // The switch is complete when a movie texture is there and the card has been removed;
        // either one alone is a state in between. The 30 seconds are an upper limit, and the test
        // goes on as soon as both hold.
        QTRY_VERIFY_WITH_TIMEOUT(plane->textureView && plane->image.isNull(), 30000);
        QCOMPARE(f.scene->captureDocumentState().objects[0].texture_file_path, later);
    }

    void arcLengthLockIsRestored_data()
    {
        QTest::addColumn<bool>("lock");
        // Both values are tried, since a flag that was always on or always off would pass with one
        // of them.
        QTest::newRow("locked") << true;
        QTest::newRow("free") << false;
    }
    void arcLengthLockIsRestored()
    {
        QFETCH(bool, lock);
        Fixture f;
        Guide3DObjectSettings s = stored(CylinderWallKindCode);
        s.wall_cylinder_radius = 3000;
        s.wall_cylinder_arc_length_lock = lock;
        QCOMPARE(f.applyOne(s).wall_cylinder_arc_length_lock, lock);
    }

    void storedFieldsComeBack()
    {
        // The shared options of several kinds, against the scene's own capture, and the same
        // capture again when the record is applied a second time.
        Fixture f;
        QList<Guide3DObjectSettings> objects;
        const int kinds[] = {PlaneKindCode, BoxKindCode, ProjectorKindCode, CurveKindCode, SphereKindCode};
        // The values grow with i, so a field taken from the wrong object is noticed: object 2 has
        // X 1.0, Z 4.0 and is visible, object 3 has X 1.5, Z 5.0 and is hidden.
        for (int i = 0; i < int(std::size(kinds)); ++i) {
            Guide3DObjectSettings s = stored(kinds[i], QStringLiteral("Object %1").arg(i));
            s.translate_x = 0.5 * i;
            s.translate_y = -1.25;
            s.translate_z = 2.0 + i;
            s.rotate_y = 0.3 * i;
            s.scale_x = 1.5;
            s.scale_z = 0.5;
            s.visible = i % 2 == 0;
            // Several fields are set outside their range on purpose, and the checks expect the
            // limit: opacity 1.7 becomes 1, wireframe thickness 40 becomes 32, a UV offset of 150
            // becomes 100 and a UV scale of 0 becomes 0.001, so that it stays above zero.
            s.object_opacity = 1.7;
            s.show_width_dimension = false;
            s.show_depth_dimension = i % 2 == 1;
            s.wireframe_thickness = 40;
            s.texture_uv_offset_u = 150;
            s.texture_uv_scale_v = 0.0;
            s.texture_visible = false;
            s.mesh_color = QColor(10, 20, 30);
            s.throw_rate = 1.6;
            s.lens_shift_y = 12.0;
            objects << s;
        }
        objects[1].texture_layer_2.uv_scale_u = 500;
        objects[1].texture_layer_2.visible = false;
        Guide3DViewSettings view = viewOf(objects);
        const Scene::DocumentState state = f.apply(view);
        QCOMPARE(int(state.objects.size()), int(objects.size()));
        for (int i = 0; i < objects.size(); ++i) {
            const Guide3DObjectSettings &s = objects[i];
            const ObjectRecord &r = state.objects[size_t(i)];
            QCOMPARE(r.name, s.name);
            QCOMPARE(r.translate_x, float(s.translate_x));
            QCOMPARE(r.translate_y, float(s.translate_y));
            QCOMPARE(r.translate_z, float(s.translate_z));
            QCOMPARE(r.rotate_y, float(s.rotate_y));
            QCOMPARE(r.scale_x, 1.5f);
            QCOMPARE(r.scale_z, 0.5f);
            // The uniform scale is not stored but worked out as the mean of the three axes. Y is
            // left at 1, so it is (1.5 + 1 + 0.5) / 3 = 1.
            QCOMPARE(r.uniformScale, (1.5f + 1.0f + 0.5f) / 3.0f);
            QCOMPARE(r.visible, s.visible);
            QCOMPARE(r.object_opacity, 1.0f);
            QCOMPARE(r.show_width_dimension, false);
            QCOMPARE(r.show_depth_dimension, s.show_depth_dimension);
            QCOMPARE(r.wireframe_thickness, 32.0f);
            // The surface fields are set on every record but compared only for the kinds with a
            // textured surface, which leaves out the projector and the curve. Throw rate and lens
            // shift are likewise compared only for the projector, object 2.
            if (s.guide_index != ProjectorKindCode && s.guide_index != CurveKindCode) {
                QCOMPARE(r.texture_uv_offset_u, 100.0f);
                QCOMPARE(r.texture_uv_scale_v, 0.001f);
                QCOMPARE(r.texture_visible, false);
                QCOMPARE(r.mesh_color, QColor(10, 20, 30));
            }
        }
        QCOMPARE(state.objects[2].throw_rate, 1.6f);
        QCOMPARE(state.objects[2].lens_shift_y, 12.0f);
        QCOMPARE(state.objects[1].texture_layer_2.uv_scale_u, 100.0f);
        QVERIFY(!state.objects[1].texture_layer_2.visible);
        // Opening a record is not an edit: none of the objects made on the way may leave an undo
        // step behind.
        QCOMPARE(f.scene->undoCount(), 0);
        // The same record with its out-of-range values is applied again over the objects it made.
        // An equal capture shows that old objects are replaced and not added to, and that nothing
        // is left over from the first time.
        QCOMPARE(scene_test::describeState(f.apply(view)), scene_test::describeState(state));
    }

    void captureAfterApplyGivesBackTheRecord()
    {
        // A view's own capture of what was applied names every object again, in order, with
        // the references of files that are missing; applying that capture changes nothing.
        Fixture f;
        const QString laterMovie = gone("later.mp4");
        const QString laterImage = gone("later.png");
        QList<Guide3DObjectSettings> objects;
        // The checks further down use fixed positions, so the order of these additions matters:
        // guide image 0, older guide plane 1, movie plane 2, cylinder 3, projector 4, camera 5,
        // box 6, the nine presets 7 to 15, the mesh 16 and the poster 17.
        objects << stored(0);
        Guide3DObjectSettings guidePlane = stored(PlaneKindCode, QStringLiteral("Plane Copy"));
        guidePlane.texture_guide_index = 1;
        objects << guidePlane;
        // This plane has no size either, but it names a movie and not a guide position, so it
        // stays a plane and keeps the name "Screen".
        Guide3DObjectSettings movieWall = stored(PlaneKindCode, QStringLiteral("Screen"));
        movieWall.texture_source_active = true;
        movieWall.texture_guide_index = StoredTextureMovieSource;
        movieWall.texture_file_path = laterMovie;
        movieWall.texture_movie_hwaccel = false;
        movieWall.texture_layer_2.file_path = laterImage;
        objects << movieWall;
        Guide3DObjectSettings wall = stored(CylinderWallKindCode);
        wall.wall_cylinder_radius = 2500;
        wall.wall_cylinder_arc_length_lock = true;
        wall.wall_cylinder_u_lines = 12;
        wall.texture_source_active = true;
        wall.texture_file_path = png;
        objects << wall;
        Guide3DObjectSettings projector = stored(ProjectorKindCode, QStringLiteral("Left"));
        projector.projector_image_guide_index = StoredProjectionMovieSource;
        projector.projector_image_file_path = laterMovie;
        projector.hasViewMeshSettings = true;
        projector.tarvolent_view_mesh_settings.serverIp = QStringLiteral("10.0.0.2");
        objects << projector;
        Guide3DObjectSettings camera = stored(CameraKindCode);
        camera.projector_image_file_path = laterImage;
        objects << camera;
        Guide3DObjectSettings box = stored(BoxKindCode);
        box.texture_layer_2.guide_index = StoredNdiSource;
        box.texture_layer_2.ndi_source_name = QStringLiteral("Studio");
        objects << box;
        const int presets[] = {SphereKindCode, CirclePlaneKindCode, DomeKindCode, HorseshoeKindCode, LShapeKindCode,
                               PersonKindCode, DistanceMeasureKindCode, CommentKindCode, CurveKindCode};
        for (int kind : presets)
            objects << stored(kind);
        // last() is the curve, because CurveKindCode ends the list of presets. The points have to
        // be set before the mesh is appended.
        objects.last().curve_points = {CurveMaskPoint{QPointF(-1, 0), QPointF(-1.2, -0.2), QPointF(-0.8, 0.2)},
                                       CurveMaskPoint{QPointF(0, 1), QPointF(-0.3, 1), QPointF(0.3, 1)},
                                       CurveMaskPoint{QPointF(1, 0), QPointF(1, 0), QPointF(1, 0)}};
        Guide3DObjectSettings mesh = stored(ObjMeshKindCode);
        mesh.obj_path = gone("moved.obj");
        objects << mesh;
        Guide3DObjectSettings poster = stored(ImagePlaneKindCode);
        poster.obj_path = png;
        objects << poster;
        Guide3DViewSettings view = viewOf(objects);
        // Index 4 is the projector. Nothing in this list is skipped, so the capture has to give
        // the same index back.
        view.projector_camera_view_object_index = 4;

        Guide3DViewSettings captured;
        {
            // Only the missing mesh warns with this text, once. The missing movies and images are
            // kept as references and have their own checks below.
            WarningCounter warnings(QStringLiteral("Failed to restore OBJ mesh"));
            f.window.apply3DViewSettings(view);
            captured = f.window.capture3DViewSettings(f.scene);
            QCOMPARE(warnings.count(), 1);
        }
        QList<int> kinds;
        for (const Guide3DObjectSettings &o : captured.objects)
            kinds << o.guide_index;
        // The older guide plane comes back as the guide image of the second guide tab.
        const QList<int> expectedKinds{0,  1,  PlaneKindCode, CylinderWallKindCode, ProjectorKindCode, CameraKindCode,
                                       BoxKindCode, SphereKindCode, CirclePlaneKindCode, DomeKindCode,
                                       HorseshoeKindCode, LShapeKindCode, PersonKindCode, DistanceMeasureKindCode,
                                       CommentKindCode, CurveKindCode, ObjMeshKindCode, ImagePlaneKindCode};
        QCOMPARE(kinds, expectedKinds);
        QCOMPARE(captured.projector_camera_view_object_index, 4);
        QCOMPARE(captured.objects[1].name, QStringLiteral("Side wall"));
        QCOMPARE(captured.objects[2].name, QStringLiteral("Screen"));
        QCOMPARE(captured.objects[2].texture_guide_index, int(StoredTextureMovieSource));
        QCOMPARE(captured.objects[2].texture_file_path, laterMovie);
        // A second layer with an image file has no guide code, so -1 together with the path is the
        // whole reference. The camera's projected image at position 5 is written in the same way.
        QCOMPARE(captured.objects[2].texture_layer_2.guide_index, -1);
        QCOMPARE(captured.objects[2].texture_layer_2.file_path, laterImage);
        QCOMPARE(captured.objects[3].texture_file_path, png);
        QVERIFY(captured.objects[3].wall_cylinder_arc_length_lock);
        QCOMPARE(captured.objects[4].projector_image_guide_index, int(StoredProjectionMovieSource));
        QCOMPARE(captured.objects[4].projector_image_file_path, laterMovie);
        QCOMPARE(captured.objects[4].tarvolent_view_mesh_settings.serverIp, QStringLiteral("10.0.0.2"));
        QCOMPARE(captured.objects[5].projector_image_guide_index, -1);
        QCOMPARE(captured.objects[5].projector_image_file_path, laterImage);
        QCOMPARE(captured.objects[6].texture_layer_2.guide_index, int(StoredNdiSource));
        QCOMPARE(captured.objects[15].curve_points.size(), 3);
        QCOMPARE(captured.objects[16].obj_path, gone("moved.obj"));

        {
            WarningCounter warnings(QStringLiteral("Failed to restore OBJ mesh"));
            f.window.apply3DViewSettings(captured);
            const Guide3DViewSettings again = f.window.capture3DViewSettings(f.scene);
            // Capture is compared with capture and not with the first record, because that one
            // changes on the way: its older guide plane is now a guide image. Comparing the JSON
            // text covers every field that the file format writes, without naming each of them
            // here.
            QCOMPARE(QJsonDocument(guide3DViewSettingsToJson(again)).toJson(),
                     QJsonDocument(guide3DViewSettingsToJson(captured)).toJson());
        }
    }

    void viewFieldsAndPanel_data()
    {
        QTest::addColumn<bool>("transformTool");
        QTest::newRow("transform tool on") << true;
        QTest::newRow("transform tool off") << false;
    }
    void viewFieldsAndPanel()
    {
        QFETCH(bool, transformTool);
        Fixture f;
        Guide3DObjectSettings old = stored(BoxKindCode);
        // Two boxes are put into the scene first, so that the empty record applied next has
        // something to remove. The pending flag is set by hand for the same reason: the apply has
        // to clear it.
        f.apply(viewOf({old, old}));
        f.scene->setTransformEnabled(transformTool);
        f.window.hasPendingThreeDViewSettings = true;

        Guide3DViewSettings view = viewOf({});
        view.title = QStringLiteral("  Hall A ");
        // The stored false is not followed: the scene is expected to show its objects after the
        // apply. The grid and snap settings on the next lines are taken over as stored.
        view.show_objects = false;
        view.grid_visible = false;
        view.snap = true;
        // Mode, space and view mode lie above their ranges and are cut to the last entry: mode 5
        // becomes 2, which is Scale, space 3 becomes 1 in the working set and view mode 9 becomes
        // 3. The scene itself is expected to report space 0 here.
        view.transform_mode = 5;
        view.transform_space = 3;
        view.view_mode = 9;
        view.focus_distance = 12.5;
        view.target_x = 1.5;
        view.tarvolent_view_mesh_server_ip = QStringLiteral("   ");
        view.tarvolent_view_mesh_player_ip = QStringLiteral(" 10.0.0.7 ");
        view.tarvolent_view_mesh_warp = 0;
        view.resolution_width = 3840;
        view.circle = true;
        view.circle_radius = 4.5;
        // Zero is a valid lens shift and must come back as 0, not be taken for a missing value.
        // The array height is not set in this record and is expected at its default of 3.
        view.lens_shift_y = 0.0;
        view.document_export_skipped = true;
        SavedCameraView saved;
        saved.name = QStringLiteral("Entrance");
        // The second saved view has no name, so the list shows it by its place, "Camera View 2".
        view.camera_views = {saved, SavedCameraView()};
        const Scene::DocumentState state = f.apply(view);

        QCOMPARE(f.scene->objectCount(), 0);
        QVERIFY(f.scene->objectsShown());
        QVERIFY(!f.scene->isGridVisible());
        QVERIFY(f.scene->isSnapToObjects());
        QCOMPARE(f.scene->transformMode(), Scene::Scale);
        QCOMPARE(f.scene->transformSpace(), 0);
        QCOMPARE(state.camera.viewMode, 3);
        QCOMPARE(state.camera.focusDistance, 12.5f);
        QCOMPARE(state.camera.targetX, 1.5f);
        QCOMPARE(f.scene->title(), QStringLiteral("Hall A"));
        QCOMPARE(f.scene->undoCount(), 0);
        QVERIFY(!f.window.hasPendingThreeDViewSettings);

        // This is a reference to the working set of the active view, so the checks after the
        // second apply read the new values through it.
        const ThreeDViewWorkingSet &w = f.window.active3DView;
        // With the tool switched off the working set holds -1 and no mode, and the scale button
        // stays unchecked even though the record asks for Scale. Only with the tool on does the
        // stored mode reach the buttons.
        QCOMPARE(w.transformMode, transformTool ? 2 : -1);
        QCOMPARE(w.transformSpace, 1);
        QCOMPARE(w.panel.titleEdit->text(), QStringLiteral("Hall A"));
        QCOMPARE(f.window.mainTabs->tabText(f.window.mainTabs->indexOf(f.page)), QStringLiteral("Hall A"));
        QCOMPARE(w.panel.cameraViewModeCombo->currentData().toInt(), 3);
        QVERIFY(!w.panel.showGridCheck->isChecked());
        QVERIFY(w.panel.snapToObjectsCheck->isChecked());
        QVERIFY(!w.panel.showProjectionFrustumCheck->isChecked());
        QCOMPARE(w.selected.transformSpaceCombo->currentData().toInt(), 1);
        QCOMPARE(w.selected.viewMeshServerAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(w.selected.viewMeshPlayerAddressEdit->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(w.selected.viewMeshWarpSpin->value(), 1);
        QCOMPARE(w.selected.translateButton->isChecked(), false);
        QCOMPARE(w.selected.scaleButton->isChecked(), transformTool);

        QCOMPARE(f.page->property("projectorArrayResolutionWidth").toInt(), 3840);
        QCOMPARE(f.page->property("projectorArrayCircle").toBool(), true);
        QCOMPARE(f.page->property("projectorArrayCircleRadius").toDouble(), 4.5);
        QCOMPARE(f.page->property("projectorArrayLensShiftY").toDouble(), 0.0);
        QCOMPARE(f.page->property("projectorArrayHeight").toDouble(), 3.0);
        QCOMPARE(f.page->property("documentExportSkipped").toBool(), true);
        QVERIFY(w.panel.documentExportSkippedCheck->isChecked());

        // The saved views are the record's, listed with the first selected.
        QCOMPARE(f.page->state()->savedCameraViews.size(), 2);
        QCOMPARE(w.panel.savedCameraViewList->count(), 2);
        QCOMPARE(w.panel.savedCameraViewList->currentRow(), 0);
        QCOMPARE(w.panel.savedCameraViewList->item(1)->text(), QStringLiteral("Camera View 2"));

        // The other end of the ranges, and a warp above 8.
        view.view_mode = -1;
        // A mode inside the range is taken as it is, 1 being Rotate. The empty title set with it
        // makes the tab fall back to "3D View".
        view.transform_mode = 1;
        view.tarvolent_view_mesh_warp = 12;
        view.title = QString();
        f.apply(view);
        QCOMPARE(w.panel.cameraViewModeCombo->currentText(), QStringLiteral("Perspective"));
        QCOMPARE(f.scene->transformMode(), Scene::Rotate);
        QCOMPARE(w.selected.viewMeshWarpSpin->value(), 8);
        QCOMPARE(f.window.mainTabs->tabText(f.window.mainTabs->indexOf(f.page)), QStringLiteral("3D View"));
    }

    void invalidRecordOrNoSceneChangesNothing()
    {
        Fixture f;
        f.apply(viewOf({stored(BoxKindCode), stored(CommentKindCode)}));
        const QStringList before = scene_test::describeState(f.scene->captureDocumentState());
        // A pending flag that is still set at the end shows that the apply turned back before it
        // changed anything, as a completed one clears it. The title and the width of 640 would be
        // visible in the panel and the page otherwise.
        f.window.hasPendingThreeDViewSettings = true;
        Guide3DViewSettings invalid = viewOf({});
        invalid.valid = false;
        invalid.title = QStringLiteral("Other");
        invalid.resolution_width = 640;
        f.window.apply3DViewSettings(invalid);
        QCOMPARE(scene_test::describeState(f.scene->captureDocumentState()), before);
        QCOMPARE(f.window.active3DView.panel.titleEdit->text(), QStringLiteral("Stage"));
        QCOMPARE(f.scene->title(), QStringLiteral("Stage"));
        QCOMPARE(f.page->property("projectorArrayResolutionWidth").toInt(), 1920);
        QVERIFY(f.window.hasPendingThreeDViewSettings);

        // No view active: nothing either.
        Scene *scene = f.scene;
        // The record is marked valid right after this, so only the lack of an active view can stop
        // the apply. The scene is still there and is captured through the pointer kept above.
        f.window.activate3DViewTab(nullptr);
        invalid.valid = true;
        f.window.apply3DViewSettings(invalid);
        QCOMPARE(scene_test::describeState(scene->captureDocumentState()), before);
        QVERIFY(f.window.hasPendingThreeDViewSettings);
    }

    void savedCameraViewList()
    {
        Fixture f;
        QListWidget *list = f.window.active3DView.panel.savedCameraViewList;
        QPushButton *overwrite = f.window.active3DView.panel.overwriteCameraViewButton;
        QPushButton *remove = f.window.active3DView.panel.deleteCameraViewButton;
        // An empty list has no row to select, so the current row is -1 and the overwrite and
        // delete buttons, which need a selected view, are disabled.
        f.window.updateSavedCameraViewList(-1);
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(!overwrite->isEnabled() && !remove->isEnabled());

        // A reference to the tab's own list and not a copy: the views set here are what the window
        // lists, and what deleteSavedCameraView removes shows up in it.
        QList<SavedCameraView> &views = f.page->state()->savedCameraViews;
        SavedCameraView named;
        named.name = QStringLiteral("  Stage left ");
        SavedCameraView blank;
        blank.name = QStringLiteral("   ");
        // Names are trimmed, and one that is empty after that counts as missing. Such a view is
        // shown by its row plus one, so the second and third become "Camera View 2" and "Camera
        // View 3".
        views = {named, blank, SavedCameraView(), named};
        // The active view and the selected row are separate: row 1 gets the check mark from this
        // property, while row 2 is selected by the call after it.
        f.page->setProperty("activeSavedCameraViewRow", 1);
        f.window.updateSavedCameraViewList(2);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Stage left"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Camera View 2"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Camera View 3"));
        QCOMPARE(list->currentRow(), 2);
        QVERIFY(overwrite->isEnabled() && remove->isEnabled());
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            QCOMPARE(LayerListWidget::itemId(item), row);
            QCOMPARE(item->checkState(), row == 1 ? Qt::Checked : Qt::Unchecked);
            // Each item also carries its check state as plain data, and the two have to agree once
            // the list has been filled.
            QCOMPARE(item->data(Qt::UserRole + 10).toInt(), int(item->checkState()));
            QVERIFY(item->flags() & Qt::ItemIsEditable);
            QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        }
        // A negative row keeps the current one; a row past the end selects the last.
        f.window.updateSavedCameraViewList(-1);
        QCOMPARE(list->currentRow(), 2);
        f.window.updateSavedCameraViewList(12);
        QCOMPARE(list->currentRow(), 3);

        // Deleting asks first; No keeps the view.
        QList<MainWindow::ProjectQuestion> asked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        // Takes the place of the message box, which would wait for a click, and records each
        // question. The answer is captured by reference, so assigning to it later changes the
        // reply without setting the hook again.
        f.window.askProjectQuestion = [&](const MainWindow::ProjectQuestion &q) {
            asked << q;
            return answer;
        };
        list->setCurrentRow(1);
        f.window.deleteSavedCameraView();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Delete Saved Camera View"));
        QCOMPARE(asked[0].text, QStringLiteral("Delete \"Camera View 2\"?"));
        QCOMPARE(asked[0].defaultButton, QMessageBox::No);
        QCOMPARE(views.size(), 4);

        // Yes removes it and selects the view before it; the first deleted selects the new first.
        answer = QMessageBox::Yes;
        // Row 1 is still selected, as answering No changed nothing. Removing it leaves three views
        // and selects row 0, and the unnamed view moves from row 2 to row 1, so its shown name
        // changes from "Camera View 3" to "Camera View 2".
        f.window.deleteSavedCameraView();
        QCOMPARE(views.size(), 3);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->item(1)->text(), QStringLiteral("Camera View 2")); // the unnamed third moved up
        // There is no view before the first, so row 0 stays selected. The unnamed view is now the
        // first and is listed as "Camera View 1".
        f.window.deleteSavedCameraView();
        QCOMPARE(views.size(), 2);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Camera View 1"));
        f.window.deleteSavedCameraView();
        f.window.deleteSavedCameraView();
        QVERIFY(views.isEmpty());
        QCOMPARE(list->count(), 0);
        QVERIFY(!overwrite->isEnabled() && !remove->isEnabled());
        // Nothing selected: nothing asked.
        f.window.deleteSavedCameraView();
        // One question was answered with No and four with Yes; the call on the empty list adds
        // none.
        QCOMPARE(asked.size(), 5);
    }
};

// A main of its own, because QTEST_MAIN would create the application without a place for the
// graphics setup that has to run before it. The test object is declared after the application and
// is therefore destroyed first.
int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewApply test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewapply.moc"
