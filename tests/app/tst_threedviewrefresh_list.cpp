// The 3D View panel's helpers, on the real window under Xvfb: the missing-file mark of path
// fields, the camera's horizontal field of view, the dimension toggle row and the colour
// buttons.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

bool showAndActivate(QWidget *window, QSize size = QSize(1600, 1000))
{
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

ThreeDViewTab *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

const QByteArray kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

} // namespace

class TestThreeDViewRefreshList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewrefresh_list"));
        QVERIFY(dir.isValid());
    }
    // Each kind of selection shows its own groups and rows and no others, and enables the
    // controls that apply to it.
    // The wireframe thickness follows its check box; the arc length follows its lock; the
    // check marks written by the refresh reach no handler.
    // A projector's source decides its file and output rows; the path shows with native
    // separators.
    // Each object is a row with its icon, name and visibility; the scene's selection and
    // current object are the list's.
    // A rebuild keeps where the list was scrolled to and how its signals were blocked, and
    // its handlers see nothing of it.
    // The panel scrolls to the group of a newly current object once; refreshing the same
    // object again leaves the scroll alone, and with nothing selected it goes to the top.
    // A path field marks a path that names no file; its display and tooltip use the
    // platform's separators.
    void filePathField_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("path"); // "<dir>" stands for the temporary folder
        QTest::addColumn<bool>("missing");
        QTest::newRow("existing file") << true << "<dir>/there.obj" << false;
        QTest::newRow("existing file, blanks and backslashes") << true << "  <dir>\\there.obj  " << false;
        QTest::newRow("missing file") << true << "<dir>/gone.obj" << true;
        QTest::newRow("a folder is no file") << true << "<dir>" << true;
        QTest::newRow("empty path") << true << "" << true;
        QTest::newRow("disabled") << false << "<dir>/gone.obj" << false;
    }
    void filePathField()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, path);
        QFETCH(bool, missing);
        QVERIFY(!writeFile(dir, QStringLiteral("there.obj"), kTriangleObj).isEmpty());
        path.replace(QStringLiteral("<dir>"), dir.path());

        QLineEdit field;
        field.setStyleSheet(QStringLiteral("QLineEdit { color: blue; }"));
        QSignalSpy edits(&field, &QLineEdit::textChanged);
        setFilePathField(&field, enabled, path, QStringLiteral("OBJ"));
        const QString shown = enabled ? QDir::toNativeSeparators(path) : QString();
        QCOMPARE(field.text(), shown);
        QCOMPARE(field.isEnabled(), enabled);
        QCOMPARE(edits.count(), 0);
        QVERIFY(!field.signalsBlocked());
        if (missing) {
            QCOMPARE(field.toolTip(), QStringLiteral("Missing OBJ file:\n%1").arg(shown));
            QCOMPARE(field.styleSheet(), QStringLiteral("QLineEdit { border: 1px solid #ff4d4f; color: #ff6b6b; }"));
        } else {
            QCOMPARE(field.toolTip(), shown);
            QVERIFY(field.styleSheet().isEmpty());
        }

        // A field that was blocked stays blocked.
        field.blockSignals(true);
        setFilePathField(&field, enabled, path, QStringLiteral("OBJ"));
        QVERIFY(field.signalsBlocked());
        setFilePathField(nullptr, enabled, path, QStringLiteral("OBJ"));
    }
    // An imported OBJ whose file was deleted shows its path in red in the panel.
    void horizontalFieldOfView_data()
    {
        QTest::addColumn<double>("focalLength");
        QTest::addColumn<double>("degrees");
        QTest::newRow("35 mm") << 35.0 << 54.43;
        QTest::newRow("4 mm counts as 8 mm") << 4.0 << 132.08;
        QTest::newRow("500 mm counts as 300 mm") << 500.0 << 6.87;
        QTest::newRow("18 mm") << 18.0 << 90.0;
    }
    void horizontalFieldOfView()
    {
        QFETCH(double, focalLength);
        QFETCH(double, degrees);
        QWidget row;
        auto *fov = new QDoubleSpinBox(&row);
        fov->setObjectName(QStringLiteral("cameraHorizontalFovInput"));
        fov->setDecimals(6);
        fov->setRange(0, 180);
        QSignalSpy changes(fov, &QDoubleSpinBox::valueChanged);
        setCameraHorizontalFovInput(&row, focalLength);
        QVERIFY2(std::fabs(fov->value() - degrees) < 0.005, qPrintable(QString::number(fov->value(), 'f', 6)));
        QCOMPARE(changes.count(), 0);

        // A row without the field, and no row, change nothing.
        QWidget bare;
        auto *other = new QDoubleSpinBox(&bare);
        other->setValue(1);
        setCameraHorizontalFovInput(&bare, focalLength);
        setCameraHorizontalFovInput(nullptr, focalLength);
        QCOMPARE(other->value(), 1.0);
    }
    // The toggles that apply stand right after "Show Dimensions (D)"; the others are hidden,
    // and without anything to offer the row goes.
    void dimensionToggleRow_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("showDimensions");
        QTest::addColumn<QStringList>("toggles");
        QTest::newRow("plane, dimensions on") << 0 << true << QStringList{"W", "H"};
        QTest::newRow("plane, dimensions off") << 0 << false << QStringList{"W", "H"};
        QTest::newRow("cylinder wall") << 1 << true << QStringList{"H", "R", "C"};
        QTest::newRow("projector") << 2 << true << QStringList{"H", "Distance"};
        QTest::newRow("distance measure") << 3 << true << QStringList{"Distance"};
        QTest::newRow("plane and cylinder") << 4 << true << QStringList{"W", "H", "R", "C"};
        QTest::newRow("comments only: no row") << 5 << true << QStringList();
        QTest::newRow("no object: no row") << 6 << true << QStringList();
    }
    void dimensionToggleRow()
    {
        QFETCH(int, setup);
        QFETCH(bool, showDimensions);
        QFETCH(QStringList, toggles);
        MainWindow window;
        QVERIFY(addView(window));
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = window.active3DView.sceneWidget;
        const ThreeDViewPanelWidgets &p = window.active3DView.panel;
        QImage image(32, 32, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        scene->addImagePlane(image, QStringLiteral("Plane"), 2000, 1000, -200000, 0.0f, true, QString(), 0, 0);
        scene->addCylinderWall(QStringLiteral("Wall"), 4000, 3000, 180.0f, -200002);
        scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        scene->addDistanceMeasure(QStringLiteral("Span"), 3000, -200008);
        scene->addAnnotationComment(QStringLiteral("A"), QStringLiteral("a"), -200009);
        scene->addAnnotationComment(QStringLiteral("B"), QStringLiteral("b"), -200009);
        const std::vector<int> selections[] = {{0}, {1}, {2}, {3}, {0, 1}, {4, 5}, {}};
        const std::vector<int> &selection = selections[setup];
        scene->setSelection(selection, selection.empty() ? -1 : selection.back());
        {
            const QSignalBlocker blocker(p.showDimensionsCheck);
            p.showDimensionsCheck->setChecked(showDimensions);
        }
        window.updateDimensionToggleRow(scene->hasCurrentObject());

        const bool offers = !toggles.isEmpty();
        QCOMPARE(p.dimensionToggleContainer->isHidden(), !offers);
        QCOMPARE(p.showDimensionsCheck->isEnabled(), offers);
        auto *grid = qobject_cast<QGridLayout *>(p.dimensionToggleContainer->layout());
        QVERIFY(grid);
        int row = -1, column = -1, span = 0;
        grid->getItemPosition(grid->indexOf(p.showDimensionsCheck), &row, &column, &span, &span);
        QCOMPARE(QPair(row, column), QPair(0, 0));
        const QList<QCheckBox *> all{p.dimensionWidthCheck, p.dimensionHeightCheck, p.dimensionDepthCheck,
                                     p.dimensionRadiusCheck, p.dimensionCircumferenceCheck, p.dimensionDistanceCheck};
        for (QCheckBox *box : all) {
            const int position = int(toggles.indexOf(box->text()));
            QVERIFY2(box->isHidden() == (position < 0), qPrintable(box->text()));
            QVERIFY2(box->isEnabled() == (position >= 0 && showDimensions), qPrintable(box->text()));
            if (position >= 0) {
                grid->getItemPosition(grid->indexOf(box), &row, &column, &span, &span);
                QCOMPARE(QPair(row, column), QPair(0, position + 1));
            }
        }
    }
    // An enabled colour button shows its colour and names it; a disabled one reads "Default".
    void colorButtonAppearance_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        const QString style = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                                             "rgba(255,255,255,0.35); }QPushButton:hover { border-color: "
                                             "rgba(255,255,255,0.70); }");
        QTest::newRow("unset colour: grey, dark text") << QColor() << true << "Default"
                                                        << style.arg("#7e8286", "#111111");
        QTest::newRow("white") << QColor(Qt::white) << true << "#FFFFFF" << style.arg("#ffffff", "#111111");
        QTest::newRow("black") << QColor(Qt::black) << true << "#000000" << style.arg("#000000", "#ffffff");
        QTest::newRow("an HSV colour is named in RGB") << QColor::fromHsv(120, 255, 128) << true << "#008000"
                                                       << style.arg("#008000", "#ffffff");
        QTest::newRow("disabled") << QColor(Qt::red) << false << "Default" << QString();
    }
    void colorButtonAppearance()
    {
        QFETCH(QColor, color);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QFETCH(QString, style);
        QPushButton button(QStringLiteral("x"));
        button.setEnabled(!enabled);
        setColorButtonAppearance(&button, color, enabled);
        QCOMPARE(button.isEnabled(), enabled);
        QCOMPARE(button.text(), text);
        QCOMPARE(button.styleSheet(), style);
        setColorButtonAppearance(nullptr, color, enabled);
    }
    // The shared TUIO controls go into the texture section that has TUIO chosen, read that
    // layer, and stay disabled while no section has it.
    // The scene's callbacks and the tab's keys keep the list and the rows up to date.
    // A view opened from a record lists its objects at once.
};

QTEST_MAIN(TestThreeDViewRefreshList)
#include "tst_threedviewrefresh_list.moc"
