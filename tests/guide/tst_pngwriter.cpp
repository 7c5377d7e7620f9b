// The parallel PNG writer against Qt's own: the same pixels, colour type and resolution come
// back from Qt's reader and from pngcheck, for every handled format, odd sizes and pictures
// of many bands; other formats go through Qt's writer byte for byte; a cancel writes no
// whole file.
#include <QtTest>

#include "guide/PngWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Gradients, noise and translucent pixels, so every filter gets its turn.
QImage picture(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            const int alpha = (x / 7 + y / 5) % 4 == 0 ? 90 + (x % 100) : 255;
            image.setPixel(x, y, qRgba((x * 3 + noise) & 255, (y * 5) & 255, ((x ^ y) + noise) & 255, alpha));
        }
    }
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(2835);
    return image.convertToFormat(format);
}

QByteArray written(const QImage &image, bool *ok = nullptr, QString *reason = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool result = writePng(image, &buffer, reason);
    if (ok)
        *ok = result;
    return buffer.data();
}

QByteArray byQt(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "PNG").write(image);
    return buffer.data();
}

QString pngcheck(const QByteArray &png, const QString &folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    if (tool.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(QStringLiteral("check.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return QStringLiteral("(not written)");
    file.close();
    QProcess process;
    process.start(tool, {QStringLiteral("-v"), path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestPngWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void samePictureAsQtWrites_data();
    void samePictureAsQtWrites();
    void otherFormatsGoThroughQt();
    void cancelStopsTheWrite();
};

void TestPngWriter::samePictureAsQtWrites_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("colourType"); // as pngcheck names it
    const int premultiplied = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("1 x 1 premultiplied") << QSize(1, 1) << premultiplied << "32-bit RGB+alpha";
    QTest::newRow("3 x 5 premultiplied") << QSize(3, 5) << premultiplied << "32-bit RGB+alpha";
    QTest::newRow("many bands, premultiplied") << QSize(1001, 777) << premultiplied << "32-bit RGB+alpha";
    QTest::newRow("ARGB32") << QSize(257, 130) << int(QImage::Format_ARGB32) << "32-bit RGB+alpha";
    QTest::newRow("RGBA8888") << QSize(130, 257) << int(QImage::Format_RGBA8888) << "32-bit RGB+alpha";
    QTest::newRow("RGBA8888 premultiplied") << QSize(64, 64) << int(QImage::Format_RGBA8888_Premultiplied)
                                            << "32-bit RGB+alpha";
    QTest::newRow("RGB32, many bands") << QSize(1500, 900) << int(QImage::Format_RGB32) << "24-bit RGB";
    QTest::newRow("RGBX8888") << QSize(33, 17) << int(QImage::Format_RGBX8888) << "24-bit RGB";
    QTest::newRow("RGB888") << QSize(31, 19) << int(QImage::Format_RGB888) << "24-bit RGB";
}

void TestPngWriter::samePictureAsQtWrites()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(QString, colourType);
    const QImage image = picture(size, QImage::Format(format));
    bool ok = false;
    const QByteArray ours = written(image, &ok);
    QVERIFY(ok);
    const QImage back = QImage::fromData(ours, "PNG");
    const QImage reference = QImage::fromData(byQt(image), "PNG");
    QVERIFY(!back.isNull());
    QCOMPARE(back.format(), reference.format());
    QCOMPARE(back, reference);
    QCOMPARE(back.dotsPerMeterX(), 3780);
    QCOMPARE(back.dotsPerMeterY(), 2835);

    QTemporaryDir dir;
    const QString report = pngcheck(ours, dir.path());
    if (report.isEmpty())
        QSKIP("pngcheck is not installed");
    QVERIFY2(report.contains(QStringLiteral("No errors detected")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("%1 x %2 image, %3").arg(size.width()).arg(size.height()).arg(colourType)),
             qPrintable(report));
}

void TestPngWriter::otherFormatsGoThroughQt()
{
    for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_Mono}) {
        const QImage image = picture(QSize(40, 30), format);
        bool ok = false;
        QCOMPARE(written(image, &ok), byQt(image));
        QVERIFY(ok);
    }
    // A picture with text keys keeps Qt's chunks for them.
    QImage described = picture(QSize(20, 10), QImage::Format_ARGB32);
    described.setText(QStringLiteral("Title"), QStringLiteral("Stage"));
    QCOMPARE(written(described), byQt(described));
}

void TestPngWriter::cancelStopsTheWrite()
{
    const QImage image = picture(QSize(1200, 1200), QImage::Format_ARGB32_Premultiplied);
    const std::atomic<bool> cancelled{true};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    QVERIFY(!writePng(image, &buffer, &reason, &cancelled));
    QCOMPARE(reason, QStringLiteral("cancelled"));
    QVERIFY(QImage::fromData(buffer.data(), "PNG").isNull());

    // Rows are reported in order up to the whole picture.
    QList<int> rows;
    buffer.buffer().clear();
    buffer.seek(0);
    QVERIFY(writePng(image, &buffer, nullptr, nullptr, [&rows](int done) { rows.append(done); }));
    QVERIFY(rows.size() > 1);
    QCOMPARE(rows.last(), 1200);
    QVERIFY(std::is_sorted(rows.cbegin(), rows.cend()));
}

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
