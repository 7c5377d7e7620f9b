// The ZIP runner: its messages, the two package layouts, the project-file listing, the busy
// dialog, and hostile bundles that must be refused without writing anything anywhere.
#include <QtTest>

#include "project/StoredZipWriter.h"
#include "project/ZipRunner.h"

#include <QDirIterator>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Makes the parent folders as well, so fixtures can name nested paths directly. False means that
// the file could not be opened or took fewer bytes than given.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// An unreadable file yields a marker text, which keeps it distinct from an empty one in
// comparisons.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Turns a folder tree into a map from relative path to content, so that two states of the disk can
// be compared in one step. Folders count as "/" and links as "->" with their target. Hidden and
// system entries are included, so leftovers such as temporary dot files show up too.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // Links are tested first, because isDir() and reading would follow them and report the
        // target instead.
        if (info.isSymLink())
            result.insert(relative, "->" + info.symLinkTarget().toUtf8());
        else
            result.insert(relative, info.isDir() ? QByteArray("/") : readFile(info.filePath()));
    }
    return result;
}

// One entry of a ZIP written byte by byte, so that sizes, methods and attributes can lie.
struct RawEntry {
    // Written to the archive byte for byte; backslashes, ".." and leading slashes stay as they
    // are.
    QByteArray name;
    QByteArray payload;  // the bytes as stored: raw deflate data for method 8
    quint16 method = 0;
    // Taken over the unpacked data, not over the payload.
    quint32 crc = 0;
    // The unpacked size the headers claim. rawZip() does not compare it with the payload.
    quint32 declaredSize = 0;
    quint32 unixMode = 0;  // 0: made on DOS with no attributes
};

// An honest entry: method 0, with CRC and size taken from the data itself.
RawEntry storedEntry(const QByteArray &name, const QByteArray &data)
{
    return RawEntry{name, data, 0, StoredZipWriter::crc32(data), quint32(data.size()), 0};
}

// Raw deflate: qCompress's zlib stream without its length prefix, header and checksum.
RawEntry deflatedEntry(const QByteArray &name, const QByteArray &data, quint32 declaredSize)
{
    // qCompress() puts 4 bytes of length before the zlib stream, which has a 2-byte header and a
    // 4-byte checksum at its end. Skipping 6 bytes and dropping 10 in all leaves the bare deflate
    // data that ZIP expects for method 8.
    const QByteArray zlib = qCompress(data, 9);
    // The CRC fits the real data, so when declaredSize differs from the real size, that size is
    // the one false statement in the entry.
    return RawEntry{name, zlib.mid(6, zlib.size() - 10), 8, StoredZipWriter::crc32(data), declaredSize, 0};
}

