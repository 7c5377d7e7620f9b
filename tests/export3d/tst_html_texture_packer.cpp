// The HTML viewer's texture packer: one entry per distinct picture whatever its format,
// oversized pictures scaled to the WebP limit, keys and data URLs checked by Python
// (hashlib and Pillow), the choice between the lossy and the lossless file, failures that
// leave the table as it was, and the progress lines with the encoders on a worker thread.
#include <QtTest>

#include "export3d/HtmlTexturePacker.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <webp/types.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// One call of the progress callback, kept exactly as the packer passed it, so tests can check the
// number, the wording and the order of the calls.
struct Report {
    int percent;
    QString text;
};

// A progress state that records every report made through its callback.
struct RecordedProgress {
    HtmlExportProgress state;
    std::vector<Report> reports;
    RecordedProgress()
    {
        // Recognisable starting values: progressLinesAndWorkerThreads compares both after packing,
        // to show that the packer's detail lines leave the percentage and the step text of the
        // export unchanged.
        state.percent = 41;
        state.text = QStringLiteral("3 / 6 · Optimizing surface textures 1 / 2");
        // The callback captures this, so the object has to stay where it was built. A copy would
        // carry a callback that still appends to the reports of the first object.
        state.callback = [this](int percent, const QString &text) { reports.push_back({percent, text}); };
    }
};

// A flat blue picture with a yellow top left quarter. The same size yields the same pixels, so a
// test can call this again to get an equal picture, and other sizes serve as distinct ones. Its
// large even areas are what lets the lossless file win in the Python check.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(20, 40, 200, 255));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(250, 200, 10, 255));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(0, 0, 0, 0));
    return image;
}

// Smooth colour ramps with fine noise: a photograph-like picture that lossy WebP stores far
// smaller than lossless.
QImage photoLikeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    // The fixed seed makes the noise, and with it the file sizes the photo case depends on, the
    // same in every run.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += 4) {
            // bounded(9) gives 0 to 8, so the noise runs from -4 to 4.
            const int noise = int(random.bounded(9)) - 4;
            // Without the clamp a value outside a byte would wrap: at x = 0 with noise -4 the red
            // channel would become 252 instead of 0.
            pixel[0] = uchar(std::clamp(x * 255 / width + noise, 0, 255));
            pixel[1] = uchar(std::clamp(y * 255 / height + noise, 0, 255));
            pixel[2] = uchar(std::clamp((x + y) * 127 / (width + height) + 60 + noise, 0, 255));
            pixel[3] = 255;
        }
    }
    return image;
}

// An encoder that hands back a buffer of its own marker byte, of a given size (0: fails).
HtmlWebpEncoder markerEncoder(std::size_t size, char marker)
{
    // The picture is ignored. Size 0 returns before output is touched, which is how an encoder
    // signals failure here. Otherwise the buffer comes from WebPMalloc, as with libwebp's own
    // encoders, and passes to the caller, who must release it with the matching WebPFree.
    return [size, marker](const QImage &, std::uint8_t **output) -> std::size_t {
        if (size == 0)
            return 0;
        *output = static_cast<std::uint8_t *>(WebPMalloc(size));
        std::memset(*output, marker, size);
        return size;
    };
}

// Decodes a table entry back to the file bytes. A key that is not in the table gives an undefined
// value, hence an empty text without the prefix and an empty result, so callers can test a single
// isEmpty() for both a missing and a malformed entry.
QByteArray dataUrlBytes(const QJsonValue &url)
{
    const QString text = url.toString();
    const QString prefix = QStringLiteral("data:image/webp;base64,");
    if (!text.startsWith(prefix))
        return {};
    return QByteArray::fromBase64(text.mid(prefix.size()).toLatin1());
}

QString python()
{
    // Debian's interpreter has python3-pil; a python3 earlier in PATH may not.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

} // namespace

