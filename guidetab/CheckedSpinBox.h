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

    QValidator::State validate(QString &text, int &pos) const override;
    // The text colour of a field that holds a refused entry.
    static QColor refusedTextColour();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString numberText(const QString &text) const;
    void keepRefusedEntry(const QString &typed);

    QString m_fieldName;
    QString m_refusedText;  // the entry last refused; red while the field still shows it
    bool m_marked = false;
};

// The refusal of a box that holds a refused entry; empty for any other box.
QString refusedEntryMessage(const QSpinBox *box);
