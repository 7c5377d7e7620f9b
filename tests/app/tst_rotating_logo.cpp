// The start page's turning logo drawn on the GPU and read back as pixels, its angle steps
// and its timer.
#include <QtTest>

#include "app/RotatingLogoWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QPainter>

namespace {

const QColor kGreen(25, 132, 66);

// Only the top-left quarter is opaque, so every quarter turn puts it somewhere else.
QImage quarterLogo()
{
    QImage image(100, 100, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 50, QColor(200, 10, 10, 255));
    return image;
}

QImage wideLogo()
{
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255));
    return image;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

// The logo square is 360 x 360 in the middle of the 510 x 510 widget: 75 .. 435.
struct Probe {
    QPoint at;
    bool logo;
};

} // namespace

Q_DECLARE_METATYPE(Probe)

class TestRotatingLogo : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<Probe>>("probes");
        const QPoint topLeft(165, 165), topRight(345, 165), bottomRight(345, 345), bottomLeft(165, 345);
        QTest::newRow("unturned") << quarterLogo() << 0
                                  << QList<Probe>{{topLeft, true}, {topRight, false}, {bottomRight, false},
                                                  {bottomLeft, false}, {QPoint(20, 20), false}};
        // 150 ticks of 0.6 degrees: a quarter turn clockwise on screen.
        QTest::newRow("quarter turn") << quarterLogo() << 150
                                      << QList<Probe>{{topLeft, false}, {topRight, true}, {bottomRight, false},
                                                      {bottomLeft, false}};
        QTest::newRow("half turn") << quarterLogo() << 300
                                   << QList<Probe>{{topLeft, false}, {bottomRight, true}};
        // A wide image is stretched to the square; beyond the square is background.
        QTest::newRow("stretched") << wideLogo() << 0
                                   << QList<Probe>{{QPoint(80, 80), true}, {QPoint(430, 430), true},
                                                   {QPoint(255, 60), false}, {QPoint(60, 255), false}};
    }
    void frames()
    {
        QFETCH(QImage, image);
        QFETCH(int, ticks);
        QFETCH(QList<Probe>, probes);

        D3DRotatingLogoWidget logo(image);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QCOMPARE(logo.size(), QSize(510, 510));
        for (int i = 0; i < ticks; ++i)
            logo.advance();
        QCOMPARE(logo.swapChainSize(), QSize(510, 510) * logo.devicePixelRatio());
        const QImage frame = logo.grabFramebuffer();
        QCOMPARE(frame.size(), QSize(510, 510) * logo.devicePixelRatio());
        const QColor background = logo.palette().color(QPalette::Window);
        for (const Probe &probe : probes) {
            const QColor pixel = frame.pixelColor(probe.at * logo.devicePixelRatio());
            const QColor expected = probe.logo ? kGreen : background;
            QVERIFY2(near(pixel, expected), qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                                           .arg(probe.at.x())
                                                           .arg(probe.at.y())
                                                           .arg(pixel.name(), expected.name())));
        }
    }

    void angleWrapsAround()
    {
        D3DRotatingLogoWidget logo(QImage{});
        for (int i = 0; i < 600; ++i) {
            logo.advance();
            QVERIFY(logo.angle() >= 0.0 && logo.angle() < 360.0);
        }
        QVERIFY(logo.angle() < 1e-6 || logo.angle() > 360.0 - 1e-6);
    }

    // A logo that could not be loaded draws nothing, and the widget keeps trying quietly.
    void missingLogoDrawsNothing()
    {
        D3DRotatingLogoWidget logo(QImage{});
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        logo.advance();
        const QImage frame = logo.grabFramebuffer();
        QVERIFY(!near(frame.pixelColor(255, 255), kGreen));
        QCOMPARE(logo.swapChainSize(), QSize(0, 0));
    }

    void turnsOnlyWhileShown()
    {
        D3DRotatingLogoWidget logo(quarterLogo());
        QVERIFY(!logo.isAnimating());
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QVERIFY(logo.isAnimating());
        QTRY_VERIFY(logo.angle() > 1.0);
        logo.hide();
        QVERIFY(!logo.isAnimating());
        const double stopped = logo.angle();
        QTest::qWait(100);
        QCOMPARE(logo.angle(), stopped);
        logo.show();
        QVERIFY(logo.isAnimating());
        QVERIFY(logo.angle() >= stopped && logo.angle() < stopped + 1.0);
    }
};

QTEST_MAIN(TestRotatingLogo)
#include "tst_rotating_logo.moc"
