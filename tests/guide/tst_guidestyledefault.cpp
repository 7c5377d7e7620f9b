#include "guide/GuideJson.h"
#include "guide/GuideSettings.h"
#include "guide/GuideStyleDefault.h"

#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

void removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        QDir(path).removeRecursively();
    else if (info.exists())
        QFile::remove(path);
}

QByteArray jsonOf(const GuideSettings &s)
{
    return QJsonDocument(guideSettingsToJson(s)).toJson(QJsonDocument::Compact);
}

GuideSettings paletted()
{
    GuideSettings s;
    s.generateCellColors();
    return s;
}

} // namespace

class TestGuideStyleDefault : public QObject {
    Q_OBJECT

private:
    QString userPath;
    QString bundledPath;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideStyleTest"));
        userPath = guideStyleDefaultFilePath();
        bundledPath = bundledGuideStyleDefaultFilePath();
        QCOMPARE(QFileInfo(userPath).fileName(), QStringLiteral("TarvolentGuideStyle.tvs"));
        QVERIFY(userPath != bundledPath);
        QVERIFY(QFileInfo(userPath).absolutePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    }

    void init()
    {
        removePath(QFileInfo(userPath).absolutePath());
        removePath(bundledPath);
    }

    void cleanupTestCase() { init(); }

