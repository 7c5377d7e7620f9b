#include "app/ThreeDViewTextureSources.h"

#include <QBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

QWidget *createLazyTextureSourceHost(QBoxLayout *layout, QWidget *parent, int layerCount)
{
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("lazyTextureSourceHost"));
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(4);
    host->setProperty("textureLayerCount", layerCount < 2 ? 1 : layerCount);
    host->setProperty("textureControlsCreated", false);
    if (layout)
        layout->addWidget(host);
    return host;
}
