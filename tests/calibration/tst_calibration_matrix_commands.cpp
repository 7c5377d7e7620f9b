// Export Matrix, Import Matrix, Export LUT and Update LUT of the calibration window, on real
// windows under Xvfb with Qt's own dialogs answered from the test: the rows written for a
// projector as it stands, the centred export with its normalised target checked apart with
// numpy, an import restoring the pose and coming back out unchanged, bad files refused, and
// the LUT buttons handing over to the owner.
#include "calibration_python.h"
#include "calibration_window_fixture.h"

#include "calibration/MatrixFiles.h"
#include "export3d/UvLut.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/render/ObjectLabels.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace calibration_window_test;

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

// The shown dialog with this title, or null.
QDialog *shownDialog(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title && !dynamic_cast<Window *>(widget))
            return dialog;
    }
    return nullptr;
}

// Answers the export's options dialog (when it comes) and then the file dialog, from timers
// inside their event loops. axis: the item text of "Axis Rotation".
struct ExportAnswers {
    bool forTarvolent = false;
    QString axis = QStringLiteral("None");
    QString path;
    bool optionsShown = false;
    bool cancelOptions = false;
    QString shownFolder; // where the file dialog opened

    // Stops with the answers, so that it never answers a later test's dialogs.
    QTimer poll;

    void start()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (QDialog *options = shownDialog(QStringLiteral("Export Matrix Options"))) {
                optionsShown = true;
                if (cancelOptions) {
                    options->reject();
                    poll.stop();
                    return;
                }
                options->findChild<QCheckBox *>()->setChecked(forTarvolent);
                auto *combo = options->findChild<QComboBox *>();
                combo->setCurrentIndex(combo->findText(axis));
                options->accept();
                return;
            }
            if (auto *files = shownWindow<QFileDialog>()) {
                shownFolder = files->directory().absolutePath();
                chooseInFileDialog(files, path);
                poll.stop();
            }
        });
        poll.start();
    }
};

// Export Matrix with "For Tarvolent" into path, answering its two dialogs.
bool exportForTarvolent(Window &window, const QString &path, QList<QString> *written, QString *warning = nullptr)
{
    ExportAnswers answers;
    answers.forTarvolent = true;
    answers.path = path;
    answers.start();
    return window.exportMatrixFiles(false, written, QString(), warning);
}

void answerOpenDialog(const QString &path)
{
    whenShown<QFileDialog>([path](QFileDialog *dialog) { chooseInFileDialog(dialog, path); });
}

QStringList fileRows(const QString &path)
{
    return readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void placeProjector(CalibrationScene &scene, int index, const TruthPose &pose)
{
    D3D11SceneWidget::GuideObject &p = scene.object(index);
    p.positionX = pose.x;
    p.positionY = pose.y;
    p.positionZ = pose.z;
    p.rotationX = pose.rx;
    p.rotationY = pose.ry;
    p.rotationZ = pose.rz;
    p.throwRatio = pose.ratio;
    p.lensShiftX = pose.sx;
    p.lensShiftY = pose.sy;
}

D3D11SceneWidget::TransformState poseOf(const CalibrationScene &scene, int index)
{
    D3D11SceneWidget::TransformState state;
    scene.projectorTransformState(index, &state);
    return state;
}

} // namespace

class CalibrationMatrixCommandsTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calibration_matrix_commands"));
    }
    void projectorTransformRows_data();
    void projectorTransformRows();
    void centredExportMapsTheTargetOntoItsPixels();
    void centredExportOfABoxSaysItIsNotPlanar();
    void updateExportWritesIntoTheRunsFolder();
    void exportFailures_data();
    void exportFailures();
    void importRestoresThePoseAndExportsItUnchanged();
    void importRefusals_data();
    void importRefusals();
    void matrixDialogsOpenInTheLastFolder();
    void lutButtonsHandOverToTheOwner();
    void viewIdleWhileTheLutIsExported();
};

