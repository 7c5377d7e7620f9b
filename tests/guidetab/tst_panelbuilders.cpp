/*
 * Checks the helpers that build the side panels: layouts, group boxes, the scroll panel with its
 * fitted width, and the title widget. The wheel tests build a real, shown panel and pass events
 * straight to forwardWheelToScrollArea, which looks for a scroll area under the cursor first and
 * then around the given object. They compare the scroll bar before and after and, where a spin box
 * is present, make sure that its value did not move. Windows must be exposed before positions are
 * mapped.
 */
#include "guidetab/PanelBuilders.h"
#include "guidetab/TabTitleWidget.h"

#include <QtTest>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A shown panel of fixed height whose content is much taller, with a spin box
// inside it that would take the wheel itself.
struct PanelFixture {
    // Owns all widgets of the fixture. The panel and spin box pointers below refer to its
    // descendants and are deleted with it.
    QWidget window;
    ScrollPanel panel;
    QSpinBox *spin = nullptr;

    PanelFixture()
    {
        auto *layout = new QVBoxLayout(&window);
        panel = createScrollPanel(&window, 8, 8);
        layout->addWidget(panel.area);
        // Created without a parent; adding it to the panel layout hands it over to the content
        // widget.
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        panel.layout->addWidget(spin);
        // Forty labels are far taller than the 300 pixel window, so the panel is certain to have
        // something to scroll.
        for (int i = 0; i < 40; ++i)
            panel.layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
        window.resize(300, 300);
        window.move(50, 50);
        window.show();
    }

    QScrollBar *bar() const { return panel.area->verticalScrollBar(); }
};