// QtTest runs these slots in the order of declaration. Each test builds its own packer, so no
// table, error text or replaced encoder carries over from one to the next.
class TestHtmlTexturePacker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameImageIsOneEntry();
    void formatDoesNotChangeTheKey();
    void oversizedPicturesAreScaled();
    void keysAndDataUrlsCheckedByPython();
    // QtTest pairs this with smallerFileIsChosen through the _data suffix: it is called first to
    // fill the table, and the test then runs once for each row.
    void smallerFileIsChosen_data();
    void smallerFileIsChosen();
    void failuresLeaveTheTable();
    void progressLinesAndWorkerThreads();
    void withoutCallbackNothingIsReported();
    void encoderExceptionReachesTheCaller();
};

void TestHtmlTexturePacker::sameImageIsOneEntry()
{
    RecordedProgress progress;
    HtmlTexturePacker packer(progress.state);
    const QImage image = patternImage(8, 6);
    const QString key = packer.pack(image);
    QVERIFY(!key.isEmpty());
    // The number of reports is remembered rather than fixed, because waiting for an encoder can
    // add a varying number of them.
    const std::size_t firstReports = progress.reports.size();
    QVERIFY(firstReports >= 3);

    // copy() gives the picture a pixel buffer of its own, so the match has to come from the
    // contents and not from shared image data.
    QCOMPARE(packer.pack(image.copy()), key);
    QCOMPARE(packer.textures.size(), 1);
    QCOMPARE(packer.knownTextures.size(), 1);
    // The second time only the duplicate check is reported: nothing is encoded.
    QCOMPARE(progress.reports.size(), firstReports + 1);
    QCOMPARE(progress.reports.back().text,
             progress.state.text + QStringLiteral("\nChecking for duplicate textures · 8 × 6 px"));

    // Swapped sides keep the pixel count at 48, yet the picture is a different one and needs its
    // own entry.
    QVERIFY(packer.pack(patternImage(6, 8)) != key);
    QCOMPARE(packer.textures.size(), 2);
    QVERIFY(packer.lastError.isEmpty());
}

void TestHtmlTexturePacker::formatDoesNotChangeTheKey()
{
    QImage argb(5, 3, QImage::Format_ARGB32);
    argb.fill(QColor(10, 20, 30, 255));
    // Partly and fully transparent pixels are included because both formats store colour without
    // premultiplying it by alpha. The conversion therefore keeps every channel exactly, even the
    // green under alpha 0.
    argb.setPixelColor(1, 1, QColor(200, 100, 50, 128));
    argb.setPixelColor(4, 2, QColor(0, 255, 0, 0));
    const QImage rgba = argb.convertToFormat(QImage::Format_RGBA8888);
    // Comparing the first pixel is enough: on a little-endian machine ARGB32 stores it as 30, 20,
    // 10, 255 and RGBA8888 as 10, 20, 30, 255.
    QVERIFY(std::memcmp(argb.constBits(), rgba.constBits(), 4) != 0); // the bytes really differ

    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    const QString key = packer.pack(argb);
    QCOMPARE(packer.pack(rgba), key);
    QCOMPARE(packer.textures.size(), 1);
    // The key is that of the RGBA8888 pixels, whichever format was handed in.
    QCOMPARE(key, htmlTextureKey(htmlTextureDigest(rgba)));
    QCOMPARE(key.size(), 77);
}

