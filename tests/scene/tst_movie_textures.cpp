// Movies on the surfaces of a 3D view, from fixtures made by the ffmpeg tool: the pictures
// shown match ffmpeg's own decoding, the first waits for eight queued, pause keeps the
// picture, stop cues the first and play goes on from it, seeks land where ffmpeg's do, the
// end loops, the panel's status texts, a missing file warns once and plays once it appears,
// broken files fail cleanly, retired and hidden uses let go of their decoders, and the frame
// timer alone keeps a shown view playing. The timing log is on for this process: its lines
// tell what the GUI thread took.
#include <QtTest>

#include "platform/media/MovieReader.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/MovieTextureState.h"
#include "scene/live/MovieTimingLog.h"
#include "tests/scene/movie_timing_lines.h"
#include "tests/platform/movie_fixtures.h"
#include "tests/scene/live_video_probe.h"
#include "tests/scene/scene_render_probe.h"
#include "tests/scene/warning_counter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using MovieTextureState = D3D11SceneWidget::MovieTextureState;

namespace {

QString &timingLogPath()
{
    static QString path;
    return path;
}

class MovieProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    MovieTextureState *state(size_t index) const
    {
        return index < movieTextureStates.size() ? movieTextureStates[index].get() : nullptr;
    }
    size_t stateCount() const { return movieTextureStates.size(); }
    void setCurrent(int index) { currentIndex = index; }
};

GuideObject moviePlane(const QString &path, bool hardware)
{
    GuideObject plane = scene_test::plane(QStringLiteral("Movie"));
    plane.textureAssigned = true;
    plane.textureSourceActive = true;
    plane.textureSource = -5;
    plane.textureFilePath = path;
    plane.textureMovieHardwareDecoding = hardware;
    return plane;
}

// A stored surface that shows the movie, decoded in software.
void showMovieOnRecord(D3D11SceneWidget::DocumentObjectState &record, const QString &path)
{
    record.textureSourceEnabled = record.texture_source_active = true;
    record.textureSource = -5;
    record.texture_file_path = path;
    record.texture_movie_hwaccel = false;
}

// Refreshes the movies as frames would until the condition holds.
bool refreshUntil(MovieProbe &view, const std::function<bool()> &condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        view.updateMovieTextures();
        QTest::qWait(2);
    }
    return true;
}

// Every picture the GUI thread takes, read back from the texture it went to.
struct ShownFrame {
    qint64 time = 0;
    QImage image;
};

std::vector<ShownFrame> collectShown(MovieProbe &view, int count, int milliseconds = 20000)
{
    std::vector<ShownFrame> shown;
    QElapsedTimer timer;
    timer.start();
    while (int(shown.size()) < count && timer.elapsed() < milliseconds) {
        MovieTextureState *state = view.state(0);
        if (state && view.receiveMovieFrame(state))
            shown.push_back({state->lastSampleTime, view.readTextureToImage(state->texture)});
        else
            QTest::qWait(1);
    }
    return shown;
}

// Pixels of the failure cards' red (their frame and subtitle), on a grid of every other one.
int failureRedPixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < rgb.height(); y += 2) {
        for (int x = 0; x < rgb.width(); x += 2) {
            const QColor c = rgb.pixelColor(x, y);
            red += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
        }
    }
    return red;
}

double differenceToFfmpeg(const QImage &image, const QByteArray &frames, int index)
{
    const QImage bgrx = image.convertToFormat(QImage::Format_RGB32);
    const qsizetype bytes = qsizetype(bgrx.width()) * bgrx.height() * 4;
    if (frames.size() < bytes * (index + 1))
        return 1000.0;
    QByteArray rows;
    for (int y = 0; y < bgrx.height(); ++y)
        rows.append(reinterpret_cast<const char *>(bgrx.constScanLine(y)), bgrx.width() * 4);
    return movie_test::meanColourDifference(rows.constData(), frames.constData() + bytes * index, bytes);
}


// This process's standard error into a file while it lives: FFmpeg writes its messages there.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { finish(); }
    QByteArray finish()
    {
        if (m_saved < 0)
            return m_written;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        m_file.seek(0);
        m_written = m_file.readAll();
        return m_written;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_written;
};

} // namespace

