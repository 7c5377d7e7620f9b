// The scripted guide operations on a real tab under Xvfb: control keys, pointer targets,
// check boxes and typed fields reaching the settings, eased zooms and pans of the view,
// and the waiting and key primitives they share.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/GuideTabScript.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

struct PreviewState : D3D11PreviewWidget {
    static double zoom(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_zoom); }
    static QPointF offset(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_offset); }
};

std::unique_ptr<GuideTab> makeTab()
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    tab->previewWidget->setFixedSize(900, 700);
    tab->applySettings(GuideSettings(), true);
    return tab;
}

QWidget *controlNamed(GuideTab &tab, const QString &name)
{
    const QHash<QString, QWidget *> controls = {
        {"titleEdit", tab.titleEdit},
        {"realWidthSpin", tab.realWidthSpin},
        {"realHeightSpin", tab.realHeightSpin},
        {"pixelWidthSpin", tab.pixelWidthSpin},
        {"pixelHeightSpin", tab.pixelHeightSpin},
        {"colSpin", tab.colSpin},
        {"rowSpin", tab.rowSpin},
        {"projectorWidthSpin", tab.projectorWidthSpin},
        {"projectorHeightSpin", tab.projectorHeightSpin},
        {"verticalProjectionCheck", tab.verticalProjectionCheck},
        {"projectorCountXSpin", tab.projectorCountXSpin},
        {"projectorCountYSpin", tab.projectorCountYSpin},
        {"throwDistanceSpin", tab.throwDistanceSpin},
        {"throwRatioSpin", tab.throwRatioSpin},
        {"showProjectorsCheck", tab.showProjectorsCheck},
        {"autoLayoutCheck", tab.autoLayoutCheck},
        {"realPixelCheck", tab.realPixelCheck},
    };
    return controls.value(name, nullptr);
}

QVariant fieldValue(const GuideSettings &s, const QString &field)
{
    if (field == QLatin1String("explain"))
        return s.explain;
    if (field == QLatin1String("real_width"))
        return s.real_width;
    if (field == QLatin1String("real_height"))
        return s.real_height;
    if (field == QLatin1String("projector_count_y"))
        return s.projector_count_y;
    if (field == QLatin1String("projector_count"))
        return s.projector_count;
    if (field == QLatin1String("projector_throw_ratio"))
        return s.projector_throw_ratio;
    if (field == QLatin1String("projector_vertical_projection"))
        return s.projector_vertical_projection;
    if (field == QLatin1String("projector_auto_layout_enabled"))
        return s.projector_auto_layout_enabled;
    if (field == QLatin1String("display_projector_info"))
        return s.display_projector_info;
    return QVariant();
}

// Records every distinct value a probe takes while events are processed: a scripted
// operation processes events after each of its steps.
class StepSampler {
public:
    explicit StepSampler(std::function<QPointF()> probe)
        : read(std::move(probe))
        , last(read())
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const QPointF now = read();
            if (now != last) {
                values.append(now);
                last = now;
            }
        });
        timer.start();
    }
    QList<QPointF> values;

private:
    std::function<QPointF()> read;
    QPointF last;
    QTimer timer;
};

// Counts key presses and releases reaching an object.
class KeyCounter : public QObject {
public:
    int presses = 0;
    int releases = 0;
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
            keys.append(static_cast<QKeyEvent *>(event)->key());
        } else if (event->type() == QEvent::KeyRelease) {
            ++releases;
        }
        return false;
    }
};

} // namespace

class TestGuideTabScript : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void controlForKey_data();
    void controlForKey();
    void pointerTargets_data();
    void pointerTargets();
    void pointerTargetOutsideTheTab();
    void setCheckbox_data();
    void setCheckbox();
    void typeField_data();
    void typeField();
    void typeFieldClampsTheKeyDelay();
    void frameView();
    void wheelView_data();
    void wheelView();
    void dragView_data();
    void dragView();
    void waitKeepsEventsRunning_data();
    void waitKeepsEventsRunning();
    void keyClick();
};