// The local position is left at (0, 0) and says nothing about the target, so the code under test
// has to find it from the global position.
QWheelEvent wheelAt(const QPoint &global, QPoint pixelDelta, QPoint angleDelta)
{
    return QWheelEvent(QPointF(0, 0), QPointF(global), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

} // namespace

class TestPanelBuilders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("spacing");
        QTest::newRow("form") << "form" << 6;
        QTest::newRow("grid") << "grid" << 4;
        QTest::newRow("vbox") << "vbox" << 6;
    }

    void layouts()
    {
        QFETCH(QString, kind);
        QFETCH(int, spacing);
        // The three builders return different layout classes, so each result is cast to the common
        // base. The scoped pointer deletes the layout, which has no parent yet.
        QScopedPointer<QLayout> layout(kind == QLatin1String("form") ? static_cast<QLayout *>(createFormLayout(spacing))
                                       : kind == QLatin1String("grid") ? static_cast<QLayout *>(createGridLayout(spacing))
                                                                       : static_cast<QLayout *>(createVBoxLayout(spacing)));
        QVERIFY(!layout->parent());
        QCOMPARE(layout->contentsMargins(), QMargins(8, 8, 8, 8));
        QCOMPARE(layout->spacing(), spacing);
        QCOMPARE(layout->alignment(), Qt::AlignTop);
    }

    void groupBoxes()
    {
        QWidget parent;
        auto *layout = createVBoxLayout(6);
        QGroupBox *plain = createGroupBox(QStringLiteral("Grid"), layout, &parent);
        QCOMPARE(plain->title(), QStringLiteral("Grid"));
        QCOMPARE(plain->parentWidget(), &parent);
        QCOMPARE(plain->layout(), layout);
        QCOMPARE(plain->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(plain->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(!plain->property("tarvolentObjectPanel").isValid());
        QVERIFY(plain->styleSheet().isEmpty());
        // A null layout is allowed and leaves the box without one, to be filled later.
        QVERIFY(!createGroupBox(QStringLiteral("Empty"), nullptr, &parent)->layout());

        QGroupBox *object = createObjectPanelGroupBox(QStringLiteral("Image"), nullptr, &parent);
        QVERIFY(!object->layout());
        // The property marks object panels only; the plain box must not have it.
        QCOMPARE(object->property("tarvolentObjectPanel"), QVariant(true));
        QCOMPARE(object->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(object->styleSheet().contains(QLatin1String("border: 1px solid #35c27e;")));

        // The green frame is really drawn, and only on the object panel.
        plain->setGeometry(0, 0, 200, 80);
        object->setGeometry(0, 100, 200, 80);
        parent.resize(220, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Counts pixels of exactly the border colour. Converting to RGB32 drops the alpha channel,
        // so the comparison depends on the colour alone.
        auto greenPixels = [](QWidget *w) {
            const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += QColor(image.pixel(x, y)) == QColor(0x35, 0xc2, 0x7e) ? 1 : 0;
            return n;
        };
        // A one pixel border around 200 by 80 has about 560 pixels. The limit of 200 leaves room
        // for the title gap and blended corners.
        QVERIFY(greenPixels(object) > 200);
        QCOMPARE(greenPixels(plain), 0);
    }

    void scrollPanel()
    {
        QWidget parent;
        const ScrollPanel panel = createScrollPanel(&parent, 10, 8);
        QCOMPARE(panel.area->parentWidget(), &parent);
        QVERIFY(panel.area->widgetResizable());
        QCOMPARE(panel.area->frameShape(), QFrame::NoFrame);
        QCOMPARE(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The vertical bar is always shown, so the usable width stays the same whether or not the
        // content overflows.
        QCOMPARE(panel.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(panel.area->widget(), panel.content);
        QCOMPARE(panel.content->frameShape(), QFrame::NoFrame);
        QCOMPARE(panel.content->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(panel.content->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        QCOMPARE(panel.content->layout(), panel.layout);
        QCOMPARE(panel.layout->contentsMargins(), QMargins(10, 10, 10, 10));
        QCOMPARE(panel.layout->spacing(), 8);
        QCOMPARE(panel.layout->alignment(), Qt::AlignTop);
    }

    void fitWidth_data()
    {
        QTest::addColumn<int>("contentWidth");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("expected"); // -1: content width plus the allowance
        QTest::newRow("wide content, equal bounds") << 900 << 450 << 450 << 450;
        QTest::newRow("narrow content, equal bounds") << 50 << 450 << 450 << 450;
        // With the bounds reversed the minimum wins: the maximum of 200 is raised to 300, and wide
        // content ends there.
        QTest::newRow("bounds reversed") << 900 << 300 << 200 << 300;
        QTest::newRow("content within bounds") << 250 << 100 << 600 << -1;
    }

    void fitWidth()
    {
        QFETCH(int, contentWidth);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, expected);
        QWidget parent;
        const ScrollPanel panel = createScrollPanel(&parent, 8, 8);
        auto *filler = new QWidget;
        filler->setMinimumWidth(contentWidth);
        panel.layout->addWidget(filler);
        panel.fitWidth(minimum, maximum);

        const int extent = std::max(panel.area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel.area), 16);
        // The part of the width that content cannot use. With a 16 pixel bar and no frame it is 16
        // + 0 + 12 = 28, so an area of 450 leaves 422 for the content.
        const int allowance = extent + 2 * panel.area->frameWidth() + 12;
        // Size hints depend on the style, so this row computes its expectation from the content
        // after the fit instead of using a fixed number.
        if (expected < 0)
            expected = std::max(panel.content->sizeHint().width(), panel.content->minimumSizeHint().width()) + allowance;
        QCOMPARE(panel.area->minimumWidth(), expected);
        QCOMPARE(panel.area->maximumWidth(), expected);
        QCOMPARE(panel.content->minimumWidth(), expected - allowance);
        QCOMPARE(panel.area->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(panel.area->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        // A default panel has no widgets, and the call must return without using its pointers.
        ScrollPanel().fitWidth(100, 200); // nothing to fit
    }

    void wheelScrollsThePanelUnderTheCursor_data()
    {
        QTest::addColumn<QPoint>("pixelDelta");
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("singleStep");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        // One notch is 120, so the move is 1 * 3 lines * 20 = 60 and the bar goes from 100 to 160.
        QTest::newRow("one notch down") << QPoint() << QPoint(0, -120) << 3 << 20 << 100 << 160;
        QTest::newRow("one notch up") << QPoint() << QPoint(0, 120) << 3 << 20 << 100 << 40;
        // 30 / 120 * 1 * 1 = 0.25 would round to no movement, so any turn moves at least one unit:
        // 100 becomes 99.
        QTest::newRow("small turn still steps") << QPoint() << QPoint(0, 30) << 1 << 1 << 100 << 99;
        // The pixel delta is used as it is, giving 100 + 45 = 145; the angle delta would have
        // given 160.
        QTest::newRow("pixel delta wins") << QPoint(0, -45) << QPoint(0, -120) << 3 << 20 << 100 << 145;
        // Ten notches ask for 600 upward from 100, and the bar stops at 0.
        QTest::newRow("stops at the top") << QPoint() << QPoint(0, 1200) << 3 << 20 << 100 << 0;
        // The end of the range depends on the laid out content, so -1 stands for the bar's
        // maximum.
        QTest::newRow("stops at the bottom") << QPoint() << QPoint(0, -12000) << 3 << 20 << 100 << -1;
    }

    void wheelScrollsThePanelUnderTheCursor()
    {
        QFETCH(QPoint, pixelDelta);
        QFETCH(QPoint, angleDelta);
        QFETCH(int, lines);
        QFETCH(int, singleStep);
        QFETCH(int, start);
        QFETCH(int, expected);
        PanelFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // This setting belongs to the whole application and outlives the test, so each test that
        // computes a distance from it sets it first.
        QApplication::setWheelScrollLines(lines);
        f.bar()->setSingleStep(singleStep);
        // The first window of the run may still be laying out on a loaded machine.
        QTRY_VERIFY(f.bar()->maximum() > 300);
        f.bar()->setValue(start);
        QTRY_VERIFY(f.spin->isVisible() || f.bar()->value() == start);

        // Over a label inside the panel: the cursor finds the scroll area.
        QWidget *target = f.panel.content->childAt(f.panel.content->mapFrom(f.panel.area->viewport(), QPoint(100, 100)));
        QVERIFY(target);
        const QPoint global = target->mapToGlobal(target->rect().center());
        QWheelEvent event = wheelAt(global, pixelDelta, angleDelta);
        // With no object given, the cursor position alone must lead to the panel.
        QVERIFY(forwardWheelToScrollArea(nullptr, &event));
        QCOMPARE(f.bar()->value(), expected < 0 ? f.bar()->maximum() : expected);
        QCOMPARE(f.spin->value(), 50);
    }

    void wheelOverASpinBoxScrollsInstead()
    {
        PanelFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QApplication::setWheelScrollLines(3);
        f.bar()->setValue(0);
        const QPoint global = f.spin->mapToGlobal(f.spin->rect().center());
        QWheelEvent event = wheelAt(global, QPoint(), QPoint(0, -120));
        // The spin box would normally change its value on this event; forwarding scrolls the panel
        // by three steps instead.
        QVERIFY(forwardWheelToScrollArea(f.spin, &event));
        QCOMPARE(f.bar()->value(), 3 * f.bar()->singleStep());
        QCOMPARE(f.spin->value(), 50);
    }

    void wheelFallsBackWhenTheCursorIsOverNothing()
    {
        PanelFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QApplication::setWheelScrollLines(3);
        f.bar()->setValue(0);
        // Lies outside every window of the test, so the lookup by position finds nothing and the
        // search starts from the spin box passed in.
        const QPoint nowhere(-5000, -5000);
        QWheelEvent event = wheelAt(nowhere, QPoint(), QPoint(0, -120));
        QVERIFY(forwardWheelToScrollArea(f.spin, &event));
        QCOMPARE(f.bar()->value(), 3 * f.bar()->singleStep());

        QObject notAWidget;
        // An object that is not a widget has no parent widgets to search, and a missing object or
        // event leaves nothing to work with. Each call reports false and the bar stays where it
        // was.
        QVERIFY(!forwardWheelToScrollArea(&notAWidget, &event));
        QVERIFY(!forwardWheelToScrollArea(nullptr, &event));
        QVERIFY(!forwardWheelToScrollArea(f.spin, nullptr));
        QCOMPARE(f.bar()->value(), 3 * f.bar()->singleStep());
    }

    void wheelOutsideAnyScrollAreaDoesNothing()
    {
        QLabel lonely(QStringLiteral("no panel here"));
        lonely.resize(200, 50);
        // Placed clear of the position used by the panel fixture, so no scroll area lies under the
        // cursor.
        lonely.move(600, 600);
        lonely.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lonely));
        QWheelEvent event = wheelAt(lonely.mapToGlobal(lonely.rect().center()), QPoint(), QPoint(0, -120));
        // False tells the caller that the event was not used, both by position and through the
        // label itself.
        QVERIFY(!forwardWheelToScrollArea(nullptr, &event));
        QVERIFY(!forwardWheelToScrollArea(&lonely, &event));
    }

    void tabTitleWidget()
    {
        TabTitleWidget title;
        QLineEdit *edit = title.lineEdit();
        QVERIFY(edit);
        QCOMPARE(edit->parentWidget(), &title);
        QCOMPARE(edit->placeholderText(), QStringLiteral("Title"));
        auto *layout = qobject_cast<QVBoxLayout *>(title.layout());
        QVERIFY(layout);
        // Default margins are all zero, so the edit fills the whole widget and lines up with its
        // edges.
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->count(), 1);
        QCOMPARE(layout->itemAt(0)->widget(), edit);
        title.setPlaceholderText(QStringLiteral("Guide title"));
        // The setter must reach the inner edit and replace the default text checked above.
        QCOMPARE(edit->placeholderText(), QStringLiteral("Guide title"));
    }
};

QTEST_MAIN(TestPanelBuilders)
#include "tst_panelbuilders.moc"
