// The number box of device values, typed into as a user would under Xvfb: a number out of
// range stays whole in the field and is refused on Enter or when the focus leaves, the value
// keeps the last number in range, and the prefixes typed on the way never reach the value.
#include <QtTest>

#include "guidetab/CheckedSpinBox.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <limits>

namespace {

struct Window {
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        box = new CheckedSpinBox(QStringLiteral("Port"), &window);
        box->setRange(1, 65535);
        box->setValue(8089);
        box->setToolTip(QStringLiteral("Where the sensor listens."));
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        editor = box->findChild<QLineEdit *>();
        QObject::connect(box, &QSpinBox::valueChanged, [this](int v) { values << v; });
    }
    void type(const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    void commit(bool byFocus)
    {
        if (byFocus)
            other->setFocus();
        else
            QTest::keyClick(box, Qt::Key_Return);
    }
    bool activate()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // No window manager under Xvfb: the window is made active by hand.
        QApplication::setActiveWindow(&window);
        return QTest::qWaitFor([this] { return window.isActiveWindow(); });
    }
    // What the field says when the pointer rests on it.
    QString toolTip()
    {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &help);
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
            return QString();
        return QToolTip::text();
    }
    bool marked() const
    {
        editor->repaint();
        return editor->palette().color(QPalette::Text) == CheckedSpinBox::refusedTextColour();
    }

    QWidget window;
    CheckedSpinBox *box = nullptr;
    QLineEdit *other = nullptr;
    QLineEdit *editor = nullptr;
    QList<int> values;
};

}  // namespace

class TestCheckedSpinBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typedEntries_data();
    void typedEntries();
    void mendedOrReplacedEntry();
    void programShowsAValue_data();
    void programShowsAValue();
    void arrowsStayInRange();
    void messages();
};

void TestCheckedSpinBox::typedEntries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byFocus");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("entered");
    QTest::newRow("past the maximum, Enter") << "70000" << false << true << 70000;
    QTest::newRow("past the maximum, focus leaves") << "70000" << true << true << 70000;
    QTest::newRow("below the minimum") << "0" << true << true << 0;
    QTest::newRow("negative") << "-5" << false << true << -5;
    QTest::newRow("longer than an int") << "99999999999" << true << true << std::numeric_limits<int>::max();
    QTest::newRow("in range") << "3100" << false << false << 3100;
    QTest::newRow("in range, focus leaves") << "3100" << true << false << 3100;
}

void TestCheckedSpinBox::typedEntries()
{
    QFETCH(QString, typed);
    QFETCH(bool, byFocus);
    QFETCH(bool, refused);
    QFETCH(int, entered);
    Window w;
    QVERIFY(w.activate());
    w.type(typed);
    QCOMPARE(w.editor->text(), typed);
    QVERIFY(!w.marked());
    // Nothing reaches the value while typing: not 3, 31, 310, nor 7000 on the way to 70000.
    QVERIFY(w.values.isEmpty());
    QToolTip::showText(w.window.mapToGlobal(QPoint(0, 0)), QStringLiteral("before"), &w.window);
    w.commit(byFocus);
    QCOMPARE(w.editor->text(), typed);
    // Said at once, where the entry is.
    QCOMPARE(QToolTip::text(), refused ? QStringLiteral("Port must be 1-65535.") : QStringLiteral("before"));
    QCOMPARE(w.box->holdsRefusedEntry(), refused);
    QCOMPARE(w.box->enteredNumber(), entered);
    if (refused) {
        QCOMPARE(w.box->value(), 8089);
        QVERIFY(w.values.isEmpty());
        QCOMPARE(refusedEntryMessage(w.box), QStringLiteral("Port must be 1-65535."));
        QCOMPARE(w.toolTip(), QStringLiteral("Port must be 1-65535."));
        QVERIFY(w.marked());
    } else {
        QCOMPARE(w.box->value(), 3100);
        QCOMPARE(w.values, QList<int> {3100});
        QVERIFY(refusedEntryMessage(w.box).isEmpty());
        QCOMPARE(w.toolTip(), QStringLiteral("Where the sensor listens."));
        QVERIFY(!w.marked());
    }
}

