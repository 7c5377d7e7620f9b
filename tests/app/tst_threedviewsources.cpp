// The texture and projection source panel of a 3D View tab on the real window under Xvfb,
// with a real scene and the live-video tests' fake NDI runtime (receiving only, no
// sender): the codes each combo offers per object kind, the entry each source selects,
// "(missing)" names, the unavailable Spout and NDI output entries, the single 250 ms NDI
// retry timer, and the movie rows on an ffmpeg-made movie.
#include <QtTest>

#include "tests/app/source_panel_fixture.h"
#include "tests/scene/fake_ndi_controls.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/NdiRuntime.h"
#include "tests/platform/movie_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using namespace source_panel_test;

// What a layer's source is set to before the refresh.
enum LayerSetup { NoSource, NdiNamed, ImageWithPath, TuioOnly, TuioAndNdi, StoredSpout, GuideSource, MovieFile };

} // namespace

class TestThreeDViewSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewsources"));
        QSettings().clear();
        QVERIFY(ndiReceiverAvailable());
        QVERIFY(!ndiSenderAvailable());
    }

    // Which sections a kind builds, and the codes its combos offer: "Default" only in the
    // first section of an image plane or a guide image; Spout never, NDI while the runtime
    // receives; the guides last.
    void layerCombosPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("firstHasDefault");
        QTest::addColumn<QString>("firstSelected");
        QTest::newRow("image plane") << int(ImagePlane) << QStringList{"Texture Source"} << true << "Default";
        QTest::newRow("plain plane") << int(PlainPlane) << QStringList{"Texture Source 1", "Texture Source 2"}
                                     << false << "None";
        QTest::newRow("guide image") << int(GuideImage) << QStringList{"Texture Source 1", "Texture Source 2"}
                                     << true << "Default";
        QTest::newRow("box") << int(Box) << QStringList{"Texture Source 1", "Texture Source 2"} << false << "None";
        QTest::newRow("projector") << int(Projector) << QStringList{} << false << QString();
    }
    void layerCombosPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, titles);
        QFETCH(bool, firstHasDefault);
        QFETCH(QString, firstSelected);
        Fixture f;
        addKind(f, kind);
        f.refresh();

        const QList<QComboBox *> combos = f.activeCombos();
        QCOMPARE(combos.size(), titles.size());
        const QList<int> rest{kNone, -4, kImageFile, kMovie, kTuio, f.guideId};
        for (int i = 0; i < combos.size(); ++i) {
            QComboBox *combo = combos.at(i);
            QGroupBox *group = f.set().textures.textureSectionBoxes.at(f.slotOf(combo));
            QCOMPARE(group->title(), titles.at(i));
            QVERIFY(combo->isEnabled());
            QList<int> expected = rest;
            if (i == 0 && firstHasDefault)
                expected.prepend(kDefault);
            QCOMPARE(codesOf(combo), expected);
            QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("guide : Hall"));
            QVERIFY(!textsOf(combo).contains(QStringLiteral("Spout")));
        }
        if (!combos.isEmpty())
            QCOMPARE(combos.first()->currentText(), firstSelected);

        // Built once: another object of the kind makes no new sections.
        const qsizetype sections = f.set().textures.textureSourceCombos.size();
        addKind(f, kind);
        f.refresh();
        QCOMPARE(f.set().textures.textureSourceCombos.size(), sections);
        QCOMPARE(f.activeCombos().size(), titles.size());
    }

    // Guides renamed, added and deleted in other tabs: the view's lists name them as they are
    // now, without a refresh of the test's own.
    void guideListsFollowGuideChangesInOtherTabs()
    {
        Fixture f;
        f.window.confirmTabDeletion = [](const QString &) { return true; };
        const auto addGuide = [&f](const QString &title) {
            GuideSettings settings;
            settings.generateCellColors();
            settings.explain = title;
            return f.window.addGuideTab(&settings, false, false, true);
        };
        GuideTab *alpha = addGuide(QStringLiteral("Alpha"));
        GuideTab *beta = addGuide(QStringLiteral("Beta"));
        LidarTab *lidar = f.window.addLidarTab(nullptr);
        f.window.mainTabs->setCurrentWidget(f.page);
        addKind(f, Box);
        f.selectLast();
        f.refresh();
        QComboBox *projection = f.set().panel.projectionSourceCombo;
        const auto guideEntries = [](const QComboBox *combo) {
            return textsOf(combo).filter(QStringLiteral("guide : "));
        };
        QCOMPARE(guideEntries(projection), (QStringList{"guide : Hall", "guide : Alpha", "guide : Beta"}));

        f.window.mainTabs->setCurrentWidget(beta);
        beta->titleEdit->setText(QStringLiteral("Beta Left"));
        beta->reportTitle();
        // The active view's lists follow the rename while the guide tab is current.
        QCOMPARE(guideEntries(projection), (QStringList{"guide : Hall", "guide : Alpha", "guide : Beta Left"}));
        QCOMPARE(guideEntries(f.activeCombos().first()).last(), QStringLiteral("guide : Beta Left"));
        QCOMPARE(lidar->referenceGuides.last().title, QStringLiteral("Beta Left"));

        GuideTab *gamma = addGuide(QStringLiteral("Gamma"));
        f.window.mainTabs->setCurrentWidget(gamma);
        QCOMPARE(guideEntries(projection).last(), QStringLiteral("guide : Gamma"));
        f.window.deleteTab(f.window.mainTabs->indexOf(alpha));
        QCOMPARE(guideEntries(projection), (QStringList{"guide : Hall", "guide : Beta Left", "guide : Gamma"}));

        f.window.mainTabs->setCurrentWidget(f.page);
        const QStringList now{"guide : Hall", "guide : Beta Left", "guide : Gamma"};
        QCOMPARE(guideEntries(projection), now);
        QCOMPARE(guideEntries(f.activeCombos().first()), now);
    }

    // The entry a layer's source selects, and the rows it shows; a real source outranks TUIO.
    void layerEntryFollowsSource_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("pathShown");
        QTest::addColumn<bool>("ndiShown");
        QTest::addColumn<bool>("movieShown");
        QTest::newRow("none") << int(NoSource) << "None" << false << false << false;
        QTest::newRow("NDI, unknown name") << int(NdiNamed) << "NDI" << false << true << false;
        QTest::newRow("image with its path") << int(ImageWithPath) << "Image File" << true << false << false;
        QTest::newRow("TUIO alone") << int(TuioOnly) << "TUIO" << false << false << false;
        QTest::newRow("TUIO and NDI") << int(TuioAndNdi) << "NDI" << false << true << false;
        QTest::newRow("stored Spout") << int(StoredSpout) << "Spout (unavailable)" << false << false << false;
        QTest::newRow("guide") << int(GuideSource) << "guide : Hall" << false << false << false;
    }
    void layerEntryFollowsSource()
    {
        QFETCH(int, setup);
        QFETCH(QString, selected);
        QFETCH(bool, pathShown);
        QFETCH(bool, ndiShown);
        QFETCH(bool, movieShown);
        Fixture f;
        f.window.resize(1400, 900);
        addKind(f, Box);
        const int layer = 1;
        switch (setup) {
        case NdiNamed:
            QVERIFY(f.scene->setLayerTextureLiveSource(layer, -4, {}, {}, QStringLiteral("Studio")));
            break;
        case ImageWithPath:
            QVERIFY(f.scene->setLayerTextureImage(layer, picture(), -1, f.imagePath));
            break;
        case TuioOnly:
            QVERIFY(f.scene->setTuioReceiveEnabled(layer, true));
            break;
        case TuioAndNdi:
            QVERIFY(f.scene->setLayerTextureLiveSource(layer, -4, {}, {}, QStringLiteral("Studio")));
            QVERIFY(f.scene->setTuioReceiveEnabled(layer, true));
            break;
        case StoredSpout:
            QVERIFY(f.scene->setLayerTextureLiveSource(layer, -2, QStringLiteral("Sender"), {}, {}));
            break;
        case GuideSource:
            QVERIFY(f.scene->setLayerTextureFromGuide(layer, f.guideTexture(), f.guideId, 1, 1));
            break;
        default:
            break;
        }
        f.refresh();
        QComboBox *combo = f.activeCombos().at(1);
        const int slot = f.slotOf(combo);
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QCOMPARE(combo->currentText(), selected);
        // Spout is offered nowhere; a stored Spout layer keeps its one entry.
        QCOMPARE(textsOf(combo).contains(QStringLiteral("Spout (unavailable)")), setup == StoredSpout);
        QVERIFY(!t.textureSpoutSenderRows.at(slot) || t.textureSpoutSenderRows.at(slot)->isHidden());

        const auto shown = [](QWidget *row) { return row && !row->isHidden(); };
        QCOMPARE(shown(t.texturePathRows.at(slot)), pathShown);
        QCOMPARE(shown(t.textureNdiSourceRows.at(slot)), ndiShown);
        QCOMPARE(shown(t.textureMovieControlsBoxes.at(slot)), movieShown);
        if (pathShown) {
            QCOMPARE(t.texturePathEdits.at(slot)->text(), QDir::toNativeSeparators(f.imagePath));
            QVERIFY(t.texturePathBrowseButtons.at(slot)->isEnabled());
        }
        if (ndiShown) {
            QComboBox *names = t.textureNdiSourceCombos.at(slot);
            QCOMPARE(textsOf(names), (QStringList{"Auto", "Studio (missing)"}));
            QCOMPARE(names->currentIndex(), 1);
            QVERIFY(names->isEnabled());
        }
        // The UV fields and Show follow whether the layer has a source.
        const bool active = setup != NoSource;
        QCOMPARE(t.textureUvScaleUSpins.at(slot)->isEnabled(), active);
        QCOMPARE(t.textureVisibleChecks.at(slot)->isEnabled(), active);
        QCOMPARE(t.textureFitAspectButtons.at(slot)->isEnabled(), active && setup != TuioOnly && setup != TuioAndNdi);
        if (!t.textureFitAspectButtons.at(slot)->isEnabled())
            QCOMPARE(t.textureFitAspectButtons.at(slot)->toolTip(), QStringLiteral("Source resolution is not available yet"));
        if (setup == ImageWithPath)
            QCOMPARE(t.textureFitAspectButtons.at(slot)->toolTip(),
                     QStringLiteral("Fit 64 x 32 source without changing object size"));
    }

    // "Auto", each trimmed name once, and an unknown current name kept as "(missing)".
    void ndiSourceComboNames_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("selected");
        QTest::newRow("empty name is Auto") << QStringList{"Cam 1"} << QString() << QStringList{"Auto", "Cam 1"} << 0;
        QTest::newRow("found, trimmed") << QStringList{" Cam 1 ", "Cam 2"} << " Cam 2" << QStringList{"Auto", "Cam 1", "Cam 2"}
                                        << 2;
        QTest::newRow("duplicates and blanks once") << QStringList{"Cam 1", "Cam 1 ", "", "  "} << "Cam 1"
                                                    << QStringList{"Auto", "Cam 1"} << 1;
        QTest::newRow("case counts") << QStringList{"cam 1"} << "Cam 1" << QStringList{"Auto", "cam 1", "Cam 1 (missing)"}
                                     << 2;
        QTest::newRow("nothing discovered") << QStringList{} << "Cam 1" << QStringList{"Auto", "Cam 1 (missing)"} << 1;
    }
    void ndiSourceComboNames()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, current);
        QFETCH(QStringList, texts);
        QFETCH(int, selected);
        QComboBox combo;
        combo.addItem(QStringLiteral("old"));
        QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
        fillNdiSourceCombo(&combo, sources, current);
        QCOMPARE(textsOf(&combo), texts);
        QCOMPARE(combo.currentIndex(), selected);
        QCOMPARE(combo.itemData(0).toString(), QString());
        QCOMPARE(changes.count(), 0);
    }

    // The projection rows: only a selection of projectors or of cameras takes part.
    void projectionRows()
    {
        Fixture f;
        f.window.resize(1400, 900);
        const ThreeDViewPanelWidgets &p = f.set().panel;
        const ThreeDViewSelectedObjectWidgets &s = f.set().selected;
        // Made with the view: a guide tab exists, so the guides are listed at once.
        QCOMPARE(codesOf(p.projectionSourceCombo), (QList<int>{-1, -4, -5, -3, f.guideId}));
        QCOMPARE(textsOf(p.projectionSourceCombo),
                 (QStringList{"Default", "NDI", "Movie", "Image File", "guide : Hall"}));
        QVERIFY(!p.projectionSourceCombo->isEnabled());

        addKind(f, Projector);
        f.scene->addCamera(QStringLiteral("Cam"), 520, 260, -200002);
        f.select({0});
        f.refresh();
        QVERIFY(p.projectionSourceCombo->isEnabled());
        QCOMPARE(p.viewOutputNameEdit->placeholderText(), QStringLiteral("Auto: TarvolentGuide Left View"));
        QCOMPARE(textsOf(p.viewOutputCombo), QStringList{"Off"});
        QVERIFY(s.viewOutputNameRow->isHidden());

        // A guide id that no tab carries shows "Default"; the real one its guide.
        QVERIFY(f.scene->setProjectionSource(picture(), 99, {}, {}, {}, {}));
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("Default"));
        QVERIFY(f.scene->setProjectionSource(picture(), f.guideId, {}, {}, {}, {}));
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("guide : Hall"));

        // A projector's NDI name not discovered is kept as "(missing)".
        f.window.ndiDiscoverySources = {QStringLiteral("Cam 2")};
        QVERIFY(f.scene->setProjectionSource({}, -4, {}, {}, {}, QStringLiteral("Cam 1")));
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("NDI"));
        QVERIFY(!s.projectionNdiSourceRow->isHidden());
        QCOMPARE(textsOf(p.projectionNdiSourceCombo), (QStringList{"Auto", "Cam 2", "Cam 1 (missing)"}));
        QCOMPARE(p.projectionNdiSourceCombo->currentIndex(), 2);
        QVERIFY(s.projectionFilePathRow->isHidden());

        // A stored Spout choice stays visible as such, with no sender rows to pick from.
        QVERIFY(f.scene->setProjectionSource({}, -2, QStringLiteral("Sender"), {}, {}, {}));
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("Spout (unavailable)"));
        QCOMPARE(p.projectionSourceCombo->currentData().toInt(), -2);
        QVERIFY(s.projectionSpoutSenderRow->isHidden());
        QVERIFY(s.projectionNdiSourceRow->isHidden());

        QVERIFY(f.scene->setProjectionSource(picture(), -3, {}, {}, f.imagePath, {}));
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("Image File"));
        QVERIFY(!s.projectionFilePathRow->isHidden());
        QCOMPARE(p.projectionFilePathEdit->text(), QDir::toNativeSeparators(f.imagePath));
        QVERIFY(p.projectionFileBrowseButton->isEnabled());

        // Outputs of a kind that cannot send stay visible as unavailable.
        QVERIFY(f.scene->setProjectorViewOutput(2, QStringLiteral(" Stage ")));
        f.refresh();
        QCOMPARE(textsOf(p.viewOutputCombo), (QStringList{"Off", "NDI (unavailable)"}));
        QCOMPARE(p.viewOutputCombo->currentData().toInt(), 2);
        QVERIFY(!s.viewOutputNameRow->isHidden());
        QVERIFY(p.viewOutputNameEdit->isEnabled());
        QCOMPARE(p.viewOutputNameEdit->text(), QStringLiteral("Stage"));
        QVERIFY(f.scene->setProjectorViewOutput(1, QString()));
        f.refresh();
        QCOMPARE(textsOf(p.viewOutputCombo), (QStringList{"Off", "Spout (unavailable)"}));
        QCOMPARE(p.viewOutputCombo->currentIndex(), 1);

        // A projector and a camera together: nothing of the projection shows.
        f.select({0, 1});
        f.refresh();
        QCOMPARE(p.projectionSourceCombo->currentText(), QStringLiteral("Default"));
        QVERIFY(!p.projectionSourceCombo->isEnabled());
        QVERIFY(!p.viewOutputCombo->isEnabled());
        for (QWidget *row : {s.projectionFilePathRow, s.projectionSpoutSenderRow, s.projectionSpoutGpuRow,
                             s.projectionNdiSourceRow, s.viewOutputNameRow})
            QVERIFY(row->isHidden());
    }

    // NDI chosen while no source is known: one 250 ms timer at a time, re-armed by the
    // refresh it runs until a source is discovered; layers beyond the first never retry.
    void ndiRetryTimerIsSingle()
    {
        Fixture f;
        addKind(f, Box);
        QVERIFY(f.scene->setLayerTextureLiveSource(1, -4, {}, {}, QStringLiteral("Studio")));
        f.refresh();
        QVERIFY(!f.window.ndiRetryPending);
        QVERIFY(f.window.findChildren<QTimer *>(QStringLiteral("ndiRetryTimer")).isEmpty());

        QVERIFY(f.scene->clearTextureLayer(1));
        QVERIFY(f.scene->setLayerTextureLiveSource(0, -4, {}, {}, QStringLiteral("Studio")));
        f.refresh();
        QVERIFY(f.window.ndiRetryPending);
        QTimer *timer = f.window.ndiRetryTimer;
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 250);
        QVERIFY(timer->isSingleShot());
        QSignalSpy fired(timer, &QTimer::timeout);

        // Further refreshes neither add a timer nor push the pending one back (no events
        // are handled while sleeping, so the timer cannot have fired meanwhile).
        QTest::qSleep(150);
        for (int i = 0; i < 4; ++i)
            f.refresh();
        QCOMPARE(f.window.findChildren<QTimer *>(QStringLiteral("ndiRetryTimer")).size(), 1);
        QVERIFY2(timer->remainingTime() <= 190, qPrintable(QString::number(timer->remainingTime())));

        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 2, 2000);
        QVERIFY(timer->isActive());
        QVERIFY(f.window.ndiRetryPending);

        f.window.ndiDiscoverySources = {QStringLiteral("Studio")};
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 3, 2000);
        QVERIFY(!f.window.ndiRetryPending);
        QVERIFY(!timer->isActive());
        QComboBox *names = f.set().textures.textureNdiSourceCombos.at(f.slotOf(f.activeCombos().at(0)));
        QCOMPARE(textsOf(names), (QStringList{"Auto", "Studio"}));
        QCOMPARE(names->currentIndex(), 1);
        QTest::qWait(400);
        QCOMPARE(fired.count(), 3);
    }

    // The retry refreshes every 250 ms while a projector waits for NDI sources: an output
    // name being typed survives it, and the stored name comes back once the field is left.
    void outputNameBeingTypedSurvivesRefresh()
    {
        Fixture f;
        f.window.resize(1400, 900);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.window.mainTabs->setCurrentWidget(f.page);
        addKind(f, Projector);
        QVERIFY(f.scene->setProjectionSource({}, -4, {}, {}, {}, QStringLiteral("Cam 1")));
        QVERIFY(f.scene->setProjectorViewOutput(2, QStringLiteral("Stage")));
        f.refresh();
        QLineEdit *name = f.set().panel.viewOutputNameEdit;
        QCOMPARE(name->text(), QStringLiteral("Stage"));
        QVERIFY(f.window.ndiRetryPending);

        name->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Side"));
        QSignalSpy fired(f.window.ndiRetryTimer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(fired.count() >= 2, 2000);
        QCOMPARE(name->text(), QStringLiteral("Side"));

        // Leaving the field commits the name it shows.
        f.scene->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!name->hasFocus());
        f.refresh();
        QCOMPARE(name->text(), QStringLiteral("Side"));
        QCOMPARE(f.scene->currentProjectorViewOutputName(), QStringLiteral("Side"));
    }

    void movieStatusColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::newRow("GPU") << "GPU Decoding" << "#35c27e";
        QTest::newRow("fallback is orange, not yellow") << "CPU Decoding (GPU fallback)" << "#ff9f43";
        QTest::newRow("CPU") << "CPU Decoding" << "#ffd166";
        QTest::newRow("failed") << "Failed" << "#ff6b6b";
        QTest::newRow("no movie") << "No Movie" << "#ff6b6b";
        QTest::newRow("missing file") << "File missing: show.mp4" << "#ff6b6b";
        QTest::newRow("opening") << "Opening..." << "#aeb6bf";
        QTest::newRow("cueing") << "Cueing..." << "#aeb6bf";
        QTest::newRow("ready") << "Ready" << "#aeb6bf";
        QTest::newRow("dash") << "-" << "#aeb6bf";
        QTest::newRow("lower-case gpu is not green") << "gpu decoding" << "#aeb6bf";
    }
    void movieStatusColours()
    {
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QCOMPARE(movieStatusColor(status), colour);
    }

    void movieTimes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Rounded to the nearest second, as the panel has always shown times: 0.56 s reads
        // 00:01 and a clip that ends at 3.72 s 00:04.
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("negative") << -3.0 << "00:00";
        QTest::newRow("0.56") << 0.56 << "00:01";
        QTest::newRow("3.72") << 3.72 << "00:04";
        QTest::newRow("59.4") << 59.4 << "00:59";
        QTest::newRow("59.5 rounds up") << 59.5 << "01:00";
        QTest::newRow("59.6") << 59.6 << "01:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
        QTest::newRow("3599") << 3599.0 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("3725") << 3725.0 << "1:02:05";
        QTest::newRow("36125") << 36125.0 << "10:02:05";
    }
    void movieTimes()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatMovieTime(seconds), text);
    }

    // A 59.6 s movie on a box: the slider runs 0..59600 ms, the time reads "/ 01:00", the
    // buttons follow the playback mode, a held slider is left alone, and the count and
    // status rows follow the scene.
    void movieRowsFollowPlayback()
    {
        Fixture f;
        const QString path =
            movie_test::makeMovie(QDir(f.folder.path()), QStringLiteral("long.mp4"), QSize(64, 48), 1490, 25);
        QVERIFY(!path.isEmpty());
        QVERIFY(f.showView());
        addKind(f, Box);
        f.refresh();
        const ThreeDViewPanelWidgets &p = f.set().panel;
        QCOMPARE(p.movieCountLabel->text(), QStringLiteral("Movies: 0"));
        QVERIFY(!p.playAllMoviesButton->isEnabled());

        QVERIFY(f.scene->setLayerTextureMovie(0, path, false));
        f.refresh();
        const int slot = f.slotOf(f.activeCombos().at(0));
        const ThreeDViewTextureSectionLists &t = f.set().textures;
        QCOMPARE(f.activeCombos().at(0)->currentText(), QStringLiteral("Movie"));
        QVERIFY(!t.textureMovieControlsBoxes.at(slot)->isHidden());
        QVERIFY(!t.texturePathRows.at(slot)->isHidden());
        QCOMPARE(t.texturePathEdits.at(slot)->text(), QDir::toNativeSeparators(path));
        QVERIFY(!t.textureMovieHardwareChecks.at(slot)->isChecked());
        QCOMPARE(p.movieCountLabel->text(), QStringLiteral("Movies: 1"));
        QVERIFY(p.playAllMoviesButton->isEnabled() && p.resetAndPlayAllMoviesButton->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(f.scene->movieDurationSeconds(0) > 59.0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.scene->moviePlaybackMode(0) == 0, 10000);
        f.window.updateMovieStatus();
        QSlider *slider = t.textureMoviePositionSliders.at(slot);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 59600);
        QVERIFY(slider->isEnabled());
        QLabel *time = t.textureMovieTimeLabels.at(slot);
        QVERIFY2(time->text().endsWith(QLatin1String(" / 01:00")), qPrintable(time->text()));
        QVERIFY(!t.textureMoviePlayButtons.at(slot)->isEnabled());
        QVERIFY(t.textureMoviePauseButtons.at(slot)->isEnabled());
        QVERIFY(t.textureMovieStopButtons.at(slot)->isEnabled());
        QLabel *status = t.textureMovieStatusLabels.at(slot);
        QVERIFY(status->isEnabled());
        QCOMPARE(status->text(), f.scene->movieStatusText(0).trimmed());
        QCOMPARE(status->styleSheet(),
                 QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(movieStatusColor(status->text())));

        QVERIFY(f.scene->stopMovie(0));
        f.window.updateMovieStatus();
        QVERIFY(t.textureMoviePlayButtons.at(slot)->isEnabled());
        QVERIFY(!t.textureMoviePauseButtons.at(slot)->isEnabled());
        QVERIFY(!t.textureMovieStopButtons.at(slot)->isEnabled());

        // While the user holds the slider, its value is theirs and the time shows it.
        slider->setSliderDown(true);
        {
            const QSignalBlocker blocker(slider);
            slider->setValue(30000);
        }
        f.window.updateMoviePlaybackControls();
        QCOMPARE(slider->value(), 30000);
        QCOMPARE(time->text(), QStringLiteral("00:30 / 01:00"));
        slider->setSliderDown(false);

        // No movie any more: a grey "-", nothing to press.
        QVERIFY(f.scene->clearTextureLayer(0));
        f.refresh();
        QCOMPARE(status->text(), QStringLiteral("-"));
        QVERIFY(!status->isEnabled());
        QVERIFY(status->styleSheet().contains(QLatin1String("#aeb6bf")));
        QCOMPARE(slider->maximum(), 0);
        QCOMPARE(time->text(), QStringLiteral("00:00 / --:--"));
        QCOMPARE(p.movieCountLabel->text(), QStringLiteral("Movies: 0"));
    }
};

int main(int argc, char **argv)
{
    fake_ndi::prepare();
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewSources test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewsources.moc"
