#pragma once
// The NDI receivers, view senders and view-output target of a 3D view for the live-video
// tests, and the objects those tests put in front of it.
#include "platform/threads/WorkerPools.h"
#include "scene/core/SceneObject.h"
#include "tests/scene/card_compare.h"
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

} // namespace live_test