    void missingFileChangesNothing()
    {
        GuideSettings s = paletted();
        const QByteArray before = jsonOf(s);
        QString error = QStringLiteral("untouched");
        QVERIFY(s.loadStyleDefault(&error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(jsonOf(s), before);
    }

    void saveWritesStyleAndReadsBack()
    {
        GuideSettings saved = paletted();
        saved.guide_pattern = 0;
        saved.number_text_format = 5;
        saved.font_scale = 1.75;
        saved.real_square = true;
        saved.display_resolution = false;
        saved.flip_h = true;
        saved.rotate = true;
        saved.logo_opacity = 0.25;
        saved.logo_path = QStringLiteral("/logos/mark.png");
        saved.colors = {QColor(10, 20, 30), QColor(200, 100, 50, 7)};
        saved.pixel_width = 4000; // not part of the style
        QString error;
        QVERIFY2(saved.saveStyleDefault(&error), qPrintable(error));

        QFile file(userPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.value(QLatin1String("file_type")).toString(), QStringLiteral("TarvolentGuideStyle"));
        QCOMPARE(root.value(QLatin1String("version")).toInt(), 1);
        const QJsonObject style = root.value(QLatin1String("style")).toObject();
        QCOMPARE(style, guideStyleToJson(saved));
        QVERIFY(style.contains(QLatin1String("display_resolution")));
        QVERIFY(!style.contains(QLatin1String("display_res")));
        QCOMPARE(style.value(QLatin1String("colors")).toArray().at(1).toString(), QStringLiteral("#c86432"));
        QVERIFY(bytes.contains('\n')); // indented

        // Atomic replacement leaves no temporary file beside the style file.
        QCOMPARE(QDir(QFileInfo(userPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("TarvolentGuideStyle.tvs")});

        GuideSettings loaded;
        QVERIFY2(loaded.loadStyleDefault(&error), qPrintable(error));
        QCOMPARE(loaded.guide_pattern, 0);
        QCOMPARE(loaded.number_text_format, 5);
        QCOMPARE(loaded.font_scale, 1.75);
        QVERIFY(loaded.real_square && loaded.flip_h && loaded.rotate);
        QVERIFY(!loaded.display_resolution);
        QCOMPARE(loaded.logo_opacity, 0.25);
        QCOMPARE(loaded.logo_path, saved.logo_path);
        QCOMPARE(loaded.colors, (QList<QColor>{QColor(10, 20, 30), QColor(200, 100, 50)}));
        QCOMPARE(loaded.pixel_width, GuideSettings().pixel_width);
    }

    void saveReplacesLongerFile()
    {
        writeFile(userPath, QByteArray(200000, ' ') + "{\"garbage\": true}");
        GuideSettings s = paletted();
        QString error;
        QVERIFY2(s.saveStyleDefault(&error), qPrintable(error));
        QFile file(userPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QVERIFY(!doc.object().contains(QLatin1String("garbage")));
    }

    void saveFailureReportsError()
    {
        // A folder where the file should go cannot be replaced by the file.
        QVERIFY(QDir().mkpath(userPath));
        writeFile(userPath + QStringLiteral("/keep.txt"), "kept");
        QString error;
        QVERIFY(!paletted().saveStyleDefault(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(userPath).isDir());
        QVERIFY(QFile::exists(userPath + QStringLiteral("/keep.txt")));
        QCOMPARE(QDir(QFileInfo(userPath).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void damagedFileKeepsDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        auto parseMessage = [](const QByteArray &text) {
            QJsonParseError e;
            QJsonDocument::fromJson(text, &e);
            return QStringLiteral("Style default parse failed: %1").arg(e.errorString());
        };
        const QByteArray broken = "{\"style\": {\"guide_pattern\": 0,";
        QTest::newRow("broken json") << broken << parseMessage(broken);
        QTest::newRow("empty file") << QByteArray() << parseMessage(QByteArray());
        QTest::newRow("array root") << QByteArray("[{\"guide_pattern\": 0}]")
                                    << QStringLiteral("Style default root must be an object.");
    }

    void damagedFileKeepsDefaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        writeFile(userPath, content);
        GuideSettings s = paletted();
        const QByteArray before = jsonOf(s);
        QString error;
        QVERIFY(!s.loadStyleDefault(&error));
        QCOMPARE(error, expected);
        QCOMPARE(jsonOf(s), before);
        QVERIFY(!s.loadStyleDefault(nullptr)); // no error text asked for
    }

    void unreadableFileFails()
    {
        QVERIFY(QDir().mkpath(userPath)); // exists, but cannot be read as a file
        GuideSettings s = paletted();
        const QByteArray before = jsonOf(s);
        QString error;
        QVERIFY(!s.loadStyleDefault(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(jsonOf(s), before);
    }

    void oversizedFileFails()
    {
        writeFile(userPath, "{");
        QFile file(userPath);
        QVERIFY(file.resize(65ll * 1024 * 1024)); // sparse: cheap to make
        file.close();
        GuideSettings s = paletted();
        const QByteArray before = jsonOf(s);
        QString error;
        QVERIFY(!s.loadStyleDefault(&error));
        QCOMPARE(error, QStringLiteral("Style default file is too large."));
        QCOMPARE(jsonOf(s), before);
    }

    void rootWithoutStyleObject_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("numberFormat");
        QTest::addColumn<double>("opacity");
        QTest::newRow("bare keys") << QByteArray("{\"guide_pattern\": 0}") << 0 << 3 << 0.7;
        QTest::newRow("style is a number")
            << QByteArray("{\"file_type\": \"Other\", \"version\": 2, \"style\": 5}") << 1 << 3 << 0.7;
        QTest::newRow("clamped values")
            << QByteArray("{\"style\": {\"number_text_format\": 4, \"logo_opacity\": 3}}") << 1 << 0 << 1.0;
    }

    void rootWithoutStyleObject()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, pattern);
        QFETCH(int, numberFormat);
        QFETCH(double, opacity);
        writeFile(userPath, content);
        GuideSettings s;
        s.colors = {QColor(1, 2, 3)};
        QString error;
        QVERIFY2(s.loadStyleDefault(&error), qPrintable(error));
        QCOMPARE(s.guide_pattern, pattern);
        QCOMPARE(s.number_text_format, numberFormat);
        QCOMPARE(s.logo_opacity, opacity);
        // No colours in the style: a fresh palette for the grid.
        QCOMPARE(s.colors.size(), s.cellCount());
    }

    void twoColoursStayTwo()
    {
        writeFile(userPath, "{\"style\": {\"colors\": [\"#112233\", \"nonsense\", \"#445566\"]}}");
        GuideSettings s;
        QVERIFY(s.loadStyleDefault());
        QCOMPARE(s.colors, (QList<QColor>{QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66)}));
    }

    void bundledFileIsFallback()
    {
        writeFile(bundledPath, "{\"style\": {\"font_scale\": 2.5}}");
        GuideSettings s;
        QVERIFY(s.loadStyleDefault());
        QCOMPARE(s.font_scale, 2.5);

        // Once the user has saved a style, it wins over the bundled one.
        writeFile(userPath, "{\"style\": {\"font_scale\": 3.5}}");
        GuideSettings t;
        QVERIFY(t.loadStyleDefault());
        QCOMPARE(t.font_scale, 3.5);
    }
};

QTEST_GUILESS_MAIN(TestGuideStyleDefault)
#include "tst_guidestyledefault.moc"
