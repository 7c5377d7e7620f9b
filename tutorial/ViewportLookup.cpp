#include "tutorial/ViewportLookup.h"

#include "d3d/D3D11PreviewWidget.h"

#include <QVariant>
#include <QWidget>

bool isViewportWidget(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 1 || widget->height() <= 1)
        return false;
    return widget->property("tarvolentViewport").toBool() || dynamic_cast<const D3D11PreviewWidget *>(widget);
}

QWidget *largestViewportWidget(QWidget *page)
{
    if (!page)
        return nullptr;
    if (isViewportWidget(page))
        return page;
    QWidget *best = nullptr;
    qint64 bestArea = 0;
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if (!isViewportWidget(child))
            continue;
        const qint64 area = qint64(child->width()) * child->height();
        if (!best || area > bestArea) {
            best = child;
            bestArea = area;
        }
    }
    return best;
}
