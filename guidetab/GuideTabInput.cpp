// The tab's event filter: spin boxes in the scrolling panel ignore the wheel until clicked
// and leave the tab's shortcut keys to the shortcuts.
#include "guidetab/GuideTab.h"

#include "guidetab/LayerListWidget.h"
#include "guidetab/PanelBuilders.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

bool GuideTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (QAbstractSpinBox *spin = enclosingSpinBox(watched)) {
            spin->setFocusPolicy(Qt::StrongFocus);
            spin->setProperty(kSpinBoxWheelArmedProperty, true);
        }
    }

    if (filterLayerListEvent(watched, event))
        return true;

    // A spin box's editor claims letters and Ctrl+Z/Y/U/D/V as text keys; the tab's shortcuts
    // come first there (no number is typed with them). Kept from the editor and left
    // unaccepted, the override lets the shortcut fire; an override the window already took
    // (Paste of a copied tab) stays as it is.
    if (event->type() == QEvent::ShortcutOverride && !event->isAccepted() && enclosingSpinBox(watched)) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        if (shortcutKeys.contains(pressed))
            return true;
    }

    if (event->type() == QEvent::Wheel) {
        if (QAbstractSpinBox *spin = enclosingSpinBox(watched)) {
            const bool armed = spin->property(kSpinBoxWheelArmedProperty).toBool();
            if (!(armed && holdsFocus(spin))) {
                auto *wheel = static_cast<QWheelEvent *>(event);
                wheel->setAccepted(forwardWheelToScrollArea(watched, wheel));
                return true;
            }
        }
    }

    return QWidget::eventFilter(watched, event);
}
