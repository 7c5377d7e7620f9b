#include "guide/GuideExport.h"
#include "guide/GuideSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray golden(const QString &name)
{
    return readAll(QStringLiteral(TG_TEST_DATA_DIR "/") + name);
}

QStringList lines(const QByteArray &text)
{
    QStringList out = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

int countPrefixed(const QStringList &all, const QString &prefix)
{
    int n = 0;
    for (const QString &line : all)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// Reads one MEL source line the way the MEL parser sees it: string literals
// must close on the same line and use only the escapes MEL knows. Returns the
// decoded literals and the line with every literal emptied, or false when
// the line would not parse.
bool scanMelLine(const QString &line, QStringList *literals, QString *skeleton)
{
    literals->clear();
    skeleton->clear();
    if (line.startsWith(QLatin1String("//"))) {
        *skeleton = line;
        return true;
    }
    bool inString = false;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!inString) {
            if (c == QLatin1Char('"')) {
                inString = true;
                current.clear();
                *skeleton += QLatin1String("\"\"");
            } else {
                *skeleton += c;
            }
            continue;
        }
        if (c.category() == QChar::Other_Control)
            return false;
        if (c == QLatin1Char('"')) {
            inString = false;
            literals->append(current);
        } else if (c == QLatin1Char('\\')) {
            if (++i >= line.size())
                return false;
            switch (line.at(i).unicode()) {
            case u'\\': current += QLatin1Char('\\'); break;
            case u'"': current += QLatin1Char('"'); break;
            case u'n': current += QLatin1Char('\n'); break;
            case u'r': current += QLatin1Char('\r'); break;
            case u't': current += QLatin1Char('\t'); break;
            default: return false;
            }
        } else {
            current += c;
        }
    }
    return !inString;
}

// Checks that `script` has exactly the golden script's structure (same lines
// once literals are emptied) and returns the values of its five variables.
QMap<QString, QString> checkMelScript(const QByteArray &script)
{
    QMap<QString, QString> values;
    const QStringList produced = lines(script);
    const QStringList expected = lines(golden(QStringLiteral("export_3x3_maya_surface.mel")));
    if (produced.size() != expected.size()) {
        qWarning() << "MEL line count" << produced.size() << "expected" << expected.size();
        return {};
    }
    static const QRegularExpression declaration(QStringLiteral("^    string \\$(\\w+) = \"\";$"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (qsizetype i = 0; i < produced.size(); ++i) {
        QStringList literals, expectedLiterals;
        QString skeleton, expectedSkeleton;
        if (!scanMelLine(produced.at(i), &literals, &skeleton)) {
            qWarning() << "MEL line does not parse:" << produced.at(i);
            return {};
        }
        scanMelLine(expected.at(i), &expectedLiterals, &expectedSkeleton);
        // The procedure name differs per export; it must still be an identifier.
        QString line = skeleton;
        QString expectedLine = expectedSkeleton;
        if (expectedLine.startsWith(QLatin1String("global proc ")) || expectedLine.endsWith(QLatin1String("();"))) {
            const QString name = line.startsWith(QLatin1String("global proc "))
                                     ? line.mid(12).chopped(2)
                                     : line.chopped(3);
            if (!identifier.match(name).hasMatch()) {
                qWarning() << "MEL procedure name is not an identifier:" << name;
                return {};
            }
            line.replace(name, QStringLiteral("P"));
            expectedLine.replace(QStringLiteral("TarvolentApplySurfaceShader_guide"), QStringLiteral("P"));
        }
        if (line != expectedLine) {
            qWarning() << "MEL line" << i << "is" << produced.at(i) << "expected" << expected.at(i);
            return {};
        }
        const QRegularExpressionMatch m = declaration.match(skeleton);
        if (m.hasMatch())
            values.insert(m.captured(1), literals.value(0));
    }
    return values;
}

struct ExportFiles {
    QString obj, mtl, mel;
};

ExportFiles exportFilesFor(const QString &pngPath)
{
    const QFileInfo png(pngPath);
    const QString stem = png.absolutePath() + QLatin1Char('/') + png.completeBaseName();
    return {stem + QStringLiteral(".obj"), stem + QStringLiteral(".mtl"), stem + QStringLiteral("_maya_surface.mel")};
}

GuideSettings smallGuide()
{
    GuideSettings s;
    s.col = 3;
    s.row = 3;
    s.real_width = 1920;
    s.real_height = 1000;
    return s;
}

} // namespace

class TestGuideExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultFileName_data();
    void defaultFileName();
    void sanitizeFileName_data();
    void sanitizeFileName();
    void melIdentifier_data();
    void melIdentifier();
    void filesMatchGolden();
    void meshAndNames_data();
    void meshAndNames();
    void assimpReadsExport_data();
    void assimpReadsExport();
    void melEscapesHostilePaths_data();
    void melEscapesHostilePaths();
    void melEscapesHostileObjectName();
    void lineBreakInFileNameRefused();
    void writeFailuresReported_data();
    void writeFailuresReported();
};