// Appends the value little-endian. The parameter type fixes the width: a wider type would make
// qToLittleEndian() write past the two bytes.
void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Builds local records and central directory side by side in one loop and joins them at the end,
// since the directory has to follow all the data. Nothing is checked, which lets the tests write
// archives that an ordinary ZIP tool would not produce. Both headers of an entry repeat the same
// claims, so a reader gets the same false value from either.
QByteArray rawZip(const QList<RawEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const RawEntry &entry : entries) {
        // Taken before the local header is appended, so it is the header's own position, which the
        // directory record needs.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, entry.method);
        put16(out, 0);
        // Time 0 and date 0x21, which is 1 January 1980 (month 1 * 32 + day 1). Fixed stamps make
        // the same entries give the same bytes.
        put16(out, 0x21);
        put32(out, entry.crc);
        // The packed size is always the true one, so readers still find the next record even when
        // the unpacked size is false.
        put32(out, quint32(entry.payload.size()));
        put32(out, entry.declaredSize);
        put16(out, quint16(entry.name.size()));
        put16(out, 0);
        out += entry.name + entry.payload;

        put32(central, 0x02014b50);
        // The high byte names the system that made the entry: 3 is Unix, 0 is DOS. Without the 3 a
        // reader has no reason to take the upper attribute bits for a Unix mode. The low byte is
        // version 20 in both cases.
        put16(central, entry.unixMode ? 0x0314 : 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, entry.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, entry.crc);
        put32(central, quint32(entry.payload.size()));
        put32(central, entry.declaredSize);
        put16(central, quint16(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes, so 0120777 becomes
        // 0xA1FF0000.
        put32(central, entry.unixMode << 16);
        put32(central, offset);
        central += entry.name;
    }
    // Has to be read before the directory is appended, as it marks where the directory begins.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    // Both disk numbers are 0, as the archive is a single file.
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// Finds a progress dialog without a pointer from the code under test. A dialog with a parent is
// still a window of its own and so is found as well. The result is null when none is visible.
QDialog *visibleProgressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

// The test library carries column values through Qt's metatype system, and hostileBundles_data()
// uses a list of these entries as a column.
Q_DECLARE_METATYPE(RawEntry)

class TestZipRunner : public QObject {
    Q_OBJECT

public:
    // The test library calls this before it creates the application object, which is the last
    // moment at which the platform plugin can still be chosen.
    static void initMain()
    {
        // The busy dialog is a real window; offscreen, it cannot take the focus of tests that
        // share the X display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private Q_SLOTS:
    void messages_data();
    void messages();
    void packageLayouts_data();
    void packageLayouts();
    void extractionOverwritesAndTakesUpperCaseSuffix();
    void listing();
    void damagedArchiveIsReported();
    void busyDialog_data();
    void busyDialog();
    void hostileBundles_data();
    void hostileBundles();
};

void TestZipRunner::messages_data()
{
    // "@" stands for the temporary folder holding: pkg/hall.tvp, empty/, occupied/x (a folder
    // in the ZIP's place), plain.txt, bundle.7z (a real archive with the wrong suffix).
    QTest::addColumn<QString>("operation");
    // For compressing, first is the folder and second the ZIP; for extracting, first is the ZIP
    // and second the target. Listing uses first alone. "contents" and "itself" choose between the
    // two layouts of compressFolderToZip().
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing package folder") << "contents" << "@/missing" << "@/out.zip"
                                            << "Package folder does not exist:\n@/missing";
    // The blank path is reported as it was given, with both spaces.
    QTest::newRow("blank package folder") << "itself" << "  " << "@/out.zip" << "Package folder does not exist:\n  ";
    QTest::newRow("a file as the package folder") << "contents" << "@/plain.txt" << "@/out.zip"
                                                  << "Package folder does not exist:\n@/plain.txt";
    QTest::newRow("empty ZIP path") << "contents" << "@/pkg" << " " << "ZIP file path is empty.";
    QTest::newRow("ZIP path taken by a folder") << "itself" << "@/pkg" << "@/occupied"
                                                << "Could not replace ZIP file:\n@/occupied";
    QTest::newRow("contents of an empty folder") << "contents" << "@/empty" << "@/out.zip"
                                                 << "Package folder is empty.";
    QTest::newRow("missing bundle") << "extract" << "@/missing.zip" << "@/target"
                                    << "Project bundle ZIP was not found:\n@/missing.zip";
    QTest::newRow("a folder as the bundle") << "extract" << "@/pkg" << "@/target"
                                            << "Project bundle ZIP was not found:\n@/pkg";
    // The content is a valid archive, so the refusal can only come from the suffix.
    QTest::newRow("wrong suffix") << "extract" << "@/bundle.7z" << "@/target"
                                  << "Selected file is not a ZIP project bundle:\n@/bundle.7z";
    QTest::newRow("empty import folder") << "extract" << "@/bundle.zip" << " " << "Import folder is empty.";
    // No folder can be made beneath a plain file, which gives a failure that does not depend on
    // permissions.
    QTest::newRow("import folder under a file") << "extract" << "@/bundle.zip" << "@/plain.txt/sub"
                                                << "Could not create import folder:\n@/plain.txt/sub";
    QTest::newRow("listing a missing bundle") << "list" << "@/missing.zip" << ""
                                              << "Project bundle ZIP was not found:\n@/missing.zip";
}

// Each row gets the same set of files, then one call that has to fail with exactly the given
// message and leave the folder as it was.
void TestZipRunner::messages()
{
    QFETCH(QString, operation);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(writeFile(temp.filePath(QStringLiteral("pkg/hall.tvp")), "project"));
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("empty"))));
    QVERIFY(writeFile(temp.filePath(QStringLiteral("occupied/x")), "x"));
    QVERIFY(writeFile(temp.filePath(QStringLiteral("plain.txt")), "plain"));
    // One archive is stored under both names, so the two bundles differ in nothing but their
    // suffix.
    const QByteArray archive = rawZip({storedEntry("hall.tvp", "project")});
    QVERIFY(writeFile(temp.filePath(QStringLiteral("bundle.7z")), archive));
    QVERIFY(writeFile(temp.filePath(QStringLiteral("bundle.zip")), archive));
    // The temporary path is known only at run time, so it is put into both paths and the expected
    // message here.
    first.replace(u'@', temp.path());
    second.replace(u'@', temp.path());
    message.replace(u'@', temp.path());
    const QMap<QString, QByteArray> before = snapshot(temp.path());

    // Starting values that would fail the checks: a call that returns false without setting a
    // message leaves "untouched" behind.
    QString error = QStringLiteral("untouched");
    bool ok = true;
    if (operation == QLatin1String("extract"))
        ok = extractZipArchive(first, second, nullptr, &error);
    else if (operation == QLatin1String("list"))
        ok = !listZipProjectEntries(first, &error).isEmpty();
    else
        ok = compressFolderToZip(first, second, nullptr, &error, QStringLiteral("Export"),
                                 operation == QLatin1String("itself"));
    QVERIFY(!ok);
    QCOMPARE(error, message);
    // Covers leftovers as well: no partial ZIP, no new target folder, and the occupied folder
    // still with its file.
    QCOMPARE(snapshot(temp.path()), before);
    // A null error pointer is allowed everywhere.
    if (operation == QLatin1String("extract"))
        QVERIFY(!extractZipArchive(first, second, nullptr, nullptr));
}

