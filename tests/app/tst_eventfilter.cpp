// The window's application-wide event filter on real widgets under Xvfb: Tab switching of
// the main tabs, spin-box commit on a click elsewhere, select-all on a double click, wheel
// arming of spin boxes and combo boxes, also together with the guide tab's own filter.
// Mouse and wheel events go the way real input goes where it matters: first to the
// window object, then spontaneously to the widget under the cursor and up its parents.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "guidetab/CheckedSpinBox.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>
#include <QAbstractItemView>

namespace {

enum class Delivery { ThroughWindow, ToWidget };

std::unique_ptr<MainWindow> makeWindow(int guideTabs)
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    for (int i = 0; i < guideTabs; ++i) {
        GuideSettings settings;
        settings.explain = QStringLiteral("Guide %1").arg(i + 1);
        window->addGuideTab(&settings, false, false, true);
    }
    window->mainTabs->setCurrentIndex(0);
    return window;
}

// A 3D View with one plane, opened as the user opens them.
ThreeDViewTab *addPlaneView(MainWindow &window)
{
    window.show3DView(nullptr);
    window.add3DPlane();
    return window.threeDViewTabs.constLast();
}

bool showActive(QWidget *widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    // No window manager under Xvfb: activate by hand so that clicks and keys give focus.
    QApplication::setActiveWindow(widget);
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

// A wheel turn over the centre of the target. Through the window it travels as a real one:
// the window object first, then the widget under the cursor and its parents until taken.
void turnWheel(QWidget *target, int angleDeltaY, Delivery delivery)
{
    const QPoint centre = target->rect().center();
    const QPointF global(target->mapToGlobal(centre));
    if (delivery == Delivery::ToWidget) {
        QWheelEvent wheel(QPointF(centre), global, QPoint(), QPoint(0, angleDeltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        return;
    }
    QWidget *top = target->window();
    QWheelEvent wheel(QPointF(target->mapTo(top, centre)), global, QPoint(), QPoint(0, angleDeltaY),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(top->windowHandle(), &wheel);
}

void click(QWidget *target, Delivery delivery, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint centre = target->rect().center();
    if (delivery == Delivery::ToWidget)
        QTest::mouseClick(target, button, Qt::NoModifier, centre);
    else
        QTest::mouseClick(target->window()->windowHandle(), button, Qt::NoModifier,
                          target->mapTo(target->window(), centre));
}

QLineEdit *editorOf(QAbstractSpinBox *spin)
{
    return spin->findChild<QLineEdit *>();
}

// Puts the widget in the middle of the panel's view, so a wheel turn either way keeps it
// under the cursor and leaves room to scroll.
void centreInPanel(QScrollArea *area, QWidget *widget)
{
    const QPoint inContent = widget->mapTo(area->widget(), QPoint(0, 0));
    area->verticalScrollBar()->setValue(inContent.y() + widget->height() / 2 - area->viewport()->height() / 2);
    QCoreApplication::processEvents();
}

// How far one wheel notch down scrolls the bar.
int notchDistance(const QScrollBar *bar)
{
    return std::max(1, QApplication::wheelScrollLines()) * std::max(1, bar->singleStep());
}

// A scrolling panel of spin boxes and a combo box, and a button outside it that takes no
// focus, so a click on it commits nothing by moving the focus.
struct Panel {
    QWidget root;
    QScrollArea *area = nullptr;
    QSpinBox *spin = nullptr;
    QSpinBox *other = nullptr;
    CheckedSpinBox *port = nullptr;
    QDoubleSpinBox *lengthSpin = nullptr;
    QComboBox *combo = nullptr;
    QLineEdit *plainEdit = nullptr;
    QPushButton *button = nullptr;

    Panel()
    {
        auto *layout = new QVBoxLayout(&root);
        area = new QScrollArea(&root);
        area->setWidgetResizable(true);
        area->setFixedSize(360, 300);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto addSpacer = [column] {
            auto *spacer = new QLabel(QStringLiteral("spacer"));
            spacer->setFixedHeight(600);
            column->addWidget(spacer);
        };
        addSpacer();
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(5);
        spin->setKeyboardTracking(false);
        column->addWidget(spin);
        other = new QSpinBox;
        column->addWidget(other);
        port = new CheckedSpinBox(QStringLiteral("Port"));
        port->setRange(1, 65535);
        port->setValue(8089);
        column->addWidget(port);
        lengthSpin = new QDoubleSpinBox;
        lengthSpin->setDecimals(2);
        lengthSpin->setSuffix(QStringLiteral(" mm"));
        lengthSpin->setValue(12.5);
        column->addWidget(lengthSpin);
        combo = new QComboBox;
        for (int i = 0; i < 300; ++i)
            combo->addItem(QStringLiteral("Item %1").arg(i));
        column->addWidget(combo);
        plainEdit = new QLineEdit(QStringLiteral("alpha beta"));
        column->addWidget(plainEdit);
        addSpacer();
        area->setWidget(content);
        layout->addWidget(area);
        button = new QPushButton(QStringLiteral("Apply"), &root);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
};

// Counts the key presses, modifier keys aside, that reached the watched object, i.e. were
// not consumed before.
class KeyPressProbe : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++presses;
        }
        return false;
    }
};

// A double click as the system delivers it: press, release, double click, release.
void doubleClick(QWidget *target, QPoint position)
{
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, position);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, position);
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, position);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, position);
}

} // namespace