void TestHtmlTexturePacker::oversizedPicturesAreScaled()
{
    const QImage wide = patternImage(20000, 100);
    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    const QString key = packer.pack(wide);
    QVERIFY2(!key.isEmpty(), qPrintable(packer.lastError));

    // Repeats the packer's scaling. The key is derived from the scaled pixels, so the limit, the
    // aspect mode and the smoothing here must stay the same as in the packer, or the keys differ.
    const QImage scaled = wide.scaled(kHtmlTextureMaxSide, kHtmlTextureMaxSide, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(scaled.width(), 16383);
    // The exact height would be 100 * 16383 / 20000 = 81.9, so either way of rounding, 81 or 82,
    // passes.
    QVERIFY(qAbs(scaled.height() - 100.0 * 16383 / 20000) < 1.0);
    QCOMPARE(key, htmlTextureKey(htmlTextureDigest(scaled)));
    QVERIFY(!dataUrlBytes(packer.textures.value(key)).isEmpty());
    // An image exactly at the limit keeps its size.
    const QImage tall = patternImage(3, kHtmlTextureMaxSide);
    QCOMPARE(packer.pack(tall), htmlTextureKey(htmlTextureDigest(tall)));
}

void TestHtmlTexturePacker::keysAndDataUrlsCheckedByPython()
{
    // The directory and the files in it are removed when this object goes out of scope, which is
    // after the Python process has been waited for.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct Case {
        QString name;
        QImage image;
        QString expect; // the file that must win, or empty when either may
    };
    QImage onePixel(1, 1, QImage::Format_ARGB32);
    onePixel.fill(QColor(12, 34, 56, 78));
    const std::vector<Case> cases = {
        {QStringLiteral("pattern"), patternImage(64, 48), QStringLiteral("lossless")},
        {QStringLiteral("one pixel"), onePixel, QString()},
        {QStringLiteral("photo"), photoLikeImage(256, 256), QStringLiteral("lossy")},
        {QStringLiteral("wide"), patternImage(20000, 100), QStringLiteral("lossless")},
    };
    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    QJsonArray checks;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QString key = packer.pack(c.image);
        QVERIFY2(!key.isEmpty(), qPrintable(c.name));
        QImage stored = c.image;
        // Testing the width is enough for these cases, since the one oversized picture is too
        // wide. A case that is too tall would need the height tested as well.
        if (stored.width() > kHtmlTextureMaxSide)
            stored = stored.scaled(kHtmlTextureMaxSide, kHtmlTextureMaxSide, Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation);
        stored = stored.convertToFormat(QImage::Format_RGBA8888);
        const QString pixels = dir.filePath(QStringLiteral("pixels_%1.rgba").arg(i));
        QFile file(pixels);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written row by row with width * 4 bytes each, so the file holds bare pixels without any
        // row padding: the 64 × 48 pattern takes 256 bytes a row and 12288 in total.
        for (int y = 0; y < stored.height(); ++y)
            file.write(reinterpret_cast<const char *>(stored.constScanLine(y)), qint64(stored.width()) * 4);
        file.close();
        QJsonObject check{{QStringLiteral("key"), key},
                          {QStringLiteral("url"), packer.textures.value(key)},
                          {QStringLiteral("pixels"), pixels},
                          {QStringLiteral("width"), stored.width()},
                          {QStringLiteral("height"), stored.height()},
                          {QStringLiteral("lossyTolerance"), 3.0}};
        if (!c.expect.isEmpty())
            check.insert(QStringLiteral("expect"), c.expect);
        checks.append(check);
    }
    const QString list = dir.filePath(QStringLiteral("cases.json"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(checks).toJson());
    // Closing flushes the buffered text. The object is still in scope while Python runs, so its
    // destructor would come too late for that.
    file.close();

    QProcess process;
    process.start(python(), {QFINDTESTDATA("data/check_textures.py"), list});
    // This also returns false when the interpreter could not be started, not just after the limit
    // of two minutes.
    QVERIFY(process.waitForFinished(120000));
    // The exit code has a meaning only after a normal exit, so the status is tested first. The
    // script's output becomes the failure message.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             (process.readAllStandardOutput() + process.readAllStandardError()).constData());
}

