// The tutorial pointer on real host widgets: the clamp area, the arc of a move and its side,
// the jump of short moves, blocking moves and clicks with their waits, drags that keep
// reporting their end point, and what a disabled or hidden pointer still does.
#include <QtTest>

#include "tutorial/TutorialPointer.h"

#include <QPushButton>
#include <QWidget>

namespace {

struct Report {
    QPoint position;
    bool pressed;
};

// A pointer on a host of the size, recording every report and every wait.
struct PointerFixture {
    explicit PointerFixture(const QSize &hostSize) : pointer(&host)
    {
        host.resize(hostSize);
        pointer.setCallbacks([this](const QPoint &p, bool pressed) { reports.append({p, pressed}); },
                             [this] { ++hiddenCalls; });
    }
    TutorialPointer::Wait recordingWait()
    {
        return [this](int ms) { waits.append(ms); };
    }
    QWidget host;
    TutorialPointer pointer;
    QList<Report> reports;
    QList<int> waits;
    int hiddenCalls = 0;
};

} // namespace

class TestTutorialPointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clampArea_data()
    {
        QTest::addColumn<QSize>("hostSize");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside stays") << QSize(400, 300) << QPoint(100, 120) << QPoint(100, 120);
        QTest::newRow("top-left corner") << QSize(400, 300) << QPoint(-40, 3) << QPoint(18, 18);
        QTest::newRow("bottom-right keeps the arrow's room") << QSize(400, 300) << QPoint(5000, 5000)
                                                             << QPoint(345, 245);
        QTest::newRow("last column and row allowed") << QSize(400, 300) << QPoint(345, 245) << QPoint(345, 245);
        QTest::newRow("73 px host: one point left") << QSize(73, 73) << QPoint(60, 2) << QPoint(18, 18);
        QTest::newRow("72 px wide host: the centre") << QSize(72, 300) << QPoint(5, 5) << QPoint(35, 149);
        QTest::newRow("72 px high host: the centre") << QSize(300, 72) << QPoint(100, 30) << QPoint(149, 35);
    }

    void clampArea()
    {
        QFETCH(QSize, hostSize);
        QFETCH(QPoint, point);
        QFETCH(QPoint, expected);
        PointerFixture f(hostSize);
        QCOMPARE(f.pointer.clampToHost(point), expected);
        // Every reported position goes through the same clamp.
        f.pointer.setEnabled(true);
        f.pointer.setPosition(point, false);
        QCOMPARE(f.pointer.position, expected);
        QCOMPARE(f.reports.size(), 1);
        QCOMPARE(f.reports.last().position, expected);
    }

    void withoutHostNothingIsClamped()
    {
        TutorialPointer pointer(nullptr);
        QCOMPARE(pointer.clampToHost(QPoint(-5, 9000)), QPoint(-5, 9000));
        QCOMPARE(pointer.widgetPoint(nullptr), QPoint());
        QPushButton button;
        QVERIFY(!pointer.clickWidget(&button, 10, 10, QPoint(), {}));
    }

    void widgetPoints()
    {
        PointerFixture f(QSize(600, 400));
        auto *child = new QWidget(&f.host);
        child->setGeometry(100, 50, 81, 41);
        QCOMPARE(f.pointer.widgetPoint(child), QPoint(140, 70));
        QCOMPARE(f.pointer.widgetPoint(nullptr), QPoint(299, 199));
        auto *corner = new QWidget(&f.host);
        corner->setGeometry(580, 380, 20, 20);
        QCOMPARE(f.pointer.widgetPoint(corner), QPoint(545, 345));

        // A widget of another window is mapped through global coordinates.
        f.host.move(200, 100);
        QWidget other;
        other.setGeometry(260, 180, 100, 100);
        f.host.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        const QPoint expected = f.pointer.clampToHost(f.host.mapFromGlobal(other.mapToGlobal(other.rect().center())));
        QCOMPARE(f.pointer.widgetPoint(&other), expected);
    }

    void arcOfAMove_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<double>("offsetX");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<QPoint>("middle");
        // 400 x 0.055 = 22 px; 50 x 0.055 = 2.75, raised to 4 px.
        QTest::newRow("400 px right, even parity") << QPoint(20, 100) << QPoint(420, 100) << 0.0 << 22.0
                                                   << QPoint(220, 122);
        QTest::newRow("400 px right, odd parity") << QPoint(21, 100) << QPoint(421, 100) << 0.0 << -22.0
                                                  << QPoint(221, 78);
        QTest::newRow("400 px down") << QPoint(100, 20) << QPoint(100, 420) << -22.0 << 0.0 << QPoint(78, 220);
        QTest::newRow("50 px right") << QPoint(20, 100) << QPoint(70, 100) << 0.0 << 4.0 << QPoint(45, 104);
        QTest::newRow("long diagonal capped") << QPoint(20, 20) << QPoint(620, 420) << -12.2034 << 18.3051
                                              << QPoint(308, 238);
        QTest::newRow("1 px has no bulge") << QPoint(20, 100) << QPoint(21, 100) << 0.0 << 0.0 << QPoint(21, 100);
        QTest::newRow("ends clamped first") << QPoint(-300, 100) << QPoint(68, 100) << 0.0 << 4.0 << QPoint(43, 104);
    }

    void arcOfAMove()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(double, offsetX);
        QFETCH(double, offsetY);
        QFETCH(QPoint, middle);
        PointerFixture f(QSize(700, 500));
        f.pointer.setEnabled(true);
        f.pointer.startMove(from, to, 400, false);
        QVERIFY(f.pointer.timer.isActive());
        QCOMPARE(f.pointer.timer.interval(), 16);
        QVERIFY(qAbs(f.pointer.arcOffsetX - offsetX) < 1e-3);
        QVERIFY(qAbs(f.pointer.arcOffsetY - offsetY) < 1e-3);
        QCOMPARE(f.pointer.animationPoint(0.0), f.pointer.clampToHost(from));
        QCOMPARE(f.pointer.animationPoint(0.5), middle);
        QCOMPARE(f.pointer.animationPoint(1.0), f.pointer.clampToHost(to));
        QCOMPARE(f.pointer.animationPoint(3.0), f.pointer.clampToHost(to));
        QCOMPARE(f.reports.first().position, f.pointer.clampToHost(from));
        f.pointer.stopAt(to, false);
        QVERIFY(!f.pointer.timer.isActive());
        QCOMPARE(f.pointer.arcOffsetX, 0.0);
        QCOMPARE(f.pointer.arcOffsetY, 0.0);
    }

    void shortMovesJumpLongOnesWait_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("1 px jumps") << QPoint(1, 0) << 300 << QList<int>{};
        QTest::newRow("1.4 px jumps") << QPoint(1, 1) << 300 << QList<int>{};
        QTest::newRow("2 px waits") << QPoint(2, 0) << 300 << QList<int>{300};
        QTest::newRow("duration 0 waits 1 ms") << QPoint(0, 40) << 0 << QList<int>{1};
        QTest::newRow("negative duration waits 1 ms") << QPoint(40, 0) << -20 << QList<int>{1};
    }

    void shortMovesJumpLongOnesWait()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, duration);
        QFETCH(QList<int>, waits);
        PointerFixture f(QSize(600, 400));
        f.pointer.setEnabled(true);
        f.pointer.setPosition(QPoint(100, 100), true);
        f.reports.clear();
        const QPoint target = QPoint(100, 100) + offset;
        f.pointer.moveTo(target, duration, QPoint(), f.recordingWait());
        QCOMPARE(f.waits, waits);
        QVERIFY(!f.pointer.timer.isActive());
        QCOMPARE(f.reports.last().position, target);
        QVERIFY(!f.reports.last().pressed);
        // A jump reports once; a move reports its start and then its exact end.
        QCOMPARE(f.reports.size(), waits.isEmpty() ? 1 : 2);
    }

    void moveAnimatesAlongTheArcAndEndsOnTheTarget()
    {
        PointerFixture f(QSize(700, 500));
        f.pointer.setEnabled(true);
        // Hidden: the move starts at the clamped fallback point.
        f.pointer.moveTo(QPoint(420, 100), 250, QPoint(-50, 100), {});
        QVERIFY(f.reports.size() >= 4);
        QCOMPARE(f.reports.first().position, QPoint(18, 100));
        QCOMPARE(f.reports.last().position, QPoint(420, 100));
        QVERIFY(!f.pointer.timer.isActive());
        // Start x 18 + end y 100 is even: the path bends downwards, up to 22 px.
        int deepest = 100;
        for (const Report &report : f.reports) {
            QVERIFY(report.position.x() >= 18 && report.position.x() <= 420);
            QVERIFY(report.position.y() >= 100 && report.position.y() <= 122);
            QVERIFY(!report.pressed);
            deepest = std::max(deepest, report.position.y());
        }
        QVERIFY2(deepest > 110, qPrintable(QString::number(deepest)));
        // Visible now: the next move starts where the pointer is.
        f.reports.clear();
        f.pointer.moveTo(QPoint(420, 300), 50, QPoint(18, 18), {});
        QCOMPARE(f.reports.first().position, QPoint(420, 100));
        QCOMPARE(f.reports.last().position, QPoint(420, 300));
    }

    void dragKeepsReportingItsEndUntilStopped()
    {
        PointerFixture f(QSize(600, 400));
        f.pointer.setEnabled(true);
        f.pointer.startMove(QPoint(50, 50), QPoint(300, 200), 40, true);
        QCOMPARE(f.reports.size(), 1);
        QVERIFY(f.reports.first().pressed);
        QTest::qWait(150);
        const qsizetype afterEnd = f.reports.size();
        QTest::qWait(120);
        QVERIFY2(f.reports.size() > afterEnd + 2, qPrintable(QString::number(f.reports.size() - afterEnd)));
        for (qsizetype i = afterEnd; i < f.reports.size(); ++i) {
            QCOMPARE(f.reports.at(i).position, QPoint(300, 200));
            QVERIFY(f.reports.at(i).pressed);
        }
        f.pointer.stopAt(QPoint(300, 200), false);
        const qsizetype stopped = f.reports.size();
        QVERIFY(!f.reports.last().pressed);
        QTest::qWait(60);
        QCOMPARE(f.reports.size(), stopped);
    }

    void clickShowsMovePressHoldRelease_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("expectedHold");
        QTest::newRow("hold 120") << 120 << 120;
        QTest::newRow("hold 0") << 0 << 0;
        QTest::newRow("negative hold") << -5 << 0;
    }

    void clickShowsMovePressHoldRelease()
    {
        QFETCH(int, holdMs);
        QFETCH(int, expectedHold);
        PointerFixture f(QSize(600, 400));
        auto *button = new QPushButton(QStringLiteral("Go"), &f.host);
        button->setGeometry(200, 100, 101, 31);
        f.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        f.pointer.setEnabled(true);
        QVERIFY(f.pointer.clickWidget(button, 200, holdMs, QPoint(20, 20), f.recordingWait()));
        QCOMPARE(f.waits, (QList<int>{200, expectedHold}));
        QCOMPARE(f.reports.size(), 4);
        QCOMPARE(f.reports.at(0).position, QPoint(20, 20));
        QCOMPARE(f.reports.at(1).position, QPoint(250, 115));
        QVERIFY(!f.reports.at(1).pressed);
        QCOMPARE(f.reports.at(2).position, QPoint(250, 115));
        QVERIFY(f.reports.at(2).pressed);
        QCOMPARE(f.reports.at(3).position, QPoint(250, 115));
        QVERIFY(!f.reports.at(3).pressed);
    }

    void clickRefusesWidgetsThatCannotBeShown_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("hidden") << true << false;
        QTest::newRow("disabled") << false << true;
    }

    void clickRefusesWidgetsThatCannotBeShown()
    {
        QFETCH(bool, hidden);
        QFETCH(bool, disabled);
        PointerFixture f(QSize(600, 400));
        auto *button = new QPushButton(QStringLiteral("Go"), &f.host);
        button->setGeometry(200, 100, 100, 30);
        f.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        button->setHidden(hidden);
        button->setDisabled(disabled);
        f.pointer.setEnabled(true);
        QVERIFY(!f.pointer.clickWidget(button, 100, 100, QPoint(20, 20), f.recordingWait()));
        QVERIFY(f.waits.isEmpty());
        QVERIFY(f.reports.isEmpty());
        QVERIFY(!f.pointer.clickWidget(nullptr, 100, 100, QPoint(20, 20), f.recordingWait()));
    }

    void disabledPointerStaysQuietButClicksStillWait()
    {
        PointerFixture f(QSize(600, 400));
        auto *button = new QPushButton(QStringLiteral("Go"), &f.host);
        button->setGeometry(200, 100, 100, 30);
        f.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));

        f.pointer.setPosition(QPoint(50, 50), false);
        f.pointer.startMove(QPoint(20, 20), QPoint(300, 300), 100, false);
        f.pointer.moveTo(QPoint(300, 300), 100, QPoint(20, 20), f.recordingWait());
        f.pointer.stopAt(QPoint(10, 10), true);
        QVERIFY(f.reports.isEmpty());
        QVERIFY(f.waits.isEmpty());
        QVERIFY(!f.pointer.timer.isActive());
        QVERIFY(!f.pointer.visible);

        QVERIFY(f.pointer.clickWidget(button, 80, 90, QPoint(20, 20), {}));
        QVERIFY(f.pointer.clickWidget(button, 80, 90, QPoint(20, 20), f.recordingWait()));
        QCOMPARE(f.waits, QList<int>{90});
        QVERIFY(f.reports.isEmpty());
    }

    void hidingAndDisablingCallHidden()
    {
        PointerFixture f(QSize(600, 400));
        f.pointer.hide();
        QCOMPARE(f.hiddenCalls, 1);

        f.pointer.setEnabled(true);
        QCOMPARE(f.hiddenCalls, 1);
        f.pointer.startMove(QPoint(20, 20), QPoint(300, 200), 500, true);
        QVERIFY(f.pointer.visible && f.pointer.pressed && f.pointer.timer.isActive());
        f.pointer.hide();
        QCOMPARE(f.hiddenCalls, 2);
        QVERIFY(!f.pointer.visible && !f.pointer.pressed && !f.pointer.timer.isActive());
        QVERIFY(f.pointer.enabled);

        f.pointer.startMove(QPoint(20, 20), QPoint(300, 200), 500, true);
        f.pointer.setEnabled(false);
        QCOMPARE(f.hiddenCalls, 3);
        QVERIFY(!f.pointer.visible && !f.pointer.pressed && !f.pointer.timer.isActive());
        // A hidden pointer's timer does nothing even if it fires.
        f.reports.clear();
        f.pointer.tick();
        QVERIFY(f.reports.isEmpty());
    }

    void pointerSwitchedOffDuringAMoveStaysOff()
    {
        PointerFixture f(QSize(600, 400));
        f.pointer.setEnabled(true);
        f.pointer.moveTo(QPoint(400, 300), 200, QPoint(20, 20), [&f](int) { f.pointer.setEnabled(false); });
        QVERIFY(!f.pointer.visible);
        QVERIFY(f.reports.last().position != QPoint(400, 300));
        QCOMPARE(f.hiddenCalls, 1);
    }
};

QTEST_MAIN(TestTutorialPointer)
#include "tst_tutorialpointer.moc"
