#include "guidetab/GuideSpinBox.h"

#include <QtTest>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QDialog>
#include <QPainter>

namespace {

// Reports an up button 16 px wide, so the hit strip is max(16 + 8, 16) = 24 px.
class WideUpButtonStyle : public VerticalSpinButtonStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sc,
                         const QWidget *widget) const override
    {
        if (control == CC_SpinBox && sc == SC_SpinBoxUp)
            return QRect(option->rect.right() - 15, option->rect.top(), 16, option->rect.height() / 2);
        return VerticalSpinButtonStyle::subControlRect(control, option, sc, widget);
    }
};

QStyleOptionSpinBox spinOption(const QRect &rect)
{
    QStyleOptionSpinBox option;
    option.rect = rect;
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return option;
}

bool isReddish(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

int countCovered(const QImage &image, const QRect &area, QColor color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 0 && c.red() == color.red() && c.blue() == color.blue() ? 1 : 0;
        }
    return count;
}

int countColor(const QImage &image, const QRect &area, QColor color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    return count;
}

// Holds the left button on a point for longer than the auto-repeat delay.
void holdAt(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::qWait(1200);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

} // namespace

class TestGuideSpinBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdingAnArrowStepsOncePerPress()
    {
        QWidget window;
        GuideSpinBox *box = makeGuideSpinBox(0, 100, 10);
        box->setParent(&window);
        box->setGeometry(10, 10, 120, 30);
        // The plain box shows the auto-repeat that the guide box suppresses.
        auto *plain = new QSpinBox(&window);
        plain->setRange(0, 100);
        plain->setValue(10);
        plain->setStyle(new VerticalSpinButtonStyle);
        plain->style()->setParent(plain);
        plain->setGeometry(10, 50, 120, 30);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Inside the hit strip but left of the drawn arrow.
        const QPoint up(box->width() - 14, 4);
        const QPoint down(box->width() - 14, box->height() - 4);
        holdAt(box, up);
        QCOMPARE(box->value(), 11);
        holdAt(box, up);
        QCOMPARE(box->value(), 12);
        holdAt(box, down);
        QCOMPARE(box->value(), 11);

        holdAt(plain, up);
        QVERIFY2(plain->value() > 11, "the plain spin box should auto-repeat");

        // Keys are not presses: each step counts.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Up);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->value(), 13);
    }

    void stepHandlerTakesStepsFirst()
    {
        QWidget window;
        GuideSpinBox *box = makeGuideSpinBox(0, 100, 10);
        box->setParent(&window);
        box->setGeometry(10, 10, 120, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<int> asked;
        bool take = true;
        setSpinBoxStepHandler(box, [&](int steps) {
            asked.append(steps);
            if (take)
                box->setValue(box->value() + 4 * steps);
            return take;
        });
        holdAt(box, QPoint(box->width() - 4, 4));
        QCOMPARE(asked, QList<int>{1});
        QCOMPARE(box->value(), 14);

        take = false; // declined: the normal step follows
        box->stepBy(-1);
        QCOMPARE(box->value(), 13);
        QCOMPARE(asked, (QList<int>{1, -1}));

        QSpinBox plain;
        setSpinBoxStepHandler(&plain, [&](int) { return true; });
        setSpinBoxStepHandler(nullptr, [&](int) { return true; });
        plain.setValue(5);
        plain.stepBy(1);
        QCOMPARE(plain.value(), 6);
    }

    void hitTestStrip_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("expected");
        // 120 x 30 box: the strip is x 96..119, its centre line y 14.
        QTest::newRow("strip, top right") << QPoint(119, 0) << int(QStyle::SC_SpinBoxUp);
        QTest::newRow("strip, left edge, upper") << QPoint(96, 13) << int(QStyle::SC_SpinBoxUp);
        QTest::newRow("strip, centre line") << QPoint(100, 14) << int(QStyle::SC_SpinBoxDown);
        QTest::newRow("strip, bottom") << QPoint(110, 29) << int(QStyle::SC_SpinBoxDown);
        QTest::newRow("left of the strip") << QPoint(95, 5) << int(QStyle::SC_SpinBoxEditField);
        QTest::newRow("middle of the field") << QPoint(40, 15) << int(QStyle::SC_SpinBoxEditField);
    }

    void hitTestStrip()
    {
        QFETCH(QPoint, point);
        QFETCH(int, expected);
        WideUpButtonStyle style;
        const QStyleOptionSpinBox option = spinOption(QRect(0, 0, 120, 30));
        QCOMPARE(int(style.hitTestComplexControl(QStyle::CC_SpinBox, &option, point, nullptr)), expected);
    }

    void hitTestLeavesOtherControlsToTheBase()
    {
        WideUpButtonStyle style;
        const QStyleOptionSpinBox spin = spinOption(QRect(0, 0, 120, 30));
        // Outside both the strip and the field: not an arrow.
        const QStyle::SubControl edge = style.hitTestComplexControl(QStyle::CC_SpinBox, &spin, QPoint(0, 15));
        QVERIFY(edge != QStyle::SC_SpinBoxUp && edge != QStyle::SC_SpinBoxDown && edge != QStyle::SC_SpinBoxEditField);

        QStyleOptionComplex notASpinBox;
        notASpinBox.rect = QRect(0, 0, 120, 30);
        QVERIFY(style.hitTestComplexControl(QStyle::CC_SpinBox, &notASpinBox, QPoint(119, 0)) != QStyle::SC_SpinBoxUp);
    }

    void buttonsStackAtTheRight_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("small") << 22;
        QTest::newRow("panel") << 28;
        QTest::newRow("tall") << 40;
    }

    void buttonsStackAtTheRight()
    {
        QFETCH(int, height);
        VerticalSpinButtonStyle style;
        const QStyleOptionSpinBox option = spinOption(QRect(0, 0, 100, height));
        const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option);
        const QRect inner = option.rect.adjusted(frame, frame, -frame, -frame);
        const QRect up = style.subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp);
        const QRect down = style.subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown);
        const QRect field = style.subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField);

        const int expectedWidth = inner.height() < 24 ? 8 : inner.height() >= 30 ? 10 : inner.height() / 3;
        QCOMPARE(up.width(), expectedWidth);
        QCOMPARE(down.width(), expectedWidth);
        QCOMPARE(up.right(), inner.right());
        QCOMPARE(down.left(), up.left());
        QCOMPARE(up.top(), inner.top());
        QCOMPARE(down.top(), up.bottom() + 1);
        QCOMPARE(down.bottom(), inner.bottom());
        QCOMPARE(field.left(), inner.left() + 1);
        QCOMPARE(field.height(), inner.height());
        QVERIFY(field.right() < up.left());
    }

    void arrowsAreTriangles()
    {
        VerticalSpinButtonStyle style;
        QStyleOption option;
        option.rect = QRect(0, 0, 20, 20); // a = 6, centre (9, 9), h = 3
        option.state = QStyle::State_Enabled;
        option.palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
        option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::red);
        option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::blue);

        auto render = [&](QStyle::PrimitiveElement element, QStyle::State state) {
            QImage image(20, 20, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            option.state = state;
            style.drawPrimitive(element, &option, &painter);
            return image;
        };
        const QImage up = render(QStyle::PE_IndicatorSpinUp, QStyle::State_Enabled);
        // Wide at the bottom (y = 11), a point at the top (y = 7).
        QVERIFY(countCovered(up, QRect(0, 11, 20, 1), Qt::red) >= 11);
        QVERIFY(countCovered(up, QRect(0, 7, 20, 1), Qt::red) <= 4);
        QCOMPARE(countCovered(up, QRect(0, 0, 20, 6), Qt::red) + countCovered(up, QRect(0, 12, 20, 8), Qt::red), 0);

        const QImage down = render(QStyle::PE_IndicatorSpinDown, QStyle::State_Enabled);
        QVERIFY(countCovered(down, QRect(0, 6, 20, 1), Qt::red) >= 11);
        QVERIFY(countCovered(down, QRect(0, 11, 20, 1), Qt::red) <= 4);

        const QImage disabled = render(QStyle::PE_IndicatorSpinUp, QStyle::State_None);
        QCOMPARE(countCovered(disabled, disabled.rect(), Qt::red), 0);
        QVERIFY(countCovered(disabled, QRect(0, 11, 20, 1), Qt::blue) >= 11);

        option.rect = QRect();
        const QImage nothing = render(QStyle::PE_IndicatorSpinUp, QStyle::State_Enabled);
        QCOMPARE(countColor(nothing, nothing.rect(), QColor(Qt::transparent)), 400);
    }

    void styledBoxShowsItsArrowsAtTheRight()
    {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 255));
        window.setPalette(palette);
        GuideSpinBox *box = makeGuideSpinBox(0, 100, 50);
        box->setParent(&window);
        box->setGeometry(0, 0, 120, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = image.devicePixelRatio();
        auto magentaIn = [&](const QRect &r) {
            int n = 0;
            const QRect area(QPoint(int(r.left() * dpr), int(r.top() * dpr)), QPoint(int((r.right() + 1) * dpr) - 1, int((r.bottom() + 1) * dpr) - 1));
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += (c.red() > 180 && c.blue() > 180 && c.green() < 90) ? 1 : 0;
                }
            return n;
        };
        QVERIFY(magentaIn(QRect(box->width() - 14, 0, 14, box->height() / 2)) > 0);
        QVERIFY(magentaIn(QRect(box->width() - 14, box->height() / 2, 14, box->height() / 2)) > 0);
        QCOMPARE(magentaIn(QRect(0, 0, box->width() - 20, box->height())), 0);
    }

    void factoriesGiveThePanelLook()
    {
        QScopedPointer<GuideSpinBox> box(makeGuideSpinBox(4, 32768, 1200));
        QScopedPointer<QDoubleSpinBox> real(makeDoubleSpinBox(0.1, 100.0, 2.345, 0.05, 2));
        QCOMPARE(box->minimum(), 4);
        QCOMPARE(box->maximum(), 32768);
        QCOMPARE(box->value(), 1200);
        QCOMPARE(real->minimum(), 0.1);
        QCOMPARE(real->maximum(), 100.0);
        QCOMPARE(real->decimals(), 2);
        QCOMPARE(real->singleStep(), 0.05);
        QCOMPARE(real->value(), 2.35);
        const QList<QAbstractSpinBox *> boxes{box.data(), real.data()};
        for (QAbstractSpinBox *b : boxes) {
            QVERIFY(!b->parent());
            QCOMPARE(b->alignment(), Qt::AlignRight);
            QVERIFY(!b->keyboardTracking());
            QCOMPARE(b->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
            QCOMPARE(b->minimumHeight(), 28);
            QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
            auto *style = qobject_cast<VerticalSpinButtonStyle *>(b->style());
            QVERIFY(style);
            QCOMPARE(style->parent(), b);
        }
        QVERIFY(box->style() != real->style()); // one style per box

        // The value keeps all its decimals, not just the default two.
        QScopedPointer<QDoubleSpinBox> fine(makeDoubleSpinBox(0.0, 10.0, 0.125, 0.001, 3));
        QCOMPARE(fine->value(), 0.125);
    }

    void flashLastsOneSecondAfterTheLastFlash()
    {
        QWidget window;
        GuideSpinBox *box = makeGuideSpinBox(0, 100, 10);
        box->setParent(&window);
        box->setGeometry(0, 0, 120, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        flashSpinBox(box);
        auto *overlay = box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>();
        auto *timer = box->property("tarvolentSpinBoxAutoFlashTimer").value<QTimer *>();
        QVERIFY(overlay && timer);
        QCOMPARE(overlay->parentWidget(), box->editor());
        QCOMPARE(overlay->geometry(), box->editor()->rect());
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 1000);

        // The editor shows red while flashing.
        const QImage flashing = box->grab().toImage();
        const QPoint mid(int(flashing.width() * 0.3), flashing.height() / 2);
        QVERIFY(isReddish(flashing.pixel(mid)));

        QTest::qWait(500);
        flashSpinBox(box);
        QCOMPARE(box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>(), overlay);
        QCOMPARE(box->property("tarvolentSpinBoxAutoFlashTimer").value<QTimer *>(), timer);
        QTest::qWait(800); // past the first flash's second, before the second's
        QCOMPARE(box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>(), overlay);
        QPointer<QWidget> watched(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(!box->property("tarvolentSpinBoxAutoFlashOverlay").isValid(), 2000);
        QVERIFY(!box->property("tarvolentSpinBoxAutoFlashTimer").isValid());
        QTRY_VERIFY(watched.isNull());
        QVERIFY(!isReddish(box->grab().toImage().pixel(mid)));

        // A fresh flash starts over with a new overlay.
        flashSpinBox(box);
        QVERIFY(box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>());
    }

    void flashNeedsALineEdit()
    {
        flashSpinBox(nullptr);
        QWidget plain;
        new QLineEdit(new QWidget(&plain)); // a grandchild is not the box's editor
        flashSpinBox(&plain);
        QVERIFY(!plain.property("tarvolentSpinBoxAutoFlashOverlay").isValid());
        QVERIFY(!plain.property("tarvolentSpinBoxAutoFlashTimer").isValid());
    }

    void flashSurvivesAReplacedEditor()
    {
        QScopedPointer<GuideSpinBox> box(makeGuideSpinBox(0, 100, 10));
        flashSpinBox(box.data());
        QPointer<QWidget> first(box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>());
        QVERIFY(first);
        // Replacing the editor deletes the overlay with the old one; the next
        // flash covers the new editor and the running timer still ends it.
        // The protected setter reached through a member pointer: a cast of the box to a class
        // it is not would be undefined.
        struct Access : QSpinBox {
            static void replaceEditor(QSpinBox *spin, QLineEdit *editor) { (spin->*&Access::setLineEdit)(editor); }
        };
        Access::replaceEditor(box.data(), new QLineEdit);
        QVERIFY(first.isNull());
        flashSpinBox(box.data());
        auto *overlay = box->property("tarvolentSpinBoxAutoFlashOverlay").value<QWidget *>();
        QVERIFY(overlay);
        QCOMPARE(overlay->parentWidget(), box->editor());
        QTRY_VERIFY_WITH_TIMEOUT(!box->property("tarvolentSpinBoxAutoFlashOverlay").isValid(), 2000);
    }

    void textFieldFocus_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("expected");
        QTest::newRow("title line edit") << "title" << true;
        QTest::newRow("spin box") << "spin" << false;
        QTest::newRow("line edit inside a spin box") << "nested" << false;
        QTest::newRow("button") << "button" << false;
        QTest::newRow("scope itself") << "scope" << false;
        QTest::newRow("nothing focused") << "none" << false;
    }

    void textFieldFocus()
    {
        QFETCH(QString, focused);
        QFETCH(bool, expected);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *scope = new QWidget(&window);
        scope->setFocusPolicy(Qt::StrongFocus);
        auto *inner = new QVBoxLayout(scope);
        auto *title = new QLineEdit(scope);
        GuideSpinBox *spin = makeGuideSpinBox(0, 10, 1);
        inner->addWidget(title);
        inner->addWidget(spin);
        auto *button = new QPushButton(QStringLiteral("Go"), scope);
        button->setFocusPolicy(Qt::StrongFocus);
        inner->addWidget(button);
        auto *nestedHost = new QSpinBox(scope);
        inner->addWidget(nestedHost);
        auto *nested = new QLineEdit(nestedHost);
        nested->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(scope);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No window manager under Xvfb: make the window active by hand.
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());

        QWidget *target = focused == QLatin1String("title") ? static_cast<QWidget *>(title)
            : focused == QLatin1String("spin")              ? static_cast<QWidget *>(spin)
            : focused == QLatin1String("button")            ? static_cast<QWidget *>(button)
            : focused == QLatin1String("nested")            ? static_cast<QWidget *>(nested)
                                                            : scope;
        if (focused == QLatin1String("none")) {
            QApplication::setActiveWindow(nullptr);
            QTRY_VERIFY(!QApplication::focusWidget());
            QCOMPARE(isTextFieldFocused(scope), expected);
            return;
        }
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        if (focused == QLatin1String("nested"))
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(nested));
        QCOMPARE(isTextFieldFocused(scope), expected);
    }

    void helpRowLayout()
    {
        QWidget parent;
        auto *field = new QCheckBox(QStringLiteral("Auto Layout"));
        QWidget *row = makeHelpRow(&parent, field, QStringLiteral("Auto Layout"), QStringLiteral("Places the projectors."));
        QCOMPARE(row->parentWidget(), &parent);
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), field);
        auto *help = qobject_cast<QPushButton *>(layout->itemAt(1)->widget());
        QVERIFY(help);
        QVERIFY(layout->itemAt(2)->spacerItem());
        QCOMPARE(help->text(), QStringLiteral("?"));
        QCOMPARE(help->size(), QSize(22, 22));
        QCOMPARE(help->minimumSize(), help->maximumSize());
        QCOMPARE(help->focusPolicy(), Qt::NoFocus);
        QCOMPARE(help->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(help->toolTip(), QStringLiteral("Auto Layout"));

        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QString seenTitle, seenText;
        bool modal = false;
        int width = 0;
        QWidget *dialogParent = nullptr;
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            seenTitle = dialog->windowTitle();
            modal = dialog->isModal();
            width = dialog->width();
            dialogParent = dialog->parentWidget();
            for (QLabel *label : dialog->findChildren<QLabel *>())
                if (label->text() != QLatin1String("?"))
                    seenText = label->text();
            for (QPushButton *ok : dialog->findChildren<QPushButton *>())
                if (ok->text() == QLatin1String("OK") && ok->minimumWidth() >= 118)
                    ok->click();
        });
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(seenTitle, QStringLiteral("Auto Layout"));
        QCOMPARE(seenText, QStringLiteral("Places the projectors."));
        QVERIFY(modal);
        QCOMPARE(width, 560);
        QCOMPARE(dialogParent, row);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(row->findChildren<QDialog *>().isEmpty());
    }

    void widgetRowSkipsNulls()
    {
        auto *a = new QLabel(QStringLiteral("a"));
        auto *b = new QLabel(QStringLiteral("b"));
        QScopedPointer<QWidget> row(makeWidgetRow({a, nullptr, b}));
        QVERIFY(!row->parent());
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 12);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), a);
        QCOMPARE(layout->itemAt(1)->widget(), b);
        QVERIFY(layout->itemAt(2)->spacerItem());
        QCOMPARE(layout->stretch(2), 1);
    }

    void labeledFieldRow()
    {
        auto *w = new QSpinBox;
        auto *h = new QSpinBox;
        auto *bare = new QSpinBox;
        QScopedPointer<QWidget> row(makeLabeledFieldRow(
            {{QStringLiteral("W"), w}, {QStringLiteral("H"), h}, {QString(), bare}, {QStringLiteral("x"), nullptr}}, 70));
        QVERIFY(!row->parent());
        auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 4);
        QStringList labels;
        QList<QWidget *> fields;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *item = layout->itemAt(i)->widget();
            if (auto *label = qobject_cast<QLabel *>(item)) {
                labels << label->text();
                QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
                QCOMPARE(label->minimumWidth(), 14);
            } else {
                fields << item;
                QCOMPARE(layout->stretch(i), 1);
                QCOMPARE(item->minimumWidth(), 70);
                QCOMPARE(item->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                QCOMPARE(item->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
            }
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("W"), QStringLiteral("H"), QStringLiteral("x")}));
        QCOMPARE(fields, (QList<QWidget *>{w, h, bare}));

        // The fields share the width alike.
        row->resize(400, 40);
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row.data()));
        QVERIFY(qAbs(w->width() - h->width()) <= 1);
    }
};

QTEST_MAIN(TestGuideSpinBox)
#include "tst_guidespinbox.moc"