// A refused entry stays until the user mends it or the program puts a value in the field.
void TestCheckedSpinBox::mendedOrReplacedEntry()
{
    Window w;
    QVERIFY(w.activate());
    w.type(QStringLiteral("70000"));
    w.commit(true);
    QVERIFY(w.marked());
    w.box->setFocus();
    QTest::keyClick(w.box, Qt::Key_End);
    QTest::keyClick(w.box, Qt::Key_Backspace);
    QCOMPARE(w.editor->text(), QStringLiteral("7000"));
    QVERIFY(!w.marked());
    QCOMPARE(w.toolTip(), QStringLiteral("Where the sensor listens."));
    w.commit(false);
    QCOMPARE(w.values, QList<int> {7000});

    w.type(QStringLiteral("65536"));
    w.commit(false);
    QVERIFY(w.box->holdsRefusedEntry());
    w.box->setValue(7000);
    QCOMPARE(w.editor->text(), QStringLiteral("7000"));
    QVERIFY(!w.box->holdsRefusedEntry());
    QVERIFY(!w.marked());
    QCOMPARE(w.values, QList<int> {7000});
}

void TestCheckedSpinBox::programShowsAValue_data()
{
    QTest::addColumn<int>("subject");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the same object shown again") << 1 << 8089 << true;
    QTest::newRow("the same object, its value changed") << 1 << 3050 << false;
    QTest::newRow("another object with the same value") << 2 << 8089 << false;
}

// A panel shows its object's value again after the user's entry was refused: the entry
// stays for the same object and value, and goes for any other.
void TestCheckedSpinBox::programShowsAValue()
{
    QFETCH(int, subject);
    QFETCH(int, value);
    QFETCH(bool, kept);
    Window w;
    QVERIFY(w.activate());
    w.box->showValue(8089, 1);
    w.type(QStringLiteral("70000"));
    w.commit(true);
    QVERIFY(w.marked());
    w.box->showValue(value, subject);
    QCOMPARE(w.box->value(), value);
    QCOMPARE(w.editor->text(), kept ? QStringLiteral("70000") : QString::number(value));
    QCOMPARE(w.box->holdsRefusedEntry(), kept);
    QCOMPARE(w.marked(), kept);
    // Hidden and shown again, as when the user goes to another tab and back.
    w.window.hide();
    QVERIFY(w.activate());
    QCOMPARE(w.editor->text(), kept ? QStringLiteral("70000") : QString::number(value));
    QCOMPARE(w.marked(), kept);
}

void TestCheckedSpinBox::arrowsStayInRange()
{
    Window w;
    QVERIFY(w.activate());
    // From a refused entry the arrow starts again from the value in force.
    w.type(QStringLiteral("70000"));
    w.commit(false);
    QTest::keyClick(w.box, Qt::Key_Up);
    QCOMPARE(w.box->value(), 8089);
    QTest::keyClick(w.box, Qt::Key_Up);
    QCOMPARE(w.box->value(), 8090);
    w.box->setValue(65535);
    QTest::keyClick(w.box, Qt::Key_Up);
    QCOMPARE(w.box->value(), 65535);
    QCOMPARE(w.editor->text(), QStringLiteral("65535"));
}

void TestCheckedSpinBox::messages()
{
    CheckedSpinBox motor(QStringLiteral("Motor speed"));
    motor.setRange(-1, 65535);
    motor.setSpecialValueText(QStringLiteral("Default"));
    motor.setValue(-1);
    QCOMPARE(motor.rangeMessage(), QStringLiteral("Motor speed must be 0-65535, or Default."));
    QCOMPARE(motor.enteredNumber(), -1);
    CheckedSpinBox offset(QStringLiteral("Offset"));
    offset.setRange(-10, 10);
    QCOMPARE(offset.rangeMessage(), QStringLiteral("Offset must be from -10 to 10."));
    QSpinBox plain;
    plain.setValue(50);
    QVERIFY(refusedEntryMessage(&plain).isEmpty());
}

QTEST_MAIN(TestCheckedSpinBox)
#include "tst_checked_spin_box.moc"
