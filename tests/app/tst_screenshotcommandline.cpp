// The screenshot options of the built program, started as a user starts it: each sequence
// writes exactly its file set of valid PNG files into its folder and ends with code 0, its
// window sized to the screen. Settings go to a temporary home.
#include <QtTest>

#include "tests/app/private_display.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString kProgram = QStringLiteral(TG_APP_EXECUTABLE);

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList pngFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// pngcheck reads every chunk and its checksum, which a PNG reader does not insist on.
QString pngcheckFailure(const QString &file)
{
    QProcess check;
    check.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), file});
    if (!check.waitForFinished(30000))
        return QStringLiteral("pngcheck did not finish");
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    return QString();
}

} // namespace

class TestScreenshotCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(kProgram).isExecutable(), qPrintable(kProgram));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty());
        QVERIFY(m_home.isValid());
    }

    void sequenceWritesItsFileSet_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder"); // relative to the working folder
        QTest::addColumn<QStringList>("files");

        QTest::newRow("manual, default folder")
            << QStringList{"--manual-screenshots"} << "manual_screenshots"
            << QStringList{"actual_guide_tab.png",     "actual_guide_screen.png",    "actual_guide_preview.png",
                           "actual_canvas_tab.png",    "actual_canvas_screen.png",   "actual_canvas_preview.png",
                           "actual_3d_view_tab.png",   "actual_3d_view_screen.png",  "actual_3d_view_preview.png"};
        QTest::newRow("projection, folder given")
            << QStringList{"--projection-tutorial-screenshots", "given/shots"} << "given/shots"
            << QStringList{"actual_01_start.png", "actual_02_guide_size.png", "actual_03_display_options.png",
                           "actual_04_3d_surface.png", "actual_05_projector.png"};
        // The word after the option is the folder even when it looks like an option; the
        // guide tab has no "Auto Layout" push button, so no dialog shot.
        QTest::newRow("two projectors, folder like an option")
            << QStringList{"--projection-2pj-tutorial-screenshots", "--two"} << "--two"
            << QStringList{"actual_01_start_2pj.png",
                           "actual_02_guide_size_2pj.png",
                           "actual_02a_guide_zoom.png",
                           "actual_02b_guide_pan.png",
                           "actual_03_display_projectors_2pj.png",
                           "actual_04_3d_surface_2pj.png",
                           "actual_04a_3d_guide_translate_handle.png",
                           "actual_04b_3d_guide_rotate_handle.png",
                           "actual_04c_3d_guide_scale_handle.png",
                           "actual_04d_3d_guide_moved.png",
                           "actual_04e_3d_guide_rotated.png",
                           "actual_04f_3d_guide_scaled.png",
                           "actual_05_projectors_2pj.png",
                           "actual_06_projector_dimensions_frustum.png",
                           "actual_07_projector_moved_dimensions.png",
                           "actual_08_projector_throw_ratio_changed.png",
                           "actual_09_3d_navigation_default.png",
                           "actual_10_3d_navigation_orbit.png",
                           "actual_11_3d_navigation_zoom.png",
                           "actual_12_3d_navigation_pan.png"};
    }
    void sequenceWritesItsFileSet()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess process;
        prepare(process, work.path());
        process.start(kProgram, arguments);
        QVERIFY(process.waitForStarted());
        QVERIFY2(process.waitForFinished(240000), "the sequence did not end");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

        const QString output = QDir(work.path()).filePath(folder);
        QCOMPARE(pngFiles(output), sorted(files));
        for (const QString &file : files) {
            const QString path = QDir(output).filePath(file);
            const QString failure = pngcheckFailure(path);
            QVERIFY2(failure.isEmpty(), qPrintable(file + QStringLiteral(": ") + failure));
            // Window shots show the whole window, as the sequence sized it on this screen.
            if (!file.contains(QLatin1String("preview")))
                QCOMPARE(QImageReader(path).size(), QSize(1500, 820));
        }
    }

    // On a screen smaller than 1500 x 820 the window takes the whole available area.
    void smallScreenShotsTakeTheWholeArea()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is installed by tools/setup.sh");
        const PrivateDisplay display(QStringLiteral("1400x800"));
        QVERIFY(!display.name().isEmpty());

        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcess process;
        prepare(process, work.path());
        process.setProcessEnvironment(display.environment(process.processEnvironment()));
        process.start(kProgram, {QStringLiteral("--projection-tutorial-screenshots"), QStringLiteral("small")});
        QVERIFY(process.waitForFinished(240000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

        const QString output = QDir(work.path()).filePath(QStringLiteral("small"));
        const QStringList files = pngFiles(output);
        QCOMPARE(files.size(), 5);
        for (const QString &file : files)
            QCOMPARE(QImageReader(QDir(output).filePath(file)).size(), QSize(1400, 800));
    }

private:
    void prepare(QProcess &process, const QString &workingFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder);
    }

    QTemporaryDir m_home;
};

QTEST_MAIN(TestScreenshotCommandLine)
#include "tst_screenshotcommandline.moc"
