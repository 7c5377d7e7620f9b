// The tab's event filter: spin boxes in the scrolling panel ignore the wheel until clicked.
#include "guidetab/GuideTab.h"

#include "guidetab/LayerListWidget.h"
#include "guidetab/PanelBuilders.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

const char *const kWheelArmedProperty = "tarvolentSpinBoxWheelArmed";

// The spin box the object is, or lies inside.
QAbstractSpinBox *enclosingSpinBox(QObject *object)
{
    for (QWidget *widget = qobject_cast<QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            return spin;
    }
    return nullptr;
}

bool holdsFocus(const QAbstractSpinBox *spin)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == spin || spin->isAncestorOf(focus));
}

} // namespace

bool GuideTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (QAbstractSpinBox *spin = enclosingSpinBox(watched)) {
            spin->setFocusPolicy(Qt::StrongFocus);
            spin->setProperty(kWheelArmedProperty, true);
        }
    }

    if (filterLayerListEvent(watched, event))
        return true;

    if (event->type() == QEvent::Wheel) {
        if (QAbstractSpinBox *spin = enclosingSpinBox(watched)) {
            const bool armed = spin->property(kWheelArmedProperty).toBool();
            if (!(armed && holdsFocus(spin))) {
                auto *wheel = static_cast<QWheelEvent *>(event);
                wheel->setAccepted(forwardWheelToScrollArea(watched, wheel));
                return true;
            }
        }
    }

    return QWidget::eventFilter(watched, event);
}