class TestMovieTextures : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        gpu::prepareApplication();
        static QTemporaryDir logFolder;
        timingLogPath() = logFolder.filePath(QStringLiteral("timing.log"));
        qputenv("TARVOLENTGUIDE_MOVIE_TIMING_LOG", QFile::encodeName(timingLogPath()));
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void shownPicturesMatchFfmpeg_data();
    void shownPicturesMatchFfmpeg();
    void firstPictureWaitsForEightQueued();
    void pauseKeepsThePicture();
    void stopCuesTheFirstPictureAndPlayGoesOn();
    void seeksLandWhereFfmpegDoes();
    void endLoops();
    void statusTexts_data();
    void statusTexts();
    void missingFileWarnsOnceAndPlaysOnceItAppears();
    void noFailureCardWhileClipsLoad();
    void cutClipEndsEarlyOnceAndLoopsOverWhatIsThere();
    void brokenFileIsToldOnce();
    void restoredMissingMovieShowsItsCardUntilTheFileAppears();
    void usesFollowTheVisibleObjects();
    void hardwareSwitchShowsThePlaceholderAndStartsAgain();
    void frameTimerPlaysAShownView();
    void stopAfterPauseShowsTheFirstPictureByItself();
    void timingLogLines();

private:
    QTemporaryDir folder;
    QString small, odd, shortMovie;
    std::unique_ptr<MovieProbe> view;
};

void TestMovieTextures::initTestCase()
{
    QVERIFY(folder.isValid());
    const QDir dir(folder.path());
    small = movie_test::makeMovie(dir, QStringLiteral("small.mp4"), QSize(320, 240), 50);
    odd = movie_test::makeMovie(dir, QStringLiteral("odd.mp4"), QSize(321, 241), 25);
    shortMovie = movie_test::makeMovie(dir, QStringLiteral("short.mp4"), QSize(64, 48), 10);
    QVERIFY(!small.isEmpty() && !odd.isEmpty() && !shortMovie.isEmpty());
}

void TestMovieTextures::init()
{
    view = std::make_unique<MovieProbe>();
    render_test::show(*view);
    // The tests take the pictures themselves; the frame timer test lets the view run.
    view->setRenderingSuspended(true);
}

void TestMovieTextures::cleanup()
{
    view.reset();
}

void TestMovieTextures::shownPicturesMatchFfmpeg_data()
{
    QTest::addColumn<bool>("oddSize");
    QTest::newRow("320 x 240") << false;
    QTest::newRow("321 x 241") << true;
}

void TestMovieTextures::shownPicturesMatchFfmpeg()
{
    QFETCH(bool, oddSize);
    const QString path = oddSize ? odd : small;
    const QSize size = oddSize ? QSize(321, 241) : QSize(320, 240);
    const QByteArray expected = movie_test::ffmpegFrames(path, -1.0, 12);
    view->append(moviePlane(path, false));
    QVERIFY(view->updateMovieTextures() || view->stateCount() == 1);
    const std::vector<ShownFrame> shown = collectShown(*view, 12);
    QCOMPARE(int(shown.size()), 12);
    for (size_t i = 0; i < shown.size(); ++i) {
        // Late pictures are shown, never skipped: one after another in time order.
        QCOMPARE(shown[i].time, qint64(i) * 400000);
        QCOMPARE(shown[i].image.size(), size);
        const double difference = differenceToFfmpeg(shown[i].image, expected, int(i));
        QVERIFY2(difference < 1.5, qPrintable(QStringLiteral("picture %1 differs by %2").arg(i).arg(difference)));
    }
    MovieTextureState *state = view->state(0);
    QCOMPARE(state->decoderStatus.load(), 2);
    QCOMPARE(state->textureFormat, 88);
    // The refresh binds the state's texture to the plane.
    view->updateMovieTextures();
    QVERIFY(view->object(0).textureView == state->textureView);
    QVERIFY(view->object(0).image.isNull());
}

void TestMovieTextures::firstPictureWaitsForEightQueued()
{
    view->append(moviePlane(small, false));
    view->updateMovieTextures();
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->hasFrame; }));
    // What stayed queued when the first picture was taken, as the log recorded it.
    const QStringList lines = movie_test::timingLogLines(timingLogPath());
    const QString firstTake = [&] {
        for (const QString &line : lines) {
            if (line.section(QLatin1Char('\t'), 1, 1) == QLatin1String("receive_cpu"))
                return line;
        }
        return QString();
    }();
    QVERIFY(!firstTake.isEmpty());
    QVERIFY2(firstTake.section(QLatin1Char('\t'), 5, 5).toInt() >= 7, qPrintable(firstTake));
}