// The untouched projector (throw ratio 1, no shift, at the origin) at 1920 x 1200: the
// projection row of the file's example and the identity model, then both transposed; an
// axis rotation turns only the model.
void CalibrationMatrixCommandsTest::projectorTransformRows_data()
{
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QString>("model");
    QTest::newRow("no rotation") << "None" << "1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0";
    QTest::newRow("X +90") << QStringLiteral("X +90\u00b0")
                           << "1.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 -1.0 0.0 0.0 0.0 0.0 0.0 1.0";
    QTest::newRow("Z -90") << QStringLiteral("Z -90\u00b0")
                           << "0.0 -1.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0";
}

void CalibrationMatrixCommandsTest::projectorTransformRows()
{
    QFETCH(QString, axis);
    QFETCH(QString, model);
    BoxScene fixture;
    placeProjector(*fixture.scene, fixture.projector, {0, 0, 0, 0, 0, 0, 1.0f, 0, 0});
    Window window(fixture.scene.get(), {}, nullptr, fixture.projector);
    window.show();
    QCOMPARE(window.imageSize(), QSize(1920, 1200));
    QTemporaryDir folder;
    ExportAnswers answers;
    answers.axis = axis;
    answers.path = folder.filePath(QStringLiteral("matrix.txt"));
    answers.start();
    window.exportMatrixButton->click();
    QVERIFY(answers.optionsShown);

    const QStringList rows = fileRows(answers.path);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QStringLiteral("Projection_Matrix 2.0 0.0 0.0 0.0 0.0 3.2 0.0 0.0 0.0 0.0 -1.020202 -1.0 0.0 "
                                     "0.0 -0.2020202 0.0"));
    QCOMPARE(rows[1], QStringLiteral("Model_Matrix ") + model);
    MatrixValues p{}, v{};
    QVERIFY(parseMatrixRow(rows[2], nullptr, &p));
    QVERIFY(parseMatrixRow(rows[3], nullptr, &v));
    MatrixValues p0{}, v0{};
    QVERIFY(parseMatrixRow(rows[0], nullptr, &p0));
    QVERIFY(parseMatrixRow(rows[1], nullptr, &v0));
    QCOMPARE(p, matrixTransposed(p0));
    QCOMPARE(v, matrixTransposed(v0));
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Matrix exported from projector transform: %1").arg(answers.path));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("matrix.txt")});
}

