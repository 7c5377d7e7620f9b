#pragma once
// The NDI receivers, view senders and view-output target of a 3D view for the live-video
// tests, and the objects those tests put in front of it.
#include "platform/threads/WorkerPools.h"
#include "scene/core/SceneObject.h"
#include "tests/scene/scene_render_probe.h"

#include <QImage>
#include <QThreadPool>

class LiveVideoProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    std::vector<std::unique_ptr<NdiReceiverState>> &receivers() { return ndiReceivers; }
    std::vector<std::unique_ptr<NdiSenderState>> &viewSenders() { return ndiViewSenders; }
    std::vector<std::unique_ptr<NdiSenderState>> &calibrationSenders() { return ndiCalibrationSenders; }
    QSize outputSize() const { return viewOutputSize; }
    const gpu::Texture2D &outputTexture() const { return viewOutputTexture; }
    void renderFrame() { render(true, nullptr, false, true); }
    void selectAll()
    {
        std::vector<int> all;
        for (int i = 0; i < objectCount(); ++i)
            all.push_back(i);
        setSelection(all, 0);
    }
};

namespace live_test {

using GuideObject = D3D11SceneWidget::GuideObject;

inline GuideObject projector(const QString &name, int source = -1)
{
    GuideObject o = scene_test::ofKind(3, name);
    o.projectorSource = source;
    return o;
}

inline GuideObject camera(const QString &name)
{
    return scene_test::ofKind(4, name);
}

// Refreshes the live inputs and lets the connect and destroy tasks finish.
inline void refresh(LiveVideoProbe &view)
{
    view.updateLiveTextures();
    longTaskPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

// The same card: text painted twice may differ in a few antialiased pixels.
inline bool sameCard(const QImage &shown, const QImage &card)
{
    if (shown.size() != card.size() || shown.isNull())
        return false;
    const QImage a = shown.convertToFormat(QImage::Format_RGBA8888), b = card.convertToFormat(QImage::Format_RGBA8888);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const quint32 *ra = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const quint32 *rb = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            differing += ra[x] != rb[x] ? 1 : 0;
    }
    return differing * 100 < qint64(a.width()) * a.height();
}

} // namespace live_test
