// Spout inputs on a platform without Spout: every slot that names a Spout sender shows its
// "NO SPOUT" card and keeps its sender and adapter names, so a project made where Spout
// exists loses nothing. There are no receivers to open, so no GPU notice is given.
#include "platform/spout/Spout.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

void D3D11SceneWidget::updateSpoutInputs()
{
    if (!hasSpoutSources())
        return;
    noteSpoutUnavailable();
    for (GuideObject &object : objects) {
        if (!object.visible)
            continue;
        if ((object.kind == 3 || object.kind == 4) && object.projectorSource == -2)
            applyProjectorSpoutPlaceholder(object);
        if (object.textureSourceActive && object.textureSource == -2)
            applyTextureSpoutPlaceholder(object);
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (layer.active && layer.source == -2)
                applyLayerLivePlaceholder(object, int(i));
        }
    }
}