// "For Tarvolent": a plane target seen by a turned, shifted projector. The two rows have the
// principal point at the centre, the normalised OBJ lies beside the file, and numpy maps each
// OBJ vertex through P . V onto the pixel where the projector shows that vertex of the plane.
void CalibrationMatrixCommandsTest::centredExportMapsTheTargetOntoItsPixels()
{
    BoxScene fixture;
    CalibrationScene &scene = *fixture.scene;
    QImage picture(16, 16, QImage::Format_RGBA8888);
    picture.fill(Qt::white);
    scene.addImagePlane(picture, QStringLiteral("Wall"), 3000, 2000, D3D11SceneWidget::PlaneSourceCode, 0.0f, true,
                        QString(), 0, 0);
    const int plane = scene.objectCount() - 1;
    placeProjector(scene, fixture.projector, {0.3f, 0.5f, 4.0f, -0.1f, 0.15f, 0.05f, 1.2f, 6.0f, 14.0f});
    Window window(&scene, {}, nullptr, fixture.projector);
    window.show();
    window.targetList->setCurrentIndex(window.targetList->findData(plane));
    QCOMPARE(window.targetIndex(), plane);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stage.txt"));
    QList<QString> written;
    QString warning = QStringLiteral("not cleared");
    QVERIFY(exportForTarvolent(window, path, &written, &warning));
    QVERIFY(warning.isEmpty());
    const QString obj = folder.filePath(QStringLiteral("stage_normalized.obj"));
    QCOMPARE(written, (QList<QString>{path, obj}));
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Matrix exported from calibration points: %1 (RMS 0.00 px) | Normalized OBJ: %2")
                 .arg(path, obj));
    const QStringList rows = fileRows(path);
    QCOMPARE(rows.size(), 2);
    MatrixValues p{};
    QVERIFY(parseMatrixRow(rows[0], nullptr, &p));
    QCOMPARE(p[0], 1.0);
    QCOMPARE(p[8], 0.0);
    QCOMPARE(p[9], 0.0);

    // The plane's vertices in the order the OBJ lists them, and where the projector shows them.
    const CalibrationProjectionData data = scene.calibrationProjectionData(fixture.projector, plane, {1920, 1200}, nullptr);
    QVERIFY(data.vertices.size() >= 4);
    QStringList pixels{path, obj};
    for (const CalibrationVertex &v : data.vertices) {
        double u = 0, w = 0;
        QVERIFY(projectThrough(scene.object(fixture.projector), v.x, v.y, v.z, 1920, 1200, u, w));
        pixels << QString::number(u, 'g', 17) << QString::number(w, 'g', 17);
    }
    const QString result = runPython(QStringLiteral(R"(
import sys, numpy as np
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    rows[f[0]] = np.array([float(x) for x in f[1:]])
P = rows['Projection_Matrix'].reshape(4, 4, order='F')
V = rows['Model_Matrix'].reshape(4, 4, order='F')
verts = [np.array([float(x) for x in l.split()[1:4]] + [1.0]) for l in open(sys.argv[2]) if l.startswith('v ')]
px = np.array([float(x) for x in sys.argv[3:]]).reshape(-1, 2)
assert len(verts) == len(px), (len(verts), len(px))
worst = 0.0
for q, (u, v) in zip(verts, px):
    c = P @ V @ q
    worst = max(worst, abs((c[0] / c[3] + 1) * 1920 / 2 - u), abs((1 - c[1] / c[3]) * 1200 / 2 - v))
print('%.6f' % worst)
)"),
                                     pixels);
    if (result == QLatin1String("SKIP"))
        QSKIP("python3 is not installed");
    bool ok = false;
    const double worst = result.toDouble(&ok);
    QVERIFY2(ok, qPrintable(result));
    QVERIFY2(worst < 0.05, qPrintable(result));
}

