#pragma once
// What other tab pages get of a guide: plain records copied by value.
#include "d3d/SharedGuideTexture.h"

#include <QImage>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

// One guide offered to canvas tabs.
struct CanvasGuideSource {
    int guideSourceId = -1;
    QString title;
    QImage thumbnail;
    QSharedPointer<SharedGuideTexture> texture;
    QSize pixelSize;
    // The full-size guide on demand; a null image once the guide tab is gone.
    std::function<QImage()> renderFullImage;
    int fallbackWidth = 0;
    int fallbackHeight = 0;
};
