// The libzip layer: folders packed both ways and read back by unzip and Python's zipfile,
// unpacked again byte for byte; the entry-name check; the caps; links on disk; damaged files.
#include <QtTest>

#include "platform/shell/ZipArchive.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

const QDateTime kStamp(QDate(2024, 5, 6), QTime(7, 8, 10));
const QString kKoreanName = QString::fromUtf8("\xea\xb7\xb8\xeb\xa6\xbc.png");  // 그림.png

bool writeFile(const QString &path, const QByteArray &data, const QDateTime &stamp = kStamp)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
        return false;
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Relative path -> contents ("/" for folders, "->target" for links) of everything below root.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            result.insert(relative, "->" + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            result.insert(relative, "/");
        else
            result.insert(relative, readFile(info.filePath()));
    }
    return result;
}

QByteArray patterned(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Half text-like, half noise, so deflate has something to do either way.
        data[i] = (i / 4096) % 2 ? char(state >> 24) : char('a' + (i % 26));
    }
    return data;
}

// The package fixture: nested folders, an empty folder, hidden entries, a non-ASCII name, and
// a link to a file outside, which must not be packed.
struct Package {
    QMap<QString, QByteArray> files;  // relative path -> contents
    QStringList folders;              // relative, no trailing slash
};

Package makePackage(const QString &folder, const QString &outsideFile)
{
    Package package;
    package.files = {
        {QStringLiteral("hall.tvp"), QByteArray("project bytes\n")},
        {QStringLiteral(".hidden"), QByteArray("hidden file")},
        {QStringLiteral("nested/deep/") + kKoreanName, patterned(70000, 1)},
        {QStringLiteral("nested/notes.txt"), QByteArray("notes")},
        {QStringLiteral(".config/x.json"), QByteArray("{}")},
    };
    package.folders = {QStringLiteral("source"), QStringLiteral("nested"), QStringLiteral("nested/deep"),
                       QStringLiteral(".config")};
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        writeFile(folder + u'/' + it.key(), it.value());
    QDir().mkpath(folder + QStringLiteral("/source"));
    QFile::link(outsideFile, folder + QStringLiteral("/link-to-outside.txt"));
    QFile::link(QFileInfo(outsideFile).path(), folder + QStringLiteral("/nested/link-to-outside-folder"));
    return package;
}

struct PythonEntry {
    bool folder = false;
    int compressType = -1;
    QString dateTime;
    QByteArray data;
};

// Reads the archive with Python's zipfile: testzip() must pass, and every entry comes back
// with its kind, method, time stamp and contents.
QMap<QString, PythonEntry> readWithPython(const QString &zipPath, QString *failure)
{
    const QString script = QStringLiteral(
        "import base64, json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "out = {'bad': bad, 'entries': []}\n"
        "for i in z.infolist():\n"
        "    out['entries'].append({'name': i.filename, 'dir': i.is_dir(), 'type': i.compress_type,\n"
        "        'time': '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time,\n"
        "        'data': base64.b64encode(z.read(i)).decode()})\n"
        "print(json.dumps(out))\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *failure = QString::fromLocal8Bit(python.readAllStandardError());
        return {};
    }
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    if (!out.value(QLatin1String("bad")).isNull()) {
        *failure = QStringLiteral("testzip: ") + out.value(QLatin1String("bad")).toString();
        return {};
    }
    QMap<QString, PythonEntry> entries;
    for (const QJsonValue &value : out.value(QLatin1String("entries")).toArray()) {
        const QJsonObject object = value.toObject();
        PythonEntry entry;
        entry.folder = object.value(QLatin1String("dir")).toBool();
        entry.compressType = object.value(QLatin1String("type")).toInt();
        entry.dateTime = object.value(QLatin1String("time")).toString();
        entry.data = QByteArray::fromBase64(object.value(QLatin1String("data")).toString().toLatin1());
        entries.insert(object.value(QLatin1String("name")).toString(), entry);
    }
    return entries;
}

QString runUnzip(const QStringList &arguments, int *exitCode)
{
    QProcess unzip;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    unzip.setProcessEnvironment(environment);
    unzip.start(QStringLiteral("unzip"), arguments);
    unzip.waitForFinished(60000);
    *exitCode = unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
    return QString::fromUtf8(unzip.readAllStandardOutput() + unzip.readAllStandardError());
}

