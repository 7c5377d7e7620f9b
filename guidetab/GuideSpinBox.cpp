/*
 * Builds the guide panel's spin boxes and rows of fields, flashes a box, and tells whether a text
 * field has the focus. The two spin-box makers set up the values and then share one look, which
 * includes a style object for each box. In that style the sub-control rectangles place the arrows,
 * the control drawing paints the body and then the arrows through the primitive drawing, and the
 * hit test picks the part under the pointer. An arrow press ends in stepBy, where state kept by
 * the mouse handlers limits a GuideSpinBox to one step. Flashing keeps its overlay and timer in
 * dynamic properties of the box.
 */
#include "guidetab/GuideSpinBox.h"

#include "guidetab/GuideHelpDialog.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace {

const char *const kFlashOverlayProperty = "tarvolentSpinBoxAutoFlashOverlay";
const char *const kFlashTimerProperty = "tarvolentSpinBoxAutoFlashTimer";
constexpr int kFlashMilliseconds = 1000;

template <typename Box>
void applyGuideSpinBoxLook(Box *box)
{
    box->setAlignment(Qt::AlignRight);
    // With tracking off, valueChanged waits until the entry is committed: typing 1920 and Enter
    // reports 1920 alone, not 1, 19 and 192 on the way.
    box->setKeyboardTracking(false);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setMinimumHeight(28);
    // StrongFocus accepts Tab and clicks but not the wheel, so scrolling over a box does not move
    // the focus into it.
    box->setFocusPolicy(Qt::StrongFocus);
    // QWidget::setStyle does not take ownership, so the box is made the parent and deletes the
    // style with itself.
    auto *style = new VerticalSpinButtonStyle;
    style->setParent(box);
    box->setStyle(style);
}

// The properties hold plain pointers, as other code reads them; an overlay is
// only trusted while it is still a child of the current editor, so a replaced
// editor (which deletes the overlay with it) never hands out a dead pointer here.
QObject *storedObject(QObject *owner, const char *property)
{
    return owner->property(property).value<QObject *>();
}

// Setting an invalid QVariant removes a dynamic property, so storing null leaves nothing behind
// and storedObject returns null afterwards.
void storeObject(QObject *owner, const char *property, QObject *object)
{
    owner->setProperty(property, object ? QVariant::fromValue(object) : QVariant());
}

QWidget *liveOverlay(QObject *spinBox, QLineEdit *edit)
{
    QObject *stored = storedObject(spinBox, kFlashOverlayProperty);
    // contains() compares addresses and reads nothing through the stored pointer. The cast below
    // does read the object, so it has to come after this test.
    if (!stored || !edit || !edit->children().contains(stored))
        return nullptr;
    return qobject_cast<QWidget *>(stored);
}

} // namespace

GuideSpinBox::GuideSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
}

GuideSpinBox::~GuideSpinBox() = default;

void GuideSpinBox::setStepHandler(std::function<bool(int)> handler)
{
    stepHandler = std::move(handler);
}

void GuideSpinBox::stepBy(int steps)
{
    // Holding an arrow auto-repeats; only the first step of a press counts.
    if (pressed && steppedDuringPress)
        return;
    // The handler sees the step first. When it declines, Qt adds steps times singleStep() and
    // keeps the result in the range.
    const bool handled = stepHandler && stepHandler(steps);
    if (!handled)
        QAbstractSpinBox::stepBy(steps);
    // A press uses up its one step whichever branch took it. With no button held the guard above
    // lets each keyboard or wheel step through, even after a handled one has set this flag, and
    // the next left press clears it.
    if (handled || pressed)
        steppedDuringPress = true;
}

// Uses the same prefix, number and suffix form that the box shows itself. With the value at 100
// and an uncommitted 250 in the editor, the text goes back to 100.
void GuideSpinBox::refreshEditorText()
{
    if (QLineEdit *edit = lineEdit())
        edit->setText(prefix() + textFromValue(value()) + suffix());
}