void TestGuideExport::defaultFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<int>("realWidth");
    QTest::addColumn<int>("realHeight");
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << QString() << 1920 << 1200 << 1920 << 1200 << "1920x1200px(1920x1200mm).png";
    QTest::newRow("slash in title") << "a/b" << 1920 << 1200 << 1920 << 1200 << "a_b_1920x1200px(1920x1200mm).png";
    QTest::newRow("question marks") << "??" << 1920 << 1200 << 1920 << 1200 << "___1920x1200px(1920x1200mm).png";
    QTest::newRow("blank title") << "   " << 1920 << 1200 << 1920 << 1200 << "1920x1200px(1920x1200mm).png";
    QTest::newRow("padded title") << "  Hall A  " << 1920 << 1200 << 1920 << 1200
                                  << "Hall A_1920x1200px(1920x1200mm).png";
    QTest::newRow("all forbidden") << "\\/:*?\"<>|" << 1920 << 1200 << 1920 << 1200
                                   << "__________1920x1200px(1920x1200mm).png";
    QTest::newRow("line break in title") << "Hall\nA" << 1920 << 1200 << 1920 << 1200
                                         << "Hall_A_1920x1200px(1920x1200mm).png";
    QTest::newRow("percent in title") << "%1%2" << 800 << 600 << 10 << 20 << "%1%2_800x600px(10x20mm).png";
    QTest::newRow("tiny pixels") << QString() << 3 << -5 << 1920 << 1200 << "4x4px(1920x1200mm).png";
    QTest::newRow("odd real size") << QString() << 1000 << 500 << 0 << -7 << "1000x500px(0x-7mm).png";
}

void TestGuideExport::defaultFileName()
{
    QFETCH(QString, title);
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(int, realWidth);
    QFETCH(int, realHeight);
    QFETCH(QString, expected);
    GuideSettings s;
    s.document_custom_title = title;
    s.pixel_width = pixelWidth;
    s.pixel_height = pixelHeight;
    s.real_width = realWidth;
    s.real_height = realHeight;
    QCOMPARE(defaultGuideExportFileName(s), expected);
}

void TestGuideExport::sanitizeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks") << "   " << "TarvolentGuide";
    QTest::newRow("empty") << "" << "TarvolentGuide";
    QTest::newRow("question mark") << "a?b" << "a_b";
    QTest::newRow("trimmed after replace") << " a:b " << "a_b";
    QTest::newRow("only a line break") << "\n" << "TarvolentGuide";
    QTest::newRow("inner controls") << "a\r\nb\x01" "c" << "a__b_c";
    QTest::newRow("unicode kept") << QString::fromUtf8("가이드 1") << QString::fromUtf8("가이드 1");
}

void TestGuideExport::sanitizeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::sanitizeFileName(name), expected);
}

void TestGuideExport::melIdentifier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading digits") << "2024 show" << "F" << "_2024_show";
    QTest::newRow("underscores") << "__x__" << "F" << "x_";
    QTest::newRow("nothing left") << "***" << "TarvolentGuide" << "TarvolentGuide";
    QTest::newRow("digits only") << "42" << "F" << "_42";
    QTest::newRow("runs collapse") << "a  --  b" << "F" << "a_b";
    QTest::newRow("line break and quote") << "a\n\"b\"\\c" << "F" << "a_b_c";
    QTest::newRow("korean") << QString::fromUtf8("가이드") << "F" << "F";
    QTest::newRow("non-BMP") << QString::fromUtf8("x\xF0\x9F\x98\x80y") << "F" << "x_y";
}

void TestGuideExport::melIdentifier()
{
    QFETCH(QString, text);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(::melIdentifier(text, fallback), expected);
}

