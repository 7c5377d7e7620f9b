// The start page's turning logo: its frames read back as pixels, on screen too, its angle
// steps and its timer, which runs only while the logo is shown.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/RotatingLogoWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QFile>

#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTabWidget>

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

// What the screen shows where the widget is: the logo has a native window of its own, which
// a grab of the main window's alone may leave out.
QImage screenOf(const QWidget &widget)
{
    const QImage shot = widget.screen()->grabWindow(0).toImage();
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0)) - widget.screen()->geometry().topLeft();
    return shot.copy(QRect(origin * shot.devicePixelRatio(), widget.size() * shot.devicePixelRatio()));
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
        const QImage frame = logo.frame();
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
        const QImage frame = logo.frame();
        QVERIFY(near(frame.pixelColor(QPoint(255, 255) * frame.devicePixelRatio()),
                     logo.palette().color(QPalette::Window)));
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

    // The ticks reach the screen: after them it shows the frame of the new angle, and no
    // part of the logo from before is left standing.
    void screenShowsTheTurnedLogo()
    {
        const QImage image(QStringLiteral(":/assets/logo2000.png"));
        QVERIFY(!image.isNull());
        D3DRotatingLogoWidget logo(image);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        const auto onScreen = [&] { return screenOf(logo); };
        const auto differingShare = [](const QImage &a, const QImage &b) {
            int differing = 0, all = 0;
            for (int y = 0; y < a.height(); y += 2) {
                for (int x = 0; x < a.width(); x += 2, ++all)
                    differing += near(a.pixelColor(x, y), b.pixelColor(x, y)) ? 0 : 1;
            }
            return double(differing) / std::max(all, 1);
        };
        QTRY_VERIFY(differingShare(onScreen(), logo.frame()) < 0.02);
        const QImage before = onScreen();
        // Only these ticks turn it: 40 ticks are 24 degrees.
        auto *timer = logo.findChild<QTimer *>();
        QVERIFY(timer);
        timer->stop();
        const double start = logo.angle();
        for (int i = 0; i < 40; ++i)
            logo.advance();
        QTRY_VERIFY2(differingShare(onScreen(), logo.frame()) < 0.002,
                     qPrintable(QString::number(differingShare(onScreen(), logo.frame()))));
        QVERIFY(logo.angle() > start);
        QVERIFY(differingShare(onScreen(), before) > 0.02);
    }

    // A new user's path: a guide tab, the scale up and down while the start page is hidden,
    // the tab closed. The start page shows its green logo again, as the screen sees it.
    void startPageAfterScaleChangesAndAClosedTab()
    {
        MainWindow window;
        window.setProperty("skipStartupSample", true);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *logo = window.findChild<D3DRotatingLogoWidget *>();
        QVERIFY(logo);
        const auto logoOnScreen = [&] { return screenOf(*logo); };
        const auto greenShare = [&](const QImage &image) {
            int green = 0;
            for (int y = 0; y < image.height(); y += 3) {
                for (int x = 0; x < image.width(); x += 3)
                    green += near(image.pixelColor(x, y), kGreen) ? 1 : 0;
            }
            return double(green) / ((image.width() / 3) * (image.height() / 3));
        };
        QTRY_VERIFY(greenShare(logoOnScreen()) > 0.1);

        window.addGuideTab(nullptr, true, true, true);
        QTest::qWait(300);
        QVERIFY(!logo->isVisible());
        window.setUiScale(1.1, false, false);
        QTest::qWait(200);
        window.setUiScale(1.0, false, false);
        QTest::qWait(200);
        window.confirmTabDeletion = [](const QString &) { return true; };
        window.deleteTab(0);
        QTRY_VERIFY(logo->isVisible());
        QTest::qWait(300);
        QTRY_VERIFY2(greenShare(logoOnScreen()) > 0.1, qPrintable(QString::number(greenShare(logoOnScreen()))));
    }
};

QTEST_MAIN(TestRotatingLogo)
#include "tst_rotating_logo.moc"
