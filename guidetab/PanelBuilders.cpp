/*
 * Supplies the building blocks of the side panels: a vertically scrolling area, group boxes and
 * layouts with common margins. ScrollPanel ties the area, its content frame and the content's
 * layout together; fill the layout first, then call fitWidth, which measures what is there. The
 * remaining functions help with input, passing wheel turns on to the surrounding scroll area and
 * finding the spin box or focus a widget belongs to.
 */
#include "guidetab/PanelBuilders.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Selecting on the property keeps the green frame off ordinary group boxes nested inside such a
// panel, which the sheet also reaches.
const char *const kObjectPanelStyleSheet =
    "QGroupBox[tarvolentObjectPanel=\"true\"] {"
    "  border: 1px solid #35c27e;"
    "  border-radius: 4px;"
    "  margin-top: 0.65em;"
    "  padding-top: 0.2em;"
    "}"
    "QGroupBox[tarvolentObjectPanel=\"true\"]::title {"
    "  subcontrol-origin: margin;"
    "  left: 8px;"
    "  padding: 0 4px;"
    "  color: #35c27e;"
    "}";

// The layout is created without a parent, so the caller has to install it on a widget or in
// another layout, which then takes ownership.
template <typename Layout>
Layout *panelLayout(int spacing)
{
    auto *layout = new Layout;
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

} // namespace

// Fixes the width from the content's present size hints; content added later needs another call.
void ScrollPanel::fitWidth(int minimumWidth, int maximumWidth) const
{
    if (!area || !content)
        return;
    // Polishing and activating the layout first bring style, font and pending layout changes into
    // the size hints read below.
    content->ensurePolished();
    if (QLayout *contentLayout = content->layout())
        contentLayout->activate();

    const int upper = std::max(minimumWidth, maximumWidth);
    const int extent = std::max(area->style() ? area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area) : 0, 16);
    // Space the content cannot use: scroll bar, frame and some slack. With a 16 wide bar and no
    // frame it is 28, so content 300 wide within 200 to 320 gives a width of 320 and a content
    // minimum of 292.
    const int allowance = extent + 2 * area->frameWidth() + 12;
    const int contentWidth = std::max(content->sizeHint().width(), content->minimumSizeHint().width());
    const int width = std::clamp(contentWidth + allowance, minimumWidth, upper);

    content->setMinimumWidth(std::max(width - allowance, 1));
    area->setMinimumWidth(width);
    area->setMaximumWidth(width);
    area->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

ScrollPanel createScrollPanel(QWidget *parent, int margin, int spacing)
{
    ScrollPanel panel;
    panel.area = new QScrollArea(parent);
    panel.area->setWidgetResizable(true);
    panel.area->setFrameShape(QFrame::NoFrame);
    panel.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always shown keeps the usable width constant as the content grows.
    panel.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    panel.content = new QFrame(panel.area);
    panel.content->setFrameShape(QFrame::NoFrame);
    panel.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    panel.layout = new QVBoxLayout(panel.content);
    panel.layout->setContentsMargins(margin, margin, margin, margin);
    panel.layout->setSpacing(spacing);
    panel.layout->setAlignment(Qt::AlignTop);

    // The content needs its layout before it is handed over, or widgets added later may not show.
    // The area owns the content from here on.
    panel.area->setWidget(panel.content);
    return panel;
}

QGroupBox *createGroupBox(const QString &title, QLayout *layout, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    if (layout)
        box->setLayout(layout);
    // Keeps the box at its hinted height, so spare height in the panel does not stretch it.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QGroupBox *createObjectPanelGroupBox(const QString &title, QLayout *layout, QWidget *parent)
{
    QGroupBox *box = createGroupBox(title, layout, parent);
    // Set before the style sheet, whose selector tests this property when the box is styled.
    box->setProperty("tarvolentObjectPanel", true);
    box->setStyleSheet(QString::fromLatin1(kObjectPanelStyleSheet));
    return box;
}

QFormLayout *createFormLayout(int spacing)
{
    return panelLayout<QFormLayout>(spacing);
}

QGridLayout *createGridLayout(int spacing)
{
    return panelLayout<QGridLayout>(spacing);
}

QVBoxLayout *createVBoxLayout(int spacing)
{
    return panelLayout<QVBoxLayout>(spacing);
}

// Returns true once a scroll area is found, even if its bar is already at the end. The event is
// not accepted here; that is left to the caller.
bool forwardWheelToScrollArea(QObject *fallback, QWheelEvent *event)
{
    if (!event)
        return false;
    QWidget *fallbackWidget = fallback && fallback->isWidgetType() ? static_cast<QWidget *>(fallback) : nullptr;

    // The widget under the pointer decides. The fallback serves only when there is none, not when
    // that widget lies outside any scroll area.
    QWidget *widget = QApplication::widgetAt(event->globalPosition().toPoint());
    if (!widget)
        widget = fallbackWidget;
    if (!widget)
        return false;

    QScrollArea *area = nullptr;
    // Walking up from the widget finds the innermost scroll area first.
    for (QWidget *w = widget; w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area)
        return false;
    QScrollBar *bar = area->verticalScrollBar();
    if (!bar)
        return false;

    const int singleStep = std::max(1, bar->singleStep());
    const QPoint pixelDelta = event->pixelDelta();
    const QPoint angleDelta = event->angleDelta();
    int step = 0;
    // Pixel deltas, when present, are used as they are; otherwise angles are converted, 120 being
    // one notch.
    if (!pixelDelta.isNull()) {
        step = -pixelDelta.y();
    } else if (!angleDelta.isNull()) {
        const double lines = std::max(1, QApplication::wheelScrollLines());
        // With 3 lines and a single step of 20, a notch of +120 gives -60: turning the wheel up
        // lowers the bar's value.
        step = -static_cast<int>(std::lround(lines * singleStep * angleDelta.y() / 120.0));
    }
    // A small turn still moves the panel, instead of rounding away to nothing.
    if (step == 0)
        step = angleDelta.y() < 0 ? bar->singleStep() : -bar->singleStep();

    bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
    return true;
}

// The search starts at the object itself, so both a spin box and the line edit inside it give the
// spin box. Null or a non-widget gives null.
QAbstractSpinBox *enclosingSpinBox(QObject *object)
{
    for (QWidget *widget = qobject_cast<QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            return spin;
    }
    return nullptr;
}

// Focus in a descendant counts too, such as the editor inside a spin box. The widget must not be
// null.
bool holdsFocus(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}