void TestMovieTextures::pauseKeepsThePicture()
{
    view->append(moviePlane(small, false));
    view->setCurrent(0);
    view->updateMovieTextures();
    MovieTextureState *state = nullptr;
    QVERIFY(refreshUntil(*view, [&] {
        state = view->state(0);
        return state && state->lastSampleTime >= 8 * 400000;
    }));
    QVERIFY(view->pauseMovie(0));
    QCOMPARE(view->moviePlaybackMode(0), 1);
    const qint64 paused = state->playbackPosition;
    const QByteArray expected = movie_test::ffmpegFrames(small, double(paused) / 1e7, 1);
    // The decoder seeks back to the shown picture, shows it again and then waits.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 600) {
        view->updateMovieTextures();
        QTest::qWait(5);
    }
    QCOMPARE(state->playbackPosition.load(), paused);
    QCOMPARE(state->lastSampleTime, paused);
    {
        const std::lock_guard<std::mutex> lock(state->frameMutex);
        QVERIFY(state->cpuFrames.empty());
    }
    QVERIFY(differenceToFfmpeg(view->readTextureToImage(state->texture), expected, 0) < 1.5);
}

void TestMovieTextures::stopCuesTheFirstPictureAndPlayGoesOn()
{
    view->append(moviePlane(small, false));
    view->setCurrent(0);
    view->updateMovieTextures();
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->lastSampleTime >= 5 * 400000; }));
    MovieTextureState *state = view->state(0);
    QVERIFY(view->stopMovie(0));
    QCOMPARE(view->moviePositionSeconds(0), 0.0);
    QVERIFY(refreshUntil(*view, [&] { return view->movieStatusText(0) == QLatin1String("Ready"); }));
    QVERIFY(refreshUntil(*view, [&] { return state->lastSampleTime == 0; }));
    const QByteArray first = movie_test::ffmpegFrames(small, -1.0, 1);
    QVERIFY(differenceToFfmpeg(view->readTextureToImage(state->texture), first, 0) < 1.5);

    // Play goes on from the cued picture: the next one shown is the second, not a new first.
    QVERIFY(view->playMovie(0));
    const std::vector<ShownFrame> shown = collectShown(*view, 3);
    QCOMPARE(int(shown.size()), 3);
    QCOMPARE(shown[0].time, qint64(400000));
    QCOMPARE(shown[1].time, qint64(800000));
    QCOMPARE(view->movieStatusText(0), QStringLiteral("CPU Decoding"));
}

void TestMovieTextures::seeksLandWhereFfmpegDoes()
{
    view->append(moviePlane(small, false));
    view->setCurrent(0);
    view->updateMovieTextures();
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->hasFrame; }));
    QTRY_VERIFY(view->movieDurationSeconds(0) > 1.9);
    // Beyond the end clamps to the duration; a negative time seeks to the start. The decoder is
    // held meanwhile: it would loop a movie seeked to its very end back to the start at once.
    view->state(0)->stopDecoder();
    QVERIFY(view->seekMovie(0, 99.0));
    QCOMPARE(view->moviePositionSeconds(0), view->movieDurationSeconds(0));
    QVERIFY(view->seekMovie(0, -3.0));
    QCOMPARE(view->moviePositionSeconds(0), 0.0);
    QVERIFY(view->state(0)->startDecoder());

    QVERIFY(view->seekMovie(0, 1.33));
    const std::vector<ShownFrame> shown = collectShown(*view, 1);
    QCOMPARE(int(shown.size()), 1);
    QCOMPARE(shown[0].time, qint64(13600000));
    const QByteArray expected = movie_test::ffmpegFrames(small, 1.33, 1);
    QVERIFY(differenceToFfmpeg(shown[0].image, expected, 0) < 1.5);

    // Close to the end fewer than eight pictures are left: the next pass fills the pre-roll
    // and queues behind them, so the last pictures come first.
    QVERIFY(view->seekMovie(0, 1.9));
    const std::vector<ShownFrame> end = collectShown(*view, 4);
    QCOMPARE(int(end.size()), 4);
    QCOMPARE(end[0].time, qint64(19200000));
    QCOMPARE(end[1].time, qint64(19600000));
    QCOMPARE(end[2].time, qint64(0));
    QCOMPARE(end[3].time, qint64(400000));
}