// The layouts differ in whether names begin with the folder's own name. The image is packed too
// but is missing from both lists, because the listing reports project and JSON files only.
void TestZipRunner::packageLayouts_data()
{
    QTest::addColumn<bool>("folderItself");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("portable: the folder itself") << true
                                                 << QStringList{"Hall/hall.tvp", "Hall/source/style.json"};
    QTest::newRow("bundle: the contents") << false << QStringList{"hall.tvp", "source/style.json"};
}

void TestZipRunner::packageLayouts()
{
    QFETCH(bool, folderItself);
    QFETCH(QStringList, listed);
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Hall"));
    QVERIFY(writeFile(folder + QStringLiteral("/hall.tvp"), "project"));
    QVERIFY(writeFile(folder + QStringLiteral("/source/style.json"), "{}"));
    QVERIFY(writeFile(folder + QStringLiteral("/source/a.png"), "png"));
    // An older package in the way is replaced.
    const QString zipPath = temp.filePath(QStringLiteral("Hall.zip"));
    QVERIFY(writeFile(zipPath, "not a zip at all"));

    QString error;
    QVERIFY2(compressFolderToZip(folder, zipPath, nullptr, &error, QStringLiteral("Export Project ZIP"), folderItself),
             qPrintable(error));
    // Reading the names back through the listing also proves that the text file in the way has
    // become a real archive.
    QCOMPARE(listZipProjectEntries(zipPath, &error), listed);
}