void TestGuideTabScript::controlForKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");

    QTest::newRow("snake case") << "Pixel_Width" << "pixelWidthSpin";
    QTest::newRow("words") << "image width" << "pixelWidthSpin";
    QTest::newRow("hyphen, padding, capitals") << "  REAL-width " << "realWidthSpin";
    QTest::newRow("physical height") << "physicalHeight" << "realHeightSpin";
    QTest::newRow("title") << "Title" << "titleEdit";
    QTest::newRow("explain") << "explain" << "titleEdit";
    QTest::newRow("col") << "col" << "colSpin";
    QTest::newRow("rows") << "rows" << "rowSpin";
    QTest::newRow("output height") << "output_height" << "projectorHeightSpin";
    QTest::newRow("projector cols") << "projector-cols" << "projectorCountXSpin";
    QTest::newRow("projector rows") << "projectorRows" << "projectorCountYSpin";
    QTest::newRow("vertical projection") << "projector_vertical_projection" << "verticalProjectionCheck";
    QTest::newRow("throw distance") << "throw distance" << "throwDistanceSpin";
    QTest::newRow("throw ratio") << "projectorThrowRatio" << "throwRatioSpin";
    QTest::newRow("display projector info") << "display_projector_info" << "showProjectorsCheck";
    QTest::newRow("auto layout") << "autoLayout" << "autoLayoutCheck";
    QTest::newRow("effective resolution") << "Effective Resolution" << "realPixelCheck";
    QTest::newRow("real pixel") << "projectorRealPixel" << "realPixelCheck";
    QTest::newRow("trailing digit") << "pixel width2" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("other separators are kept") << "pixel.width" << "";
    QTest::newRow("field of no script") << "zoom" << "";
}

void TestGuideTabScript::controlForKey()
{
    QFETCH(QString, key);
    QFETCH(QString, control);

    auto tab = makeTab();
    QWidget *expected = control.isEmpty() ? nullptr : controlNamed(*tab, control);
    QVERIFY(control.isEmpty() || expected);
    QCOMPARE(tab->guideControlForKey(key), expected);
    if (!expected) {
        QVERIFY(tab->guideControlPoint(tab.get(), key).isNull());
        QVERIFY(tab->guideFieldPoint(tab.get(), key).isNull());
        QVERIFY(!tab->typeGuideField(key, QStringLiteral("1"), 0));
        QVERIFY(!tab->setGuideCheckbox(key, true));
    }
}

void TestGuideTabScript::pointerTargets_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("checkBox");

    QTest::newRow("check box") << "autoLayout" << true;
    QTest::newRow("spin box") << "rows" << false;
    QTest::newRow("line edit") << "title" << false;
}

void TestGuideTabScript::pointerTargets()
{
    QFETCH(QString, key);
    QFETCH(bool, checkBox);

    auto tab = makeTab();
    tab->resize(1400, 900);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QWidget *control = tab->guideControlForKey(key);
    QVERIFY(control);

    const QPoint local = checkBox ? QPoint(10, control->height() / 2) : control->rect().center();
    QCOMPARE(tab->guideControlPoint(tab.get(), key), control->mapTo(tab.get(), local));
    if (checkBox)
        QVERIFY(tab->guideControlPoint(tab.get(), key) != control->mapTo(tab.get(), control->rect().center()));

    QLineEdit *edit = qobject_cast<QLineEdit *>(control) ? qobject_cast<QLineEdit *>(control)
                                                          : control->findChild<QLineEdit *>();
    if (checkBox) {
        QVERIFY(!edit);
        QVERIFY(tab->guideFieldPoint(tab.get(), key).isNull());
    } else {
        QVERIFY(edit);
        QCOMPARE(tab->guideFieldPoint(tab.get(), key), edit->mapTo(tab.get(), edit->rect().center()));
    }
    QVERIFY(tab->guideControlPoint(nullptr, key).isNull());
    QVERIFY(tab->guideFieldPoint(nullptr, key).isNull());
}

void TestGuideTabScript::pointerTargetOutsideTheTab()
{
    // The runner's overlay may be a window of its own.
    auto tab = makeTab();
    tab->move(40, 60);
    tab->resize(1400, 900);
    tab->show();
    QWidget other;
    other.setGeometry(300, 200, 400, 300);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    QWidget *control = tab->guideControlForKey(QStringLiteral("rows"));
    const QPoint expected = other.mapFromGlobal(control->mapToGlobal(control->rect().center()));
    QCOMPARE(tab->guideControlPoint(&other, QStringLiteral("rows")), expected);
}

