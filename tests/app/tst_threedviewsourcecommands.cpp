// What the source panel of a 3D View tab does, driven through its own widgets on the real
// window under Xvfb with Qt's own dialogs answered: each texture source entry applied to
// its layer, file dialogs with their folders, plain-text load failures, the TUIO receive
// panel following the section on TUIO, Fit Aspect, Show and the UV fields, the Projection
// Source rows of projectors and cameras, and the movie rows on ffmpeg-made movies.
#include <QtTest>

#include "tests/app/source_panel_fixture.h"
#include "tests/dialog_answers.h"
#include "tests/platform/movie_fixtures.h"
#include "tests/scene/fake_ndi_controls.h"

#include "app/ThreeDViewTextureSources.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/live/NdiRuntime.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>

#include <cmath>

namespace {

using namespace source_panel_test;

// Every file dialog shown while it lives: its title, filter and folder; the first is
// answered with the file (an empty file cancels it), any later one is cancelled.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(const QString &file)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, file] {
            auto *dialog = shownWindow<QFileDialog>();
            if (!dialog || answered.contains(dialog))
                return;
            answered.append(dialog);
            titles << dialog->windowTitle();
            filters << dialog->nameFilters().join(QStringLiteral(";;"));
            folders << dialog->directory().absolutePath();
            if (file.isEmpty() || titles.size() > 1)
                dialog->reject();
            else
                chooseInFileDialog(dialog, file);
        });
        timer.start();
    }
    QStringList titles, filters, folders;

private:
    QTimer timer;
    QList<QPointer<QFileDialog>> answered;
};

// Picks the entry as a user does: the combo first stands elsewhere, quietly, so that the
// entry is a change even when the refresh left the combo on it.
void choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text + QStringLiteral(" in ") + textsOf(combo).join(QStringLiteral(", "))));
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index == 0 ? 1 : 0);
    }
    combo->setCurrentIndex(index);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QWidget *optionsBodyOf(QGroupBox *section)
{
    return section->property("tarvolentTextureSourceOptionsBody").value<QWidget *>();
}

// A layer's state before the command under test.
enum Before { Empty, GuideLayer, ImageLayer, MovieLayer, MovieWithoutHardware };

constexpr int kGuide = 1000;    // the fixture's guide id
constexpr int kInactive = 1001; // the layer has no source

} // namespace

class TestThreeDViewSourceCommands : public QObject {
    Q_OBJECT

    QTemporaryDir movies;
    QString shortMovie, otherMovie, longMovie;

    void setUp(Fixture &f, int layer, int before)
    {
        switch (before) {
        case GuideLayer:
            QVERIFY(f.scene->setLayerTextureFromGuide(layer, f.guideTexture(), f.guideId, 2, 2));
            break;
        case ImageLayer:
            QVERIFY(f.scene->setLayerTextureImage(layer, picture(), -1, f.imagePath));
            break;
        case MovieLayer:
            QVERIFY(f.scene->setLayerTextureMovie(layer, shortMovie, true));
            break;
        case MovieWithoutHardware:
            QVERIFY(f.scene->setLayerTextureMovie(layer, shortMovie, false));
            break;
        default:
            break;
        }
        f.refresh();
    }