Q_DECLARE_METATYPE(Delivery)

class TestEventFilter : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideEventFilterTest"));
        QSettings().clear();
    }

    void cleanupTestCase() { QSettings().clear(); }

    void tabSwitchesMainTabs_data()
    {
        QTest::addColumn<int>("guides");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("consumed");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        // Three guides, then the start page at index 3. A text field of a page switches
        // too: a line edit uses Tab for nothing but moving the focus.
        QTest::newRow("Tab in the title field") << 3 << "title" << int(Qt::Key_Tab) << none << 0 << 1 << true;
        QTest::newRow("Tab in a spin box") << 3 << "spin" << int(Qt::Key_Tab) << none << 1 << 2 << true;
        QTest::newRow("Tab on a check box") << 3 << "check" << int(Qt::Key_Tab) << none << 0 << 1 << true;
        QTest::newRow("Tab on the window") << 3 << "window" << int(Qt::Key_Tab) << none << 0 << 1 << true;
        QTest::newRow("Tab on the last guide skips the start page") << 3 << "title" << int(Qt::Key_Tab) << none << 2
                                                                    << 0 << true;
        QTest::newRow("Shift+Tab on the first tab wraps") << 3 << "title" << int(Qt::Key_Tab) << shift << 0 << 2
                                                          << true;
        QTest::newRow("Backtab") << 3 << "spin" << int(Qt::Key_Backtab) << none << 2 << 1 << true;
        QTest::newRow("Shift+Backtab wraps") << 3 << "title" << int(Qt::Key_Backtab) << shift << 0 << 2 << true;
        QTest::newRow("Alt+Tab is not a switch") << 3 << "title" << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier)
                                                 << 1 << 1 << false;
        QTest::newRow("one guide keeps its tab and the key") << 1 << "title" << int(Qt::Key_Tab) << none << 0 << 0
                                                             << true;
        QTest::newRow("only the start page") << 0 << "tabs" << int(Qt::Key_Tab) << none << 0 << 0 << false;
    }

    void tabSwitchesMainTabs()
    {
        QFETCH(int, guides);
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, start);
        QFETCH(int, expected);
        QFETCH(bool, consumed);

        auto window = makeWindow(guides);
        window->resize(1480, 920);
        QVERIFY(showActive(window.get()));
        window->mainTabs->setCurrentIndex(start);
        QCOMPARE(window->mainTabs->count(), guides + 1);

        QWidget *receiver = nullptr;
        GuideTab *tab = guides > 0 ? window->guideTabs().at(start) : nullptr;
        QCheckBox *check = tab ? tab->findChild<QCheckBox *>() : nullptr;
        if (target == QLatin1String("title"))
            receiver = tab->titleEdit;
        else if (target == QLatin1String("spin"))
            receiver = editorOf(tab->realWidthSpin);
        else if (target == QLatin1String("check"))
            receiver = check;
        else if (target == QLatin1String("window"))
            receiver = window.get();
        else
            receiver = window->mainTabs;
        QVERIFY(receiver);
        receiver->setFocus();
        const QString titleBefore = tab ? tab->titleEdit->text() : QString();

        KeyPressProbe probe;
        receiver->installEventFilter(&probe);
        QTest::keyClick(receiver, Qt::Key(key), modifiers);
        receiver->removeEventFilter(&probe);

        QCOMPARE(window->mainTabs->currentIndex(), expected);
        QCOMPARE(probe.presses == 0, consumed);
        if (tab)
            QCOMPARE(tab->titleEdit->text(), titleBefore);
    }

    // Tab from a 3D View's field with a typed value: the value is taken, and the keys after the
    // switch edit nothing in the new tab, which the user has not gone into yet.
    void keysAfterATabSwitchEditNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("to a guide") << "guide";
        QTest::newRow("to a canvas") << "canvas";
        QTest::newRow("to a LiDAR tab") << "lidar";
    }

    void keysAfterATabSwitchEditNothing()
    {
        QFETCH(QString, kind);
        auto window = makeWindow(0);
        window->resize(1480, 920);
        QVERIFY(showActive(window.get()));
        ThreeDViewTab *view = addPlaneView(*window);
        QWidget *page = nullptr;
        if (kind == QLatin1String("guide")) {
            GuideSettings settings;
            settings.explain = QStringLiteral("Hall");
            page = window->addGuideTab(&settings, false, false, true);
        } else if (kind == QLatin1String("canvas")) {
            page = window->addCanvasTab(nullptr);
        } else {
            page = window->addLidarTab(nullptr);
        }
        window->mainTabs->setCurrentWidget(view);
        QDoubleSpinBox *width = view->state()->selected.planeWidthSpin;
        QTRY_VERIFY(width->isVisible());
        width->setFocus();
        QTRY_VERIFY(width->hasFocus());
        QLineEdit *editor = editorOf(width);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("10"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(window->mainTabs->currentWidget(), page);
        QCOMPARE(width->value(), 10.0);

        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && !page->isAncestorOf(focus));
        const QByteArray before = window->serializeProjectState();
        QTest::keyClicks(focus, QStringLiteral("Floor f"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(window->mainTabs->currentWidget(), page);
        QVERIFY(window->serializeProjectState() == before);
    }

    // As after a click on its tab, a 3D View reached by Tab gives its scene the keys.
    void tabToA3DViewGivesItsSceneTheKeys()
    {
        auto window = makeWindow(1);
        window->resize(1480, 920);
        QVERIFY(showActive(window.get()));
        ThreeDViewTab *view = addPlaneView(*window);
        window->mainTabs->setCurrentIndex(0);
        QLineEdit *title = window->guideTabs().at(0)->titleEdit;
        title->setFocus();
        QTRY_VERIFY(title->hasFocus());
        QTest::keyClick(title, Qt::Key_Tab);
        QCOMPARE(window->mainTabs->currentWidget(), view);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->state()->sceneWidget));
    }

    void heldTabSwitchesOnce()
    {
        auto window = makeWindow(3);
        QVERIFY(showActive(window.get()));
        QLineEdit *title = window->guideTabs().at(0)->titleEdit;
        title->setFocus();
        QTest::simulateEvent(title, true, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), false);
        // Two repeats: switching on each would end on the first tab again.
        for (int i = 0; i < 2; ++i)
            QTest::simulateEvent(title, true, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true);
        QTest::simulateEvent(title, false, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), false);
        QCOMPARE(window->mainTabs->currentIndex(), 1);
    }

    // Tab from a spin box with typed text: the guide takes it, whether the main tab changes
    // or (a single page) stays.
    void typedValueFollowedByTabIsTaken_data()
    {
        QTest::addColumn<int>("guides");
        QTest::newRow("to the next guide") << 2;
        QTest::newRow("one guide") << 1;
    }

    void typedValueFollowedByTabIsTaken()
    {
        QFETCH(int, guides);
        auto window = makeWindow(guides);
        window->resize(1480, 920);
        QVERIFY(showActive(window.get()));
        window->mainTabs->setCurrentIndex(0);
        GuideTab *tab = window->guideTabs().at(0);
        tab->fixedRatioCheck->setChecked(false);
        QLineEdit *editor = editorOf(tab->pixelWidthSpin);
        tab->pixelWidthSpin->setFocus();
        QTRY_VERIFY(tab->pixelWidthSpin->hasFocus());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("2400"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(window->mainTabs->currentIndex(), guides - 1);
        QCOMPARE(tab->pixelWidthSpin->value(), 2400);
        QCOMPARE(tab->guideSettings.pixel_width, 2400);
    }

    void tabInADialogMovesTheFocus()
    {
        auto window = makeWindow(3);
        QVERIFY(showActive(window.get()));
        QDialog dialog(window.get());
        auto *layout = new QVBoxLayout(&dialog);
        auto *first = new QLineEdit(&dialog);
        auto *second = new QLineEdit(&dialog);
        layout->addWidget(first);
        layout->addWidget(second);
        QVERIFY(showActive(&dialog));
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());

        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(window->mainTabs->currentIndex(), 0);
    }

    void clickElsewhereCommitsTypedText_data()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("to the widgets") << Delivery::ToWidget;
        QTest::newRow("through the window") << Delivery::ThroughWindow;
    }

    void clickElsewhereCommitsTypedText()
    {
        QFETCH(Delivery, delivery);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        centreInPanel(panel.area, panel.spin);
        int valueSeenByButton = -1;
        QObject::connect(panel.button, &QPushButton::clicked, [&] { valueSeenByButton = panel.spin->value(); });

        QLineEdit *editor = editorOf(panel.spin);
        click(editor, delivery);
        QTRY_VERIFY(panel.spin->hasFocus());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("12"));
        QCOMPARE(editor->text(), QStringLiteral("12"));
        QCOMPARE(panel.spin->value(), 5);

        // A press into the box itself is no click elsewhere: the text stays uncommitted.
        click(editor, delivery);
        QCOMPARE(panel.spin->value(), 5);

        click(panel.button, delivery);
        QCOMPARE(valueSeenByButton, 12);
        QVERIFY(panel.spin->hasFocus());

        // Into another spin box counts as elsewhere as well.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("34"));
        click(editorOf(panel.other), delivery);
        QCOMPARE(panel.spin->value(), 34);
    }

    // A number typed out of a device box's range, then a click elsewhere: the click's action
    // sees the value in force, and the field keeps the entry, refused (the commit once put the
    // value's text back over it).
    void clickElsewhereKeepsARefusedEntry_data()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("to the widgets") << Delivery::ToWidget;
        QTest::newRow("through the window") << Delivery::ThroughWindow;
    }

    void clickElsewhereKeepsARefusedEntry()
    {
        QFETCH(Delivery, delivery);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        centreInPanel(panel.area, panel.port);
        int valueSeenByButton = -1;
        QObject::connect(panel.button, &QPushButton::clicked, [&] { valueSeenByButton = panel.port->value(); });

        QLineEdit *editor = editorOf(panel.port);
        click(editor, delivery);
        QTRY_VERIFY(panel.port->hasFocus());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("70000"));
        click(panel.button, delivery);
        QCOMPARE(valueSeenByButton, 8089);
        QVERIFY(panel.port->hasFocus());
        QCOMPARE(editor->text(), QStringLiteral("70000"));
        QCOMPARE(refusedEntryMessage(panel.port), QStringLiteral("Port must be 1-65535."));
        editor->repaint();
        QCOMPARE(editor->palette().color(QPalette::Text), CheckedSpinBox::refusedTextColour());
    }

    void doubleClickSelectsSpinBoxText_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("selected");
        QTest::newRow("spin box editor") << "spin" << "12.50 mm";
        // Any other line edit keeps its word selection.
        QTest::newRow("plain line edit") << "plain" << "alpha";
    }

    void doubleClickSelectsSpinBoxText()
    {
        QFETCH(QString, target);
        QFETCH(QString, selected);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        centreInPanel(panel.area, panel.lengthSpin);
        QLineEdit *edit = target == QLatin1String("spin") ? editorOf(panel.lengthSpin) : panel.plainEdit;
        panel.other->setFocus();
        QTRY_VERIFY(panel.other->hasFocus());

        doubleClick(edit, QPoint(6, edit->height() / 2));
        QCOMPARE(edit->selectedText(), selected);
        QVERIFY(edit->hasFocus());
        QCOMPARE(panel.lengthSpin->value(), 12.5);
    }

    void anyPressArmsASpinBox_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onEditor");
        QTest::newRow("left on the editor") << Qt::LeftButton << true;
        QTest::newRow("right on the editor") << Qt::RightButton << true;
        QTest::newRow("middle on the box") << Qt::MiddleButton << false;
    }

    void anyPressArmsASpinBox()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onEditor);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        centreInPanel(panel.area, panel.spin);
        panel.spin->setFocusPolicy(Qt::WheelFocus);
        QVERIFY(!panel.spin->property("tarvolentSpinBoxWheelArmed").toBool());

        QWidget *target = onEditor ? static_cast<QWidget *>(editorOf(panel.spin)) : panel.spin;
        QTest::mousePress(target, button, Qt::NoModifier, QPoint(4, target->height() / 2));
        QTest::mouseRelease(target, button, Qt::NoModifier, QPoint(4, target->height() / 2));
        QVERIFY(panel.spin->property("tarvolentSpinBoxWheelArmed").toBool());
        QCOMPARE(panel.spin->focusPolicy(), Qt::StrongFocus);
        QVERIFY(!panel.other->property("tarvolentSpinBoxWheelArmed").toBool());
    }

    void wheelChangesOnlyAnArmedFocusedSpinBox_data()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("through the window") << Delivery::ThroughWindow;
        QTest::newRow("to the spin box") << Delivery::ToWidget;
    }

    void wheelChangesOnlyAnArmedFocusedSpinBox()
    {
        QFETCH(Delivery, delivery);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        QScrollBar *bar = panel.area->verticalScrollBar();

        // Never clicked: one notch scrolls the panel exactly once, the value stays.
        centreInPanel(panel.area, panel.spin);
        int before = bar->value();
        turnWheel(panel.spin, -120, delivery);
        QCOMPARE(panel.spin->value(), 5);
        QCOMPARE(bar->value(), before + notchDistance(bar));

        // Clicked, so armed and focused: the value steps once and the panel stays.
        centreInPanel(panel.area, panel.spin);
        click(editorOf(panel.spin), Delivery::ThroughWindow);
        QTRY_VERIFY(panel.spin->hasFocus());
        before = bar->value();
        turnWheel(panel.spin, 120, delivery);
        QCOMPARE(panel.spin->value(), 6);
        QCOMPARE(bar->value(), before);

        // Armed, but the focus moved on: the panel scrolls again.
        panel.other->setFocus();
        QTRY_VERIFY(panel.other->hasFocus());
        before = bar->value();
        turnWheel(panel.spin, 120, delivery);
        QCOMPARE(panel.spin->value(), 6);
        QCOMPARE(bar->value(), before - notchDistance(bar));
    }

    void wheelOverComboBox_data()
    {
        QTest::addColumn<Delivery>("delivery");
        QTest::newRow("through the window") << Delivery::ThroughWindow;
        QTest::newRow("to the widget") << Delivery::ToWidget;
    }

    void wheelOverComboBox()
    {
        QFETCH(Delivery, delivery);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        QScrollBar *bar = panel.area->verticalScrollBar();
        panel.combo->setCurrentIndex(150);

        // Closed, even with the focus: the panel scrolls and the choice stays.
        centreInPanel(panel.area, panel.combo);
        panel.combo->setFocus();
        int before = bar->value();
        turnWheel(panel.combo, -120, delivery);
        QCOMPARE(panel.combo->currentIndex(), 150);
        QCOMPARE(bar->value(), before + notchDistance(bar));

        // Open: the popup list scrolls, the panel and the choice stay.
        centreInPanel(panel.area, panel.combo);
        panel.combo->showPopup();
        QAbstractItemView *view = panel.combo->view();
        QTRY_VERIFY(view->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        QScrollBar *listBar = view->verticalScrollBar();
        QVERIFY(listBar->maximum() > 0);
        listBar->setValue(listBar->maximum() / 2);
        const int listBefore = listBar->value();
        before = bar->value();
        turnWheel(view->viewport(), -120, delivery);
        QVERIFY(listBar->value() > listBefore);
        QCOMPARE(bar->value(), before);
        QCOMPARE(panel.combo->currentIndex(), 150);
        panel.combo->hidePopup();
        QTRY_VERIFY(!view->isVisible());

        // Closed again: back to the panel.
        centreInPanel(panel.area, panel.combo);
        before = bar->value();
        turnWheel(panel.combo, 120, delivery);
        QCOMPARE(bar->value(), before - notchDistance(bar));
        QCOMPARE(panel.combo->currentIndex(), 150);
    }

    // A turn handed to an outer widget (as scroll areas hand it to their bars) still counts
    // for the spin box or combo box under the cursor.
    void wheelOnAnOuterWidgetOverASpinBox_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("spin box") << "spin";
        QTest::newRow("combo box") << "combo";
    }

    void wheelOnAnOuterWidgetOverASpinBox()
    {
        QFETCH(QString, target);
        auto window = makeWindow(0);
        Panel panel;
        QVERIFY(showActive(&panel.root));
        QScrollBar *bar = panel.area->verticalScrollBar();
        QWidget *under = target == QLatin1String("spin") ? static_cast<QWidget *>(panel.spin) : panel.combo;
        centreInPanel(panel.area, under);

        QWidget *outer = under->parentWidget();
        const QPoint centre = under->rect().center();
        QWheelEvent wheel(QPointF(under->mapTo(outer, centre)), QPointF(under->mapToGlobal(centre)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const int before = bar->value();
        QApplication::sendEvent(outer, &wheel);
        QCOMPARE(bar->value(), before + notchDistance(bar));
        QCOMPARE(panel.spin->value(), 5);
    }

    // The guide panel's spin boxes have a filter of their own; a turn is still taken once.
    void guidePanelWheelIsHandledOnce()
    {
        auto window = makeWindow(1);
        window->resize(1480, 700); // shorter than the panel, so it scrolls
        QVERIFY(showActive(window.get()));
        GuideTab *tab = window->guideTabs().first();
        QScrollBar *bar = tab->panelScrollArea->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QDoubleSpinBox *spin = tab->fontScaleSpin;
        QCOMPARE(spin->value(), 1.0);

        centreInPanel(tab->panelScrollArea, spin);
        int before = bar->value();
        turnWheel(spin, -120, Delivery::ThroughWindow);
        QCOMPARE(spin->value(), 1.0);
        QCOMPARE(bar->value(), std::min(bar->maximum(), before + notchDistance(bar)));

        centreInPanel(tab->panelScrollArea, spin);
        click(editorOf(spin), Delivery::ThroughWindow);
        QTRY_VERIFY(spin->hasFocus());
        before = bar->value();
        turnWheel(spin, 120, Delivery::ThroughWindow);
        QCOMPARE(spin->value(), 1.1);
        QCOMPARE(bar->value(), before);
    }

    // Titles the window manager cut ("Export ...mplete", "Save ... urces)"): a box with a
    // short text is still as wide as its title in bold with room for the title bar's icon
    // and buttons, whether it is a message box or one of the program's own dialogs.
    void dialogsAreWideEnoughForTheirTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("export complete") << "Export complete" << "PDF saved successfully.\n/a.pdf" << true;
        QTest::newRow("longest title") << "Export View Mesh (Tarvolent) failed" << "Failed." << true;
        QTest::newRow("save with resources") << "Save Project As (with Resources)" << "Project saved:\n/a.tvp" << false;
    }
    void dialogsAreWideEnoughForTheirTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, messageBox);
        auto window = makeWindow(0);
        QVERIFY(showActive(window.get()));
        int width = 0;
        QFont bold;
        if (messageBox) {
            QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, window.get());
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            width = box.width();
            bold = box.font();
        } else {
            QTimer::singleShot(0, window.get(), [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                QTRY_VERIFY(dialog = QApplication::activeModalWidget());
                QVERIFY(QTest::qWaitForWindowExposed(dialog));
                width = dialog->width();
                bold = dialog->font();
                static_cast<QDialog *>(dialog)->accept();
            });
            showInfoDialog(window.get(), title, text);
        }
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int needed = metrics.horizontalAdvance(title) + 9 * metrics.height();
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }
};

QTEST_MAIN(TestEventFilter)
#include "tst_eventfilter.moc"