void TestGuideTabScript::setCheckbox_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("initial");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("clicks");

    QTest::newRow("already in that state") << "autoLayout" << false << false << "projector_auto_layout_enabled" << 0;
    QTest::newRow("checks") << "vertical projection" << false << true << "projector_vertical_projection" << 1;
    QTest::newRow("unchecks") << "showProjectors" << true << false << "display_projector_info" << 1;
}

void TestGuideTabScript::setCheckbox()
{
    QFETCH(QString, key);
    QFETCH(bool, initial);
    QFETCH(bool, checked);
    QFETCH(QString, field);
    QFETCH(int, clicks);

    auto tab = makeTab();
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    auto *box = qobject_cast<QCheckBox *>(tab->guideControlForKey(key));
    QVERIFY(box);
    {
        const QSignalBlocker block(box);
        box->setChecked(initial);
    }
    // A control changed without a handler: the operation still copies the panel.
    {
        const QSignalBlocker block(tab->realWidthSpin);
        tab->realWidthSpin->setValue(4321);
    }
    int clicked = 0;
    QObject::connect(box, &QCheckBox::clicked, [&clicked] { ++clicked; });
    int guideChanged = 0;
    tab->setGuideChangedCallback([&guideChanged] { ++guideChanged; });

    QVERIFY(tab->setGuideCheckbox(key, checked));
    QCOMPARE(clicked, clicks);
    QCOMPARE(box->isChecked(), checked);
    QCOMPARE(fieldValue(tab->guideSettings, field), QVariant(checked));
    QCOMPARE(tab->guideSettings.real_width, 4321);
    QVERIFY(!box->hasFocus());
    // The preview update was requested and ran inside the wait.
    QTRY_VERIFY(!tab->previewDirty);
    QVERIFY(guideChanged > 0);
}

void TestGuideTabScript::typeField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QList<int>>("keys");

    const QList<int> three = {0, 0, 0, Qt::Key_Return};
    QTest::newRow("real width") << "real width" << "5000" << "real_width" << QVariant(5000)
                                << QList<int>{0, 0, 0, 0, Qt::Key_Return};
    QTest::newRow("real height") << "physical_height" << "750" << "real_height" << QVariant(750)
                                 << QList<int>{0, 0, 0, Qt::Key_Return};
    QTest::newRow("projector columns") << "projectorColumns" << "3" << "projector_count" << QVariant(3)
                                       << QList<int>{0, Qt::Key_Return};
    QTest::newRow("decimal spin box") << "throw ratio" << "1.3" << "projector_throw_ratio" << QVariant(1.3) << three;
    QTest::newRow("title") << "title" << "Hall B" << "explain" << QVariant(QStringLiteral("Hall B"))
                           << QList<int>{0, 0, 0, 0, 0, 0, Qt::Key_Return};
    QTest::newRow("title outside Latin-1") << "title" << QStringLiteral("무대") << "explain"
                                           << QVariant(QStringLiteral("무대")) << QList<int>{0, 0, Qt::Key_Return};
    QTest::newRow("empty text clears") << "title" << "" << "explain" << QVariant(QString())
                                       << QList<int>{Qt::Key_Backspace, Qt::Key_Return};
    // An empty spin box is no value: it falls back to the one it had.
    QTest::newRow("empty spin box keeps its value") << "real height" << "" << "real_height" << QVariant(1234)
                                                    << QList<int>{Qt::Key_Backspace, Qt::Key_Return};
}

void TestGuideTabScript::typeField()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(QList<int>, keys);

    auto tab = makeTab();
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->titleEdit->setText(QStringLiteral("Old title"));
    {
        const QSignalBlocker block(tab->realHeightSpin);
        tab->realHeightSpin->setValue(1234);
    }
    tab->syncSettingsFromControls(false);

    QWidget *control = tab->guideControlForKey(key);
    QLineEdit *edit = qobject_cast<QLineEdit *>(control) ? qobject_cast<QLineEdit *>(control)
                                                          : control->findChild<QLineEdit *>();
    QVERIFY(edit);
    KeyCounter counter;
    edit->installEventFilter(&counter);

    QVERIFY(tab->typeGuideField(key, text, 0));
    QCOMPARE(counter.keys, keys);
    QCOMPARE(counter.releases, keys.size());
    const QVariant value = fieldValue(tab->guideSettings, field);
    if (expected.typeId() == QMetaType::Double)
        QCOMPARE(value.toDouble(), expected.toDouble());
    else
        QCOMPARE(value, expected);
    QVERIFY(!edit->hasFocus());
    QVERIFY(!control->hasFocus());
}