// A box seen by a projector that stands exactly where its calibration says: the centred form
// keeps only one plane of the box, and the export says so beside its RMS.
void CalibrationMatrixCommandsTest::centredExportOfABoxSaysItIsNotPlanar()
{
    BoxScene fixture;
    placeProjector(*fixture.scene, fixture.projector, kTruth);
    Window window(fixture.scene.get(), {}, nullptr, fixture.projector);
    window.show();
    QTemporaryDir folder;
    QList<QString> written;
    QString warning;
    QVERIFY(exportForTarvolent(window, folder.filePath(QStringLiteral("box.txt")), &written, &warning));
    QCOMPARE(written.size(), 2);
    const QString status = window.statusLabel->text();
    const double rms = status.section(QStringLiteral("(RMS "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(rms > 10.0, qPrintable(status));
    QCOMPARE(warning, QStringLiteral("The calibration target is not planar: the centred Tarvolent matrix holds only one "
                                     "plane of it and misses its points by %1 px (RMS), far from the calibration.")
                          .arg(rms, 0, 'f', 2));
    QVERIFY2(status.endsWith(QStringLiteral("\nWarning: ") + warning), qPrintable(status));
}

// The first step of Update Matrix: centred, without a dialog, into the folder of the run;
// the matrix file, then the OBJ. Without a folder it fails before writing anything.
void CalibrationMatrixCommandsTest::updateExportWritesIntoTheRunsFolder()
{
    BoxScene fixture;
    Window window(fixture.scene.get(), {}, nullptr, fixture.projector);
    window.show();
    QTemporaryDir run;
    const QString folder = run.filePath(QStringLiteral("matrix_update"));
    QList<QString> written{QStringLiteral("left over")};
    ExportAnswers answers; // would note any dialog
    answers.start();
    QVERIFY2(window.exportMatrixFiles(true, &written, folder), qPrintable(window.statusLabel->text()));
    QVERIFY(!answers.optionsShown);
    QCOMPARE(written, (QList<QString>{QDir(folder).filePath(QStringLiteral("matrix.txt")),
                                      QDir(folder).filePath(QStringLiteral("matrix_normalized.obj"))}));
    QCOMPARE(fileRows(written[0]).size(), 2);
    QVERIFY(readText(written[1]).contains(QLatin1String("\nf ")));
    QVERIFY(window.statusLabel->text().startsWith(QLatin1String("Matrix exported from calibration points: ")));

    QVERIFY(!window.exportMatrixFiles(true, &written, QString()));
    QVERIFY(written.isEmpty());
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Could not create the automatic Matrix export folder."));
}

// Every failure says why in the status line and returns false; a cancelled dialog says nothing.
void CalibrationMatrixCommandsTest::exportFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::newRow("options cancelled") << "cancel" << "";
    QTest::newRow("matrix file cannot be written") << "unwritable" << "Could not write matrix file.";
    QTest::newRow("centred, OBJ cannot be written")
        << "unwritable centred" << "Normalized OBJ export failed: Could not write normalized OBJ.";
    QTest::newRow("centred, no target chosen")
        << "no target" << "Select a valid calibration target before exporting for Tarvolent.";
    QTest::newRow("no projector") << "no projector" << "Select a projector before exporting matrix.";
}

void CalibrationMatrixCommandsTest::exportFailures()
{
    QFETCH(QString, how);
    QFETCH(QString, status);
    BoxScene fixture;
    std::unique_ptr<Window> window;
    if (how == QLatin1String("no projector")) {
        CalibrationScene *empty = new CalibrationScene;
        fixture.scene.reset(empty);
        window = std::make_unique<Window>(empty, GuideProjectorCalibrationSettings(), nullptr, -1);
    } else {
        window = std::make_unique<Window>(fixture.scene.get(), GuideProjectorCalibrationSettings(), nullptr,
                                          fixture.projector);
    }
    window->show();
    if (how == QLatin1String("no target"))
        window->targetList->setCurrentIndex(-1);
    window->setStatus(QStringLiteral("before"));
    QTemporaryDir folder;
    QVERIFY(writeText(folder.filePath(QStringLiteral("file")), QStringLiteral("x")));
    ExportAnswers answers;
    answers.cancelOptions = how == QLatin1String("cancel");
    answers.forTarvolent = how.contains(QLatin1String("centred")) || how == QLatin1String("no target");
    answers.path = folder.filePath(QStringLiteral("file/matrix.txt"));
    answers.start();
    QList<QString> written;
    QVERIFY(!window->exportMatrixFiles(false, &written));
    QVERIFY(written.isEmpty());
    QCOMPARE(window->statusLabel->text(), status.isEmpty() ? QStringLiteral("before") : status);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}

// A file exported from the projector's true pose brings a moved projector back; the table's
// image points are generated from it; with the points unchanged, Export Matrix writes the
// imported rows again, exactly, and asks nothing; an edit of a row ends that.
void CalibrationMatrixCommandsTest::importRestoresThePoseAndExportsItUnchanged()
{
    BoxScene fixture;
    CalibrationScene &scene = *fixture.scene;
    placeProjector(scene, fixture.projector, kTruth);
    const D3D11SceneWidget::TransformState truth = poseOf(scene, fixture.projector);
    QTemporaryDir folder;
    const QString original = folder.filePath(QStringLiteral("original.txt"));
    QVERIFY(writeMatrixFile(original,
                            matrixFileText(projectionFromPose(truth, 1920, 1200, false), modelMatrixFromPose(truth), true),
                            nullptr));
    placeProjector(scene, fixture.projector, {0.1f, 0.4f, 5.0f, 0, 0, 0, 1.2f, 0, 10.0f});
    // Five stored matches: a table to fill, but no automatic apply on opening.
    QVERIFY(scene.setProjectorCalibrationMatches(fixture.projector, fixture.box, {1920, 1200}, fixture.truthMatches(5),
                                                 false));
    Window window(&scene, {}, nullptr, fixture.projector);
    int projectorChanges = 0;
    window.setProjectorChangedCallback([&projectorChanges] { ++projectorChanges; });
    window.show();
    QCOMPARE(window.table->rowCount(), 5);
    QVERIFY(!window.calibrationApplied());

    answerOpenDialog(original);
    window.importMatrixButton->click();
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Matrix imported: %1 | Generated 5 target points from existing reference points.").arg(original));
    QCOMPARE(projectorChanges, 1);
    QVERIFY(window.calibrationApplied());
    // The card the 3D view draws on the projector shows the imported throw ratio.
    const D3D11SceneWidget::GuideObject &imported = scene.object(fixture.projector);
    QCOMPARE(imported.projectorSource, -1);
    const auto card = [&](float ratio) {
        return calibrationInfoCardImage(imported.resolutionWidth, imported.resolutionHeight, ratio,
                                        imported.projectorColor, imported.projectorInfoTextVisible);
    };
    QVERIFY(std::abs(imported.throwRatio - kTruth.ratio) < 1e-3f);
    QVERIFY(card(imported.throwRatio) != card(1.2f));
    QVERIFY(imported.image == card(imported.throwRatio));
    const D3D11SceneWidget::TransformState restored = poseOf(scene, fixture.projector);
    const QString mismatch = poseMismatch(restored, truth, 1e-3f);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The generated image points are where the true projector shows the matched vertices.
    const std::vector<QPointF> pixels = fixture.truthPixels();
    for (int row = 0; row < 5; ++row) {
        const int vertex = window.rowVertexIndex(row);
        QVERIFY(std::abs(window.table->item(row, Window::IxColumn)->text().toDouble() - pixels[size_t(vertex)].x()) < 0.05);
        QVERIFY(std::abs(window.table->item(row, Window::IyColumn)->text().toDouble() - pixels[size_t(vertex)].y()) < 0.05);
    }

    const QString again = folder.filePath(QStringLiteral("again.txt"));
    ExportAnswers answers;
    answers.path = again;
    answers.start();
    QList<QString> written;
    QVERIFY(window.exportMatrixFiles(false, &written));
    QVERIFY(!answers.optionsShown);
    QCOMPARE(written, QList<QString>{again});
    QCOMPARE(fileRows(again), fileRows(original).mid(0, 2));
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Unchanged reprojected points: exported the imported matrix values exactly: %1").arg(again));

    window.table->item(2, Window::OnColumn)->setCheckState(Qt::Unchecked);
    ExportAnswers edited;
    edited.cancelOptions = true;
    edited.start();
    QVERIFY(!window.exportMatrixFiles(false, &written));
    QVERIFY(edited.optionsShown);
}

// Files the import refuses, with the status it shows, leaving the projector where it was;
// and the forms it accepts.
void CalibrationMatrixCommandsTest::importRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    const D3D11SceneWidget::TransformState pose;
    const QStringList rows =
        matrixFileText(projectionFromPose(pose, 1920, 1200, false), modelMatrixFromPose(pose), true).split(QLatin1Char('\n'));
    const QString badRow = QStringLiteral("Invalid matrix file: each row needs a name and 16 numeric values.");
    const QString unsupported = QStringLiteral("Invalid matrix file: unsupported projection or model matrix.");
    QTest::newRow("15 numbers") << rows[0] + QStringLiteral("\nModel_Matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\n") << badRow;
    QTest::newRow("17 numbers") << rows[0] + QStringLiteral("\nModel_Matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1\n")
                                << badRow;
    QTest::newRow("bottom row 0.001") << rows[0] + QStringLiteral("\nModel_Matrix 1 0 0 0 0 1 0 0 0 0 1 0.001 0 0 0 1\n")
                                      << unsupported;
    QTest::newRow("no pair") << rows[0] + QLatin1Char('\n') + rows[3]
                             << QStringLiteral("Invalid matrix file: Projection_Matrix and Model_Matrix are required.");
    QTest::newRow("transposed rows only, tabs") << rows[2] + QLatin1Char('\n') + QString(rows[3]).replace(QLatin1Char(' '), QLatin1Char('\t'))
                                                << QString();
}