void GuideSpinBox::mousePressEvent(QMouseEvent *event)
{
    // The flags must be set before the base call, because QSpinBox makes the first step from
    // inside its press handler. Set afterwards, that step would go unrecorded and the first
    // auto-repeat would step again.
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        steppedDuringPress = false;
    }
    QSpinBox::mousePressEvent(event);
}

void GuideSpinBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class stops its auto-repeat here, so the flags are cleared only after it; until
    // then a repeated step is still held back.
    QSpinBox::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressed = false;
        steppedDuringPress = false;
    }
}

VerticalSpinButtonStyle::VerticalSpinButtonStyle() = default;

VerticalSpinButtonStyle::~VerticalSpinButtonStyle() = default;

void VerticalSpinButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                            QPainter *painter, const QWidget *widget) const
{
    if (element != PE_IndicatorSpinUp && element != PE_IndicatorSpinDown) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (!option || !painter || !option->rect.isValid())
        return;

    const QRect &rect = option->rect;
    // Half the base of the triangle, 4 to 6 px. An arrow rectangle of 8 x 13 gives 8 - 6 = 2,
    // raised to 4; then h is 2, so the triangle spans 8 px across and 4 px down around the centre.
    const int a = std::clamp(std::min(rect.height(), rect.width()) - 6, 4, 6);
    const QPoint c = rect.center();
    const int h = a / 2;
    QPolygon triangle;
    if (element == PE_IndicatorSpinUp)
        triangle << QPoint(c.x(), c.y() - h) << QPoint(c.x() - a, c.y() + h) << QPoint(c.x() + a, c.y() + h);
    else
        triangle << QPoint(c.x(), c.y() + h) << QPoint(c.x() - a, c.y() - h) << QPoint(c.x() + a, c.y() - h);

    // drawComplexControl clears State_Enabled for a direction that cannot step, so a box at its
    // maximum that does not wrap shows the up arrow in the disabled colour and the down arrow in
    // the normal one.
    const QColor color = (option->state & State_Enabled)
        ? option->palette.color(QPalette::ButtonText)
        : option->palette.color(QPalette::Disabled, QPalette::ButtonText);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPolygon(triangle);
    painter->restore();
}

void VerticalSpinButtonStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                 QPainter *painter, const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (control != CC_SpinBox || !spin || spin->buttonSymbols != QAbstractSpinBox::UpDownArrows) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The base style gets a copy without buttons, while the loop below still needs the original
    // subControls to know which arrows were asked for.
    QStyleOptionSpinBox body(*spin);
    body.subControls &= ~(SC_SpinBoxUp | SC_SpinBoxDown);
    body.buttonSymbols = QAbstractSpinBox::NoButtons;
    QProxyStyle::drawComplexControl(control, &body, painter, widget);

    const struct {
        SubControl subControl;
        PrimitiveElement element;
        QAbstractSpinBox::StepEnabledFlag step;
    } arrows[] = {{SC_SpinBoxUp, PE_IndicatorSpinUp, QAbstractSpinBox::StepUpEnabled},
                  {SC_SpinBoxDown, PE_IndicatorSpinDown, QAbstractSpinBox::StepDownEnabled}};
    for (const auto &arrow : arrows) {
        if (!(spin->subControls & arrow.subControl))
            continue;
        // The slice to a plain QStyleOption keeps the state and palette that drawPrimitive reads.
        // It is a fresh copy for each arrow, so disabling one does not carry over to the other.
        QStyleOption indicator(*spin);
        indicator.rect = proxy()->subControlRect(control, spin, arrow.subControl, widget);
        if (!(spin->stepEnabled & arrow.step))
            indicator.state &= ~State_Enabled;
        proxy()->drawPrimitive(arrow.element, &indicator, painter, widget);
    }
}