void TestMovieTextures::endLoops()
{
    view->append(moviePlane(shortMovie, false));
    view->updateMovieTextures();
    // Ten pictures of 0.04 s, then the start again.
    std::vector<qint64> times;
    QVERIFY(refreshUntil(*view, [&] {
        MovieTextureState *state = view->state(0);
        if (state && state->hasFrame && (times.empty() || times.back() != state->lastSampleTime))
            times.push_back(state->lastSampleTime);
        return std::count(times.begin(), times.end(), qint64(0)) >= 2;
    }));
    // Every picture of the pass is shown before the next pass starts.
    const auto restart = std::find(times.begin() + 1, times.end(), qint64(0));
    QVERIFY(restart != times.end());
    QCOMPARE(std::vector<qint64>(times.begin(), restart),
             std::vector<qint64>({0, 400000, 800000, 1200000, 1600000, 2000000, 2400000, 2800000, 3200000, 3600000}));
}

void TestMovieTextures::statusTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("software decoding") << QStringLiteral("software") << QStringLiteral("CPU Decoding");
    QTest::newRow("hardware without VAAPI") << QStringLiteral("hardware")
                                            << QStringLiteral("CPU Decoding (GPU fallback)");
    QTest::newRow("text named .mp4") << QStringLiteral("text") << QStringLiteral("Failed");
    QTest::newRow("empty path") << QStringLiteral("empty") << QStringLiteral("No Movie");
    QTest::newRow("no state yet") << QStringLiteral("unrefreshed") << QStringLiteral("Opening...");
    QTest::newRow("not a movie") << QStringLiteral("image") << QString();
}

void TestMovieTextures::statusTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    if (kind == QLatin1String("hardware")) {
        media::MovieDecodeDevice device;
        if (device.create() == 0)
            QSKIP("This machine decodes with VAAPI; the fallback is what machines without it show.");
        // This platform has no device manager to fail: without VAAPI the status alone tells.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("device manager")));
    }
    QString path = small;
    if (kind == QLatin1String("text")) {
        path = QDir(folder.path()).filePath(QStringLiteral("notes.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Notes, not a movie.\n").repeated(50));
        // What failed and why in words, not a bare error number.
        QTest::ignoreMessage(QtWarningMsg, QStringLiteral("Movie texture file could not be opened: %1 "
                                                          "(Invalid data found when processing input)")
                                               .arg(path)
                                               .toUtf8()
                                               .constData());
    } else if (kind == QLatin1String("empty")) {
        path = QStringLiteral("  ");
    }
    GuideObject plane = moviePlane(path, kind == QLatin1String("hardware"));
    if (kind == QLatin1String("image"))
        plane.textureSource = -3;
    view->append(std::move(plane));
    view->setCurrent(0);
    if (kind != QLatin1String("unrefreshed"))
        QVERIFY(refreshUntil(*view, [&] { return view->movieStatusText(0) == text; }, 10000));
    QCOMPARE(view->movieStatusText(0), text);
}

void TestMovieTextures::missingFileWarnsOnceAndPlaysOnceItAppears()
{
    // The card and the status name the missing file, not the codec; the status bar is told
    // once.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("later.mp4"));
    view->append(moviePlane(path, false));
    view->setCurrent(0);
    QStringList notices;
    view->setMovieNoticeCallback([&](const QString &text) { notices.append(text); });
    const GuideObject &plane = view->object(0);
    const QImage missingCard = moviePlaceholderImageForSource(plane.widthMm, plane.heightMm, plane.halfWidth,
                                                              plane.halfHeight, QImage(), MovieCard::FileMissing, path);
    {
        WarningCounter warnings(QStringLiteral("Movie texture file is not available: ") + path);
        QVERIFY(refreshUntil(*view, [&] { return view->movieStatusText(0) == QLatin1String("File missing: later.mp4"); }));
        QVERIFY(view->movieFailed(0));
        // The decoder tries again every second; the warning stays one.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2500) {
            view->updateMovieTextures();
            QTest::qWait(20);
        }
        QCOMPARE(warnings.count(), 1);
    }
    QVERIFY(live_test::sameCard(plane.image, missingCard));
    QVERIFY(!live_test::sameCard(plane.image, moviePlaceholderImageForSource(plane.widthMm, plane.heightMm, plane.halfWidth,
                                                                   plane.halfHeight, QImage())));
    QVERIFY(plane.textureView);
    QCOMPARE(notices, QStringList{QStringLiteral("Movie file missing: later.mp4")});
    QVERIFY(QFile::copy(small, path));
    QVERIFY(refreshUntil(*view, [&] { return view->state(0)->hasFrame; }));
    QCOMPARE(view->movieStatusText(0), QStringLiteral("CPU Decoding"));
    QVERIFY(!view->movieFailed(0));
    view->updateMovieTextures();
    QVERIFY(plane.image.isNull());
}

