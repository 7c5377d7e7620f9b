// How often the current tab's view presents frames. 3D views draw the rate themselves.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QTabWidget>
#include <QTimer>

#include <cmath>

namespace {
constexpr qint64 kMeasureWindowMs = 500;
constexpr int kRenderIdleMs = 1200;
} // namespace

void MainWindow::updateRenderFps(const QWidget *tab)
{
    if (!mainTabs || !tab || tab != mainTabs->currentWidget())
        return;
    if (!renderFpsClock.isValid()) {
        renderFpsClock.start();
        renderFrameCount = 0;
    }
    ++renderFrameCount;
    const qint64 elapsed = renderFpsClock.elapsed();
    if (elapsed >= kMeasureWindowMs) {
        renderFps = renderFrameCount * 1000.0 / double(elapsed);
        renderFrameCount = 0;
        renderFpsClock.restart();
        if (const auto *view = dynamic_cast<const ThreeDViewTab *>(tab); view && view->state()->sceneWidget)
            view->state()->sceneWidget->setDisplayedFps(renderFps);
    }
    if (renderIdleTimer)
        renderIdleTimer->start(kRenderIdleMs);
}

void MainWindow::resetRenderFps()
{
    renderFrameCount = 0;
    renderFpsClock.invalidate();
    if (std::abs(renderFps) > 0.0001) {
        renderFps = 0.0;
        for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
            if (view && view->state()->sceneWidget)
                view->state()->sceneWidget->setDisplayedFps(0.0);
        }
    }
}