QRect VerticalSpinButtonStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                              SubControl subControl, const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (control != CC_SpinBox || !spin
        || (subControl != SC_SpinBoxUp && subControl != SC_SpinBoxDown && subControl != SC_SpinBoxEditField))
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
    const QRect r = spin->rect.adjusted(frame, frame, -frame, -frame);
    // In a box 28 px high with a 1 px frame, r is 26 high: 26 / 3 = 8 makes the arrows 8 px wide,
    // and half is 13. From a height of 30 on, the width stays at 10.
    const int w = std::clamp(r.height() / 3, 8, 10);
    // QRect::right() is left + width - 1, so the + 1 makes the arrow column end exactly on the
    // last column of r.
    const int x = r.right() - w + 1;
    const int half = std::max(1, r.height() / 2);
    switch (subControl) {
    case SC_SpinBoxUp:
        return QRect(x, r.top(), w, half);
    case SC_SpinBoxDown:
        // The down arrow takes what the integer division left over: a height of 27 is split into
        // 13 and 14, with no row between them.
        return QRect(x, r.top() + half, w, std::max(1, r.height() - half));
    default:
        // The field starts 1 px inside r and is w + 2 narrower, which leaves one free column
        // before the arrows.
        return QRect(r.left() + 1, r.top(), std::max(1, r.width() - (w + 2)), r.height());
    }
}

QStyle::SubControl VerticalSpinButtonStyle::hitTestComplexControl(ComplexControl control,
                                                                 const QStyleOptionComplex *option,
                                                                 const QPoint &point,
                                                                 const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (control != CC_SpinBox || !spin)
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);

    // The drawn arrows are only 8-10 px wide; the strip that answers to
    // them is wider so that they are easy to hit.
    const QRect up = subControlRect(control, option, SC_SpinBoxUp, widget);
    // Arrows 8 px wide give a strip of 16, and 10 px give 18. The strip also covers the frame, as
    // it is taken from the whole box and not from the inner rectangle.
    const int w = std::max(up.width() + 8, 16);
    const QRect strip(spin->rect.right() - w + 1, spin->rect.top(), w, spin->rect.height());
    // The strip overlaps the right end of the edit field, so it must be tested first or the field
    // would claim those pixels. The centre row counts as down: with a height of 28, rows 0 to 12
    // are up and 13 to 27 down.
    if (strip.contains(point))
        return point.y() < strip.center().y() ? SC_SpinBoxUp : SC_SpinBoxDown;
    if (subControlRect(control, option, SC_SpinBoxEditField, widget).contains(point))
        return SC_SpinBoxEditField;
    return QProxyStyle::hitTestComplexControl(control, option, point, widget);
}

GuideSpinBox *makeGuideSpinBox(int minimum, int maximum, int value)
{
    auto *box = new GuideSpinBox;
    // The range comes before the value, because setValue clamps to the range in force. Under Qt's
    // default of 0 to 99, a value of 1920 would end up as 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    applyGuideSpinBoxLook(box);
    return box;
}

QDoubleSpinBox *makeDoubleSpinBox(double minimum, double maximum, double value, double singleStep,
                                  int decimals)
{
    auto *box = new QDoubleSpinBox;
    // Decimals first: they round the range and the value.
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(singleStep);
    box->setValue(value);
    applyGuideSpinBoxLook(box);
    return box;
}

QWidget *makeHelpRow(QWidget *parent, QWidget *field, const QString &title, const QString &helpText)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (field)
        layout->addWidget(field);

    auto *help = new QPushButton(QStringLiteral("?"), row);
    help->setFixedSize(22, 22);
    // Without focus of its own, the button leaves the focus in the field when it is clicked.
    help->setFocusPolicy(Qt::NoFocus);
    help->setCursor(Qt::PointingHandCursor);
    help->setToolTip(title);
    layout->addWidget(help);
    layout->addStretch();

    // The row is the context object, so the connection ends with it and the captured pointer is
    // not used after its deletion. The texts are captured by value and outlive the caller's
    // strings.
    QObject::connect(help, &QPushButton::clicked, row,
                     [row, title, helpText] { showGuideHelpDialog(row, title, helpText); });
    return row;
}

