#include "online/SharePinDialog.h"

#include "online/OnlineText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kDigits = 4;

} // namespace

SharePinDialog::SharePinDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(windowText("3D Web Share PIN"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(windowText("Enter your 4-digit share PIN."), this));

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    for (int i = 0; i < kDigits; ++i) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("sharePinDigit%1").arg(i + 1));
        box->setAccessibleName(windowText("PIN digit %1").arg(i + 1));
        box->setAlignment(Qt::AlignCenter);
        box->setFixedSize(52, 60);
        box->setMaxLength(1);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), box));
        box->setStyleSheet(QStringLiteral("QLineEdit { font-size: 26px; border: 2px solid #607080; border-radius: 7px; } "
                                          "QLineEdit:focus { border-color: #00c878; }"));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (!text.isEmpty() && i < kDigits - 1)
                focusBox(i + 1, true);
        });
        m_digits[size_t(i)] = box;
        row->addWidget(box);
    }
    row->addStretch(1);
    layout->addLayout(row);

    m_message = new QLabel(this);
    layout->addWidget(m_message);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(windowText("Next"));
    buttons->button(QDialogButtonBox::Cancel)->setText(windowText("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { acceptIfComplete(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_digits[0]->setFocus(Qt::OtherFocusReason);
}

SharePinDialog::~SharePinDialog() = default;

QString SharePinDialog::pin() const
{
    QString joined;
    for (const QLineEdit *box : m_digits)
        joined += box->text();
    return joined;
}

void SharePinDialog::acceptIfComplete()
{
    const QString joined = pin();
    if (joined.isEmpty() || joined.size() == kDigits) {
        accept();
        return;
    }
    m_message->setText(windowText("Enter all 4 digits, or clear all digits to continue without a PIN."));
}

void SharePinDialog::focusBox(int index, bool selectText)
{
    QLineEdit *box = m_digits[size_t(index)];
    // Programmatic, so the box does not select by itself; where wanted, selected here.
    box->setFocus(Qt::OtherFocusReason);
    if (selectText)
        box->selectAll();
}

bool SharePinDialog::eventFilter(QObject *watched, QEvent *event)
{
    int index = -1;
    for (int i = 0; i < kDigits; ++i) {
        if (watched == m_digits[size_t(i)])
            index = i;
    }
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Paste)) {
        static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
        const QString digits = QApplication::clipboard()->text().remove(notDigit);
        if (digits.isEmpty())
            return true;
        const int first = digits.size() >= kDigits ? 0 : index;
        int box = first;
        for (qsizetype d = 0; d < digits.size() && box < kDigits; ++d, ++box)
            m_digits[size_t(box)]->setText(digits.at(d));
        focusBox(qMin(box, kDigits - 1), false);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
        if (index > 0 && m_digits[size_t(index)]->text().isEmpty()) {
            m_digits[size_t(index - 1)]->clear();
            focusBox(index - 1, false);
            return true;
        }
        break;
    case Qt::Key_Left:
        if (index > 0) {
            focusBox(index - 1, true);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (index < kDigits - 1) {
            focusBox(index + 1, true);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