void TestZipRunner::extractionOverwritesAndTakesUpperCaseSuffix()
{
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("bundle.ZIP"));
    // "source/" with its trailing slash is a folder entry, which has to become a folder and not an
    // empty file.
    QVERIFY(writeFile(zipPath, rawZip({storedEntry("hall.tvp", "new"), storedEntry("source/", QByteArray()),
                                       storedEntry("source/a.png", "image")})));
    const QString target = temp.filePath(QStringLiteral("import"));
    // The old content is longer than the new, 15 bytes against 3, so overwriting without cutting
    // the file would leave a tail that the comparison catches.
    QVERIFY(writeFile(target + QStringLiteral("/hall.tvp"), "the old project"));
    // This file is not in the bundle and has to survive: extraction merges into the target and
    // does not clear it.
    QVERIFY(writeFile(target + QStringLiteral("/other.txt"), "other"));
    QString error;
    QVERIFY2(extractZipArchive(zipPath, target, nullptr, &error), qPrintable(error));
    const QMap<QString, QByteArray> expected{{QStringLiteral("hall.tvp"), "new"},
                                             {QStringLiteral("other.txt"), "other"},
                                             {QStringLiteral("source"), "/"},
                                             {QStringLiteral("source/a.png"), "image"}};
    QCOMPARE(snapshot(target), expected);

    // A missing target is made, parents included.
    const QString deep = temp.filePath(QStringLiteral("a/b/c"));
    QVERIFY2(extractZipArchive(zipPath, deep, nullptr, &error), qPrintable(error));
    QCOMPARE(readFile(deep + QStringLiteral("/source/a.png")), QByteArray("image"));
}

void TestZipRunner::listing()
{
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("show.zip"));
    // Two names have suffixes in mixed case and count. "x.json/" is a folder, and "a.tvp.bak" has
    // the suffix in the middle, so neither is listed.
    QVERIFY(writeFile(zipPath, rawZip({storedEntry("Show/hall.TVP", "p"), storedEntry("notes.txt", "n"),
                                       storedEntry("x.json/", QByteArray()), storedEntry("data/settings.json", "{}"),
                                       storedEntry("old\\backup.Json", "{}"), storedEntry("a.tvp.bak", "b")})));
    QString error;
    // The backslash in the third name comes out as a forward slash.
    QCOMPARE(listZipProjectEntries(zipPath, &error),
             (QStringList{"Show/hall.TVP", "data/settings.json", "old/backup.Json"}));
    // Success leaves the message empty, so a caller can tell an archive without project files from
    // a failed listing.
    QVERIFY(error.isEmpty());
    QCOMPARE(listZipProjectEntries(zipPath, nullptr).size(), 3);
}

void TestZipRunner::damagedArchiveIsReported()
{
    QTemporaryDir temp;
    const QByteArray whole = rawZip({storedEntry("hall.tvp", QByteArray(4000, 'p'))});
    const QString zipPath = temp.filePath(QStringLiteral("cut.zip"));
    // The last 30 bytes are the 22-byte end record and the 8 letters of "hall.tvp" in the
    // directory. The entry's data is whole, but the index that leads to it is not.
    QVERIFY(writeFile(zipPath, whole.left(whole.size() - 30)));
    QString error;
    QVERIFY(listZipProjectEntries(zipPath, &error).isEmpty());
    // Only the frame of the message is fixed: some reason, a colon, and the path on its own line.
    QVERIFY2(error.endsWith(QStringLiteral(":\n") + zipPath), qPrintable(error));
    // Colon and line break take two characters, so this asks for at least three characters of
    // reason before them.
    QVERIFY(error.size() > zipPath.size() + 4);

    const QString target = temp.filePath(QStringLiteral("target"));
    QVERIFY(!extractZipArchive(zipPath, target, nullptr, &error));
    QVERIFY2(error.endsWith(QStringLiteral(":\n") + zipPath), qPrintable(error));
    // The archive has to be opened before the target is created, or a failed import would leave an
    // empty folder.
    QVERIFY(!QFileInfo::exists(target));
}

// The title is passed in for compressing, while extraction takes none and has to show its own.
void TestZipRunner::busyDialog_data()
{
    QTest::addColumn<bool>("extract");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("compress, window parent") << false << true << "Creating ZIP package..." << "Export Portable ZIP";
    QTest::newRow("compress, no parent") << false << false << "Creating ZIP package..." << "Export Project ZIP";
    QTest::newRow("extract") << true << true << "Importing project bundle..." << "Import Project Bundle";
}