void TestHtmlTexturePacker::smallerFileIsChosen_data()
{
    // Both sizes are in bytes and go to markerEncoder, where 0 stands for an encoder that fails.
    QTest::addColumn<int>("lossySize");
    QTest::addColumn<int>("losslessSize");
    QTest::addColumn<char>("chosen"); // 0: nothing
    QTest::newRow("lossy smaller") << 10 << 20 << 'y';
    QTest::newRow("lossless smaller") << 20 << 10 << 'l';
    // The lossy file has to be strictly smaller to win, so a tie at 16 bytes goes to lossless.
    QTest::newRow("equal sizes keep lossless") << 16 << 16 << 'l';
    // A failed encoder's 0 must not count as the smaller size, although 0 is less than 12.
    QTest::newRow("only lossless") << 0 << 12 << 'l';
    QTest::newRow("only lossy") << 12 << 0 << 'y';
    QTest::newRow("both fail") << 0 << 0 << char(0);
}

void TestHtmlTexturePacker::smallerFileIsChosen()
{
    QFETCH(int, lossySize);
    QFETCH(int, losslessSize);
    QFETCH(char, chosen);
    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    packer.encodeLossy = markerEncoder(std::size_t(lossySize), 'y');
    packer.encodeLossless = markerEncoder(std::size_t(losslessSize), 'l');
    const QImage image = patternImage(4, 4);
    const QString key = packer.pack(image);
    if (!chosen) {
        QVERIFY(key.isEmpty());
        QCOMPARE(packer.lastError, QStringLiteral("WebP texture encoding failed."));
        return;
    }
    // The key depends on the picture alone, so it is the same whichever file was stored.
    QCOMPARE(key, htmlTextureKey(htmlTextureDigest(image)));
    const QByteArray stored = dataUrlBytes(packer.textures.value(key));
    // Length and filling together identify the winner: the first row expects ten 'y' bytes, the
    // second ten 'l' bytes.
    QCOMPARE(stored, QByteArray(chosen == 'y' ? lossySize : losslessSize, chosen));
    QVERIFY(packer.lastError.isEmpty());
}

void TestHtmlTexturePacker::failuresLeaveTheTable()
{
    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    const QString first = packer.pack(patternImage(4, 4));
    QVERIFY(!first.isEmpty());

    QCOMPARE(packer.pack(QImage()), QString());
    QCOMPARE(packer.lastError, QStringLiteral("Could not read an exported texture."));

    packer.encodeLossy = markerEncoder(0, 'y');
    packer.encodeLossless = markerEncoder(0, 'l');
    // This must differ from the picture already packed. An equal one would be answered by the
    // duplicate check and never reach the failing encoders.
    const QImage failing = patternImage(7, 5);
    QCOMPARE(packer.pack(failing), QString());
    QCOMPARE(packer.lastError, QStringLiteral("WebP texture encoding failed."));
    // The failed picture is in neither table, so the table still holds just the first picture.
    QCOMPARE(packer.textures.size(), 1);
    QCOMPARE(packer.knownTextures.size(), 1);

    // A later picture is still packed, and the failure text stays for the export to find.
    packer.encodeLossy = encodeWebpLossy;
    packer.encodeLossless = encodeWebpLossless;
    // Packing the same picture again shows that the failure was not remembered against it.
    const QString later = packer.pack(failing);
    QVERIFY(!later.isEmpty());
    QCOMPARE(packer.textures.size(), 2);
    QCOMPARE(packer.lastError, QStringLiteral("WebP texture encoding failed."));
}

