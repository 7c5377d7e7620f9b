// The widget kit of the 3D View panel, read back as pixels and geometry from real widgets
// under Xvfb: legends, object icons, spin-box arrows, caption rows, collapsible sections,
// the field flash and the text-focus guard; and the default names and pictures of new
// 3D objects.
#include <QtTest>

#include "guide/DrawingFont.h"

#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewWidgets.h"
#include "guidetab/GuideSpinBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// With only DrawChildren set, render() leaves out the widget's window background, so pixels the
// widget does not paint itself keep the black fill. The margin checks in legendsAt300Pixels depend
// on that black.
QImage renderWidget(QWidget &widget, const QSize &size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The first and last columns from `from` on, below the bar, that carry light grey label text.
QPair<int, int> labelInkColumns(const QImage &image, int from = 0)
{
    // Starting values that no pixel can produce: an image without label ink returns {width, -1},
    // so a missing label fails the range checks instead of passing as column 0.
    int left = image.width(), right = -1;
    for (int y = 22; y < image.height(); ++y) {
        for (int x = from; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey means bright enough to stand off the black fill and nearly equal channels,
            // which keeps coloured pixels out of the count.
            if (c.red() > 90 && qAbs(c.red() - c.green()) < 20 && qAbs(c.red() - c.blue()) < 20) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// Compares channel by channel with the tolerance included, and ignores alpha; callers that care
// about coverage test it first, as opaqueColours does.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Which of the colours the fully covered pixels show; a pixel near none of them is listed
// as itself. Crossing antialiased strokes round a little, hence the tolerance.
QList<QColor> opaqueColours(const QIcon &icon, const QList<QColor> &palette)
{
    const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    QList<QColor> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Partly covered edge pixels are skipped: their colour comes from antialiasing and
            // would add shades that are not pen colours.
            if (qAlpha(image.pixel(x, y)) != 255)
                continue;
            QColor colour = image.pixelColor(x, y);
            // With an empty palette nothing is replaced, so an opaque pixel is reported under its
            // own colour. The rows that expect a blank icon rely on this: one opaque pixel makes
            // the list differ from the empty one.
            for (const QColor &known : palette)
                if (near(colour, known, 10))
                    colour = known;
            if (!found.contains(colour))
                found.append(colour);
        }
    }
    return found;
}

// initStyleOption() is protected in Qt's spin boxes, so a subclass is needed to hand the test the
// same option the box gives its style.
class SpinOption : public QDoubleSpinBox {
public:
    QStyleOptionSpinBox option() const
    {
        QStyleOptionSpinBox o;
        initStyleOption(&o);
        return o;
    }
};

} // namespace

// A slot with a matching _data slot runs once per row. QCOMPARE and QVERIFY return from the slot
// on failure, so the top-level widgets live on the stack or in a smart pointer and take their
// children with them on an early return.
class TestThreeDViewWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void legendsAt300Pixels_data()
    {
        QTest::addColumn<bool>("brightness");
        QTest::addColumn<QList<double>>("stops");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QString>("lastLabel");
        QTest::addColumn<int>("lastLabelSearchFrom"); // right of the label before it
        QTest::newRow("lux") << true << QList<double>{0.125, 0.5, 0.75}
                             << QList<QColor>{QColor(5, 38, 217), QColor(13, 217, 46), QColor(255, 224, 5)}
                             << QStringLiteral("400+ lux") << 240;
        QTest::newRow("pixel size") << false << QList<double>{0.1, 0.8}
                                    << QList<QColor>{QColor(10, 56, 255), QColor(255, 10, 5)}
                                    << QStringLiteral("10x+") << 250;
    }
    void legendsAt300Pixels()
    {
        QFETCH(bool, brightness);
        QFETCH(QList<double>, stops);
        QFETCH(QList<QColor>, colours);
        QFETCH(QString, lastLabel);
        QFETCH(int, lastLabelSearchFrom);
        // The two legend types share no common pointer type in a conditional expression, hence the
        // casts. Deleting through QWidget is fine because its destructor is virtual.
        std::unique_ptr<QWidget> legend(brightness ? static_cast<QWidget *>(new BrightnessLuxLegend)
                                                   : static_cast<QWidget *>(new HeatmapPixelSizeLegend));
        QCOMPARE(legend->minimumHeight(), 52);
        QCOMPARE(legend->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(legend->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(!legend->toolTip().isEmpty());

        const QImage image = renderWidget(*legend, QSize(300, 52));
        // The bar spans x 5..295 and y 3..21; its gradient passes through the stop colours.
        for (int i = 0; i < stops.size(); ++i) {
            // Maps a stop to a column of the 290-pixel bar: 0.125 gives 41.25 and so x 41, 0.5
            // gives 150, and 0.75 gives 222.5, which lround takes to 223. The tolerance of 14
            // below absorbs the colour shift from that rounding.
            const int x = int(std::lround(5 + 290 * stops.at(i)));
            QVERIFY2(near(image.pixelColor(x, 12), colours.at(i), 14),
                     qPrintable(QStringLiteral("stop %1 at x %2").arg(stops.at(i)).arg(x)));
        }
        // Columns 2 and 298 lie in the margins beside the bar, where the black fill has to
        // survive; a bar drawn over the full width would fail here.
        QCOMPARE(image.pixelColor(2, 12), QColor(Qt::black));
        QCOMPARE(image.pixelColor(298, 12), QColor(Qt::black));
        // The grey outline, half a pixel above the bar's top edge, greys the row above it.
        const QColor outline = image.pixelColor(150, 2);
        QVERIFY(outline.red() > 30 && qAbs(outline.red() - outline.green()) < 8 && qAbs(outline.red() - outline.blue()) < 8);

        // The last label, wider than the 5 pixels left of its stop, ends at the right edge;
        // the lux legend's first label stays inside the left edge.
        const auto [left, right] = labelInkColumns(image);
        // 299 is the last column of a 300-pixel image. The slack down to 295 allows for the blank
        // space a font may leave after its last glyph.
        QVERIFY2(right >= 295 && right <= 299, qPrintable(QString::number(right)));
        const int lastWidth = legend->fontMetrics().horizontalAdvance(lastLabel);
        // The search starts to the right of the previous label, otherwise its ink would be taken
        // for the start of the last one. The expected start is 300 minus the text's advance, with
        // a few pixels for glyph bearings and antialiasing.
        const int lastStart = labelInkColumns(image, lastLabelSearchFrom).first;
        QVERIFY2(lastStart >= 300 - lastWidth - 1 && lastStart <= 300 - lastWidth + 3,
                 qPrintable(QStringLiteral("starts at %1, %2 wide").arg(lastStart).arg(lastWidth)));
        if (brightness)
            QVERIFY2(left >= 0 && left <= 5, qPrintable(QString::number(left)));
        else
            QVERIFY2(left >= 20, qPrintable(QString::number(left))); // "1x" sits at 0.1, the yellow end has none
    }

    void narrowLegendKeepsLabelsInside()
    {
        BrightnessLuxLegend legend;
        // The 5-pixel margins on both sides add up to more than this width, so there is no room
        // for a bar. The result 0 also proves that a label was drawn, since an image without ink
        // would give 8.
        const QImage image = renderWidget(legend, QSize(8, 52));
        QCOMPARE(labelInkColumns(image).first, 0);
    }

    void objectIcons_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QList<QColor>>("colours");
        const QColor orange(238, 178, 70), green(0, 255, 0), blue(80, 190, 255), red(245, 45, 45);
        // Orange is the rule and the branches are the exceptions; index 7 is the one icon that
        // shows two colours. An icon added to the range needs a branch here if its pens differ.
        for (int icon = 0; icon <= 16; ++icon) {
            QList<QColor> expected{orange};
            if (icon == 9)
                expected = {green};
            else if (icon == 10)
                expected = {blue};
            else if (icon == 16)
                expected = {red};
            else if (icon == 7)
                expected = {orange, QColor(225, 230, 235)};
            QTest::addRow("%d", icon) << icon << expected;
        }
        // One index past each end of the range: the icon has to come back without a single opaque
        // pixel.
        QTest::newRow("17") << 17 << QList<QColor>{};
        QTest::newRow("-1") << -1 << QList<QColor>{};
    }
    void objectIcons()
    {
        QFETCH(int, icon);
        QFETCH(QList<QColor>, colours);
        // Fully covered pixels carry the pen colours and nothing else.
        QList<QColor> found = opaqueColours(createObjectIcon(icon), colours);
        // Colours are found in scan order, which depends on the drawing, so both lists are sorted
        // by RGB value and compared as sets.
        auto byRgb = [](const QColor &a, const QColor &b) { return a.rgb() < b.rgb(); };
        std::sort(found.begin(), found.end(), byRgb);
        std::sort(colours.begin(), colours.end(), byRgb);
        QCOMPARE(found, colours);

        QPushButton button;
        setObjectButtonIcon(&button, icon);
        QCOMPARE(button.iconSize(), QSize(20, 20));
        QCOMPARE(button.layoutDirection(), Qt::LeftToRight);
        // A null button has to be accepted, here with the out-of-range indexes too, because this
        // runs for each data row.
        setObjectButtonIcon(nullptr, icon);
    }

    void spinButtonRectangles_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("28") << 28;
        QTest::newRow("20") << 20;
        QTest::newRow("44") << 44;
    }
    void spinButtonRectangles()
    {
        QFETCH(int, height);
        SpinOption box;
        // 78 and 98 are the minimum and maximum width, so the resize to 96 below is not clamped.
        styleCompactSpinBox(&box, 78, 98);
        QVERIFY(dynamic_cast<VerticalSpinButtonStyle *>(box.style()));
        // setStyle() does not take ownership of a style, so parenting it to the box is what ties
        // its lifetime to the box.
        QCOMPARE(box.style()->parent(), &box);
        // resize() cannot go below a widget's minimum height, so the minimum is lifted to let the
        // 20-pixel row take effect.
        box.setMinimumHeight(0);
        box.resize(96, height);
        const QStyleOptionSpinBox option = box.option();
        QStyle *style = box.style();
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
        const QRect inner = option.rect.adjusted(frame, frame, -frame, -frame);
        // The button strip is a third of the inner height, held between 8 and 10 pixels. With a
        // 2-pixel frame, height 28 gives 24 / 3 = 8, height 20 gives 5 raised to 8, and height 44
        // gives 13 cut to 10.
        const int d = std::clamp(inner.height() / 3, 8, 10);
        const int h = std::max(inner.height() / 2, 1);
        const QRect up = style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &box);
        const QRect down = style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &box);
        const QRect edit = style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
        // QRect::right() is the last column inside the rectangle, so the + 1 makes a strip of
        // width d end exactly on it.
        QCOMPARE(up, QRect(inner.right() - d + 1, inner.top(), d, h));
        // The down button takes what the up button leaves, so an odd inner height loses no row: 25
        // would split into 12 and 13.
        QCOMPARE(down, QRect(inner.right() - d + 1, inner.top() + h, d, std::max(inner.height() - h, 1)));
        // The edit field starts one pixel in and is d + 2 narrower than the inner area, which
        // leaves one free column before the buttons.
        QCOMPARE(edit, QRect(inner.left() + 1, inner.top(), std::max(inner.width() - d - 2, 1), inner.height()));
        // Literal widths, so that a mistake shared by the formula above and the style would still
        // show. The 28 row needs a frame of at least 1 pixel: without one, 28 / 3 would give 9.
        QCOMPARE(up.width(), height == 20 ? 8 : height == 44 ? 10 : 8);

        // The arrows are drawn as filled triangles in the button text colour inside their strips.
        box.setValue(box.minimum() + box.singleStep());
        const QImage image = box.grab().toImage();
        const QColor ink = box.palette().color(QPalette::ButtonText);
        // One pixel close to the text colour is enough, because the exact triangle shape depends
        // on antialiasing.
        auto inked = [&](const QRect &r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (near(image.pixelColor(x, y), ink, 40))
                        return true;
            return false;
        };
        QVERIFY(inked(up));
        QVERIFY(inked(down));
    }

    void compactSpinBoxes()
    {
        QWidget parent;
        QDoubleSpinBox *box = createCompactDoubleSpinBox(&parent, 0.0004, 10.0006, 3, 0.25);
        QCOMPARE(box->parent(), &parent);
        // The decimals come after the range, which is rounded to them.
        QCOMPARE(box->minimum(), 0.0);
        // At three decimals 0.0004 becomes 0.000 and 10.0006 becomes 10.001. Rounded to the two
        // decimals a new QDoubleSpinBox starts with, the maximum would have been 10.00.
        QCOMPARE(box->maximum(), 10.001);
        QCOMPARE(box->singleStep(), 0.25);
        // Without keyboard tracking, valueChanged waits until the typed text is committed, so
        // half-typed numbers are not reported.
        QVERIFY(!box->keyboardTracking());
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QVERIFY(box->suffix().isEmpty());

        QDoubleSpinBox *length = createCompactDoubleSpinBox(&parent, 1, 100000, 0, 1);
        length->setValue(2500);
        // The spy is attached after setValue(2500), so it counts only signals sent by the
        // conversion.
        QSignalSpy changed(length, &QDoubleSpinBox::valueChanged);
        convertSpinBoxToMetres(length);
        // 2500 becomes 2.5 only if neither range nor decimals get in the way: the new maximum of
        // 100 would clamp a value that is still 2500, and zero decimals could not hold 2.5.
        QCOMPARE(length->value(), 2.5); // the value keeps its length
        QCOMPARE(changed.count(), 0);
        QCOMPARE(length->minimum(), 0.001);
        QCOMPARE(length->maximum(), 100.0);
        QCOMPARE(length->decimals(), 3);
        // The step is not the old one divided by 1000, which would be 0.001; a converted box moves
        // by 0.01.
        QCOMPARE(length->singleStep(), 0.01);
        QCOMPARE(length->suffix(), QStringLiteral("m"));
        convertSpinBoxToMetres(nullptr);
        styleCompactSpinBox(nullptr, 1, 2);
    }

    void rowsDropUnitSuffixes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("after");
        QTest::newRow("unit") << QStringLiteral(" deg") << QString();
        QTest::newRow("empty") << QString() << QString();
        // A suffix made only of spaces names no unit and is left exactly as it was, all three
        // spaces included.
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("   ");
    }
    void rowsDropUnitSuffixes()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, after);
        QWidget parent;
        auto *inRow = new QDoubleSpinBox(&parent);
        inRow->setSuffix(suffix);
        auto *inGroup = new QDoubleSpinBox(&parent);
        inGroup->setSuffix(suffix);
        // The row and the group builder are run on separate boxes with the same suffix, so that
        // both are held to the same rule.
        createSpinFieldRow(&parent, QStringLiteral("Angle"), {{QStringLiteral("X"), inRow}}, 56);
        createSpinFieldGroup(&parent, QStringLiteral("Person"), {{QStringLiteral("Height"), inGroup}});
        QCOMPARE(inRow->suffix(), after);
        QCOMPARE(inGroup->suffix(), after);
    }

    void rowBuilders()
    {
        QWidget parent;
        auto *x = new QDoubleSpinBox(&parent);
        auto *y = new QDoubleSpinBox(&parent);
        QWidget *row = createSpinFieldRow(&parent, QStringLiteral("Size (m)"),
                                          {{QStringLiteral("W"), x}, {QStringLiteral("H"), nullptr}, {QStringLiteral("D"), y}}, 56);
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 2);
        // Title, then caption and spin box per field; a null spin box leaves only its caption.
        QCOMPARE(layout->count(), 6);
        auto *title = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QCOMPARE(title->text(), QStringLiteral("Size (m)"));
        QCOMPARE(title->minimumWidth(), 56);
        auto *caption = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
        QCOMPARE(caption->text(), QStringLiteral("W"));
        QCOMPARE(caption->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(caption->minimumWidth(), 8);
        QCOMPARE(layout->itemAt(2)->widget(), x);
        // The stretch goes to the spin box, so spare width widens it, up to its maximum, before
        // the captions.
        QCOMPARE(layout->stretch(2), 1);
        // H has no box, so the items are 0 title, 1 W, 2 x, 3 H, 4 D, 5 y; with a box for H, y
        // would be at 7.
        QCOMPARE(layout->itemAt(5)->widget(), y);
        QCOMPARE(x->minimumWidth(), 78);
        QCOMPARE(x->maximumWidth(), 98);
        QCOMPARE(x->minimumHeight(), 28);

        auto *grid = new QGridLayout;
        QWidget gridParent;
        gridParent.setLayout(grid);
        auto *z = new QDoubleSpinBox(&gridParent);
        const SpinFieldGridBuilder builder{&gridParent, grid};
        QWidget *gridRow = builder.addSpinFieldGridRow(2, QStringLiteral("Scale (x)"), {{QStringLiteral("X"), z}});
        int r = -1, c = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(gridRow), &r, &c, &rs, &cs);
        // Row 2, column 0, one row high and two columns wide: the finished row widget spans both
        // columns of the grid as a single item.
        QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({2, 0, 1, 2}));
        // Grid rows give the title at least 92 pixels, against the 56 passed to createSpinFieldRow
        // above.
        QCOMPARE(qobject_cast<QLabel *>(gridRow->layout()->itemAt(0)->widget())->minimumWidth(), 92);

        auto *height = new QDoubleSpinBox(&parent);
        QGroupBox *group = createSpinFieldGroup(&parent, QStringLiteral("Person"), {{QStringLiteral("Height (m)"), height}});
        QCOMPARE(group->title(), QStringLiteral("Person"));
        // property() yields an invalid variant for a name that was not set, and that converts to
        // false, so a missing mark fails here.
        QVERIFY(group->property("tarvolentObjectPanel").toBool());
        QCOMPARE(height->minimumWidth(), 96);
        QCOMPARE(height->maximumWidth(), 132);
        // The box was created under parent, and the builder moves it: it ends up in a line widget
        // of its own inside the group.
        auto *line = height->parentWidget();
        QCOMPARE(line->parentWidget(), group);
        QCOMPARE(qobject_cast<QLabel *>(line->layout()->itemAt(0)->widget())->minimumWidth(), 56);
    }

    // The panel's longest row titles in the shipped UI font at the UI scales the window
    // offers: each label is at least as wide as its text.
    void rowTitlesFitAtEveryScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.3") << 1.3;
        QTest::newRow("1.8") << 1.8;
    }

    void rowTitlesFitAtEveryScale()
    {
        QFETCH(double, scale);
        const QFont before = QApplication::font();
        // The application font is shared by the tests that follow, so the guard puts it back even
        // when a check returns early.
        auto restore = qScopeGuard([before] { QApplication::setFont(before); });
        QFont font = embeddedUiFont(QFont());
        font.setPointSizeF(font.pointSizeF() * scale);
        QWidget panel;
        panel.resize(300, 400);
        auto *layout = new QVBoxLayout(&panel);
        QList<QLabel *> titles;
        for (const char *title : {"Round Lines", "Arc Length (m)", "Throw Ratio", "Object Opacity", "ANSI Lumens"}) {
            auto *spin = new QDoubleSpinBox(&panel);
            // 56 is only the minimum title width; longer titles such as "Arc Length (m)" must
            // widen their label beyond it.
            QWidget *row = createSpinFieldRow(&panel, QString::fromLatin1(title), {{QString(), spin}}, 56);
            layout->addWidget(row);
            titles << qobject_cast<QLabel *>(row->layout()->itemAt(0)->widget());
        }
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The window applies a new scale to the running widgets as the application font.
        QApplication::setFont(font);
        QApplication::processEvents();
        for (QLabel *title : std::as_const(titles)) {
            const int needed = title->fontMetrics().horizontalAdvance(title->text());
            // The new layout arrives through posted events, so the check is retried while the
            // event loop runs. The needed width comes from the label's own metrics after the font
            // change.
            QTRY_VERIFY2(title->contentsRect().width() >= needed,
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(title->text()).arg(title->contentsRect().width()).arg(needed)));
        }
    }

    void collapsibleSection()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The last argument is the starting state, collapsed here; the section called open further
        // down covers the other one.
        auto *section = new CollapsibleSection(QStringLiteral("UV Transform"), &window, false);
        section->bodyLayout->addWidget(new QLabel(QStringLiteral("content")));
        layout->addWidget(section);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(section->header->text(), QStringLiteral("UV Transform"));
        QCOMPARE(section->header->arrowType(), Qt::RightArrow);
        // isVisible() is false for everything in a window that is not shown, so this says
        // something only after the wait for exposure.
        QVERIFY(!section->body->isVisible());
        QCOMPARE(section->bodyLayout->contentsMargins(), QMargins());
        QCOMPARE(section->bodyLayout->spacing(), 4);

        QTest::mouseClick(section->header, Qt::LeftButton);
        QVERIFY(section->expanded);
        QCOMPARE(section->header->arrowType(), Qt::DownArrow);
        QVERIFY(section->body->isVisible());
        QTest::mouseClick(section->header, Qt::LeftButton);
        QVERIFY(!section->expanded);
        QVERIFY(!section->body->isVisible());

        section->setTitle(QStringLiteral("Detail"));
        QCOMPARE(section->title, QStringLiteral("Detail"));
        QCOMPARE(section->header->text(), QStringLiteral("Detail"));

        CollapsibleSection open(QStringLiteral("Open"), nullptr, true);
        QCOMPARE(open.header->arrowType(), Qt::DownArrow);
        // This section is never shown, so isVisible() would be false in either state; isHidden()
        // tells whether the body itself was hidden.
        QVERIFY(!open.body->isHidden());
    }

    void flashesStack()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QDoubleSpinBox(&window);
        layout->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *edit = field->findChild<QLineEdit *>();
        // Counts direct children only and is compared with a count taken beforehand, because the
        // line edit may have child widgets of its own.
        auto overlays = [edit] { return edit->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(); };
        const qsizetype before = overlays();

        QElapsedTimer sinceFirst;
        // The clock starts before the flash, so the measured time is never shorter than the
        // overlay's real life.
        sinceFirst.start();
        flashAdjustedField(field);
        const QList<QWidget *> afterFirst = edit->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // Children are listed in the order they were added, so the newest overlay is last. The
        // QPointer turns null when the overlay is deleted, which is how its end is noticed.
        QPointer<QWidget> first = afterFirst.last();
        // The overlay covers the whole editor, so mouse events must pass through it or the field
        // could not be clicked during a flash.
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(first->geometry(), edit->rect());
        QVERIFY(first->styleSheet().contains(QStringLiteral("rgba(255, 48, 48, 180)")));
        QVERIFY(first->isVisible());

        // Half a second in, the first overlay is still there and the second joins it: they are due
        // to go at about 1000 and 1500 ms, counted from the first flash.
        QTest::qWait(500);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        flashAdjustedField(field);
        QCOMPARE(overlays(), before + 2);
        QPointer<QWidget> second = edit->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).last();
        QVERIFY(second != first);

        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
        // Qt's coarse timers may fire up to 5% early, so an overlay meant to last 1000 ms can go
        // after 950.
        QVERIFY(sinceFirst.elapsed() >= 950);
        // Each overlay keeps its own second: unless the machine stalled past it, the later
        // one is still there when the first goes.
        if (sinceSecond.elapsed() < 900)
            QVERIFY(!second.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 10000);
        QVERIFY(sinceSecond.elapsed() >= 950);
        QCOMPARE(overlays(), before);

        flashAdjustedField(nullptr);
        // A widget without a line edit inside has nothing to cover and must not be given an
        // overlay.
        QLabel noEditor;
        flashAdjustedField(&noEditor);
        QVERIFY(noEditor.children().isEmpty());
    }

    void textInputFocus_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("expected");
        QTest::newRow("title field") << "title" << true;
        // A spin box does not count as text input, although it contains a line edit.
        QTest::newRow("spin box") << "spin" << false;
        QTest::newRow("comment text") << "plain" << true;
        QTest::newRow("rich text") << "rich" << true;
        QTest::newRow("button") << "button" << false;
        QTest::newRow("nothing") << "none" << false;
    }
    void textInputFocus()
    {
        QFETCH(QString, focused);
        QFETCH(bool, expected);
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *page = new QWidget(&window);
        outer->addWidget(page);
        auto *layout = new QVBoxLayout(page);
        auto *title = new QLineEdit(page);
        auto *spin = new QDoubleSpinBox(page);
        auto *plain = new QPlainTextEdit(page);
        auto *rich = new QTextEdit(page);
        auto *combo = new QComboBox(page);
        combo->setEditable(true);
        auto *button = new QPushButton(QStringLiteral("Go"), page);
        button->setFocusPolicy(Qt::StrongFocus);
        for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(spin), static_cast<QWidget *>(plain),
                           static_cast<QWidget *>(rich), static_cast<QWidget *>(combo), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Widgets hold keyboard focus only in the active window, and Xvfb may run without a window
        // manager to activate it, so the test does that itself and waits.
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());

        if (focused == QLatin1String("none")) {
            // Deactivating the window takes focus from every widget, which gives the case where
            // there is no focus widget to examine.
            QApplication::setActiveWindow(nullptr);
            QTRY_VERIFY(!QApplication::focusWidget());
        } else {
            QWidget *target = focused == QLatin1String("title") ? static_cast<QWidget *>(title)
                : focused == QLatin1String("spin")              ? static_cast<QWidget *>(spin)
                : focused == QLatin1String("plain")             ? static_cast<QWidget *>(plain)
                : focused == QLatin1String("rich")              ? static_cast<QWidget *>(rich)
                : focused == QLatin1String("combo")             ? static_cast<QWidget *>(combo)
                                                                : static_cast<QWidget *>(button);
            target->setFocus();
            // Compound widgets may pass focus on to a child, so focus on the target or anywhere
            // inside it is accepted.
            QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
        }
        QCOMPARE(textInputHasFocus(page), expected);
    }

    // The rotation boxes show a stored angle to the hundredth, sign and all, and reduce it
    // only beyond a full turn either way.
    void wrapDegrees_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("shown");
        QTest::newRow("359.6") << 359.6 << 359.6;
        QTest::newRow("0.4") << 0.4 << 0.4;
        QTest::newRow("-0.6") << -0.6 << -0.6;
        QTest::newRow("a solved -17.9987") << -17.9987 << -18.0;
        // 725 - 2 * 360 = 5; the row below mirrors it, so the reduction keeps the sign instead of
        // moving angles into 0 to 360.
        QTest::newRow("725") << 725.0 << 5.0;
        QTest::newRow("-725") << -725.0 << -5.0;
        QTest::newRow("0") << 0.0 << 0.0;
        // Rounding -0.004 to hundredths gives -0.0, which would print with a minus sign, so the
        // sign has to be dropped.
        QTest::newRow("-0.004 is no negative zero") << -0.004 << 0.0;
        // Whole turns beyond the first come down to one full turn in the same direction, not to 0:
        // 720 shows 360 and -720 shows -360.
        QTest::newRow("720") << 720.0 << 360.0;
        QTest::newRow("-720") << -720.0 << -360.0;
        // This fits only if rounding comes before the reduction: reduced first, 360.004 would
        // leave 0.004 and show as 0.
        QTest::newRow("360.004 is a full turn") << 360.004 << 360.0;
        QTest::newRow("-90") << -90.0 << -90.0;
        QTest::newRow("-360") << -360.0 << -360.0;
        QTest::newRow("not a number") << qQNaN() << 0.0;
    }
    void wrapDegrees()
    {
        QFETCH(double, degrees);
        QFETCH(double, shown);
        const double result = wrapDegreesForDisplay(degrees);
        QVERIFY2(std::abs(result - shown) < 1e-9, qPrintable(QString::number(result, 'g', 17)));
        // The tolerance above cannot tell -0.0 from 0.0, so the sign bit is compared separately.
        QCOMPARE(std::signbit(result), std::signbit(shown));
    }

    void quietSpinBoxValue()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QDoubleSpinBox(&window);
        box->setRange(0, 100);
        auto *other = new QPushButton(QStringLiteral("elsewhere"), &window);
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QSignalSpy changed(box, &QDoubleSpinBox::valueChanged);
        QLineEdit *edit = box->findChild<QLineEdit *>();
        // Focus is moved off the box first, because a box that is being edited refuses the quiet
        // update, as the next step shows.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        setSpinBoxValueQuietly(box, 12);
        QCOMPARE(box->value(), 12.0);
        QCOMPARE(changed.count(), 0);

        // Typed but not committed: the refresh leaves the text the user is writing.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus() || edit->hasFocus());
        // With everything selected, the typed digits replace the old text, so the editor holds
        // exactly "34".
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("34"));
        setSpinBoxValueQuietly(box, 50);
        QCOMPARE(edit->text(), QStringLiteral("34"));

        // Focus elsewhere but still marked modified: untouched too.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        edit->setText(QStringLiteral("41.00"));
        // setText() clears the modified flag, so the flag has to be set after it to stand for text
        // that was typed.
        edit->setModified(true);
        setSpinBoxValueQuietly(box, 60);
        QCOMPARE(edit->text(), QStringLiteral("41.00"));

        // With focus elsewhere and the flag cleared nothing protects the text any more, so the
        // same call now goes through.
        edit->setModified(false);
        setSpinBoxValueQuietly(box, 70);
        QCOMPARE(box->value(), 70.0);
        QVERIFY(!edit->isModified());
        setSpinBoxValueQuietly(nullptr, 1);
    }

    // A panel refreshed at every step of a drag repaints only the boxes whose text changes.
    void quietSpinBoxRepaintsOnlyWhatChanged()
    {
        // Counts paint events and returns false, so they still reach the widgets. A local class
        // cannot have Q_OBJECT, and overriding eventFilter() does not need it.
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        };
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QDoubleSpinBox(&window);
        box->setRange(-10, 100);
        box->setDecimals(2);
        box->setSuffix(QStringLiteral(" m"));
        auto *special = new QDoubleSpinBox(&window);
        special->setRange(0, 10);
        special->setSpecialValueText(QStringLiteral("Auto"));
        layout->addWidget(box);
        layout->addWidget(special);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setSpinBoxValueQuietly(box, 12.5);
        // 0 is the minimum of this box, the value at which Qt shows the special text instead of a
        // number.
        setSpinBoxValueQuietly(special, 0);
        QCOMPARE(special->text(), QStringLiteral("Auto"));
        QLineEdit *edit = box->findChild<QLineEdit *>();
        PaintCount count;
        // The box and its inner line edit are painted separately, so both are watched; a repaint
        // of the text alone would otherwise be missed.
        box->installEventFilter(&count);
        edit->installEventFilter(&count);
        special->installEventFilter(&count);
        special->findChild<QLineEdit *>()->installEventFilter(&count);
        // update() only posts a paint. The first processEvents() clears paints left over from
        // earlier steps, the second delivers those caused by the change.
        const auto paintsAfter = [&](const auto &change) {
            QCoreApplication::processEvents();
            count.paints = 0;
            change();
            QCoreApplication::processEvents();
            return count.paints;
        };

        // The same value, also as it rounds to the shown decimals or to the range, and the
        // special value: nothing to paint.
        QCOMPARE(paintsAfter([&] { setSpinBoxValueQuietly(box, 12.5); }), 0);
        // At two decimals 12.5004 is still 12.50, so the shown text does not change.
        QCOMPARE(paintsAfter([&] { setSpinBoxValueQuietly(box, 12.5004); }), 0);
        QCOMPARE(paintsAfter([&] { setSpinBoxValueQuietly(special, 0); }), 0);
        // Brings the box to its maximum outside the count. The 250 that follows is clamped to 100
        // as well, so it changes nothing.
        setSpinBoxValueQuietly(box, 100);
        QCOMPARE(paintsAfter([&] { setSpinBoxValueQuietly(box, 250); }), 0);
        QCOMPARE(box->text(), QStringLiteral("100.00 m"));

        // A new value is shown and painted.
        QVERIFY(paintsAfter([&] { setSpinBoxValueQuietly(box, 12.51); }) > 0);
        QCOMPARE(box->value(), 12.51);
        QCOMPARE(box->text(), QStringLiteral("12.51 m"));

        // An undo puts the state back over text typed into the box, though the value is the same.
        edit->setText(QStringLiteral("40 m"));
        edit->setModified(true);
        {
            // While this object lives, the quiet setter overrides both reasons to leave the box
            // alone: the modified flag and the unchanged value of 12.51. The braces end that state
            // before the checks.
            const RestoredStateShown restoring(true);
            setSpinBoxValueQuietly(box, 12.51);
        }
        QCOMPARE(box->text(), QStringLiteral("12.51 m"));
        QVERIFY(!edit->isModified());
    }

    void defaultPlaneImage()
    {
        // The leading :: is needed, because inside this slot the plain name means the slot itself.
        const QImage image = ::defaultPlaneImage();
        QCOMPARE(image.size(), QSize(1200, 600));
        QCOMPARE(image.format(), QImage::Format_RGBA8888);
        const QColor outline(190, 195, 195), fill(86, 88, 88);
        for (const QPoint &p : {QPoint(0, 0), QPoint(1199, 0), QPoint(0, 599), QPoint(1199, 599), QPoint(600, 0), QPoint(0, 300)})
            QCOMPARE(image.pixelColor(p), outline);
        // One pixel in from the corners is already fill, so the outline is exactly one pixel thick
        // there.
        for (const QPoint &p : {QPoint(1, 1), QPoint(600, 300), QPoint(1198, 598)})
            QCOMPARE(image.pixelColor(p), fill);
    }

    void defaultNames_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::newRow("1700") << 1700 << 500 << "Person 170 cm";
        // The widths match height * 500 / 1700, rounded: 1705 gives 501.47 and so 501. The name
        // turns millimetres into centimetres, and 170.5 rounds up to 171.
        QTest::newRow("1705") << 1705 << 501 << "Person 171 cm";
        QTest::newRow("100000") << 100000 << 29412 << "Person 10000 cm";
        // The width stops growing at the value for 100000, while the name still follows the real
        // height.
        QTest::newRow("beyond") << 200000 << 29412 << "Person 20000 cm";
        // 4 mm would round to 0 cm; the name, like the width for height 0, does not go below 1.
        QTest::newRow("tiny") << 4 << 1 << "Person 1 cm";
        QTest::newRow("zero") << 0 << 1 << "Person 1 cm";
    }
    void defaultNames()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(QString, name);
        QCOMPARE(personWidthForHeight(height), width);
        QCOMPARE(personObjectName(height), name);
    }

    void defaultObjectNames()
    {
        // For file names only the last extension goes, so "hall.v2.dxf" keeps "hall.v2". An empty
        // path, or a name that is nothing but an extension, falls back to the word for its kind.
        // Guide names are trimmed, and one made only of spaces becomes "Guide".
        const QList<QPair<QString, QString>> fixed{
            {defaultCommentName(), "Comment"},     {defaultBoxName(), "Box"},
            {defaultCameraName(), "Camera"},       {defaultCirclePlaneName(), "Circle Plane"},
            {defaultCurveName(), "Curve"},         {defaultDistanceMeasureName(), "Distance Measure"},
            {defaultDomeName(), "Dome"},           {defaultProjectorName(), "Projector"},
            {defaultLShapeName(), "L Shape"},      {defaultSphereName(), "Sphere"},
            {dxfObjectName("/plans/hall.v2.dxf"), "hall.v2"}, {dxfObjectName(QString()), "DXF"},
            {objObjectName("stage.obj"), "stage"},            {objObjectName("/models/.obj"), "OBJ"},
            {imageObjectName("C:/pics/wall.png"), "wall"},    {imageObjectName(QString()), "Image"},
            {guideDisplayName(nullptr, "  Front  "), "Front"}, {guideDisplayName(nullptr, "   "), "Guide"},
        };
        // The first mismatch ends the slot, so later pairs are not checked until it is resolved.
        for (const auto &[actual, expected] : fixed)
            QCOMPARE(actual, expected);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The .moc include below is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestThreeDViewWidgets)
#include "tst_threedviewwidgets.moc"