void TestZipRunner::busyDialog()
{
    QFETCH(bool, extract);
    QFETCH(bool, withParent);
    QFETCH(QString, label);
    QFETCH(QString, title);
    QTemporaryDir temp;
    QVERIFY(writeFile(temp.filePath(QStringLiteral("Hall/hall.tvp")), "project"));
    const QString zipPath = temp.filePath(QStringLiteral("Hall.zip"));
    // Extraction needs its bundle beforehand; when compressing, the path is still free.
    if (extract)
        QVERIFY(writeFile(zipPath, rawZip({storedEntry("hall.tvp", "project")})));
    QWidget window;
    window.show();

    // Runs from the event processing that keeps the window painting during the work.
    bool seen = false;
    QString seenLabel, seenTitle;
    QWidget *seenParent = nullptr;
    Qt::WindowModality seenModality = Qt::NonModal;
    // These and the other starting values differ from the expected ones, so a dialog that was not
    // inspected cannot pass.
    int seenMinimum = -1, seenMaximum = -1;
    bool cancelShown = true;
    // Queued before the call and run by the first event processing after it. The test runs no
    // events itself up to the check of seen, so the lambda must fire inside the call, while the
    // dialog is up. It captures locals by reference and only records values; the comparisons
    // follow once the call has returned.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QProgressDialog *>(visibleProgressDialog());
        if (!dialog)
            return;
        seen = true;
        seenLabel = dialog->labelText();
        seenTitle = dialog->windowTitle();
        seenParent = dialog->parentWidget();
        seenModality = dialog->windowModality();
        seenMinimum = dialog->minimum();
        seenMaximum = dialog->maximum();
        // A cancel button may exist as long as it is hidden, so visibility is what counts.
        cancelShown = false;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            cancelShown = cancelShown || button->isVisible();
    });
    QString error;
    QWidget *parent = withParent ? &window : nullptr;
    const bool ok = extract ? extractZipArchive(zipPath, temp.filePath(QStringLiteral("target")), parent, &error)
                            : compressFolderToZip(temp.filePath(QStringLiteral("Hall")), zipPath, parent, &error,
                                                  title, false);
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(seen);
    QCOMPARE(seenLabel, label);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenParent, parent);
    // Expected without a parent too, so that no window of the program takes input during the work.
    QCOMPARE(seenModality, Qt::ApplicationModal);
    // Minimum and maximum both 0 make the bar a busy indicator without a percentage.
    QCOMPARE(seenMinimum, 0);
    QCOMPARE(seenMaximum, 0);
    QVERIFY(!cancelShown);
    // The dialog has to be gone from the screen by the time the call returns.
    QVERIFY(!visibleProgressDialog());
}

