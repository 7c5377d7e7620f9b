#pragma once
// The number box of every value that goes to a device: a sensor's or board's port, the
// sensor connection, the motor speed, the media server's warp. QSpinBox drops a keystroke
// that would pass its maximum, so 70000 typed into a port box reads 7000 and looks valid.
// Here a whole number outside the range stays in the field as it was typed and is refused
// aloud when the entry is committed (Enter, or the focus leaving): the field turns red and
// says the range, and its tool tip keeps saying it. value() keeps the last number in range,
// so whoever reads the box never gets a shortened or clamped number; a dialog that checks
// its fields on Save reads enteredNumber() and refuses the entry with its own message.
#include <QColor>
#include <QSpinBox>
#include <QVariant>

class CheckedSpinBox : public QSpinBox {
    Q_OBJECT

public:
    // fieldName names the number in the refusal ("Sensor port must be 1024-65535.").
    explicit CheckedSpinBox(const QString &fieldName, QWidget *parent = nullptr);

    // The field holds a whole number outside the range, which value() does not show.
    bool holdsRefusedEntry() const;
    // The number in the field as typed, in range or not; value() when the text is no number.
    // A number too long for an int reads as the nearest int, outside every range as well.
    int enteredNumber() const;
    // "<field> must be <min>-<max>.", with "from <min> to <max>" for a negative minimum and
    // ", or <special value text>" when the minimum stands for a special value.
    QString rangeMessage() const;

    // Shows the value the program holds for subject, what the field stands for now (an
    // object of a panel). A refused entry typed over this same value of this same subject
    // stays, as the user left it; any other value or subject replaces it, as setValue() does.
    void showValue(int value, const QVariant &subject);
    // Commits the typed text as leaving the field does, for whoever commits the field before
    // the focus moves (interpretText() would put the value's text back over a refused entry).
    void commitEntry();

    QValidator::State validate(QString &text, int &pos) const override;
    // The text colour of a field that holds a refused entry.
    static QColor refusedTextColour();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString numberText(const QString &text) const;
    // The field's text when it holds a refused entry; empty otherwise.
    QString refusedText() const;
    // Puts a refused entry back after the base class rewrote the field, saying the range when
    // announced; nothing for an empty one.
    void keepRefusedEntry(const QString &typed, bool announce = true);

    QString m_fieldName;
    QVariant m_subject;  // of the value shown last by showValue()
    QString m_refusedText;  // the entry last refused; red while the field still shows it
    bool m_marked = false;
};

// The refusal of a box that holds a refused entry; empty for any other box.
QString refusedEntryMessage(const QSpinBox *box);
// CheckedSpinBox::showValue() for such a box; setValue() for any other.
void showFieldValue(QSpinBox *box, int value, const QVariant &subject);
// Commits what is typed into the box: a CheckedSpinBox keeps and refuses a number out of its
// range, any other box interprets its text.
void commitTypedEntry(QAbstractSpinBox *box);
