#pragma once

class QFormLayout;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLayout;
class QObject;
class QScrollArea;
class QString;
class QVBoxLayout;
class QAbstractSpinBox;
class QWheelEvent;
class QWidget;

// A vertical scroll panel; the pointers are owned by the Qt parent chain.
struct ScrollPanel {
    QScrollArea *area = nullptr;
    QFrame *content = nullptr;
    QVBoxLayout *layout = nullptr;

    // Fixes the area's width to what the content asks for, within the bounds.
    void fitWidth(int minimumWidth, int maximumWidth) const;
};

ScrollPanel createScrollPanel(QWidget *parent, int margin, int spacing);

// Group boxes take the layout when it is not null; they size Expanding/Fixed.
QGroupBox *createGroupBox(const QString &title, QLayout *layout, QWidget *parent);
// The green-framed box of a selected object's properties.
QGroupBox *createObjectPanelGroupBox(const QString &title, QLayout *layout, QWidget *parent);

// Parentless layouts with margins 8, the spacing and top alignment.
QFormLayout *createFormLayout(int spacing);
QGridLayout *createGridLayout(int spacing);
QVBoxLayout *createVBoxLayout(int spacing);

// Scrolls the scroll area under the cursor (or above the fallback, when the
// cursor is over no widget) by the wheel event; true when it scrolled. A
// fallback that is not a widget counts as none, so event filters can pass
// their watched object.
bool forwardWheelToScrollArea(QObject *fallback, QWheelEvent *event);

// Set on a spin box by the first press on it: from then on the wheel may change it while
// it holds the focus; before, the wheel scrolls the panel.
inline constexpr char kSpinBoxWheelArmedProperty[] = "tarvolentSpinBoxWheelArmed";
// The spin box the object is, or lies inside; null otherwise.
QAbstractSpinBox *enclosingSpinBox(QObject *object);
// Whether the widget has the focus or holds the widget that has it.
bool holdsFocus(const QWidget *widget);