// Each row gives the entries to place between two good ones, and the exact refusal, which quotes
// the name as the archive spells it.
void TestZipRunner::hostileBundles_data()
{
    QTest::addColumn<QList<RawEntry>>("bad");
    QTest::addColumn<QString>("message");
    const QByteArray evil("evil");
    QTest::newRow("parent") << QList<RawEntry>{storedEntry("../evil", evil)}
                            << "The project bundle contains an unsafe entry:\n../evil";
    // One step down and two up ends above the target, so a check of the first path component alone
    // would miss it.
    QTest::newRow("parent further in") << QList<RawEntry>{storedEntry("a/../../evil", evil)}
                                       << "The project bundle contains an unsafe entry:\na/../../evil";
    // The separator is a backslash and is treated as one on this platform too; the message keeps
    // it, unlike the listing, which turns it around.
    QTest::newRow("parent with a backslash") << QList<RawEntry>{storedEntry("..\\evil", evil)}
                                             << "The project bundle contains an unsafe entry:\n..\\evil";
    QTest::newRow("absolute") << QList<RawEntry>{storedEntry("/abs/path", evil)}
                              << "The project bundle contains an unsafe entry:\n/abs/path";
    QTest::newRow("drive letter") << QList<RawEntry>{storedEntry("C:/Windows/evil.txt", evil)}
                                  << "The project bundle contains an unsafe entry:\nC:/Windows/evil.txt";
    // The payload of a link entry is its target, here two levels above the link's own folder.
    RawEntry link = storedEntry("show/link", "../../outside");
    // Octal 0120000 is the file type of a symbolic link and 0777 its permissions. Without this
    // mode the entry would be an ordinary small file.
    link.unixMode = 0120777;
    QTest::newRow("symbolic link") << QList<RawEntry>{link}
                                   << "The project bundle contains a symbolic link:\nshow/link";
    // Every bundle starts with "ok.txt" and ends with "zz/late.txt", 4 bytes each.
    QTest::newRow("huge declared size") << QList<RawEntry>{deflatedEntry("big.bin", "hello", 3000000000u)}
                                        << "The project bundle is too large to unpack (3000000008 bytes).";
    // The same total split over two entries, so the limit has to apply to the sum.
    QTest::newRow("huge declared total") << QList<RawEntry>{deflatedEntry("big1.bin", "hello", 1500000000u),
                                                             deflatedEntry("big2.bin", "hello", 1500000000u)}
                                         << "The project bundle is too large to unpack (3000000008 bytes).";
    // 100000 equal letters pack into very little, while the headers claim 10 bytes. The size has
    // to be checked against what really comes out.
    QTest::newRow("inflates beyond its size") << QList<RawEntry>{deflatedEntry("liar.txt", QByteArray(100000, 'A'), 10)}
                                              << "The project bundle entry does not match its declared size:\nliar.txt";
    // The opposite case: 3 bytes come out where 10 were declared.
    QTest::newRow("inflates short of its size") << QList<RawEntry>{deflatedEntry("short.txt", "abc", 10)}
                                                << "The project bundle entry does not match its declared size:\nshort.txt";
    // "zz" is a harmless name by itself; it clashes with the closing "zz/late.txt", which needs a
    // folder of that name.
    QTest::newRow("a file where a folder goes") << QList<RawEntry>{storedEntry("zz", evil)}
                                                << "The project bundle cannot be unpacked over this path:\nzz";
}

void TestZipRunner::hostileBundles()
{
    QFETCH(QList<RawEntry>, bad);
    QFETCH(QString, message);
    QTemporaryDir temp;
    // With a good entry in front, code that wrote files as it went would leave ok.txt behind
    // before meeting the bad one.
    QList<RawEntry> entries{storedEntry("ok.txt", "fine")};
    entries += bad;
    entries.append(storedEntry("zz/late.txt", "late"));
    // The bundle lies outside the watched folder, so the snapshots of parent contain nothing but
    // the targets and whatever might escape from them.
    const QString zipPath = temp.filePath(QStringLiteral("zips/bundle.zip"));
    QVERIFY(writeFile(zipPath, rawZip(entries)));

    // Into a folder that holds a file already, and into one the call has to make.
    const QString parent = temp.filePath(QStringLiteral("parent"));
    QVERIFY(writeFile(parent + QStringLiteral("/target/keep.txt"), "keep"));
    const QMap<QString, QByteArray> before = snapshot(parent);
    // For the second target, neither "made" nor "deeper" may remain after the refusal.
    for (const QString &target : {parent + QStringLiteral("/target"), parent + QStringLiteral("/made/deeper")}) {
        QString error;
        QVERIFY(!extractZipArchive(zipPath, target, nullptr, &error));
        QCOMPARE(error, message);
        QCOMPARE(snapshot(parent), before);
    }
    // Looks at the whole temporary folder for anything that climbed higher than parent. The keys
    // of a QMap are sorted, so the list can be compared directly.
    QCOMPARE(snapshot(temp.path()).keys(),
             (QStringList{"parent", "parent/target", "parent/target/keep.txt", "zips", "zips/bundle.zip"}));
}

// The dialogs are widgets, so this test needs a full application object and not just a core one.
QTEST_MAIN(TestZipRunner)
#include "tst_ziprunner.moc"