void TestMovieTextures::noFailureCardWhileClipsLoad()
{
    // A reopened project: a surface and a projector show a clip that is there. Until their
    // first pictures they say it is loading, never that it failed.
    view->append(scene_test::plane(QStringLiteral("Screen")));
    view->append(live_test::projector(QStringLiteral("Projector")));
    D3D11SceneWidget::DocumentState document = view->captureDocumentState();
    showMovieOnRecord(document.objects[0], small);
    document.objects[1].projectorSource = -5;
    document.objects[1].projector_image_file_path = small;
    view->applyDocumentState(document);

    const GuideObject &screen = view->object(0), &projector = view->object(1);
    const QSize output(projector.resolutionWidth, projector.resolutionHeight);
    const auto card = [&](const GuideObject &object, MovieCard kind) {
        return &object == &projector ? moviePlaceholderImage(output.width(), output.height(), kind, small)
                                     : moviePlaceholderImageForSource(object.widthMm, object.heightMm, object.halfWidth,
                                                                      object.halfHeight, QImage(), kind, small);
    };
    QVERIFY(live_test::sameCard(screen.image, card(screen, MovieCard::Loading)));
    QVERIFY(live_test::sameCard(projector.image, card(projector, MovieCard::Loading)));
    // The loading card has none of the failure's red.
    QVERIFY(failureRedPixels(card(screen, MovieCard::Unsupported)) > 1000);
    QCOMPARE(failureRedPixels(screen.image), 0);

    // Every refresh until the pictures come: the loading card or nothing, never red.
    QStringList seen;
    QVERIFY(refreshUntil(*view, [&] {
        for (const GuideObject *object : {&screen, &projector}) {
            if (!object->image.isNull() && !live_test::sameCard(object->image, card(*object, MovieCard::Loading)))
                seen.append(object->name);
        }
        return screen.image.isNull() && projector.image.isNull() && screen.textureView && projector.textureView;
    }));
    QCOMPARE(seen, QStringList());
}

void TestMovieTextures::cutClipEndsEarlyOnceAndLoopsOverWhatIsThere()
{
    // Ten seconds with the index in front, the data cut off after about four: the clip
    // plays what it has and loops there, the slider ends where the pictures do, and the
    // log, the status bar and FFmpeg say it once, however often it loops.
    const QDir dir(folder.path());
    const QString whole = movie_test::makeMovie(dir, QStringLiteral("whole10.mp4"), QSize(64, 48), 250, 25,
                                                {QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    QVERIFY(!whole.isEmpty());
    QByteArray kept;
    QVERIFY(movie_test::run(QStringLiteral("head"),
                            {QStringLiteral("-c"), QString::number(QFileInfo(whole).size() * 2 / 5), whole}, &kept));
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    {
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(kept), kept.size());
    }
    QVERIFY(movie_test::probeDuration(cut) > 9.9);
    const int pictures = int(movie_test::ffmpegFrames(cut, -1.0, 1000).size() / (64 * 48 * 4));
    QVERIFY2(pictures > 50 && pictures < 200, qPrintable(QString::number(pictures)));
    const double end = pictures * 0.04;

    view->append(moviePlane(cut, false));
    view->setCurrent(0);
    QStringList notices;
    view->setMovieNoticeCallback([&](const QString &text) { notices.append(text); });
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Movie texture sample read failed")));
    WarningCounter earlyEnd(QStringLiteral("Movie texture file ends early, at "));
    StandardErrorCapture standardError;
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->hasFrame; }));
    MovieTextureState *state = view->state(0);
    QVERIFY2(std::fabs(view->movieDurationSeconds(0) - end) <= 0.09,
             qPrintable(QStringLiteral("%1 against %2").arg(view->movieDurationSeconds(0)).arg(end)));
    QVERIFY(std::fabs(double(state->statedDuration) / 1e7 - 10.0) < 0.05);

    // Three times through the end: a seek close to it, the last pictures, the first again.
    for (int pass = 0; pass < 3; ++pass) {
        QVERIFY(view->seekMovie(0, end - 0.2));
        bool reachedEnd = false;
        QVERIFY(refreshUntil(*view, [&] {
            reachedEnd = reachedEnd || state->lastSampleTime >= qint64((end - 0.1) * 1e7);
            return reachedEnd && state->lastSampleTime < 2000000;
        }));
        QVERIFY(state->decoderStatus == 2);
    }
    const QByteArray ffmpegSaid = standardError.finish();
    QCOMPARE(earlyEnd.count(), 1);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.constFirst().startsWith(QLatin1String("cut.mp4 ends early")), qPrintable(notices.constFirst()));
    for (const char *said : {"partial file", "orrupt", "NAL"})
        QVERIFY2(!ffmpegSaid.contains(said), ffmpegSaid.constData());
    // The panel keeps saying where it ends.
    QCOMPARE(view->movieStatusText(0), QStringLiteral("CPU Decoding · ends at %1 s of 10.0 s")
                                           .arg(double(state->dataEnd.load()) / 1e7, 0, 'f', 1));
}