void TestGuideExport::filesMatchGolden()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("guide.png"));
    QString error;
    QVERIFY2(smallGuide().exportObjMtl(png, &error), qPrintable(error));

    const ExportFiles files = exportFilesFor(png);
    QCOMPARE(readAll(files.obj), golden(QStringLiteral("export_3x3.obj")));
    QCOMPARE(readAll(files.mtl), golden(QStringLiteral("export_3x3.mtl")));
    QByteArray mel = golden(QStringLiteral("export_3x3_maya_surface.mel"));
    mel.replace("@TEXTURE_PATH@", QFileInfo(png).absoluteFilePath().toUtf8());
    QCOMPARE(readAll(files.mel), mel);

    // Atomic saves leave no temporary files behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({QStringLiteral("guide.mtl"), QStringLiteral("guide.obj"),
                          QStringLiteral("guide_maya_surface.mel")}));
}

void TestGuideExport::meshAndNames_data()
{
    QTest::addColumn<QString>("pngName");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<int>("faces");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("materialName");
    QTest::addColumn<QString>("procName");

    QTest::newRow("default grid") << "1920x1200px(1920x1200mm).png" << 32 << 20 << 693 << 1280
                                  << "TarvolentGuide_1920x1200px_1920x1200mm_"
                                  << "TarvolentGuideMaterial_1920x1200px_1920x1200mm_"
                                  << "TarvolentApplySurfaceShader_1920x1200px_1920x1200mm_";
    QTest::newRow("blank in name") << "my guide.png" << 2 << 2 << 9 << 8 << "TarvolentGuide_my_guide"
                                   << "TarvolentGuideMaterial_my_guide" << "TarvolentApplySurfaceShader_my_guide";
    QTest::newRow("zero grid") << "flat.png" << 0 << 0 << 4 << 2 << "TarvolentGuide_flat"
                               << "TarvolentGuideMaterial_flat" << "TarvolentApplySurfaceShader_flat";
    QTest::newRow("negative grid") << "neg.png" << -3 << 1 << 4 << 2 << "TarvolentGuide_neg"
                                   << "TarvolentGuideMaterial_neg" << "TarvolentApplySurfaceShader_neg";
    QTest::newRow("korean name") << QString::fromUtf8("가이드.png") << 1 << 1 << 4 << 2 << "TarvolentGuide_"
                                 << "TarvolentGuideMaterial_" << "TarvolentApplySurfaceShader_TarvolentGuide";
    QTest::newRow("two dots") << "a.b.png" << 1 << 1 << 4 << 2 << "TarvolentGuide_a_b"
                              << "TarvolentGuideMaterial_a_b" << "TarvolentApplySurfaceShader_a_b";
}

void TestGuideExport::meshAndNames()
{
    QFETCH(QString, pngName);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, vertices);
    QFETCH(int, faces);
    QFETCH(QString, objectName);
    QFETCH(QString, materialName);
    QFETCH(QString, procName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    GuideSettings s;
    s.col = col;
    s.row = row;
    const QString png = dir.filePath(pngName);
    QString error;
    QVERIFY2(s.exportObjMtl(png, &error), qPrintable(error));
    const ExportFiles files = exportFilesFor(png);

    const QStringList obj = lines(readAll(files.obj));
    QCOMPARE(obj.value(0), QStringLiteral("mtllib ") + QFileInfo(png).completeBaseName() + QStringLiteral(".mtl"));
    QCOMPARE(obj.value(1), QStringLiteral("o ") + objectName);
    QCOMPARE(obj.value(2), QStringLiteral("g ") + objectName);
    QCOMPARE(countPrefixed(obj, QStringLiteral("v ")), vertices);
    QCOMPARE(countPrefixed(obj, QStringLiteral("vt ")), vertices);
    QCOMPARE(countPrefixed(obj, QStringLiteral("vn ")), vertices);
    QCOMPARE(countPrefixed(obj, QStringLiteral("f ")), faces);
    QVERIFY(obj.contains(QStringLiteral("usemtl ") + materialName));
    // The far corner of the plane is the guide's physical size in metres.
    QCOMPARE(obj.value(2 + vertices), QStringLiteral("v 1.920000 1.200000 0.000000"));
    if (col == 32) {
        const qsizetype firstFace = 3 + 3 * qsizetype(vertices) + 1;
        QCOMPARE(obj.value(firstFace), QStringLiteral("f 1/1/1 2/2/2 34/34/34"));
        QCOMPARE(obj.value(firstFace + 1), QStringLiteral("f 2/2/2 35/35/35 34/34/34"));
    }

    const QStringList mtl = lines(readAll(files.mtl));
    QCOMPARE(mtl.value(0), QStringLiteral("newmtl ") + materialName);
    QVERIFY(mtl.contains(QStringLiteral("map_Kd ") + pngName));

    const QStringList mel = lines(readAll(files.mel));
    QCOMPARE(mel.value(2), QStringLiteral("global proc ") + procName + QStringLiteral("()"));
    QCOMPARE(mel.value(mel.size() - 1), procName + QStringLiteral("();"));
    QCOMPARE(checkMelScript(readAll(files.mel)).value(QStringLiteral("objectName")), objectName);
}