void CalibrationMatrixCommandsTest::importRefusals()
{
    QFETCH(QString, text);
    QFETCH(QString, status);
    BoxScene fixture;
    Window window(fixture.scene.get(), {}, nullptr, fixture.projector);
    window.show();
    window.setStatus(QStringLiteral("before"));
    const D3D11SceneWidget::TransformState before = poseOf(*fixture.scene, fixture.projector);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    QVERIFY(writeText(path, text));
    answerOpenDialog(path);
    window.importMatrix();
    const D3D11SceneWidget::TransformState after = poseOf(*fixture.scene, fixture.projector);
    if (status.isEmpty()) {
        QVERIFY(window.statusLabel->text().startsWith(QStringLiteral("Matrix imported: %1").arg(path)));
        QVERIFY(window.calibrationApplied());
        QCOMPARE(after.throwRatio, 1.0f);
        QCOMPARE(after.positionZ, 0.0f);
        return;
    }
    QCOMPARE(window.statusLabel->text(), status);
    QVERIFY(!window.calibrationApplied());
    QCOMPARE(after.positionZ, before.positionZ);
    QCOMPARE(after.throwRatio, before.throwRatio);
    QCOMPARE(after.lensShiftY, before.lensShiftY);
}

// Export LUT and Update LUT store the window's options through the owner's settings callback
// first and then call the owner's command; without a command the button is off and a click
// of the handler only says so.
// Export and Import open where the last matrix file was written or read, also in a window
// opened later.
void CalibrationMatrixCommandsTest::matrixDialogsOpenInTheLastFolder()
{
    QSettings().remove(QStringLiteral("paths/calibrationMatrixDirectory"));
    BoxScene fixture;
    CalibrationScene &scene = *fixture.scene;
    placeProjector(scene, fixture.projector, kTruth);
    QTemporaryDir exports, imports;
    const QString exported = exports.filePath(QStringLiteral("show.txt"));
    {
        Window window(&scene, {}, nullptr, fixture.projector);
        window.show();
        ExportAnswers first;
        first.path = exported;
        first.start();
        QVERIFY(window.exportMatrixFiles(false, nullptr));
        QVERIFY(first.shownFolder != QFileInfo(exports.path()).absoluteFilePath());

        ExportAnswers second;
        second.path = exports.filePath(QStringLiteral("again.txt"));
        second.start();
        QVERIFY(window.exportMatrixFiles(false, nullptr));
        QCOMPARE(second.shownFolder, QFileInfo(exports.path()).absoluteFilePath());
    }

    const QString imported = imports.filePath(QStringLiteral("kept.txt"));
    QVERIFY(QFile::copy(exported, imported));
    Window later(&scene, {}, nullptr, fixture.projector);
    later.show();
    QString importFolder;
    whenShown<QFileDialog>([&importFolder, imported](QFileDialog *dialog) {
        importFolder = dialog->directory().absolutePath();
        chooseInFileDialog(dialog, imported);
    });
    later.importMatrix();
    QCOMPARE(importFolder, QFileInfo(exports.path()).absoluteFilePath());
    QVERIFY2(later.statusLabel->text().startsWith(QStringLiteral("Matrix imported")), qPrintable(later.statusLabel->text()));

    ExportAnswers afterImport;
    afterImport.path = imports.filePath(QStringLiteral("after.txt"));
    afterImport.start();
    QVERIFY(later.exportMatrixFiles(false, nullptr));
    QCOMPARE(afterImport.shownFolder, QFileInfo(imports.path()).absoluteFilePath());
}

