#include "guidetab/CheckedSpinBox.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace {

// A whole number, however long; one past the range of qlonglong saturates.
bool parseWholeNumber(const QString &text, qlonglong *number)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    *number = text.toLongLong(&ok);
    if (!ok)
        *number = text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qlonglong>::min()
                                                    : std::numeric_limits<qlonglong>::max();
    return true;
}

}  // namespace

CheckedSpinBox::CheckedSpinBox(const QString &fieldName, QWidget *parent) : QSpinBox(parent), m_fieldName(fieldName)
{
    // The device gets the number once it is committed, never the prefixes typed on the way
    // to it (3, 31, 310 before 3100).
    setKeyboardTracking(false);
    // The mark follows the text when it is painted: a value put into the box rewrites the
    // text without any signal.
    lineEdit()->installEventFilter(this);
}

QString CheckedSpinBox::numberText(const QString &text) const
{
    QString number = text;
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    return number.trimmed();
}

QValidator::State CheckedSpinBox::validate(QString &text, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Invalid)
        return state;
    // Kept, so that it can be refused as a whole instead of losing a digit or its sign.
    const QString number = numberText(text);
    qlonglong parsed = 0;
    if (number == QLatin1String("-") || number == QLatin1String("+") || parseWholeNumber(number, &parsed))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

bool CheckedSpinBox::holdsRefusedEntry() const
{
    QString text = lineEdit()->text();
    int pos = 0;
    if (QSpinBox::validate(text, pos) == QValidator::Acceptable)
        return false;
    qlonglong number = 0;
    return parseWholeNumber(numberText(text), &number) && (number < minimum() || number > maximum());
}

int CheckedSpinBox::enteredNumber() const
{
    qlonglong number = 0;
    if (!parseWholeNumber(numberText(lineEdit()->text()), &number))
        return value();
    return int(std::clamp<qlonglong>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString CheckedSpinBox::rangeMessage() const
{
    const bool special = !specialValueText().isEmpty() && minimum() < maximum();
    const int low = special ? minimum() + 1 : minimum();
    const QString range = low < 0 ? tr("from %1 to %2").arg(low).arg(maximum())
                                  : QStringLiteral("%1-%2").arg(low).arg(maximum());
    return special ? tr("%1 must be %2, or %3.").arg(m_fieldName, range, specialValueText())
                   : tr("%1 must be %2.").arg(m_fieldName, range);
}

QString CheckedSpinBox::refusedText() const
{
    return holdsRefusedEntry() ? lineEdit()->text() : QString();
}

void CheckedSpinBox::showValue(int shown, const QVariant &subject)
{
    const bool unchanged = subject == m_subject && shown == value();
    m_subject = subject;
    if (unchanged && holdsRefusedEntry())
        return;
    setValue(shown);
}

// Each commit of the base puts the value's text back; the refused entry returns after it.
void CheckedSpinBox::commitEntry()
{
    const QString refused = refusedText();
    interpretText();
    keepRefusedEntry(refused);
}

void CheckedSpinBox::focusOutEvent(QFocusEvent *event)
{
    const QString refused = refusedText();
    QSpinBox::focusOutEvent(event);
    keepRefusedEntry(refused);
}

// Hidden and shown again (another tab, a panel shown anew), the base rewrites the field too.
void CheckedSpinBox::hideEvent(QHideEvent *event)
{
    const QString refused = refusedText();
    QSpinBox::hideEvent(event);
    keepRefusedEntry(refused, false);
}

void CheckedSpinBox::showEvent(QShowEvent *event)
{
    const QString refused = refusedText();
    QSpinBox::showEvent(event);
    keepRefusedEntry(refused, false);
}

void CheckedSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool commit = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString refused = commit ? refusedText() : QString();
    QSpinBox::keyPressEvent(event);
    keepRefusedEntry(refused);
}

void CheckedSpinBox::keepRefusedEntry(const QString &typed, bool announce)
{
    if (typed.isEmpty())
        return;
    lineEdit()->setText(typed);
    m_refusedText = typed;
    lineEdit()->update();
    if (announce && isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), rangeMessage(), this);
}

bool CheckedSpinBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && holdsRefusedEntry()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), rangeMessage(), this);
        return true;
    }
    return QSpinBox::event(event);
}

bool CheckedSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::Paint) {
        const bool refused = !m_refusedText.isEmpty() && lineEdit()->text() == m_refusedText && holdsRefusedEntry();
        if (refused != m_marked) {
            m_marked = refused;
            QPalette colours;
            if (refused) {
                colours = lineEdit()->palette();
                colours.setColor(QPalette::Text, refusedTextColour());
            }
            lineEdit()->setPalette(colours);
        }
    }
    return QSpinBox::eventFilter(watched, event);
}

QColor CheckedSpinBox::refusedTextColour()
{
    return QColor(0xff, 0x6b, 0x6b);
}

QString refusedEntryMessage(const QSpinBox *box)
{
    const auto *checked = qobject_cast<const CheckedSpinBox *>(box);
    return checked && checked->holdsRefusedEntry() ? checked->rangeMessage() : QString();
}

void showFieldValue(QSpinBox *box, int value, const QVariant &subject)
{
    if (auto *checked = qobject_cast<CheckedSpinBox *>(box))
        checked->showValue(value, subject);
    else if (box)
        box->setValue(value);
}

void commitTypedEntry(QAbstractSpinBox *box)
{
    if (auto *checked = qobject_cast<CheckedSpinBox *>(box))
        checked->commitEntry();
    else if (box)
        box->interpretText();
}