void TestGuideExport::assimpReadsExport_data()
{
    QTest::addColumn<QString>("pngName");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::newRow("default grid") << "1920x1200px(1920x1200mm).png" << 32 << 20;
    QTest::newRow("small grid") << "guide.png" << 3 << 3;
    QTest::newRow("one quad, blank in name") << "my guide.png" << 0 << 0;
}

void TestGuideExport::assimpReadsExport()
{
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (assimp.isEmpty())
        QSKIP("The 'assimp' command (Debian package assimp-utils) is not installed; the set-up script installs it.");
    QFETCH(QString, pngName);
    QFETCH(int, col);
    QFETCH(int, row);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    GuideSettings s;
    s.col = col;
    s.row = row;
    const QString png = dir.filePath(pngName);
    QString error;
    QVERIFY2(s.exportObjMtl(png, &error), qPrintable(error));

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(assimp, {QStringLiteral("info"), exportFilesFor(png).obj});
    QVERIFY2(process.waitForFinished(120000), "assimp did not finish");
    const QString output = QString::fromUtf8(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));

    const int c = std::max(col, 1);
    const int r = std::max(row, 1);
    const QRegularExpressionMatch vertices =
        QRegularExpression(QStringLiteral("^Vertices:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(output);
    const QRegularExpressionMatch faces =
        QRegularExpression(QStringLiteral("^Faces:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(output);
    QVERIFY2(vertices.hasMatch() && faces.hasMatch(), qPrintable(output));
    QCOMPARE(vertices.captured(1).toInt(), (r + 1) * (c + 1));
    QCOMPARE(faces.captured(1).toInt(), 2 * r * c);
    // The material's diffuse texture is the exported PNG.
    const qsizetype refs = output.indexOf(QStringLiteral("Texture Refs:"));
    QVERIFY2(refs >= 0, qPrintable(output));
    QVERIFY2(output.indexOf(QLatin1Char('\'') + pngName + QLatin1Char('\''), refs) > refs, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("| Diffuse]")), qPrintable(output));
}

void TestGuideExport::melEscapesHostilePaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expectedPathTail");

    QTest::newRow("quotes") << "say \"hi\"" << "q" << "say \"hi\"/q_1920x1200px(1920x1000mm).png";
    QTest::newRow("backslashes") << "back\\slash\\\\" << "b" << "back\\slash\\\\/b_1920x1200px(1920x1000mm).png";
    QTest::newRow("line breaks in folder") << "two\nlines\r\nhere" << "n"
                                           << "two\nlines\r\nhere/n_1920x1200px(1920x1000mm).png";
    QTest::newRow("tab") << "tab\there" << "t" << "tab\there/t_1920x1200px(1920x1000mm).png";
    // Controls MEL cannot escape are dropped from the literal.
    QTest::newRow("other controls") << "bell\x07" "del\x7f" "esc\x1b" << "c"
                                    << "belldelesc/c_1920x1200px(1920x1000mm).png";
    QTest::newRow("hostile title") << "plain" << "x\";\nsystem(\"rm -rf /\");//\\"
                                   << "plain/x_;_system(_rm -rf __);____1920x1200px(1920x1000mm).png";
    QTest::newRow("everything") << "a\"\\\n\r\t\x01z" << "\"\n\"" << "a\"\\\n\r\tz/____1920x1200px(1920x1000mm).png";
}

void TestGuideExport::melEscapesHostilePaths()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QString, expectedPathTail);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(folder));
    GuideSettings s = smallGuide();
    s.document_custom_title = title;
    const QString png = dir.path() + QLatin1Char('/') + folder + QLatin1Char('/') + defaultGuideExportFileName(s);
    QString error;
    QVERIFY2(s.exportObjMtl(png, &error), qPrintable(error));

    const ExportFiles files = exportFilesFor(png);
    const QByteArray script = readAll(files.mel);
    QVERIFY(!script.isEmpty());
    const QMap<QString, QString> values = checkMelScript(script);
    QVERIFY2(!values.isEmpty(), script.constData());
    QCOMPARE(values.value(QStringLiteral("texturePath")), dir.path() + QLatin1Char('/') + expectedPathTail);
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString &key : {QStringLiteral("objectName"), QStringLiteral("shaderName"), QStringLiteral("sgName"),
                               QStringLiteral("fileName")})
        QVERIFY2(identifier.match(values.value(key)).hasMatch(), qPrintable(key + QLatin1Char('=') + values.value(key)));

    // OBJ and MTL stay line-intact too: their names hold no line break.
    const QStringList obj = lines(readAll(files.obj));
    QCOMPARE(obj.value(0), QStringLiteral("mtllib ") + QFileInfo(png).completeBaseName() + QStringLiteral(".mtl"));
    QCOMPARE(countPrefixed(obj, QStringLiteral("f ")), 18);
    QVERIFY(lines(readAll(files.mtl)).contains(QStringLiteral("map_Kd ") + QFileInfo(png).fileName()));
}