void TestHtmlTexturePacker::progressLinesAndWorkerThreads()
{
    RecordedProgress progress;
    HtmlTexturePacker packer(progress.state);
    QThread *const gui = QThread::currentThread();
    std::vector<QThread *> encoderThreads;
    // Wraps an encoder so that it notes the thread it runs on and takes longer. The encoder is
    // captured by value because the parameter is gone once the wrapper is returned, while the
    // thread list is shared by reference.
    const auto slowed = [&](HtmlWebpEncoder encoder) {
        return [&encoderThreads, encoder](const QImage &image, std::uint8_t **output) {
            encoderThreads.push_back(QThread::currentThread());
            // The delay keeps the encoder busy long enough for the waiting caller to report, which
            // the "Compressing" lines in the expected list below depend on.
            QThread::msleep(350);
            return encoder(image, output);
        };
    };
    packer.encodeLossy = slowed(encodeWebpLossy);
    packer.encodeLossless = slowed(encodeWebpLossless);
    QVERIFY(!packer.pack(patternImage(20, 10)).isEmpty());

    QCOMPARE(encoderThreads.size(), 2u);
    QVERIFY(encoderThreads[0] != gui && encoderThreads[1] != gui);
    const QString step = progress.state.text;
    QStringList lines;
    for (const Report &report : progress.reports) {
        QCOMPARE(report.percent, 41); // the packer never moves the bar
        QVERIFY(report.text.startsWith(step + QLatin1Char('\n')));
        lines.append(report.text.mid(step.size() + 1));
    }
    // How often a waiting line repeats depends on timing. Dropping repeats keeps the first
    // occurrence of each line, so the order can still be compared.
    lines.removeDuplicates();
    QCOMPARE(lines, (QStringList{QStringLiteral("Checking for duplicate textures · 20 × 10 px"),
                                 QStringLiteral("WebP compression · Quality 90 · 0 unique textures complete"),
                                 QStringLiteral("Compressing WebP · 20 × 10 px"),
                                 QStringLiteral("Lossless WebP compression and file size comparison · 20 × 10 px"),
                                 QStringLiteral("Compressing lossless WebP and comparing file sizes · 20 × 10 px")}));
    QCOMPARE(progress.state.text, step);
    QCOMPARE(progress.state.percent, 41);

    QVERIFY(!packer.pack(patternImage(10, 20)).isEmpty());
    // The counter now says 1 because it shows the pictures finished before the current one. The
    // search matches the end of the text, since the step text comes first.
    QVERIFY(std::any_of(progress.reports.begin(), progress.reports.end(), [&](const Report &r) {
        return r.text.endsWith(QStringLiteral("WebP compression · Quality 90 · 1 unique textures complete"));
    }));
}

void TestHtmlTexturePacker::withoutCallbackNothingIsReported()
{
    HtmlExportProgress progress; // no callback
    HtmlTexturePacker packer(progress);
    std::vector<QThread *> encoderThreads;
    packer.encodeLossy = [&](const QImage &image, std::uint8_t **output) {
        encoderThreads.push_back(QThread::currentThread());
        return encodeWebpLossy(image, output);
    };
    packer.encodeLossless = [&](const QImage &image, std::uint8_t **output) {
        encoderThreads.push_back(QThread::currentThread());
        return encodeWebpLossless(image, output);
    };
    QVERIFY(!packer.pack(patternImage(9, 9)).isEmpty());
    // With no callback there is nobody to keep informed, and both encoders run on the calling
    // thread, lossy first.
    QCOMPARE(encoderThreads, (std::vector<QThread *>{QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(progress.text, QString());
}

void TestHtmlTexturePacker::encoderExceptionReachesTheCaller()
{
    // Both ways of running the encoders are covered: directly on the calling thread without a
    // callback, and on a worker thread with one, where the exception has to be carried across to
    // the caller. An exception leaving a thread uncaught would end the program.
    for (const bool withCallback : {false, true}) {
        RecordedProgress progress;
        if (!withCallback)
            progress.state.callback = nullptr;
        HtmlTexturePacker packer(progress.state);
        packer.encodeLossless = [](const QImage &, std::uint8_t **) -> std::size_t {
            throw std::runtime_error("encoder broke");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, packer.pack(patternImage(3, 3)));
        // The lossy encoder is the regular one, yet its result must not be stored when the
        // lossless one throws.
        QCOMPARE(packer.textures.size(), 0);
    }
}

// A core application is enough, since painting shapes on a QImage needs no display. The moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestHtmlTexturePacker)
#include "tst_html_texture_packer.moc"
