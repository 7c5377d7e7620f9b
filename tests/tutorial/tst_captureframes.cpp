// The picture rules of recordings: even frame sizes, the bit-rate clamp, the dark-margin
// crop of window grabs, the size of the pointer arrow and the arrow as painted.
#include <QtTest>

#include "tutorial/CaptureFrame.h"

#include <QImage>
#include <QPainter>

namespace {

// width x height of the colour, with the rectangle `lit` painted in `litColour`.
QImage frameWithLitArea(const QSize &size, const QRect &lit, QColor background = Qt::black,
                        QColor litColour = QColor(180, 60, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(lit, litColour);
    return image;
}

} // namespace

class TestCaptureFrames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void evenFrameSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1921 x 1081") << QSize(1921, 1081) << QSize(1920, 1080);
        QTest::newRow("1 x 1") << QSize(1, 1) << QSize(2, 2);
        QTest::newRow("odd both") << QSize(161, 97) << QSize(160, 96);
        QTest::newRow("even kept") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("3 x 2") << QSize(3, 2) << QSize(2, 2);
        QTest::newRow("zero") << QSize(0, 0) << QSize(2, 2);
    }

    void evenFrameSizes()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, expected);
        QCOMPARE(evenCaptureSize(size), expected);
    }

    void bitRateClamp_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("bitRate");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << qint64(31'104'000);
        QTest::newRow("640 x 480 raised") << QSize(640, 480) << qint64(8'000'000);
        QTest::newRow("3840 x 2160 capped") << QSize(3840, 2160) << qint64(50'000'000);
        QTest::newRow("just under the floor") << QSize(730, 730) << qint64(8'000'000);
        QTest::newRow("just over the floor") << QSize(732, 730) << qint64(8'015'400);
        QTest::newRow("16384 x 16384 without overflow") << QSize(16384, 16384) << qint64(50'000'000);
        QTest::newRow("2 x 2") << QSize(2, 2) << qint64(8'000'000);
    }

    void bitRateClamp()
    {
        QFETCH(QSize, size);
        QFETCH(qint64, bitRate);
        QCOMPARE(qint64(captureBitRate(size)), bitRate);
    }

    void darkMarginCrop_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("lit everywhere") << frameWithLitArea({100, 80}, {0, 0, 100, 80}) << QSize(100, 80);
        QTest::newRow("dark right and bottom strips")
            << frameWithLitArea({100, 80}, {0, 0, 70, 50}) << QSize(70, 50);
        QTest::newRow("odd lit size rounds down") << frameWithLitArea({100, 80}, {0, 0, 71, 51}) << QSize(70, 50);
        QTest::newRow("dark everywhere") << frameWithLitArea({100, 80}, {}) << QSize(2, 2);
        QTest::newRow("dark left part is kept") << frameWithLitArea({100, 80}, {60, 40, 40, 40}) << QSize(100, 80);
        QTest::newRow("below 16 px untouched") << frameWithLitArea({15, 80}, {}) << QSize(15, 80);
        QTest::newRow("16 px is cropped") << frameWithLitArea({16, 16}, {0, 0, 8, 8}) << QSize(8, 8);
        QTest::newRow("channel 8 counts as dark")
            << frameWithLitArea({64, 64}, {0, 0, 32, 64}, QColor(8, 8, 8)) << QSize(32, 64);
        QTest::newRow("channel 9 counts as lit")
            << frameWithLitArea({64, 64}, {0, 0, 32, 64}, QColor(0, 9, 0)) << QSize(64, 64);
        QImage single = frameWithLitArea({64, 64}, {0, 0, 20, 64});
        single.setPixelColor(41, 5, Qt::white);
        QTest::newRow("one lit pixel keeps a column of 64") << single << QSize(42, 64);

        // 400 rows: a column needs 4 lit pixels to count.
        QImage tall = frameWithLitArea({64, 400}, {0, 0, 40, 400});
        for (int y = 0; y < 3; ++y)
            tall.setPixelColor(51, y, Qt::white);
        QTest::newRow("3 of 400 is not enough") << tall << QSize(40, 400);
        tall.setPixelColor(51, 3, Qt::white);
        QTest::newRow("4 of 400 keeps the column") << tall << QSize(52, 400);

        // Rows count over the kept columns only: 300 of them here, so 3 lit pixels are needed.
        QImage wide = frameWithLitArea({400, 400}, {0, 0, 300, 300});
        for (int x = 310; x < 313; ++x)
            wide.setPixelColor(x, 350, Qt::white);
        QTest::newRow("lit pixels beyond the kept columns do not count") << wide << QSize(300, 300);
        wide.setPixelColor(0, 360, Qt::white);
        wide.setPixelColor(1, 360, Qt::white);
        QTest::newRow("2 of 300 is not enough") << wide << QSize(300, 300);
        wide.setPixelColor(2, 360, Qt::white);
        QTest::newRow("3 of 300 keeps the row") << wide << QSize(300, 360);
    }

    void darkMarginCrop()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, expected);
        const QImage cropped = cropDarkRightBottomMargins(image);
        QCOMPARE(cropped.size(), expected);
        // The top-left part is kept as it was.
        const QSize common = cropped.size().boundedTo(QSize(8, 8));
        QCOMPARE(cropped.copy(QRect(QPoint(), common)), image.copy(QRect(QPoint(), common)));
        QVERIFY(cropDarkRightBottomMargins(QImage()).isNull());
    }

    void arrowScale_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QSize>("widgetSize");
        QTest::addColumn<double>("scale");
        QTest::newRow("device pixel ratio 1") << QSize(800, 600) << QSize(800, 600) << 0.45;
        QTest::newRow("ratio 1.5") << QSize(1200, 900) << QSize(800, 600) << 0.675;
        QTest::newRow("ratio 2 capped") << QSize(1600, 1200) << QSize(800, 600) << 0.72;
        QTest::newRow("half raised") << QSize(400, 300) << QSize(800, 600) << 0.38;
        QTest::newRow("stretched sideways") << QSize(1600, 600) << QSize(800, 600) << 0.675;
    }

    void arrowScale()
    {
        QFETCH(QSize, imageSize);
        QFETCH(QSize, widgetSize);
        QFETCH(double, scale);
        QVERIFY(qAbs(pointerArrowScale(imageSize, widgetSize) - scale) < 1e-9);
    }

    void arrowOutline()
    {
        const QPolygonF outline = pointerArrowPolygon(QPointF(100, 50), 0.5);
        const QPolygonF expected{{100, 50},    {100, 67},   {104.75, 62.5}, {108.25, 70.5},
                                 {111.25, 69.25}, {107.6, 61.3}, {114.25, 61.3}};
        QCOMPARE(outline.size(), expected.size());
        for (int i = 0; i < outline.size(); ++i) {
            QVERIFY2(qAbs(outline.at(i).x() - expected.at(i).x()) < 1e-9 && qAbs(outline.at(i).y() - expected.at(i).y()) < 1e-9,
                     qPrintable(QString::number(i)));
        }
    }

    void paintedArrow_data()
    {
        QTest::addColumn<QPoint>("offset");  // from the tip, in pixels, at scale 2
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("head inside") << QPoint(8, 40) << false << "white";
        QTest::newRow("tail inside") << QPoint(33, 66) << false << "white";
        QTest::newRow("dark outline left of the shaft") << QPoint(-2, 34) << false << "dark";
        QTest::newRow("outside the arrow") << QPoint(40, 10) << false << "background";
        QTest::newRow("no ring when released") << QPoint(24, 2) << false << "background";
        QTest::newRow("green ring when pressed") << QPoint(24, 2) << true << "green";
    }

    void paintedArrow()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, pressed);
        QFETCH(QString, expected);
        const QColor background(90, 90, 160);
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(background);
        const QPoint tip(60, 40);
        paintPointerArrow(image, tip, 2.0, pressed);
        const QColor seen = image.pixelColor(tip + offset);
        const QString text = QStringLiteral("(%1, %2, %3)").arg(seen.red()).arg(seen.green()).arg(seen.blue());
        if (expected == "white")
            QVERIFY2(seen.red() > 225 && seen.green() > 225 && seen.blue() > 225, qPrintable(text));
        else if (expected == "dark")
            QVERIFY2(seen.red() < 60 && seen.green() < 60 && seen.blue() < 60, qPrintable(text));
        else if (expected == "green")
            QVERIFY2(seen.green() > 180 && seen.red() < 80 && seen.blue() < 140, qPrintable(text));
        else
            QCOMPARE(seen, background);
    }
};

QTEST_MAIN(TestCaptureFrames)
#include "tst_captureframes.moc"