// libzip reads the data only when the archive is closed, so it gets a copy of its own.
bool addBuffer(zip_t *archive, const char *name, const QByteArray &data)
{
    void *copy = std::malloc(size_t(std::max<qsizetype>(data.size(), 1)));
    std::memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(data.size()), 1);
    if (!source) {
        std::free(copy);
        return false;
    }
    if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace

class TestShellZip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packRoundTrip_data();
    void packRoundTrip();
    void packEmptyFolder_data();
    void packEmptyFolder();
    void entryPathCheck_data();
    void entryPathCheck();
    void limits_data();
    void limits();
    void extractionReplacesFilesOnly();
    void refusesLinksAndClashesOnDisk_data();
    void refusesLinksAndClashesOnDisk();
    void damagedArchive();
};

void TestShellZip::packRoundTrip_data()
{
    QTest::addColumn<bool>("folderItself");
    QTest::newRow("folder itself") << true;
    QTest::newRow("contents at the root") << false;
}

void TestShellZip::packRoundTrip()
{
    QFETCH(bool, folderItself);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString outside = temp.filePath(QStringLiteral("outside/secret.txt"));
    QVERIFY(writeFile(outside, "secret"));
    const QString folder = temp.filePath(QStringLiteral("Hall"));
    const Package package = makePackage(folder, outside);
    const QString zipPath = temp.filePath(QStringLiteral("out/hall.zip"));
    QDir().mkpath(temp.filePath(QStringLiteral("out")));

    shell::ZipError error;
    QVERIFY2(shell::packFolderToZip(folder, zipPath, folderItself, &error), qPrintable(error.detail));

    const QString prefix = folderItself ? QStringLiteral("Hall/") : QString();
    QMap<QString, QByteArray> expectedFiles;
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        expectedFiles.insert(prefix + it.key(), it.value());
    QStringList expectedFolders;
    if (folderItself)
        expectedFolders.append(prefix);
    for (const QString &name : package.folders)
        expectedFolders.append(prefix + name + u'/');

    // Python's reader: names, kinds, deflate, time stamps and contents; no links.
    QString failure;
    const QMap<QString, PythonEntry> read = readWithPython(zipPath, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QStringList expectedNames = expectedFiles.keys() + expectedFolders;
    expectedNames.sort();
    QCOMPARE(read.keys(), expectedNames);
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        QCOMPARE(it->folder, it.key().endsWith(u'/'));
        if (it->folder)
            continue;
        QCOMPARE(it->data, expectedFiles.value(it.key()));
        QCOMPARE(it->compressType, 8);
        QCOMPARE(it->dateTime, kStamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // unzip: the integrity test passes and its listing agrees.
    int exitCode = -1;
    const QString tested = runUnzip({QStringLiteral("-t"), zipPath}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(tested.contains(QLatin1String("No errors detected")), qPrintable(tested));
    QStringList listed = runUnzip({QStringLiteral("-Z1"), zipPath}, &exitCode).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(exitCode, 0);
    listed.sort();
    QCOMPARE(listed, expectedNames);

    // And back: every file byte for byte, the empty folder kept, the time stamps restored.
    const QString target = temp.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY2(shell::extractZipToFolder(zipPath, target, shell::ZipLimits{}, &error), qPrintable(error.detail));
    QMap<QString, QByteArray> expectedTree;
    for (auto it = expectedFiles.cbegin(); it != expectedFiles.cend(); ++it)
        expectedTree.insert(it.key(), it.value());
    for (const QString &name : std::as_const(expectedFolders))
        expectedTree.insert(name.chopped(1), "/");
    QCOMPARE(snapshot(target), expectedTree);
    QCOMPARE(QFileInfo(target + u'/' + prefix + QStringLiteral("hall.tvp")).lastModified(), kStamp);
}

void TestShellZip::packEmptyFolder_data()
{
    QTest::addColumn<bool>("folderItself");
    QTest::addColumn<bool>("packed");
    QTest::newRow("folder itself: one folder entry") << true << true;
    QTest::newRow("contents: nothing to pack") << false << false;
}

void TestShellZip::packEmptyFolder()
{
    QFETCH(bool, folderItself);
    QFETCH(bool, packed);
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Empty"));
    QVERIFY(QDir().mkpath(folder));
    // A link alone leaves the folder empty: links are never packed.
    QVERIFY(QFile::link(temp.path(), folder + QStringLiteral("/up")));
    const QString zipPath = temp.filePath(QStringLiteral("empty.zip"));
    shell::ZipError error;
    QCOMPARE(shell::packFolderToZip(folder, zipPath, folderItself, &error), packed);
    if (!packed) {
        QCOMPARE(error.fault, shell::ZipFault::NothingToPack);
        QVERIFY(!QFileInfo::exists(zipPath));
        return;
    }
    QList<shell::ZipEntry> entries;
    QVERIFY(shell::readZipEntries(zipPath, &entries, &error));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().name, QStringLiteral("Empty/"));
    QCOMPARE(entries.first().kind, shell::ZipEntryKind::Folder);
}

void TestShellZip::entryPathCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("relative");
    QTest::newRow("plain") << "Show/hall.tvp" << true << "Show/hall.tvp";
    QTest::newRow("backslashes are separators") << "Show\\source\\a.png" << true << "Show/source/a.png";
    QTest::newRow("dot and empty parts dropped") << "./a//b/./c.txt" << true << "a/b/c.txt";
    QTest::newRow("folder entry") << "source/" << true << "source";
    QTest::newRow("the folder itself") << "./" << true << "";
    QTest::newRow("dots inside a name") << "a..b/..c" << true << "a..b/..c";
    QTest::newRow("colon later in the name") << "a/C:b" << true << "a/C:b";
    QTest::newRow("parent") << "../evil" << false << "";
    QTest::newRow("parent further in") << "a/../../evil" << false << "";
    QTest::newRow("parent that stays inside is refused too") << "a/../b" << false << "";
    QTest::newRow("parent with backslashes") << "..\\evil" << false << "";
    QTest::newRow("trailing parent") << "a/.." << false << "";
    QTest::newRow("absolute") << "/abs/path" << false << "";
    QTest::newRow("absolute with backslash") << "\\abs\\path" << false << "";
    QTest::newRow("drive letter") << "C:/Windows/evil" << false << "";
    QTest::newRow("drive relative") << "d:evil" << false << "";
}

void TestShellZip::entryPathCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(QString, relative);
    QString got = QStringLiteral("untouched");
    QCOMPARE(shell::entryPathIsSafe(name, &got), safe);
    if (safe)
        QCOMPARE(got, relative);
}