void CalibrationMatrixCommandsTest::lutButtonsHandOverToTheOwner()
{
    BoxScene fixture;
    // Before the window: its destructor commits once more.
    QStringList calls;
    Window window(fixture.scene.get(), {}, nullptr, fixture.projector);
    window.show();
    QVERIFY(!window.exportLutButton->isEnabled());
    QVERIFY(!window.updateLutButton->isEnabled());
    window.requestUvLutExport();
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Camera UV LUT export is unavailable."));
    window.requestUvLutUpdate();
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Camera UV LUT update is unavailable."));

    window.setSettingsChangedCallback([&calls](const GuideProjectorCalibrationSettings &s) {
        calls << QStringLiteral("settings %1").arg(s.uvLutScale);
    });
    window.setExportUvLutCallback([&calls] { calls << QStringLiteral("export"); });
    window.setUpdateUvLutCallback([&calls] { calls << QStringLiteral("update"); });
    QVERIFY(window.exportLutButton->isEnabled());
    QVERIFY(window.updateLutButton->isEnabled());
    {
        const QSignalBlocker blocker(window.uvLutScaleBox);
        window.uvLutScaleBox->setValue(2.5);
    }
    window.exportLutButton->click();
    window.updateLutButton->click();
    QCOMPARE(calls, (QStringList{QStringLiteral("settings 2.5"), QStringLiteral("export"), QStringLiteral("settings 2.5"),
                                 QStringLiteral("update")}));
    QCOMPARE(window.storedSettings.uvLutScale, 2.5);
}