    // A box showing the 90 s movie once it plays; slot is its texture section's.
    void playLongMovieOnABox(Fixture &f, int &slot)
    {
        QVERIFY(f.showView());
        addKind(f, Box);
        f.refresh();
        QVERIFY(f.window.loadTextureMovie(longMovie, 0));
        slot = f.slotOf(f.activeCombos().at(0));
        QTRY_VERIFY_WITH_TIMEOUT(f.scene->movieDurationSeconds(0) > 89.0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.scene->moviePlaybackMode(0) == 0, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewsourcecommands"));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QSettings().clear();
        QVERIFY(ndiReceiverAvailable());
        QVERIFY(movies.isValid());
        shortMovie = movie_test::makeMovie(QDir(movies.path()), QStringLiteral("short.mp4"), QSize(64, 48), 50, 25);
        otherMovie = movie_test::makeMovie(QDir(movies.path()), QStringLiteral("other.mp4"), QSize(64, 48), 50, 25);
        // 90 s at two frames a second.
        longMovie = movie_test::makeMovie(QDir(movies.path()), QStringLiteral("long.mp4"), QSize(64, 48), 180, 2);
        QVERIFY(!shortMovie.isEmpty() && !otherMovie.isEmpty() && !longMovie.isEmpty());
    }
    void init() { QSettings().clear(); }

    // Each entry of a section's combo reaches the section's own layer; files come through
    // Qt's dialog, unless the layer already shows a file of that kind.
    void textureEntriesApply_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("guide on layer 2") << int(Box) << 1 << int(Empty) << "guide : Hall" << QString() << kGuide
                                          << "guide : Hall";
        QTest::newRow("image file through its dialog")
            << int(Box) << 1 << int(GuideLayer) << "Image File" << "picture.png" << -1 << "Image File";
        QTest::newRow("movie through its dialog")
            << int(Box) << 0 << int(Empty) << "Movie" << "movie" << -5 << "Movie";
        QTest::newRow("image file again: no dialog")
            << int(Box) << 1 << int(ImageLayer) << "Image File" << QString() << -1 << "Image File";
        QTest::newRow("movie again: no dialog") << int(Box) << 0 << int(MovieLayer) << "Movie" << QString() << -5
                                                << "Movie";
        QTest::newRow("None clears") << int(Box) << 1 << int(ImageLayer) << "None" << QString() << kInactive << "None";
        QTest::newRow("Default: the image plane's own picture")
            << int(ImagePlane) << 0 << int(GuideLayer) << "Default" << QString() << kInactive << "Default";
        QTest::newRow("Default: the guide image's guide")
            << int(GuideImage) << 0 << int(ImageLayer) << "Default" << QString() << kInactive << "Default";
    }
    void textureEntriesApply()
    {
        QFETCH(int, kind);
        QFETCH(int, section);
        QFETCH(int, before);
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(int, source);
        QFETCH(QString, shown);
        Fixture f;
        addKind(f, kind);
        f.refresh();
        setUp(f, section, before);
        QComboBox *combo = f.activeCombos().at(section);
        const QString file = answer == QLatin1String("movie") ? shortMovie
                             : answer.isEmpty()              ? QString()
                                                             : f.folder.filePath(answer);

        FileDialogAnswer dialogs(file);
        choose(combo, entry);
        QTest::qWait(100);
        QCOMPARE(dialogs.titles.size(), file.isEmpty() ? 0 : 1);
        if (source == kInactive) {
            // "Default" shows the object's own picture, which is no layer source.
            QVERIFY(!f.scene->isTextureLayerActive(section) || !f.scene->isCurrentTextureSourceActive());
        } else {
            QVERIFY(f.scene->isTextureLayerActive(section));
            QCOMPARE(f.scene->textureSource(section), source == kGuide ? f.guideId : source);
        }
        QCOMPARE(combo->currentText(), shown);
        // Only the chosen section's layer changed.
        const int other = section == 0 ? 1 : 0;
        if (kind == Box)
            QVERIFY(!f.scene->isTextureLayerActive(other));

        if (!file.isEmpty()) {
            QCOMPARE(dialogs.titles.constFirst(),
                     source == -5 ? QStringLiteral("Load Texture Movie") : QStringLiteral("Load Texture Image"));
            QVERIFY2(dialogs.filters.constFirst().endsWith(QLatin1String(";;All Files (*)")),
                     qPrintable(dialogs.filters.constFirst()));
            QCOMPARE(QDir::fromNativeSeparators(f.scene->textureFilePath(section)), file);
            QCOMPARE(QSettings().value(QStringLiteral("paths/objectTextureDirectory")).toString(),
                     QFileInfo(file).absolutePath());
            QCOMPARE(f.window.statusBar()->currentMessage(),
                     (source == -5 ? QStringLiteral("Texture movie set: %1") : QStringLiteral("Texture source set: %1"))
                         .arg(QFileInfo(file).fileName()));
            if (source == -5)
                QVERIFY(f.scene->isMovieHardwareAccelerated(section));
        }
    }

    // A section of a view that is not the active one acts on its own view's scene.
    void sectionsWorkOnTheirOwnView()
    {
        Fixture f;
        addKind(f, Box);
        f.refresh();
        QComboBox *first = f.activeCombos().at(1);
        f.window.show3DView(nullptr);
        ThreeDViewTab *second = f.window.threeDViewTabs.constLast();
        D3D11SceneWidget *otherScene = second->state()->sceneWidget;
        otherScene->addBox(QStringLiteral("Other"), 1000, 1000, 1000, -200006);
        otherScene->setSelection({0}, 0);
        f.window.activate3DViewTab(second);
        f.window.updateTextureSourcePanel();
        QCOMPARE(f.window.activeThreeDViewTab, second);

        choose(first, QStringLiteral("guide : Hall"));
        QCOMPARE(f.window.activeThreeDViewTab, f.page);
        QCOMPARE(f.scene->textureSource(1), f.guideId);
        QVERIFY(!otherScene->isTextureLayerActive(1));
    }