void TestMovieTextures::brokenFileIsToldOnce()
{
    // A movie cut off before its index: FFmpeg says so on standard error, the decoder in the
    // log, each once, although the decoder tries the file again every second.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("truncated.mp4"));
    {
        QFile whole(small), cut(path);
        QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(4096));
    }
    view->append(moviePlane(path, false));
    view->setCurrent(0);
    QByteArray ffmpegSaid;
    {
        WarningCounter warnings(QStringLiteral("Movie texture file could not be opened: ") + path);
        StandardErrorCapture standardError;
        QVERIFY(refreshUntil(*view, [&] { return view->movieStatusText(0) == QLatin1String("Failed"); }));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2300) {
            view->updateMovieTextures();
            QTest::qWait(20);
        }
        ffmpegSaid = standardError.finish();
        QCOMPARE(warnings.count(), 1);
    }
    QCOMPARE(ffmpegSaid.count("moov atom not found"), 1);
}

void TestMovieTextures::restoredMissingMovieShowsItsCardUntilTheFileAppears()
{
    // A document names a movie that is not there yet: the surface keeps the reference and
    // shows the movie card, and plays the movie once the file appears.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("restored.mp4"));
    view->append(scene_test::plane(QStringLiteral("Screen")));
    D3D11SceneWidget::DocumentState state = view->captureDocumentState();
    showMovieOnRecord(state.objects[0], path);
    view->applyDocumentState(state);
    const GuideObject &screen = view->object(0);
    QCOMPARE(screen.textureSource, -5);
    QCOMPARE(screen.textureFilePath, path);
    const QImage card = moviePlaceholderImageForSource(screen.widthMm, screen.heightMm, screen.halfWidth,
                                                       screen.halfHeight, QImage(), MovieCard::FileMissing, path);
    QVERIFY(live_test::sameCard(screen.image, card));
    {
        WarningCounter warnings(QStringLiteral("Movie texture file is not available: ") + path);
        QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->decoderStatus == 4; }));
        view->updateMovieTextures();
        QVERIFY(live_test::sameCard(screen.image, card));
    }
    QVERIFY(view->captureDocumentState().objects[0].texture_file_path == path);

    QVERIFY(QFile::copy(small, path));
    QVERIFY(refreshUntil(*view, [&] { return view->object(0).textureView && view->object(0).image.isNull(); }));
    QVERIFY(view->object(0).textureView == view->state(0)->textureView);
}

void TestMovieTextures::usesFollowTheVisibleObjects()
{
    // Two objects on one file have a state and a decoder each; a hidden object has none.
    view->append(moviePlane(small, false));
    view->append(moviePlane(small, false));
    GuideObject hidden = moviePlane(small, false);
    hidden.visible = false;
    view->append(std::move(hidden));
    view->updateMovieTextures();
    QCOMPARE(int(view->stateCount()), 2);
    QCOMPARE(view->movieSourceCount(), 3);
    QVERIFY(view->state(0)->decoderThread.joinable() && view->state(1)->decoderThread.joinable());
    QCOMPARE(view->state(1)->objectIndex, 1);

    // Hiding retires at once, whatever the decoder is doing; showing starts a new one.
    view->object(0).visible = false;
    view->object(2).visible = true;
    view->updateMovieTextures();
    QCOMPARE(int(view->stateCount()), 2);
    QCOMPARE(view->state(0)->objectIndex, 1);
    QCOMPARE(view->state(1)->objectIndex, 2);
    for (GuideObject &object : view->objectList())
        object.visible = false;
    QVERIFY(!view->updateMovieTextures());
    QCOMPARE(int(view->stateCount()), 0);
}