QWidget *makeWidgetRow(const QList<QWidget *> &widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *widget : widgets) {
        if (widget)
            layout->addWidget(widget);
    }
    layout->addStretch(1);
    return row;
}

QWidget *makeLabeledFieldRow(const QList<QPair<QString, QWidget *>> &fields, int minimumFieldWidth)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const auto &[text, field] : fields) {
        if (!text.isEmpty()) {
            auto *label = new QLabel(text, row);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setMinimumWidth(14);
            layout->addWidget(label);
        }
        if (field) {
            field->setMinimumWidth(minimumFieldWidth);
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The equal stretch of 1 shares the spare width among the fields, while the labels
            // keep to their own size.
            layout->addWidget(field, 1);
        }
    }
    return row;
}

void setSpinBoxStepHandler(QSpinBox *spinBox, std::function<bool(int)> handler)
{
    if (auto *guideBox = qobject_cast<GuideSpinBox *>(spinBox))
        guideBox->setStepHandler(std::move(handler));
}

void flashSpinBox(QObject *spinBox)
{
    if (!spinBox)
        return;
    auto *edit = spinBox->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (!edit)
        return;

    QWidget *overlay = liveOverlay(spinBox, edit);
    if (!overlay) {
        overlay = new QWidget(edit);
        // The overlay covers the whole editor, so it lets the mouse through; otherwise clicks
        // could not reach the text during a flash.
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setAttribute(Qt::WA_StyledBackground);
        storeObject(spinBox, kFlashOverlayProperty, overlay);
    }
    if (overlay->parentWidget() != edit)
        overlay->setParent(edit);
    // No layout manages the overlay, so each flash fits it again to the editor, which may have
    // been resized since the last one.
    overlay->setGeometry(edit->rect());
    overlay->setStyleSheet(QStringLiteral("background-color: rgba(255, 48, 48, 180); border: none;"));
    overlay->raise();
    overlay->show();

    // One timer serves repeated flashes. A second flash 600 ms after the first restarts it, and
    // the red then ends at 1600 ms instead of 1000.
    auto *timer = qobject_cast<QTimer *>(storedObject(spinBox, kFlashTimerProperty));
    if (!timer) {
        timer = new QTimer(spinBox);
        timer->setSingleShot(true);
        storeObject(spinBox, kFlashTimerProperty, timer);
        QObject::connect(timer, &QTimer::timeout, spinBox, [spinBox, timer] {
            // Only the timer still on record may end the flash; one that has been replaced or
            // dropped leaves the overlay alone.
            if (storedObject(spinBox, kFlashTimerProperty) != timer)
                return;
            if (QWidget *ended = liveOverlay(spinBox, spinBox->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)))
                ended->deleteLater();
            // deleteLater waits for the event loop, so both properties are cleared now. A flash
            // that comes before the deletion then builds a new overlay and timer instead of
            // reusing the dying ones.
            storeObject(spinBox, kFlashOverlayProperty, nullptr);
            storeObject(spinBox, kFlashTimerProperty, nullptr);
            timer->deleteLater();
        });
    }
    timer->start(kFlashMilliseconds);
}

bool isTextFieldFocused(QWidget *scope)
{
    for (QWidget *w = QApplication::focusWidget(); w && w != scope; w = w->parentWidget()) {
        if (!qobject_cast<QLineEdit *>(w))
            continue;
        bool insideSpinBox = false;
        // A spin box's editor is a QLineEdit as well, so the ancestors below scope decide which
        // kind this is.
        for (QWidget *up = w->parentWidget(); up && up != scope; up = up->parentWidget()) {
            if (qobject_cast<QAbstractSpinBox *>(up)) {
                insideSpinBox = true;
                break;
            }
        }
        if (!insideSpinBox)
            return true;
    }
    return false;
}