void TestGuideTabScript::typeFieldClampsTheKeyDelay()
{
    auto tab = makeTab();
    // Waits after the selection, after the key and after the update: three of 500 ms, not
    // three of 2000.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(tab->typeGuideField(QStringLiteral("projector rows"), QStringLiteral("3"), 2000));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 1500 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(tab->guideSettings.projector_count_y, 3);
}

void TestGuideTabScript::frameView()
{
    auto tab = makeTab();
    tab->guideSettings.zoom = 3.0;
    tab->guideSettings.viewport_offset_x = 120;
    tab->guideSettings.viewport_offset_y = -40;
    {
        const QSignalBlocker block(tab->pixelWidthSpin);
        tab->pixelWidthSpin->setValue(4000);
    }
    tab->previewDirty = true;

    QVERIFY(tab->frameGuideView(0));
    QVERIFY(!tab->previewDirty);
    QCOMPARE(tab->previewLogicalSize.width(), 4000);
    QCOMPARE(tab->guideSettings.zoom, tab->fitZoom());
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), tab->fitZoom());
    QCOMPARE(PreviewState::offset(*tab->previewWidget), QPointF(0, 0));
}

void TestGuideTabScript::wheelView_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("changes");
    QTest::addColumn<double>("maximum");

    QTest::newRow("three notches in four steps") << 1.0 << 3 << 4 << 40 << true << 1.404928 << 4 << 50.0;
    QTest::newRow("two notches out") << 2.0 << -2 << 3 << 30 << true << 2.0 / 1.2544 << 3 << 50.0;
    QTest::newRow("steps below one are one") << 1.0 << 2 << 0 << 10 << true << 1.2544 << 1 << 50.0;
    QTest::newRow("steps above 240 are 240") << 1.0 << 1 << 1000 << 100 << true << 1.12 << 240 << 50.0;
    QTest::newRow("from below the minimum") << 0.05 << 1 << 2 << 10 << true << 0.112 << 2 << 50.0;
    QTest::newRow("out at the minimum") << 0.1 << -3 << 5 << 10 << true << 0.1 << 0 << 50.0;
    QTest::newRow("past the maximum") << 1.0 << 40 << 2 << 10 << true << std::pow(1.12, 40) << 2
                                      << std::round(2.0 * std::pow(1.12, 40) * 100.0) / 100.0; // two decimals
    QTest::newRow("zero notches") << 1.5 << 0 << 4 << 10 << false << 1.5 << 0 << 50.0;
    QTest::newRow("target not finite") << 1.5 << 100000 << 4 << 10 << false << 1.5 << 0 << 50.0;
}

void TestGuideTabScript::wheelView()
{
    QFETCH(double, start);
    QFETCH(int, notches);
    QFETCH(int, steps);
    QFETCH(int, duration);
    QFETCH(bool, result);
    QFETCH(double, target);
    QFETCH(int, changes);
    QFETCH(double, maximum);

    auto tab = makeTab();
    tab->guideSettings.zoom = start;
    {
        const QSignalBlocker block(tab->zoomSpin);
        tab->zoomSpin->setValue(start);
    }
    // The preview is current: the zoom is not read back from the hidden box.
    QVERIFY(!tab->previewDirty);

    StepSampler sampler([&tab] { return QPointF(tab->guideSettings.zoom, 0); });
    QCOMPARE(tab->wheelGuideView(notches, steps, duration), result);
    QCOMPARE(tab->guideSettings.zoom, target);
    QCOMPARE(sampler.values.size(), changes);
    QCOMPARE(tab->zoomSpin->maximum(), maximum);
    QCOMPARE(tab->zoomSettleTimer->isActive(), result);
    if (changes > 0)
        QCOMPARE(PreviewState::zoom(*tab->previewWidget), target);

    // Equal zoom ratios per unit of eased time.
    const int n = std::clamp(steps, 1, 240);
    const double from = std::max(start, 0.1);
    for (int i = 0; i < sampler.values.size() && changes == n; ++i) {
        const double t = double(i + 1) / n;
        const double e = t * t * (3 - 2 * t);
        QCOMPARE(sampler.values[i].x(), from * std::pow(target / from, e));
    }
}