void TestGuideExport::melEscapesHostileObjectName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString object = QStringLiteral("evil\";\nsystem(\"touch pwned\");\r\t\\\"\x02");
    const QString melPath = dir.filePath(QStringLiteral("x.mel"));
    QString error;
    QVERIFY2(writeMayaSurfaceShaderScript(melPath, dir.filePath(QStringLiteral("x.png")), object,
                                          QStringLiteral("bad\nbase\""), &error),
             qPrintable(error));
    const QMap<QString, QString> values = checkMelScript(readAll(melPath));
    QVERIFY(!values.isEmpty());
    QCOMPARE(values.value(QStringLiteral("objectName")), QString(object).remove(QChar(0x02)));
    QCOMPARE(values.value(QStringLiteral("shaderName")), QStringLiteral("bad_base_SurfaceShader"));
    QCOMPARE(values.value(QStringLiteral("sgName")), QStringLiteral("bad_base_SurfaceShaderSG"));
    QCOMPARE(values.value(QStringLiteral("fileName")), QStringLiteral("bad_base_Texture"));
}

void TestGuideExport::lineBreakInFileNameRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    QVERIFY(!smallGuide().exportObjMtl(dir.filePath(QStringLiteral("two\nlines.png")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // A null error pointer is allowed.
    QVERIFY(!smallGuide().exportObjMtl(dir.filePath(QStringLiteral("cr\r.png")), nullptr));
}

void TestGuideExport::writeFailuresReported_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("pngRelative");
    QTest::addColumn<bool>("objWritten");
    QTest::addColumn<bool>("mtlWritten");

    // A path below a regular file fails even for root, unlike a read-only folder.
    QTest::newRow("missing folder") << QString() << "missing/guide.png" << false << false;
    QTest::newRow("folder is a file") << "file:plain.txt" << "plain.txt/guide.png" << false << false;
    QTest::newRow("obj is a folder") << "dir:guide.obj" << "guide.png" << false << false;
    QTest::newRow("mtl is a folder") << "dir:guide.mtl" << "guide.png" << true << false;
    QTest::newRow("mel is a folder") << "dir:guide_maya_surface.mel" << "guide.png" << true << true;
}

void TestGuideExport::writeFailuresReported()
{
    QFETCH(QString, blocker);
    QFETCH(QString, pngRelative);
    QFETCH(bool, objWritten);
    QFETCH(bool, mtlWritten);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (blocker.startsWith(QLatin1String("file:"))) {
        QFile file(dir.filePath(blocker.mid(5)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    } else if (blocker.startsWith(QLatin1String("dir:"))) {
        QVERIFY(QDir(dir.path()).mkdir(blocker.mid(4)));
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString png = dir.filePath(pngRelative);
    QString error;
    QVERIFY(!smallGuide().exportObjMtl(png, &error));
    QVERIFY(!error.isEmpty());

    const ExportFiles files = exportFilesFor(png);
    QCOMPARE(QFileInfo(files.obj).isFile(), objWritten);
    QCOMPARE(QFileInfo(files.mtl).isFile(), mtlWritten);
    QVERIFY(!QFileInfo(files.mel).isFile());
    if (objWritten)
        QCOMPARE(readAll(files.obj), golden(QStringLiteral("export_3x3.obj")));

    // Nothing but the files written before the failure is left behind.
    QStringList expected = before;
    if (objWritten)
        expected << QStringLiteral("guide.obj");
    if (mtlWritten)
        expected << QStringLiteral("guide.mtl");
    expected.removeDuplicates();
    expected.sort();
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    after.sort();
    QCOMPARE(after, expected);
}

QTEST_GUILESS_MAIN(TestGuideExport)
#include "tst_guideexport.moc"
