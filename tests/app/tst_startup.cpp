// Process start-up services: the command line, the window placement, the palette, the UI
// font, the languages with the embedded translation, and the last and recent projects.
#include <QtTest>

#include "app/DarkPalette.h"
#include "app/MainWindow.h"
#include "app/RecentProjects.h"
#include "app/StartupOptions.h"
#include "app/UiFont.h"
#include "app/UiLanguage.h"
#include "guide/DrawingFont.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

Q_DECLARE_METATYPE(CaptureMode)

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideStartupTest"));
        QSettings().clear();
        QVERIFY(m_dir.isValid());
        touch(m_dir.filePath(QStringLiteral("a.tvp")));
        touch(m_dir.filePath(QStringLiteral("B.TVP")));
        touch(m_dir.filePath(QStringLiteral("c.json")));
        touch(m_dir.filePath(QStringLiteral("d.tvp.bak")));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.tvp")));
    }

    void cleanup() { QSettings().clear(); }

    void projectFileArgument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("tvp") << "a.tvp" << true;
        QTest::newRow("capital suffix") << "B.TVP" << true;
        QTest::newRow("json") << "c.json" << true;
        QTest::newRow("backup suffix") << "d.tvp.bak" << false;
        QTest::newRow("folder") << "folder.tvp" << false;
        QTest::newRow("missing") << "missing.tvp" << false;
    }
    void projectFileArgument()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(isProjectFileArgument(QFileInfo(m_dir.filePath(name))), accepted);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CaptureMode>("mode");
        QTest::addColumn<QString>("target");      // relative to the working folder "/work"
        QTest::addColumn<bool>("targetMissing");
        QTest::addColumn<QString>("project");     // relative to the fixture folder

        const QString a = m_dir.filePath(QStringLiteral("a.tvp"));
        const QString c = m_dir.filePath(QStringLiteral("c.json"));
        const QString missing = m_dir.filePath(QStringLiteral("missing.tvp"));
        QTest::newRow("nothing") << QStringList{"prog"} << CaptureMode::None << "" << false << "";
        QTest::newRow("project") << QStringList{"prog", a} << CaptureMode::None << "" << false << "a.tvp";
        QTest::newRow("first valid project wins")
            << QStringList{"prog", missing, c, a} << CaptureMode::None << "" << false << "c.json";
        QTest::newRow("unknown option ignored")
            << QStringList{"prog", "--verbose", a} << CaptureMode::None << "" << false << "a.tvp";
        QTest::newRow("manual default folder")
            << QStringList{"prog", "--manual-screenshots"} << CaptureMode::ManualScreenshots
            << "/work/manual_screenshots" << false << "";
        QTest::newRow("manual with folder")
            << QStringList{"prog", "--manual-screenshots", "out"} << CaptureMode::ManualScreenshots << "out" << false
            << "";
        QTest::newRow("first row wins")
            << QStringList{"prog", "--tutorial-capture", "s.json", "--manual-screenshots", "shots"}
            << CaptureMode::ManualScreenshots << "shots" << false << "";
        QTest::newRow("projection default")
            << QStringList{"prog", "--projection-tutorial-screenshots"} << CaptureMode::ProjectionTutorial
            << "/work/projection_tutorial_screenshots" << false << "";
        QTest::newRow("2pj default")
            << QStringList{"prog", "--projection-2pj-tutorial-screenshots"} << CaptureMode::Projection2pjTutorial
            << "/work/projection_2pj_tutorial_screenshots" << false << "";
        QTest::newRow("scenario") << QStringList{"prog", "--tutorial-capture", "s.json"}
                                  << CaptureMode::TutorialScenario << "s.json" << false << "";
        QTest::newRow("scenario missing") << QStringList{"prog", "--tutorial-capture"}
                                          << CaptureMode::TutorialScenario << "" << true << "";
        QTest::newRow("options are case-sensitive")
            << QStringList{"prog", "--Manual-Screenshots", a} << CaptureMode::None << "" << false << "a.tvp";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CaptureMode, mode);
        QFETCH(QString, target);
        QFETCH(bool, targetMissing);
        QFETCH(QString, project);

        const StartupOptions options = parseStartupOptions(arguments, QStringLiteral("/work"));
        QCOMPARE(options.captureMode, mode);
        QCOMPARE(options.captureTarget, target);
        QCOMPARE(options.captureTargetMissing, targetMissing);
        QCOMPARE(options.startupProject, project.isEmpty() ? QString() : m_dir.filePath(project));
    }

    // The argument after a capture option is its folder, never a project to open.
    void captureArgumentIsNotAProject()
    {
        const QString a = m_dir.filePath(QStringLiteral("a.tvp"));
        const QString c = m_dir.filePath(QStringLiteral("c.json"));
        QCOMPARE(startupProjectArgument({"prog", "--manual-screenshots", a, c}), c);
        QCOMPARE(startupProjectArgument({"prog", "--other", a}), a);
    }

    void windowGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("expected"); // the client area
        const QMargins none;
        QTest::newRow("small screen") << QRect(0, 0, 1366, 728) << none << QRect(0, 0, 1366, 728);
        QTest::newRow("large screen centred") << QRect(0, 0, 2560, 1400) << none << QRect(320, 160, 1920, 1080);
        QTest::newRow("offset area") << QRect(100, 40, 1921, 1200) << none << QRect(100, 100, 1920, 1080);
        // With a window manager's frame the frame takes the place the window had.
        const QMargins framed(1, 25, 1, 1);
        QTest::newRow("small screen, framed") << QRect(0, 0, 1366, 728) << framed << QRect(1, 25, 1364, 702);
        QTest::newRow("large screen, framed") << QRect(0, 0, 2560, 1400) << framed << QRect(321, 185, 1918, 1054);
        QTest::newRow("offset area, framed") << QRect(0, 32, 1280, 688) << QMargins(4, 30, 4, 4)
                                             << QRect(4, 62, 1272, 654);
    }
    void windowGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, expected);
        const QRect client = normalStartGeometry(available, frame);
        QCOMPARE(client, expected);
        QVERIFY(available.contains(client.marginsAdded(frame)));
    }

    void darkPalette()
    {
        const QPalette palette = ::darkPalette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(31, 31, 31));
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0, 170, 76));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(245, 245, 245));
        // The disabled entries override the all-group ones.
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(150, 150, 150));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Button), QColor(47, 47, 47));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), QColor(31, 31, 31));
    }

    void defaultUiFontSizes_data()
    {
        QTest::addColumn<QFont>("base");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<int>("pixelSize");
        QFont points;
        points.setPointSizeF(9.5);
        QFont pixels;
        pixels.setPixelSize(13);
        QTest::newRow("points") << points << 10.5 << -1;
        QTest::newRow("pixels") << pixels << -1.0 << 14;
    }
    void defaultUiFontSizes()
    {
        QFETCH(QFont, base);
        QFETCH(double, pointSize);
        QFETCH(int, pixelSize);
        const QFont font = uiFont(base);
        QCOMPARE(font.family(), drawingFontFamily());
        QCOMPARE(font.pointSizeF(), pointSize);
        QCOMPARE(font.pixelSize(), pixelSize);
    }

    // Normal weights must land on the embedded face, not on a lighter installed one.
    void defaultUiFontUsesEmbeddedFace()
    {
        QFont base;
        base.setPointSize(10);
        const QFontInfo info(uiFont(base));
        QCOMPARE(info.styleName(), QStringLiteral("ExtraBold"));
    }

    void storedUiFont_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("used");
        QTest::newRow("valid") << QFont(QStringLiteral("DejaVu Sans"), 12).toString() << true;
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("rejected") << QStringLiteral(",,,,") << false;
    }
    void storedUiFont()
    {
        QFETCH(QString, stored);
        QFETCH(bool, used);
        QSettings().setValue(QStringLiteral("ui/font"), stored);
        QFont base;
        base.setPointSize(10);
        const QFont font = uiFont(base);
        if (used) {
            QCOMPARE(font.family(), QStringLiteral("DejaVu Sans"));
            QCOMPARE(font.pointSize(), 12);
        } else {
            QCOMPARE(font.family(), drawingFontFamily());
            QCOMPARE(font.pointSize(), 11);
        }
    }

    void storeAndClearUiFont()
    {
        const QFont chosen(QStringLiteral("DejaVu Serif"), 14);
        storeUiFont(chosen);
        QCOMPARE(QSettings().value(QStringLiteral("ui/font")).toString(), chosen.toString());
        QCOMPARE(uiFont(QFont()).family(), QStringLiteral("DejaVu Serif"));
        clearStoredUiFont();
        QVERIFY(!QSettings().contains(QStringLiteral("ui/font")));
    }

    void languages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("KO-kr") << "KO-kr" << "ko" << "한국어";
        QTest::newRow("spaced ko_KR") << "  ko_KR " << "ko" << "한국어";
        QTest::newRow("de") << "de" << "en" << "English";
        QTest::newRow("empty") << "" << "en" << "English";
    }
    void languages()
    {
        QFETCH(QString, code);
        QFETCH(QString, normalized);
        QFETCH(QString, displayName);
        QCOMPARE(normalizedUiLanguage(code), normalized);
        QCOMPARE(uiLanguageDisplayName(code), displayName);
        storeUiLanguage(code);
        QCOMPARE(QSettings().value(QStringLiteral("ui/language")).toString(), normalized);
        QCOMPARE(currentUiLanguage(), QStringLiteral("en"));
        QCOMPARE(supportedUiLanguages(), (QStringList{"en", "ko"}));
    }

    void koreanTranslationIsEmbedded()
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        QTranslator translator;
        QString error;
        QVERIFY2(installUiTranslation(*app, translator, QStringLiteral("ko"), &error), qPrintable(error));
        QCOMPARE(QCoreApplication::translate("MainWindow", "No Project"), QStringLiteral("프로젝트 없음"));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Version %1  Build %2"),
                 QStringLiteral("버전 %1  빌드 %2"));
        // Texts that carry their key after a tab, and tab titles built by number.
        QCOMPARE(QCoreApplication::translate("MainWindow", "Undo\tCtrl+Z"), QStringLiteral("실행 취소\tCtrl+Z"));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Guide %1").arg(2), QStringLiteral("가이드 2"));
        QCOMPARE(defaultTabTitleForKind(QStringLiteral("canvas")), QStringLiteral("캔버스"));
        QCoreApplication::removeTranslator(&translator);

        QTranslator english;
        QVERIFY(installUiTranslation(*app, english, QStringLiteral("en"), nullptr));
        QVERIFY(english.isEmpty());
        QCOMPARE(QCoreApplication::translate("MainWindow", "No Project"), QStringLiteral("No Project"));
    }

    // Messages that had only a Korean text: English in the English interface, the same
    // Korean text as before in the Korean one.
    void messagesReadInTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("korean");
        const auto row = [](const char *context, const char *english, const char *korean) {
            QTest::newRow(english) << QString::fromUtf8(context) << QString::fromUtf8(english)
                                   << QString::fromUtf8(korean);
        };
        row("MainWindow", "There are no guide settings to save.", "저장할 가이드 설정이 없습니다.");
        row("MainWindow", "Could not save the JSON file: %1", "JSON 저장 실패: %1");
        row("GuideTab", "Could not save the PNG file.", "PNG 파일을 저장하지 못했습니다.");
        row("GuideTab", "Could not create the temporary image folder.", "임시 이미지 폴더를 만들지 못했습니다.");
        row("GuideTab", "Could not make the image to copy.", "복사할 이미지를 만들지 못했습니다.");
        row("GuideTab", "Could not save the PNG file for the clipboard.", "클립보드용 PNG 파일을 저장하지 못했습니다.");
        row("GuideTab", "The preview could not be found.", "D3D preview를 찾지 못했습니다.");
        row("GuideTab", "Could not save the OBJ/MTL files: %1", "OBJ/MTL 저장 실패: %1");
        row("GuideTab", "Could not load the chosen logo image.", "선택한 로고 이미지를 불러오지 못했습니다.");
        row("GuideTab", "Could not create the folder for pasted images.", "붙여넣기 이미지 폴더를 만들지 못했습니다.");
        row("GuideTab", "Could not save the clipboard image as PNG.", "클립보드 이미지를 PNG로 저장하지 못했습니다.");
        row("GuideTab",
            "Works out the projector spacing and throw distance from the Projector Layout's array, throw ratio or "
            "throw distance and overlap.",
            "Projector Layout의 Array, Throw Ratio 또는 Throw Distance, Overlap 값을 기준으로 프로젝터 간격과 투사 "
            "거리를 자동 계산합니다.");
        row("GuideTab",
            "Works out the Guide Image resolution actually used from the current projector layout and overlap. "
            "Turned off, Image W/H go back to the values before the calculation.",
            "현재 프로젝터 배치와 오버랩을 기준으로 실제로 사용할 Guide Image 해상도를 계산합니다. 끄면 계산 전 "
            "Image W/H 값으로 돌아갑니다.");
    }
    void messagesReadInTheInterfaceLanguage()
    {
        QFETCH(QString, context);
        QFETCH(QString, english);
        QFETCH(QString, korean);
        const QByteArray contextText = context.toUtf8();
        const QByteArray source = english.toUtf8();
        QCOMPARE(QCoreApplication::translate(contextText.constData(), source.constData()), english);
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        QTranslator translator;
        QVERIFY(installUiTranslation(*app, translator, QStringLiteral("ko"), nullptr));
        QCOMPARE(QCoreApplication::translate(contextText.constData(), source.constData()), korean);
        QCoreApplication::removeTranslator(&translator);
    }

    // The window icon and the start page logo are embedded and decode as images.
    void embeddedArtwork_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("window icon") << ":/assets/icon64_green.ico" << QSize(64, 64);
        QTest::newRow("logo") << ":/assets/logo2000.png" << QSize(720, 720);
        QTest::newRow("fallback logo") << ":/assets/icon64.png" << QSize(64, 64);
    }
    void embeddedArtwork()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QImageReader reader(path);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        // Transparent around the emblem, opaque in its middle cell.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
    }

    void normalizedPaths()
    {
        QCOMPARE(normalizedFilePath(QStringLiteral("   ")), QString());
        QCOMPARE(normalizedFilePath(m_dir.path() + QStringLiteral("/x/../a.tvp")), m_dir.filePath("a.tvp"));
    }

    void recentProjects()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            files.append(dir.filePath(QStringLiteral("p%1.tvp").arg(i)));
            touch(files.last());
        }
        QStringList stored = files;
        stored.insert(1, files.first());
        stored.insert(2, dir.filePath(QStringLiteral("gone.tvp")));
        stored.insert(3, QStringLiteral("  "));
        writeRecentProjectFiles(stored);
        QCOMPARE(readRecentProjectFiles(), files.mid(0, 8));

        // Recording the third moves it to the front without a second entry.
        recordProgramSettingsFile(files.at(2));
        const QStringList recent = readRecentProjectFiles();
        QCOMPARE(recent.size(), 8);
        QCOMPARE(recent.first(), files.at(2));
        QCOMPARE(recent.count(files.at(2)), 1);
        QCOMPARE(QSettings().value(QStringLiteral("paths/programSettingsFile")).toString(), files.at(2));
        QCOMPARE(QSettings().value(QStringLiteral("paths/programSettingsDirectory")).toString(),
                 QDir::cleanPath(dir.path()));
    }

    // Entries that differ only in letter case are two files on this platform: both stay.
    void recentProjectsKeepLetterCase()
    {
        QTemporaryDir dir;
        const QString lower = dir.filePath(QStringLiteral("same.tvp"));
        const QString upper = dir.filePath(QStringLiteral("SAME.tvp"));
        touch(lower);
        touch(upper);
        writeRecentProjectFiles({upper, lower, upper});
        QCOMPARE(readRecentProjectFiles(), (QStringList{upper, lower}));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