void TestGuideTabScript::dragView_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<QPointF>>("offsets");

    // The view starts at offset (10, 20).
    QTest::newRow("smoothstep of quarters") << QPoint(100, 0) << 4 << true
                                            << QList<QPointF>{{26, 20}, {60, 20}, {94, 20}, {110, 20}};
    QTest::newRow("halves away from zero") << QPoint(-100, 40) << 4 << true
                                           << QList<QPointF>{{-6, 26}, {-40, 40}, {-74, 54}, {-90, 60}};
    QTest::newRow("unchanged steps are skipped") << QPoint(3, 0) << 4 << true
                                                 << QList<QPointF>{{12, 20}, {13, 20}};
    QTest::newRow("no limit far outside the view") << QPoint(100000, -50000) << 1 << true
                                                   << QList<QPointF>{{100010, -49980}};
    QTest::newRow("steps below one are one") << QPoint(-7, 9) << -3 << true << QList<QPointF>{{3, 29}};
    QTest::newRow("zero delta") << QPoint(0, 0) << 4 << false << QList<QPointF>{};
}

void TestGuideTabScript::dragView()
{
    QFETCH(QPoint, delta);
    QFETCH(int, steps);
    QFETCH(bool, result);
    QFETCH(QList<QPointF>, offsets);

    auto tab = makeTab();
    tab->guideSettings.viewport_offset_x = 10;
    tab->guideSettings.viewport_offset_y = 20;
    tab->applyViewport(false);
    const double zoom = tab->guideSettings.zoom;

    StepSampler sampler(
        [&tab] { return QPointF(tab->guideSettings.viewport_offset_x, tab->guideSettings.viewport_offset_y); });
    QCOMPARE(tab->dragGuideView(delta, steps, 20), result);
    QCOMPARE(sampler.values, offsets);
    const QPointF end = offsets.isEmpty() ? QPointF(10, 20) : offsets.last();
    QCOMPARE(QPointF(tab->guideSettings.viewport_offset_x, tab->guideSettings.viewport_offset_y), end);
    QCOMPARE(PreviewState::offset(*tab->previewWidget), end);
    QCOMPARE(tab->guideSettings.zoom, zoom);
}

void TestGuideTabScript::waitKeepsEventsRunning_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("negative") << -5;
    QTest::newRow("zero") << 0;
    QTest::newRow("shorter than a slice") << 5;
    QTest::newRow("several slices") << 200;
}

void TestGuideTabScript::waitKeepsEventsRunning()
{
    QFETCH(int, ms);
    bool posted = false;
    QTimer::singleShot(0, [&posted] { posted = true; });
    int ticks = 0;
    QTimer repeating;
    repeating.setInterval(5);
    QObject::connect(&repeating, &QTimer::timeout, [&ticks] { ++ticks; });
    repeating.start();

    const qint64 elapsed = waitWithEvents(ms);
    QVERIFY(posted);
    QVERIFY2(elapsed >= std::max(ms, 0), qPrintable(QString::number(elapsed)));
    if (ms >= 60)
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestGuideTabScript::keyClick()
{
    sendKeyClick(nullptr, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));

    QLineEdit edit;
    KeyCounter counter;
    edit.installEventFilter(&counter);
    sendKeyClick(&edit, 0, Qt::NoModifier, QStringLiteral("x"));
    sendKeyClick(&edit, 0, Qt::NoModifier, QStringLiteral("y"));
    QCOMPARE(edit.text(), QStringLiteral("xy"));
    sendKeyClick(&edit, Qt::Key_Backspace, Qt::NoModifier, QString());
    QCOMPARE(edit.text(), QStringLiteral("x"));
    QCOMPARE(counter.presses, 3);
    QCOMPARE(counter.releases, 3);
}

QTEST_MAIN(TestGuideTabScript)
#include "tst_guidetab_script.moc"
