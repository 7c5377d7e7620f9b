// Mouse-wheel zoom and the deferred viewport refresh of the guide tab's preview.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"

#include <QDebug>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double wheelZoomFactor = 1.12;
// 2 * z overflows above this.
constexpr double largestDoublableZoom = 8.988465674311579e307;

} // namespace

void GuideTab::handleWheelZoom(int angleDelta)
{
    const bool timing = isGuideZoomPerfLogEnabled();
    QElapsedTimer total;
    if (timing)
        total.start();

    // High-resolution wheels send small deltas and fast wheels large ones; every event is
    // one step either way so that zooming feels the same on all devices.
    int steps = angleDelta / 120;
    if (steps == 0)
        steps = angleDelta > 0 ? 1 : -1;
    const double factor = steps > 0 ? wheelZoomFactor : 1.0 / wheelZoomFactor;

    GuideSettings &s = guideSettings;
    const double minimum = zoomSpin ? zoomSpin->minimum() : 0.1;
    const double zoom = std::max(minimum, std::max(s.zoom, minimum) * factor);
    if (!std::isfinite(zoom))
        return;
    if (zoomSpin && zoom > zoomSpin->maximum())
        zoomSpin->setMaximum(zoom > largestDoublableZoom ? std::numeric_limits<double>::max() : 2.0 * zoom);
    if (std::abs(zoom - s.zoom) <= 1e-4)
        return;

    s.zoom = zoom;
    QElapsedTimer apply;
    if (timing)
        apply.start();
    applyViewport(false);
    const qint64 applyMs = timing ? apply.elapsed() : 0;
    // Writing the spin box on every event would cost a relayout each time; it follows once
    // the wheel stops.
    if (zoomSettleTimer)
        zoomSettleTimer->start();

    if (timing)
        qInfo().noquote() << QStringLiteral("[GuideZoomPerf] wheel total=%1ms apply=%2ms zoom=%3 spinnerDeferred=1")
                                 .arg(total.elapsed())
                                 .arg(applyMs)
                                 .arg(QString::number(zoom, 'g', 6));
}

void GuideTab::scheduleViewportRefresh()
{
    if (updatingControls)
        return;
    syncSettingsFromControls(false);
    QTimer::singleShot(16, this, [this] { applyViewport(true); });
}