void TestShellZip::limits_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("maxEntries");
    QTest::addColumn<int>("fault");
    QTest::addColumn<qint64>("count");
    // The fixture: three files of 1000, 2000 and 3000 bytes.
    QTest::newRow("within both caps") << qint64(6000) << qint64(3) << int(shell::ZipFault::None) << qint64(0);
    QTest::newRow("one byte over the size cap") << qint64(5999) << qint64(3) << int(shell::ZipFault::TooLarge)
                                                << qint64(6000);
    QTest::newRow("one entry over the count cap") << qint64(6000) << qint64(2)
                                                  << int(shell::ZipFault::TooManyEntries) << qint64(3);
}

void TestShellZip::limits()
{
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, maxEntries);
    QFETCH(int, fault);
    QFETCH(qint64, count);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("sizes.zip"));
    const QByteArray one(1000, 'x'), two(2000, 'y'), three(3000, 'z');
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, nullptr);
    QVERIFY(archive);
    QVERIFY(addBuffer(archive, "one", one) && addBuffer(archive, "two", two) && addBuffer(archive, "three", three));
    QCOMPARE(zip_close(archive), 0);

    const QString target = temp.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    shell::ZipLimits limits;
    limits.maxUnpackedBytes = std::uint64_t(maxBytes);
    limits.maxEntries = maxEntries;
    shell::ZipError error;
    const bool ok = shell::extractZipToFolder(zipPath, target, limits, &error);
    QCOMPARE(int(error.fault), fault);
    QCOMPARE(ok, fault == int(shell::ZipFault::None));
    if (ok) {
        QCOMPARE(snapshot(target).size(), 3);
        return;
    }
    QCOMPARE(qint64(error.count), count);
    QVERIFY(snapshot(target).isEmpty());
}

