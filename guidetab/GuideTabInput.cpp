// The tab's event filter: spin boxes in the scrolling panel ignore the wheel until clicked.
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