void TestMovieTextures::hardwareSwitchShowsThePlaceholderAndStartsAgain()
{
    view->append(moviePlane(small, false));
    view->setCurrent(0);
    view->updateMovieTextures();
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->hasFrame; }));
    const size_t undoSteps = view->undoEntries().size();
    QVERIFY(view->setMovieHardwareAcceleration(0, true));
    QVERIFY(!view->setMovieHardwareAcceleration(0, true));
    QCOMPARE(view->undoEntries().size(), undoSteps + 1);
    // The card shows until the new decoder's first picture replaces it.
    QVERIFY(!view->object(0).image.isNull());
    // The next refresh retires the software use and starts a hardware one.
    QVERIFY(refreshUntil(*view, [&] {
        return view->stateCount() == 1 && view->state(0)->hardwareDecoding && view->state(0)->hasFrame
            && view->object(0).image.isNull();
    }));
}

void TestMovieTextures::frameTimerPlaysAShownView()
{
    view->setRenderingSuspended(false);
    view->append(moviePlane(small, false));
    view->requestRender();
    // Nothing but the view's own frames and its movie timer takes the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(view->state(0) && view->state(0)->lastSampleTime >= 10 * 400000, 20000);
    QVERIFY(view->object(0).textureView == view->state(0)->textureView);
}

void TestMovieTextures::stopAfterPauseShowsTheFirstPictureByItself()
{
    // Only the view's own frames and its movie timer take pictures: a picture cued while the
    // movie is paused or stopped asks for its frame too.
    view->setRenderingSuspended(false);
    view->append(moviePlane(small, false));
    view->setCurrent(0);
    view->requestRender();
    QTRY_VERIFY_WITH_TIMEOUT(view->state(0) && view->state(0)->lastSampleTime >= 10 * 400000, 20000);
    MovieTextureState *state = view->state(0);
    QVERIFY(view->pauseMovie(0));
    // The decoder has taken the pause (and its seek back) before the stop comes.
    QTRY_COMPARE(state->seekRequest.load(), MovieTextureState::kNoSeek);
    QVERIFY(state->lastSampleTime > 0);

    QVERIFY(view->stopMovie(0));
    QTRY_VERIFY_WITH_TIMEOUT(state->lastSampleTime == 0, 5000);
    QCOMPARE(view->movieStatusText(0), QStringLiteral("Ready"));
    const QByteArray first = movie_test::ffmpegFrames(small, -1.0, 1);
    QVERIFY(differenceToFfmpeg(view->readTextureToImage(state->texture), first, 0) < 1.5);
    QVERIFY(view->object(0).textureView == state->textureView);
}

void TestMovieTextures::timingLogLines()
{
    view->append(moviePlane(small, false));
    view->updateMovieTextures();
    QVERIFY(refreshUntil(*view, [&] { return view->state(0) && view->state(0)->hasFrame; }));
    view->render(true, nullptr, false, true);
    const QStringList lines = movie_test::timingLogLines(timingLogPath());
    QVERIFY(lines.size() > 10);
    QCOMPARE(lines.first(), QStringLiteral("time_us\tevent\tthread\tserial\tsample_100ns\tvalue\tdetail"));
    QSet<QString> events;
    for (const QString &line : lines) {
        QCOMPARE(line.count(QLatin1Char('\t')), 6);
        events.insert(line.section(QLatin1Char('\t'), 1, 1));
    }
    for (const char *event : {"read_sample", "publish_cpu", "receive_cpu", "render_begin", "render_end"})
        QVERIFY2(events.contains(QLatin1String(event)), event);
    const QString read = *std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.section(QLatin1Char('\t'), 1, 1) == QLatin1String("read_sample");
    });
    QVERIFY2(QRegularExpression(QStringLiteral("^flags=\\d+ hasSample=[01]$"))
                 .match(read.section(QLatin1Char('\t'), 6, 6))
                 .hasMatch(),
             qPrintable(read));
}

QTEST_MAIN(TestMovieTextures)
#include "tst_movie_textures.moc"
