// The share PIN dialog under Xvfb: typing moves through the boxes, a paste spreads over
// them, Backspace and the arrows move back and forth, letters are refused, and only an
// empty or complete PIN is accepted.
#include <QtTest>

#include "online/SharePinDialog.h"
#include "online_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QStringList boxTexts(const SharePinDialog &dialog)
{
    QStringList texts;
    for (int n = 1; n <= 4; ++n)
        texts.append(dialog.digitBox(n)->text());
    return texts;
}

// The box (1 to 4) that has the focus; 0 for none.
int focusedBox(const SharePinDialog &dialog)
{
    for (int n = 1; n <= 4; ++n) {
        if (dialog.digitBox(n)->hasFocus())
            return n;
    }
    return 0;
}

void focus(SharePinDialog &dialog, int n)
{
    dialog.digitBox(n)->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(dialog.digitBox(n)->hasFocus());
}

QPushButton *nextButton(const SharePinDialog &dialog)
{
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

class TestSharePinDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<SharePinDialog> dialog;

    void openDialog()
    {
        dialog = std::make_unique<SharePinDialog>(nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QTRY_COMPARE(focusedBox(*dialog), 1);
    }

private Q_SLOTS:
    void initTestCase() { useTestSettings("TarvolentGuideSharePinTest"); }
    void cleanup() { dialog.reset(); }

    void layoutAndNames()
    {
        openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("3D Web Share PIN"));
        QVERIFY(dialog->findChild<QLabel *>() != nullptr);
        for (int n = 1; n <= 4; ++n) {
            QLineEdit *box = dialog->findChild<QLineEdit *>(QStringLiteral("sharePinDigit%1").arg(n));
            QCOMPARE(box, dialog->digitBox(n));
            QCOMPARE(box->accessibleName(), QStringLiteral("PIN digit %1").arg(n));
            QCOMPARE(box->size(), QSize(52, 60));
            QCOMPARE(box->maxLength(), 1);
        }
        QCOMPARE(nextButton(*dialog)->text(), QStringLiteral("Next"));
        QCOMPARE(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text(),
                 QStringLiteral("Cancel"));
    }

    void typingMovesOn()
    {
        openDialog();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
        QCOMPARE(focusedBox(*dialog), 2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
        QCOMPARE(boxTexts(*dialog), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(focusedBox(*dialog), 4);
        QCOMPARE(dialog->pin(), QStringLiteral("1234"));

        // A letter is refused; a digit typed over a selected one replaces it.
        QTest::keyClick(dialog->digitBox(4), Qt::Key_Left);
        QCOMPARE(focusedBox(*dialog), 3);
        QVERIFY(dialog->digitBox(3)->hasSelectedText());
        QTest::keyClicks(dialog->digitBox(3), QStringLiteral("x"));
        QCOMPARE(dialog->digitBox(3)->text(), QStringLiteral("3"));
        QTest::keyClicks(dialog->digitBox(3), QStringLiteral("9"));
        QCOMPARE(dialog->pin(), QStringLiteral("1294"));
        QCOMPARE(focusedBox(*dialog), 4);
        QVERIFY(dialog->digitBox(4)->hasSelectedText());
    }

    void paste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("box");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("focusAfter");
        const QStringList empty{"", "", "", ""};
        QTest::newRow("four digits among a dash and blanks, into box 3")
            << QStringLiteral(" 12-3 4 ") << 3 << empty << QStringList{"1", "2", "3", "4"} << 4;
        QTest::newRow("more than four: the first four from box 1")
            << QStringLiteral("987654") << 2 << QStringList{"1", "", "", ""} << QStringList{"9", "8", "7", "6"} << 4;
        QTest::newRow("one digit into box 3") << QStringLiteral("7") << 3 << QStringList{"1", "2", "", ""}
                                              << QStringList{"1", "2", "7", ""} << 4;
        QTest::newRow("one digit into box 1") << QStringLiteral("5") << 1 << empty << QStringList{"5", "", "", ""} << 2;
        QTest::newRow("three digits into box 3, the third dropped")
            << QStringLiteral("123") << 3 << empty << QStringList{"", "", "1", "2"} << 4;
        QTest::newRow("no digits changes nothing") << QStringLiteral("abc-") << 2 << QStringList{"1", "", "", ""}
                                                   << QStringList{"1", "", "", ""} << 2;
    }
    void paste()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, box);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, focusAfter);
        openDialog();
        for (int n = 1; n <= 4; ++n)
            dialog->digitBox(n)->setText(before.at(n - 1));
        focus(*dialog, box);
        QApplication::clipboard()->setText(clipboard);
        QTRY_COMPARE(QApplication::clipboard()->text(), clipboard);
        QTest::keySequence(dialog->digitBox(box), QKeySequence::Paste);
        QCOMPARE(boxTexts(*dialog), after);
        QCOMPARE(focusedBox(*dialog), focusAfter);
    }

    void backspaceAndArrows()
    {
        openDialog();
        for (int n = 1; n <= 2; ++n)
            dialog->digitBox(n)->setText(QString::number(n));
        // Empty box 3: box 2 is cleared and takes the focus.
        focus(*dialog, 3);
        QTest::keyClick(dialog->digitBox(3), Qt::Key_Backspace);
        QCOMPARE(boxTexts(*dialog), (QStringList{"1", "", "", ""}));
        QCOMPARE(focusedBox(*dialog), 2);
        // A box with a digit clears its own digit and keeps the focus.
        focus(*dialog, 1);
        dialog->digitBox(1)->end(false);
        QTest::keyClick(dialog->digitBox(1), Qt::Key_Backspace);
        QCOMPARE(boxTexts(*dialog), (QStringList{"", "", "", ""}));
        QCOMPARE(focusedBox(*dialog), 1);
        // Backspace in an empty box 1 goes to the box: nothing moves.
        QTest::keyClick(dialog->digitBox(1), Qt::Key_Backspace);
        QCOMPARE(focusedBox(*dialog), 1);

        // Left in box 1 and Right in box 4 are the box's own cursor keys.
        QTest::keyClick(dialog->digitBox(1), Qt::Key_Left);
        QCOMPARE(focusedBox(*dialog), 1);
        dialog->digitBox(2)->setText(QStringLiteral("8"));
        QTest::keyClick(dialog->digitBox(1), Qt::Key_Right);
        QCOMPARE(focusedBox(*dialog), 2);
        QCOMPARE(dialog->digitBox(2)->selectedText(), QStringLiteral("8"));
        focus(*dialog, 4);
        QTest::keyClick(dialog->digitBox(4), Qt::Key_Right);
        QCOMPARE(focusedBox(*dialog), 4);
    }

    void acceptance_data()
    {
        QTest::addColumn<QStringList>("digits");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty: no PIN") << QStringList{"", "", "", ""} << true;
        QTest::newRow("complete") << QStringList{"0", "0", "7", "1"} << true;
        QTest::newRow("two digits") << QStringList{"1", "2", "", ""} << false;
        QTest::newRow("three with a gap") << QStringList{"1", "", "3", "4"} << false;
    }
    void acceptance()
    {
        QFETCH(QStringList, digits);
        QFETCH(bool, accepted);
        openDialog();
        for (int n = 1; n <= 4; ++n)
            dialog->digitBox(n)->setText(digits.at(n - 1));
        nextButton(*dialog)->click();
        QCOMPARE(dialog->result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog->isVisible(), !accepted);
        QCOMPARE(dialog->messageLabel()->text(),
                 accepted ? QString()
                          : QStringLiteral("Enter all 4 digits, or clear all digits to continue without a PIN."));
        if (accepted)
            QCOMPARE(dialog->pin(), digits.join(QString()));
        else
            QCOMPARE(boxTexts(*dialog), digits);
    }
};

QTEST_MAIN(TestSharePinDialog)
#include "tst_sharepindialog.moc"