    // A cancelled dialog leaves the layer as it was, and the combo returns to its source;
    // the dialog starts in the folder of the layer's file, else in the stored one.
    void cancelledDialogsChangeNothing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::newRow("movie") << "Movie" << int(GuideLayer) << "Load Texture Movie"
                               << "Videos (*.mp4 *.mov *.mkv *.avi *.webm *.m4v *.wmv *.mpg *.mpeg);;All Files (*)";
        QTest::newRow("image") << "Image File" << int(GuideLayer) << "Load Texture Image"
                               << "Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.ico);;All Files (*)";
        QTest::newRow("movie over an image: its folder") << "Movie" << int(ImageLayer) << "Load Texture Movie"
                                                         << QString();
    }
    void cancelledDialogsChangeNothing()
    {
        QFETCH(QString, entry);
        QFETCH(int, before);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        Fixture f;
        const QString stored = movies.path();
        QSettings().setValue(QStringLiteral("paths/objectTextureDirectory"), stored);
        addKind(f, Box);
        f.refresh();
        setUp(f, 0, before);
        const int sourceBefore = f.scene->textureSource(0);
        QComboBox *combo = f.activeCombos().at(0);
        const QString shownBefore = combo->currentText();

        FileDialogAnswer dialogs{QString()};
        choose(combo, entry);
        QCOMPARE(dialogs.titles, QStringList{title});
        if (!filter.isEmpty())
            QCOMPARE(dialogs.filters.constFirst(), filter);
        QCOMPARE(dialogs.folders.constFirst(),
                 before == ImageLayer ? QFileInfo(f.imagePath).absolutePath() : QFileInfo(stored).absoluteFilePath());
        QCOMPARE(f.scene->textureSource(0), sourceBefore);
        QCOMPARE(combo->currentText(), shownBefore);
    }

    // A file that cannot be used is named in a "Load failed" box shown as plain text, so a
    // name that looks like markup reads as it is; the source stays as it was.
    void loadFailuresArePlainText_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("writeGarbage");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("texture image that does not decode")
            << "texture image" << "<b>broken&amp;.png" << true << "Could not load texture image:\n%1";
        QTest::newRow("missing texture image") << "texture image" << "gone.png" << false
                                               << "Could not load texture image:\n%1";
        QTest::newRow("missing texture movie") << "texture movie" << "<i>gone&lt;.mp4" << false
                                               << "Could not load texture movie:\n%1";
        QTest::newRow("texture movie that is a folder") << "texture movie" << "folder.mp4" << false
                                                        << "Could not load texture movie:\n%1";
        QTest::newRow("projection image that does not decode")
            << "projection image" << "<b>broken&amp;.jpg" << true << "Could not load projection image:\n%1";
        QTest::newRow("missing projection movie") << "projection movie" << "gone.mov" << false
                                                  << "Could not load projection movie:\n%1";
    }
    void loadFailuresArePlainText()
    {
        QFETCH(QString, what);
        QFETCH(QString, fileName);
        QFETCH(bool, writeGarbage);
        QFETCH(QString, sentence);
        Fixture f;
        const QString path = f.folder.filePath(fileName);
        if (writeGarbage)
            QVERIFY(writeBytes(path, QByteArray("not a picture at all")));
        if (fileName == QLatin1String("folder.mp4"))
            QVERIFY(QDir(f.folder.path()).mkdir(fileName));
        const bool projection = what.startsWith(QLatin1String("projection"));
        addKind(f, projection ? Projector : Box);
        f.refresh();
        if (projection) {
            QVERIFY(f.scene->setProjectionFromGuide(f.guideTexture(), f.guideId));
            f.refresh();
            // The kind of file follows the entry the combo shows.
            QComboBox *combo = f.set().panel.projectionSourceCombo;
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(combo->findText(what.endsWith(QLatin1String("movie")) ? QStringLiteral("Movie")
                                                                                          : QStringLiteral("Image File")));
        } else {
            setUp(f, 1, GuideLayer);
        }

        MessageBoxRecorder boxes;
        bool loaded = true;
        if (what == QLatin1String("texture image"))
            loaded = f.window.loadTextureImage(path, 1);
        else if (what == QLatin1String("texture movie"))
            loaded = f.window.loadTextureMovie(path, 1);
        else
            loaded = f.window.loadProjectionFile(path);
        QVERIFY(!loaded);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.constFirst().title, QStringLiteral("Load failed"));
        QCOMPARE(boxes.boxes.constFirst().text, sentence.arg(QDir::toNativeSeparators(path)));
        QCOMPARE(boxes.boxes.constFirst().format, Qt::PlainText);
        if (projection)
            QCOMPARE(f.scene->currentProjectorSource(), f.guideId);
        else
            QCOMPARE(f.scene->textureSource(1), f.guideId);
        QVERIFY(QSettings().value(QStringLiteral("paths/objectTextureDirectory")).isNull());
        QVERIFY(QSettings().value(QStringLiteral("paths/projectorImageDirectory")).isNull());
    }

    // An empty path refreshes without a word; a path with surrounding blanks and the other
    // separators still loads.
    void loadPathsAreTrimmed()
    {
        Fixture f;
        addKind(f, Box);
        f.refresh();
        MessageBoxRecorder boxes;
        QVERIFY(!f.window.loadTextureImage(QStringLiteral("   "), 0));
        QVERIFY(f.window.loadTextureImage(QStringLiteral("  ") + QDir::toNativeSeparators(f.imagePath) + QStringLiteral(" "), 0));
        QTest::qWait(50);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f.scene->textureFilePath(0), f.imagePath);
        QCOMPARE(f.activeCombos().at(0)->currentText(), QStringLiteral("Image File"));
    }

    // TUIO clears the layer and switches receiving on; the tab's one receive panel is made
    // in that section, is filled from and applies to its layer, and moves to a section that
    // takes TUIO before it; another entry switches the layer's receiving off.
    void tuioReceivePanelFollowsTheSection()
    {
        Fixture f;
        addKind(f, Box);
        f.refresh();
        setUp(f, 1, ImageLayer);
        const ThreeDViewPanelWidgets &p = f.set().panel;
        QVERIFY(!p.tuioReceiveCheck);
        QCOMPARE(f.window.tuioTextureLayer(), 0);
        const QList<QComboBox *> combos = f.activeCombos();
        QGroupBox *first = f.set().textures.textureSectionBoxes.at(f.slotOf(combos.at(0)));
        QGroupBox *second = f.set().textures.textureSectionBoxes.at(f.slotOf(combos.at(1)));

        choose(combos.at(1), QStringLiteral("TUIO"));
        // The touches are drawn on an otherwise empty layer.
        QCOMPARE(f.scene->textureSource(1), -1);
        QVERIFY(f.scene->textureFilePath(1).isEmpty());
        QVERIFY(f.scene->isTuioReceiveEnabled(1));
        QVERIFY(!f.scene->isTuioReceiveEnabled(0));
        QCheckBox *receive = p.tuioReceiveCheck;
        QVERIFY(receive);
        // Kept by the tab: activating it again brings the same panel back.
        QCOMPARE(f.page->state()->panel.tuioReceiveCheck, receive);
        QCOMPARE(receive->parentWidget(), optionsBodyOf(second));
        QVERIFY(receive->isEnabled() && receive->isChecked());
        for (QWidget *row : {p.tuioPortRow, p.tuioMaxTouchesRow, p.tuioCircleSizeRow, p.tuioCircleColorRow,
                             p.tuioCircleOpacityRow})
            QVERIFY(!row->isHidden());
        QCOMPARE(p.tuioPortSpin->value(), 3333);
        QCOMPARE(p.tuioMaxTouchesSpin->value(), 32);
        QCOMPARE(p.tuioCircleSizeSpin->value(), 0.1);
        QCOMPARE(p.tuioCircleOpacitySpin->value(), 1.0);
        QCOMPARE(p.tuioCircleColorButton->text(), QStringLiteral("#FF260D"));
        QCOMPARE(combos.at(1)->currentText(), QStringLiteral("TUIO"));
        QCOMPARE(f.window.tuioTextureLayer(), 1);

        // The controls address layer 2 alone.
        p.tuioPortSpin->setValue(4444);
        p.tuioMaxTouchesSpin->setValue(5);
        p.tuioCircleSizeSpin->setValue(0.25);
        p.tuioCircleOpacitySpin->setValue(0.5);
        QCOMPARE(f.scene->tuioPort(1), 4444);
        QCOMPARE(f.scene->tuioMaxTouches(1), 5);
        QCOMPARE(f.scene->tuioCircleSize(1), 0.25f);
        QCOMPARE(f.scene->tuioCircleOpacity(1), 0.5f);
        QCOMPARE(f.scene->tuioPort(0), 3333);
        whenShown<QColorDialog>([](QColorDialog *dialog) {
            dialog->setCurrentColor(QColor(10, 200, 30));
            dialog->accept();
        });
        p.tuioCircleColorButton->click();
        QCOMPARE(f.scene->tuioCircleColor(1), QColor(10, 200, 30));
        QCOMPARE(p.tuioCircleColorButton->text(), QStringLiteral("#0AC81E"));
        whenShown<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
        p.tuioCircleColorButton->click();
        QCOMPARE(f.scene->tuioCircleColor(1), QColor(10, 200, 30));
        receive->setChecked(false);
        QVERIFY(!f.scene->isTuioReceiveEnabled(1));
        receive->setChecked(true);

        // The first section takes TUIO: the same panel moves there and shows layer 1.
        choose(combos.at(0), QStringLiteral("TUIO"));
        QCOMPARE(p.tuioReceiveCheck, receive);
        QCOMPARE(receive->parentWidget(), optionsBodyOf(first));
        QCOMPARE(f.window.tuioTextureLayer(), 0);
        QCOMPARE(p.tuioPortSpin->value(), 3333);
        QCOMPARE(optionsBodyOf(second)->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);

        // Another entry in the first section ends its receiving; the panel goes back.
        choose(combos.at(0), QStringLiteral("guide : Hall"));
        QVERIFY(!f.scene->isTuioReceiveEnabled(0));
        QCOMPARE(f.scene->textureSource(0), f.guideId);
        QCOMPARE(receive->parentWidget(), optionsBodyOf(second));
        QCOMPARE(p.tuioPortSpin->value(), 4444);
        QVERIFY(f.scene->isTuioReceiveEnabled(1));
    }

    // Fit Aspect needs the source's size: without one it says so and changes nothing.
    void fitAspectNeedsASourceSize()
    {
        Fixture f;
        addKind(f, Box);
        f.refresh();
        QVERIFY(f.scene->setLayerTextureLiveSource(0, -4, {}, {}, QStringLiteral("Studio")));
        f.refresh();
        const int slot = f.slotOf(f.activeCombos().at(0));
        QPushButton *fit = f.set().textures.textureFitAspectButtons.at(slot);
        QVERIFY(fit->isEnabled());
        const D3D11SceneWidget::TextureUvTransform before = f.scene->textureUvTransform(0);
        fit->click();
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("Source resolution is not available yet"));
        QCOMPARE(f.scene->textureUvTransform(0).scaleU, before.scaleU);
        QCOMPARE(f.scene->textureUvTransform(0).scaleV, before.scaleV);

        // A 2:1 picture on a square face: one direction of the UV scale changes.
        f.window.statusBar()->clearMessage();
        setUp(f, 0, ImageLayer);
        fit->click();
        const D3D11SceneWidget::TextureUvTransform fitted = f.scene->textureUvTransform(0);
        QVERIFY(fitted.scaleU != 1.0f || fitted.scaleV != 1.0f);
        QVERIFY(f.window.statusBar()->currentMessage().isEmpty());
        QCOMPARE(f.set().textures.textureUvScaleUSpins.at(slot)->value(), double(fitted.scaleU));
    }

    // A movie replacing a movie keeps the layer's decoding choice; a first movie decodes
    // with the hardware.
    void reloadedMovieKeepsItsDecoding_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("hardware");
        QTest::newRow("first movie") << int(Empty) << true;
        QTest::newRow("over an image") << int(ImageLayer) << true;
        QTest::newRow("over a software-decoded movie") << int(MovieWithoutHardware) << false;
        QTest::newRow("over a hardware-decoded movie") << int(MovieLayer) << true;
    }
    void reloadedMovieKeepsItsDecoding()
    {
        QFETCH(int, before);
        QFETCH(bool, hardware);
        Fixture f;
        addKind(f, Box);
        f.refresh();
        setUp(f, 1, before);
        QVERIFY(f.window.loadTextureMovie(otherMovie, 1));
        QCOMPARE(f.scene->textureSource(1), -5);
        QCOMPARE(f.scene->textureFilePath(1), otherMovie);
        QCOMPARE(f.scene->isMovieHardwareAccelerated(1), hardware);
    }

    // Show, the five UV fields and Reset of a section act on its layer.
    void showAndUvTransform()
    {
        Fixture f;
        addKind(f, Box);
        f.refresh();
        setUp(f, 1, ImageLayer);
        const int slot = f.slotOf(f.activeCombos().at(1));
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QCheckBox *show = t.textureVisibleChecks.at(slot);
        QVERIFY(show->isChecked());
        show->setChecked(false);
        QVERIFY(!f.scene->isTextureVisible(1));
        QVERIFY(f.scene->isTextureVisible(0) || !f.scene->isTextureLayerActive(0));
        show->setChecked(true);
        QVERIFY(f.scene->isTextureVisible(1));

        t.textureUvOffsetUSpins.at(slot)->setValue(0.25);
        t.textureUvOffsetVSpins.at(slot)->setValue(-0.5);
        t.textureUvScaleUSpins.at(slot)->setValue(2.0);
        t.textureUvScaleVSpins.at(slot)->setValue(0.5);
        t.textureUvRotationSpins.at(slot)->setValue(45.0);
        const D3D11SceneWidget::TextureUvTransform uv = f.scene->textureUvTransform(1);
        QCOMPARE(uv.offsetU, 0.25f);
        QCOMPARE(uv.offsetV, -0.5f);
        QCOMPARE(uv.scaleU, 2.0f);
        QCOMPARE(uv.scaleV, 0.5f);
        QCOMPARE(uv.rotationDegrees, 45.0f);
        QCOMPARE(f.scene->textureUvTransform(0).scaleU, 1.0f);

        t.textureUvResetButtons.at(slot)->click();
        const D3D11SceneWidget::TextureUvTransform reset = f.scene->textureUvTransform(1);
        QCOMPARE(reset.offsetU, 0.0f);
        QCOMPARE(reset.scaleU, 1.0f);
        QCOMPARE(reset.rotationDegrees, 0.0f);
        QCOMPARE(t.textureUvScaleUSpins.at(slot)->value(), 1.0);
        QCOMPARE(t.textureUvRotationSpins.at(slot)->value(), 0.0);
    }

    // The Projection Source rows give every selected projector (or camera) the chosen
    // source; files come from the path field when it holds one, else from the dialog.
    void projectionEntriesApply_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("startSource");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("file");
        QTest::newRow("image with an empty field: its dialog")
            << false << -1 << QString() << "Image File" << "picture.png" << -3 << "picture.png";
        QTest::newRow("image from the path field, no dialog")
            << false << -1 << "picture.png" << "Image File" << QString() << -3 << "picture.png";
        QTest::newRow("movie through its dialog") << false << -1 << QString() << "Movie" << "movie" << -5 << "movie";
        QTest::newRow("guide") << false << -1 << QString() << "guide : Hall" << QString() << kGuide << QString();
        QTest::newRow("NDI") << false << -1 << QString() << "NDI" << QString() << -4 << QString();
        QTest::newRow("Default after an image") << false << -3 << QString() << "Default" << QString() << -1 << QString();
        QTest::newRow("a camera takes a guide") << true << -1 << QString() << "guide : Hall" << QString() << kGuide
                                                << QString();
    }
    void projectionEntriesApply()
    {
        QFETCH(bool, camera);
        QFETCH(int, startSource);
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(int, source);
        QFETCH(QString, file);
        Fixture f;
        const QString resolved = file == QLatin1String("movie") ? shortMovie
                                 : file.isEmpty()              ? QString()
                                                               : f.folder.filePath(file);
        const QString answered = answer == QLatin1String("movie") ? shortMovie
                                 : answer.isEmpty()              ? QString()
                                                                 : f.folder.filePath(answer);
        // Two of a kind: both take the source.
        for (int i = 0; i < 2; ++i) {
            if (camera)
                f.scene->addCamera(QStringLiteral("Cam %1").arg(i), 300, 260, -200002);
            else
                f.scene->addProjector(QStringLiteral("P%1").arg(i), 520, 260, -200001);
        }
        f.select({0, 1});
        if (startSource == -3)
            QVERIFY(f.scene->setProjectionSource(picture(), -3, {}, {}, f.imagePath, {}));
        f.refresh();
        const ThreeDViewPanelWidgets &p = f.set().panel;
        p.projectionFilePathEdit->setText(typed.isEmpty() ? QString() : f.folder.filePath(typed));

        FileDialogAnswer dialogs(answered);
        choose(p.projectionSourceCombo, entry);
        QTest::qWait(100);
        QCOMPARE(dialogs.titles.size(), answered.isEmpty() ? 0 : 1);
        if (!answered.isEmpty()) {
            QCOMPARE(dialogs.titles.constFirst(),
                     source == -5 ? QStringLiteral("Load Projection Movie") : QStringLiteral("Load Projection Image"));
            QCOMPARE(dialogs.filters.constFirst(),
                     source == -5 ? QStringLiteral("Movies (*.mp4 *.mov *.m4v *.avi *.mkv *.wmv);;All Files (*)")
                                  : QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All Files (*)"));
            QCOMPARE(QSettings().value(QStringLiteral("paths/projectorImageDirectory")).toString(),
                     QFileInfo(answered).absolutePath());
        }
        for (int i : {1, 0}) {
            f.select({i});
            QCOMPARE(f.scene->currentProjectorSource(), source == kGuide ? f.guideId : source);
            QCOMPARE(QDir::fromNativeSeparators(f.scene->currentProjectorImageFilePath()), resolved);
        }
        if (source == -4)
            QVERIFY(f.scene->currentProjectorNdiSourceName().isEmpty());
        f.select({0, 1});
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), entry);
    }

    // A projector and a camera together take no projection source from any of the rows.
    void mixedSelectionTakesNothing()
    {
        Fixture f;
        f.scene->addProjector(QStringLiteral("P"), 520, 260, -200001);
        f.scene->addCamera(QStringLiteral("C"), 300, 260, -200002);
        f.select({0, 1});
        f.refresh();
        const ThreeDViewPanelWidgets &p = f.set().panel;
        FileDialogAnswer dialogs(f.imagePath);
        MessageBoxRecorder boxes;
        for (const QString &entry : {QStringLiteral("guide : Hall"), QStringLiteral("NDI"), QStringLiteral("Image File")})
            choose(p.projectionSourceCombo, entry);
        p.projectionFileBrowseButton->click();
        QVERIFY(!f.window.loadProjectionFile(f.imagePath));
        QTest::qWait(100);
        QVERIFY(dialogs.titles.isEmpty());
        QVERIFY(boxes.boxes.isEmpty());
        for (int i : {0, 1}) {
            f.select({i});
            QCOMPARE(f.scene->currentProjectorSource(), -1);
        }
    }

    // Leaving the path field loads what it holds, as a movie when the combo shows "Movie",
    // else as an image; NDI names picked in their combo follow.
    void pathFieldLoadsAsTheComboSays_data()
    {
        QTest::addColumn<int>("startSource");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("source");
        QTest::newRow("movie shown: a movie") << -5 << "other" << -5;
        QTest::newRow("image shown: an image") << -3 << "picture.png" << -3;
    }
    void pathFieldLoadsAsTheComboSays()
    {
        QFETCH(int, startSource);
        QFETCH(QString, typed);
        QFETCH(int, source);
        Fixture f;
        addKind(f, Projector);
        if (startSource == -5)
            QVERIFY(f.scene->setProjectionSource({}, -5, {}, {}, shortMovie, {}));
        else
            QVERIFY(f.scene->setProjectionSource(picture(), -3, {}, {}, shortMovie + QStringLiteral(".png"), {}));
        f.refresh();
        const QString path = typed == QLatin1String("other") ? otherMovie : f.folder.filePath(typed);
        QLineEdit *edit = f.set().panel.projectionFilePathEdit;
        edit->setText(QDir::toNativeSeparators(path));
        Q_EMIT edit->editingFinished();
        QCOMPARE(f.scene->currentProjectorSource(), source);
        QCOMPARE(f.scene->currentProjectorImageFilePath(), path);
        QCOMPARE(f.window.statusBar()->currentMessage(),
                 (source == -5 ? QStringLiteral("Loaded projection movie: %1") : QStringLiteral("Loaded projection image: %1"))
                     .arg(QFileInfo(path).fileName()));

        // While the Selected Object panel fills itself, the field loads nothing.
        f.set().updatingSelectedObjectPanel = true;
        edit->setText(QDir::toNativeSeparators(f.imagePath));
        Q_EMIT edit->editingFinished();
        f.set().updatingSelectedObjectPanel = false;
        QCOMPARE(f.scene->currentProjectorImageFilePath(), path);
    }

    void projectionNdiNameFollowsItsCombo()
    {
        Fixture f;
        addKind(f, Projector);
        f.window.ndiDiscoverySources = {QStringLiteral("Stage"), QStringLiteral("Studio")};
        f.refresh();
        const ThreeDViewPanelWidgets &p = f.set().panel;
        choose(p.projectionSourceCombo, QStringLiteral("NDI"));
        QCOMPARE(f.scene->currentProjectorSource(), -4);
        QCOMPARE(textsOf(p.projectionNdiSourceCombo), (QStringList{"Auto", "Stage", "Studio"}));
        p.projectionNdiSourceCombo->setCurrentIndex(2);
        QCOMPARE(f.scene->currentProjectorNdiSourceName(), QStringLiteral("Studio"));
        QCOMPARE(p.projectionNdiSourceCombo->currentText(), QStringLiteral("Studio"));
    }

    // The movie rows on a 90 s movie: Stop cues it at 0 with the range 0..90000 ms; Play
    // and Pause follow; a release seeks once the drag is over, and neither the refresher's
    // updates nor a held slider seek.
    // A movie file is only checked when it is set: one whose decoder then fails has the
    // status bar say so instead of keeping "Texture movie set", and nothing to pause or
    // stop; one that plays keeps both.
    void loadedMovieThatFailsSaysSo_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut off before its index") << true << "Could not load texture movie: truncated.mp4";
        QTest::newRow("playing") << false << "Texture movie set: short.mp4";
    }
    void loadedMovieThatFailsSaysSo()
    {
        QFETCH(bool, broken);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.showView());
        addKind(f, Box);
        f.refresh();
        QString path = shortMovie;
        if (broken) {
            path = f.folder.filePath(QStringLiteral("truncated.mp4"));
            QFile whole(shortMovie);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QVERIFY(writeBytes(path, whole.read(2048)));
        }
        QVERIFY(f.window.loadTextureMovie(path, 0));
        QCOMPARE(f.window.statusBar()->currentMessage(),
                 QStringLiteral("Texture movie set: %1").arg(QFileInfo(path).fileName()));
        // Failed, or decoding on either path.
        QTRY_VERIFY_WITH_TIMEOUT(f.scene->movieStatusText(0).contains(QLatin1String(broken ? "Failed" : "Decoding")), 10000);
        QTRY_COMPARE(f.window.statusBar()->currentMessage(), message);
        f.window.updateMovieStatus();
        const int slot = f.slotOf(f.activeCombos().at(0));
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QCOMPARE(t.textureMoviePauseButtons.at(slot)->isEnabled(), !broken);
        QCOMPARE(t.textureMovieStopButtons.at(slot)->isEnabled(), !broken);
        QVERIFY(!t.textureMoviePlayButtons.at(slot)->isEnabled());
    }

    void movieControls()
    {
        Fixture f;
        int slot = -1;
        playLongMovieOnABox(f, slot);
        if (QTest::currentTestFailed())
            return;
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QSlider *slider = t.textureMoviePositionSliders.at(slot);
        QLabel *time = t.textureMovieTimeLabels.at(slot);
        QPushButton *play = t.textureMoviePlayButtons.at(slot);
        QPushButton *pause = t.textureMoviePauseButtons.at(slot);
        QPushButton *stop = t.textureMovieStopButtons.at(slot);
        f.window.updateMovieStatus();

        QVERIFY(stop->isEnabled());
        stop->click();
        QCOMPARE(f.scene->moviePlaybackMode(0), 2);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 90000);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(time->text(), QStringLiteral("00:00 / 01:30"));
        QVERIFY(play->isEnabled() && !pause->isEnabled() && !stop->isEnabled());

        play->click();
        QCOMPARE(f.scene->moviePlaybackMode(0), 0);
        QVERIFY(pause->isEnabled());
        pause->click();
        QCOMPARE(f.scene->moviePlaybackMode(0), 1);

        // Dragging moves no picture; the release seeks.
        slider->setSliderDown(true);
        slider->setSliderPosition(45000);
        slider->setValue(45000);
        QTest::qWait(200);
        QVERIFY(f.scene->moviePositionSeconds(0) < 5.0);
        slider->setSliderDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(f.scene->moviePositionSeconds(0) - 45.0) < 1.0, 10000);
        f.window.updateMovieStatus();
        QCOMPARE(slider->value(), int(std::lround(f.scene->moviePositionSeconds(0) * 1000.0)));
        QVERIFY2(time->text().startsWith(QLatin1String("00:4")), qPrintable(time->text()));

        // The refresher writes the slider without a signal, and its flag keeps a change
        // made meanwhile from seeking.
        QSignalSpy changes(slider, &QSlider::valueChanged);
        for (int i = 0; i < 3; ++i)
            f.window.updateMovieStatus();
        QCOMPARE(changes.count(), 0);
        f.set().updatingMovieControls = true;
        slider->setValue(10000);
        f.set().updatingMovieControls = false;
        QTest::qWait(200);
        QVERIFY(std::fabs(f.scene->moviePositionSeconds(0) - 45.0) < 1.0);

        // A value set without a drag, as a page step or a key sets it, seeks at once.
        slider->setValue(20000);
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(f.scene->moviePositionSeconds(0) - 20.0) < 1.0, 10000);

        // Hardware decoding is switched on the movie's section.
        QCheckBox *hardware = t.textureMovieHardwareChecks.at(slot);
        const bool wasHardware = f.scene->isMovieHardwareAccelerated(0);
        QCOMPARE(hardware->isChecked(), wasHardware);
        hardware->setChecked(!wasHardware);
        QCOMPARE(f.scene->isMovieHardwareAccelerated(0), !wasHardware);
        // The second section has no movie: its switch changes nothing there.
        f.window.applyMovieHardwareAcceleration(f.activeCombos().at(1), false);
        QVERIFY(!f.scene->isTextureLayerActive(1));
    }

    // The position slider as the mouse uses it: a click on the groove puts the handle and
    // the movie where it was clicked, and dragging the handle shows the time it is dragged
    // to while the movie waits for the release.
    void positionSliderFollowsTheMouse()
    {
        Fixture f;
        int slot = -1;
        playLongMovieOnABox(f, slot);
        if (QTest::currentTestFailed())
            return;
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QSlider *slider = t.textureMoviePositionSliders.at(slot);
        QLabel *time = t.textureMovieTimeLabels.at(slot);
        QVERIFY(f.scene->pauseMovie(0));
        QVERIFY(f.scene->seekMovie(0, 0.0));
        QTRY_VERIFY_WITH_TIMEOUT(f.scene->moviePositionSeconds(0) < 1.0, 10000);
        f.window.updateMovieStatus();
        QCOMPARE(slider->value(), int(std::lround(f.scene->moviePositionSeconds(0) * 1000.0)));
        for (QWidget *up = slider->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up))
                scroll->ensureWidgetVisible(slider);
        }
        QApplication::processEvents();
        QVERIFY(slider->visibleRegion().boundingRect().contains(QRect(0, 0, slider->width(), slider->height())));

        const int y = slider->height() / 2;
        const QPoint threeQuarters(slider->width() * 3 / 4, y);
        QTest::mouseClick(slider, Qt::LeftButton, {}, threeQuarters);
        const int clicked = slider->value();
        QVERIFY2(clicked > 60000 && clicked < 75000, qPrintable(QString::number(clicked)));
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(f.scene->moviePositionSeconds(0) - clicked / 1000.0) < 1.0, 10000);
        f.window.updateMovieStatus();
        QVERIFY(std::abs(slider->value() - clicked) < 1000);
        QCOMPARE(time->text(), QStringLiteral("%1 / 01:30").arg(formatMovieTime(slider->value() / 1000.0)));

        // The handle is where the click was: pressing there takes it.
        QTest::mousePress(slider, Qt::LeftButton, {}, threeQuarters);
        QVERIFY(slider->isSliderDown());
        QTest::mouseMove(slider, QPoint(slider->width() / 4, y));
        const int dragged = slider->sliderPosition();
        QVERIFY2(dragged > 15000 && dragged < 30000, qPrintable(QString::number(dragged)));
        QCOMPARE(time->text(), QStringLiteral("%1 / 01:30").arg(formatMovieTime(dragged / 1000.0)));
        QTest::qWait(200);
        QVERIFY(std::fabs(f.scene->moviePositionSeconds(0) - clicked / 1000.0) < 1.0);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(f.scene->moviePositionSeconds(0) - dragged / 1000.0) < 1.0, 10000);
    }
};

int main(int argc, char **argv)
{
    fake_ndi::prepare();
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewSourceCommands test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewsourcecommands.moc"
