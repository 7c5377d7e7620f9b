#pragma once
// The optional four-digit PIN of a web share, typed into four one-digit boxes that behave
// as one field: typing moves on, a pasted number spreads over the boxes, Backspace and the
// arrow keys move between them. Accepted only empty or complete.
#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;

class SharePinDialog : public QDialog {
public:
    explicit SharePinDialog(QWidget *parent);
    ~SharePinDialog() override;

    // The boxes joined, first box first: "" or four digits once accepted.
    QString pin() const;
    // Accepts an empty or complete PIN; otherwise shows the hint and stays open.
    void acceptIfComplete();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // n from 1 to 4.
    QLineEdit *digitBox(int n) const { return m_digits.at(size_t(n - 1)); }
    QLabel *messageLabel() const { return m_message; }

private:
    void focusBox(int index, bool selectText);
    std::array<QLineEdit *, 4> m_digits{};
    QLabel *m_message = nullptr;
};