// The LUT export lets events through while it works on the scene's device: meanwhile the
// window's view presents nothing and draws no output frame, and no pending automatic apply
// runs; afterwards the view draws again and the pending apply gets its turn.
void CalibrationMatrixCommandsTest::viewIdleWhileTheLutIsExported()
{
    BoxScene fixture;
    CalibrationScene &scene = *fixture.scene;
    D3D11SceneWidget::GuideObject camera = scene.object(fixture.projector);
    camera.kind = 4;
    camera.name = QStringLiteral("Camera");
    camera.positionX += 0.2f;
    camera.image = QImage(32, 20, QImage::Format_RGBA8888);
    camera.image.fill(Qt::darkGreen);
    const int cameraIndex = scene.addObject(camera);
    scene.addImagePlane(camera.image, QStringLiteral("Wall"), 3000, 2000, D3D11SceneWidget::PlaneSourceCode, 0.0f, true,
                        QString(), 0, 0);
    // The export reads the scene's geometry as the shown view builds it.
    scene.resize(96, 64);
    scene.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scene));
    QTRY_VERIFY(scene.isDirect3DReady());
    Window window(&scene, {}, nullptr, fixture.projector);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Whether a frame of the view was drawn shows on the device's context it shares: a
    // frame binds the view's own target there.
    gpu::Context context = scene.deviceContext();
    const auto drawsAFrame = [&] {
        context.setRenderTarget(gpu::RenderTargetView());
        window.pointView->renderFrame();
        return bool(context.renderTarget(0));
    };
    QVERIFY(drawsAFrame());
    QVERIFY(window.pointView->renderProjectorView(window.font()));

    int reports = 0;
    bool drewDuring = false;
    bool timerRan = false;
    QString error;
    QTemporaryDir folder;
    window.setExportUvLutCallback([&] {
        timerRan = window.autoApplyTimer->isActive();
        UvLutExportOptions options;
        options.outputIndex = fixture.projector;
        options.sourceIndex = cameraIndex;
        options.lutWidth = 64;
        options.lutHeight = 40;
        options.method = 0;
        options.progress = [&](int, int, const QString &) {
            ++reports;
            window.pointView->update();
            QTest::qWait(20);
            drewDuring = drewDuring || drawsAFrame() || window.pointView->renderProjectorView(window.font());
            window.sendOutputFrame();
        };
        QVERIFY(scene.exportUvLutPackage(folder.filePath(QStringLiteral("display_1.uvlut")), &error, options));
    });
    window.autoApplyPending = true;
    window.autoApplyTimer->start(16);
    window.exportLutButton->click();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(reports > 3);
    QVERIFY(!drewDuring);
    QVERIFY(!timerRan);
    QVERIFY(window.autoApplyTimer->isActive());
    QTRY_VERIFY(!window.autoApplyPending);
    QVERIFY(drawsAFrame());
}

QTEST_MAIN(CalibrationMatrixCommandsTest)
#include "tst_calibration_matrix_commands.moc"