void TestShellZip::extractionReplacesFilesOnly()
{
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("bundle.zip"));
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, nullptr);
    QVERIFY(archive);
    QVERIFY(addBuffer(archive, "hall.tvp", "new project"));
    QVERIFY(zip_dir_add(archive, "source", ZIP_FL_ENC_UTF_8) >= 0);
    QVERIFY(addBuffer(archive, "source/a.png", "new image"));
    QCOMPARE(zip_close(archive), 0);

    const QString target = temp.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target + QStringLiteral("/hall.tvp"), "old project, longer than the new one"));
    QVERIFY(writeFile(target + QStringLiteral("/source/keep.png"), "kept"));
    QVERIFY(QFile::link(temp.filePath(QStringLiteral("elsewhere.png")), target + QStringLiteral("/source/a.png")));
    shell::ZipError error;
    QVERIFY(shell::extractZipToFolder(zipPath, target, shell::ZipLimits{}, &error));
    const QMap<QString, QByteArray> expected{{QStringLiteral("hall.tvp"), "new project"},
                                             {QStringLiteral("source"), "/"},
                                             {QStringLiteral("source/a.png"), "new image"},
                                             {QStringLiteral("source/keep.png"), "kept"}};
    QCOMPARE(snapshot(target), expected);
    // The link at a.png was replaced, not followed.
    QVERIFY(!QFileInfo::exists(temp.filePath(QStringLiteral("elsewhere.png"))));
}

void TestShellZip::refusesLinksAndClashesOnDisk_data()
{
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("onDisk");  // "link": a link to a folder outside; "file": a plain file
    QTest::addColumn<QString>("clash");   // the path named in the error, relative to the target
    QTest::newRow("link to a folder outside on the way") << "link/evil.txt" << "link" << "link";
    QTest::newRow("file where a folder must go") << "link/evil.txt" << "file" << "link";
    QTest::newRow("a folder entry over a link") << "link/" << "link" << "link";
}

void TestShellZip::refusesLinksAndClashesOnDisk()
{
    QFETCH(QString, entryName);
    QFETCH(QString, onDisk);
    QFETCH(QString, clash);
    QTemporaryDir temp;
    const QString outside = temp.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString target = temp.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    if (onDisk == QLatin1String("link"))
        QVERIFY(QFile::link(outside, target + QStringLiteral("/link")));
    else
        QVERIFY(writeFile(target + QStringLiteral("/link"), "plain"));
    const QMap<QString, QByteArray> before = snapshot(temp.path());

    const QString zipPath = temp.filePath(QStringLiteral("bundle.zip"));
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, nullptr);
    QVERIFY(archive);
    QVERIFY(addBuffer(archive, "first/ok.txt", "fine"));
    if (entryName.endsWith(u'/'))
        QVERIFY(zip_dir_add(archive, entryName.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0);
    else
        QVERIFY(addBuffer(archive, entryName.toUtf8().constData(), "evil"));
    QCOMPARE(zip_close(archive), 0);

    shell::ZipError error;
    QVERIFY(!shell::extractZipToFolder(zipPath, target, shell::ZipLimits{}, &error));
    QCOMPARE(error.fault, shell::ZipFault::PathConflict);
    QCOMPARE(error.entry, QDir::toNativeSeparators(QDir(target).filePath(clash)));
    QMap<QString, QByteArray> after = snapshot(temp.path());
    after.remove(QStringLiteral("bundle.zip"));
    QCOMPARE(after, before);
}

void TestShellZip::damagedArchive()
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("pkg"));
    QVERIFY(writeFile(folder + QStringLiteral("/hall.tvp"), patterned(50000, 2)));
    const QString zipPath = temp.filePath(QStringLiteral("whole.zip"));
    shell::ZipError error;
    QVERIFY(shell::packFolderToZip(folder, zipPath, false, &error));
    QByteArray bytes = readFile(zipPath);

    const QString truncated = temp.filePath(QStringLiteral("truncated.zip"));
    QVERIFY(writeFile(truncated, bytes.left(bytes.size() / 2)));
    QList<shell::ZipEntry> entries;
    QVERIFY(!shell::readZipEntries(truncated, &entries, &error));
    QCOMPARE(error.fault, shell::ZipFault::OpenFailed);
    QVERIFY(!error.detail.isEmpty());

    // The table is intact but the data is not: the CRC check stops the extraction.
    const QString corrupted = temp.filePath(QStringLiteral("corrupted.zip"));
    bytes[bytes.size() / 4] = char(bytes.at(bytes.size() / 4) ^ 0x5a);
    QVERIFY(writeFile(corrupted, bytes));
    const QString target = temp.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(!shell::extractZipToFolder(corrupted, target, shell::ZipLimits{}, &error));
    QCOMPARE(error.fault, shell::ZipFault::ReadFailed);
    QCOMPARE(error.entry, QStringLiteral("hall.tvp"));
    QVERIFY(!error.detail.isEmpty());
    QVERIFY(snapshot(target).isEmpty());
}

QTEST_GUILESS_MAIN(TestShellZip)
#include "tst_shell_zip.moc"
