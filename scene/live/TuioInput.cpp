// TUIO touch input of the 3D view: the per-layer settings with their getters and setters,
// the holds on the shared port sockets, the touches read from them and what the layered
// surface draw takes from those touches.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/TuioReceiver.h"

#include <QColor>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <type_traits>

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;

namespace {

// The defaults are what the getters return when the asked layer or a suitable selection does not
// exist; 3333 is the customary TUIO port.
constexpr int kDefaultPort = 3333;
constexpr int kDefaultMaxTouches = 32;
constexpr float kDefaultCircleSize = 0.1f;
constexpr float kDefaultCircleOpacity = 1.0f;
const QColor kDefaultCircleColor(255, 38, 13, 255);
// Upper bound of the touches fillTuioConstants writes, whatever limit an object has stored.
constexpr int kMaxDrawnTouches = 128;

// Applied when a port is stored and again when it is read, so the sockets and the touch lookup
// agree on the key even for a stored value out of range: 0 becomes 1 in both places.
int clampPort(int port)
{
    return std::clamp(port, 1, 65535);
}

int clampMaxTouches(int maxTouches)
{
    return std::clamp(maxTouches, 1, kMaxDrawnTouches);
}

// Floats closer than 1e-5 count as equal; everything else by ==.
template <typename T>
bool sameLayerValue(const T &a, const T &b)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::fabs(a - b) < 1e-5f;
    else
        return a == b;
}

} // namespace

// --- Getters ---

std::vector<int> D3D11SceneWidget::tuioSelectionTargets() const
{
    // Empty while objects are hidden, which makes the layer 0 getters fall back and the layer 0
    // setters do nothing.
    std::vector<int> targets;
    if (!showObjects)
        return targets;
    for (int index : selectedObjectIndices())
        if (supportsTuioInput(objects[size_t(index)]))
            targets.push_back(index);
    return targets;
}

// Layer 0 is the object's own texture and follows the selection, with the first suitable object
// speaking for all. Later layers belong to the current object alone.
template <typename T>
T D3D11SceneWidget::tuioLayerValue(int layer, T GuideObject::*objectField, T TextureLayer::*layerField,
                                   T fallback) const
{
    if (layer == 0) {
        const std::vector<int> targets = tuioSelectionTargets();
        return targets.empty() ? fallback : objects[size_t(targets.front())].*objectField;
    }
    // A negative layer, no current object or an index past the last layer gives the fallback.
    const GuideObject *o = currentObject();
    if (layer < 0 || !o || layer >= int(o->textureLayers.size()))
        return fallback;
    return o->textureLayers[size_t(layer)].*layerField;
}

bool D3D11SceneWidget::isTuioReceiveEnabled(int layer) const
{
    if (layer != 0)
        return tuioLayerValue(layer, &GuideObject::receiveTuio, &TextureLayer::receiveTuio, false);
    // Layer 0 counts as receiving when every suitable selected object receives, so a mixed
    // selection reads as off. The empty check is needed because all_of is true for an empty range.
    const std::vector<int> targets = tuioSelectionTargets();
    return !targets.empty()
           && std::all_of(targets.begin(), targets.end(), [this](int i) { return objects[size_t(i)].receiveTuio; });
}

int D3D11SceneWidget::tuioPort(int layer) const
{
    return tuioLayerValue(layer, &GuideObject::tuioPort, &TextureLayer::tuioPort, kDefaultPort);
}

int D3D11SceneWidget::tuioMaxTouches(int layer) const
{
    return tuioLayerValue(layer, &GuideObject::tuioMaxTouches, &TextureLayer::tuioMaxTouches, kDefaultMaxTouches);
}

float D3D11SceneWidget::tuioCircleSize(int layer) const
{
    return tuioLayerValue(layer, &GuideObject::tuioCircleSize, &TextureLayer::tuioCircleSize, kDefaultCircleSize);
}

float D3D11SceneWidget::tuioCircleOpacity(int layer) const
{
    return tuioLayerValue(layer, &GuideObject::tuioCircleOpacity, &TextureLayer::tuioCircleOpacity,
                          kDefaultCircleOpacity);
}

QColor D3D11SceneWidget::tuioCircleColor(int layer) const
{
    return tuioLayerValue(layer, &GuideObject::tuioCircleColor, &TextureLayer::tuioCircleColor, kDefaultCircleColor);
}

// --- Setters of texture layers 1 and later ---

template <typename T>
bool D3D11SceneWidget::storeTuioLayerValue(int layer, T TextureLayer::*field, const T &value)
{
    // Layer 0 is refused here because its values live in the object itself and go through
    // storeSelectionTuioValue.
    GuideObject *o = currentObject();
    if (layer <= 0 || !o || layer >= int(o->textureLayers.size()))
        return false;
    TextureLayer &entry = o->textureLayers[size_t(layer)];
    // Equal values leave before the undo call, so setting what is already there adds no undo step
    // and the setters skip their refresh.
    if (sameLayerValue(entry.*field, value))
        return false;
    // Must come before the write, while the layer still holds its old value.
    recordUndoState();
    entry.*field = value;
    return true;
}

bool D3D11SceneWidget::setTuioReceiveEnabled(int layer, bool enabled)
{
    if (layer == 0)
        return setSelectionTuioReceiveEnabled(enabled);
    if (!storeTuioLayerValue(layer, &TextureLayer::receiveTuio, enabled))
        return false;
    // Enabling also switches the layer on and makes it visible, since fillTuioConstants ignores a
    // hidden layer. Disabling leaves both flags as they are.
    if (enabled) {
        TextureLayer &entry = currentObject()->textureLayers[size_t(layer)];
        entry.active = true;
        entry.visible = true;
    }
    refreshTuioReceivers();
    requestRender();
    return true;
}

bool D3D11SceneWidget::setTuioPort(int layer, int port)
{
    if (layer == 0)
        return setSelectionTuioPort(port);
    // Clamped before the comparison: 70000 becomes 65535, and if that is already stored the call
    // returns false.
    if (!storeTuioLayerValue(layer, &TextureLayer::tuioPort, clampPort(port)))
        return false;
    refreshTuioReceivers();
    requestRender();
    return true;
}

bool D3D11SceneWidget::setTuioMaxTouches(int layer, int maxTouches)
{
    if (layer == 0)
        return setSelectionTuioMaxTouches(maxTouches);
    if (!storeTuioLayerValue(layer, &TextureLayer::tuioMaxTouches, clampMaxTouches(maxTouches)))
        return false;
    // The limit is read at each draw, so the sockets need no refresh, unlike after a change of
    // port or receiving.
    requestRender();
    return true;
}

bool D3D11SceneWidget::setTuioCircleSize(int layer, float size)
{
    if (layer == 0)
        return setSelectionTuioCircleSize(size);
    // The lower bound keeps the size positive.
    if (!storeTuioLayerValue(layer, &TextureLayer::tuioCircleSize, std::clamp(size, 0.001f, 100.0f)))
        return false;
    requestRender();
    return true;
}

bool D3D11SceneWidget::setTuioCircleOpacity(int layer, float opacity)
{
    if (layer == 0)
        return setSelectionTuioCircleOpacity(opacity);
    if (!storeTuioLayerValue(layer, &TextureLayer::tuioCircleOpacity, std::clamp(opacity, 0.0f, 1.0f)))
        return false;
    requestRender();
    return true;
}

bool D3D11SceneWidget::setTuioCircleColor(int layer, const QColor &color)
{
    if (layer == 0)
        return setSelectionTuioCircleColor(color);
    // An invalid color is refused before anything is stored or an undo step is made.
    if (!color.isValid() || !storeTuioLayerValue(layer, &TextureLayer::tuioCircleColor, color))
        return false;
    requestRender();
    return true;
}

// --- Setters of the selection's own textures ---

template <typename T>
bool D3D11SceneWidget::storeSelectionTuioValue(T GuideObject::*field, const T &value, std::vector<int> &targets)
{
    // Handed back to the caller, so a follow-up such as setSelectionTuioReceiveEnabled works on
    // exactly the objects written here.
    targets = tuioSelectionTargets();
    // One differing object is enough to write all of them under a single undo step: ports 3333,
    // 3333 and 4000 set to 3333 change the third, while three times 3333 changes nothing. Floats
    // use a tighter tolerance than the layers, so 0.1 to 0.100005 is stored here but ignored
    // there.
    const bool differs = std::any_of(targets.begin(), targets.end(), [&](int i) {
        const T &stored = objects[size_t(i)].*field;
        if constexpr (std::is_floating_point_v<T>)
            return std::fabs(stored - value) > 1e-6f;
        else
            return stored != value;
    });
    // An empty selection ends here too, as any_of is false for an empty range.
    if (!differs)
        return false;
    recordUndoState();
    for (int i : targets)
        objects[size_t(i)].*field = value;
    return true;
}

bool D3D11SceneWidget::setSelectionTuioReceiveEnabled(bool enabled)
{
    std::vector<int> targets;
    if (!storeSelectionTuioValue(&GuideObject::receiveTuio, enabled, targets))
        return false;
    // Switching on sets both texture flags so that the touches can show. Switching off clears them
    // just for a negative textureSource; an object with source 2 keeps its flags.
    for (int i : targets) {
        GuideObject &o = objects[size_t(i)];
        // A guide stays on its surface when the touches go.
        if (enabled || o.textureSource < 0)
            o.textureSourceActive = o.textureVisible = enabled;
    }
    notifyTransformState(true);
    refreshTuioReceivers();
    requestRender();
    return true;
}

bool D3D11SceneWidget::setSelectionTuioPort(int port)
{
    std::vector<int> targets;
    if (!storeSelectionTuioValue(&GuideObject::tuioPort, clampPort(port), targets))
        return false;
    notifyTransformState(true);
    refreshTuioReceivers();
    requestRender();
    return true;
}

bool D3D11SceneWidget::setSelectionTuioMaxTouches(int maxTouches)
{
    std::vector<int> targets;
    if (!storeSelectionTuioValue(&GuideObject::tuioMaxTouches, clampMaxTouches(maxTouches), targets))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setSelectionTuioCircleSize(float size)
{
    std::vector<int> targets;
    if (!storeSelectionTuioValue(&GuideObject::tuioCircleSize, std::clamp(size, 0.001f, 100.0f), targets))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setSelectionTuioCircleOpacity(float opacity)
{
    std::vector<int> targets;
    if (!storeSelectionTuioValue(&GuideObject::tuioCircleOpacity, std::clamp(opacity, 0.0f, 1.0f), targets))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setSelectionTuioCircleColor(const QColor &color)
{
    std::vector<int> targets;
    if (!color.isValid() || !storeSelectionTuioValue(&GuideObject::tuioCircleColor, color, targets))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

// --- Receivers ---

void D3D11SceneWidget::setTuioInputEnabled(bool enabled)
{
    if (tuioInputEnabled == enabled)
        return;
    // Set before the refresh, which reads it: when false, no port is wanted and all held sockets
    // are released.
    tuioInputEnabled = enabled;
    refreshTuioReceivers();
    requestRender();
}

// Brings the held sockets in line with the scene: it collects the ports in use, drops the holds no
// longer wanted, then opens the new ones. Ports that stay wanted are left alone and keep their
// touches, so calling it again without a change is harmless.
void D3D11SceneWidget::refreshTuioReceivers()
{
    // resumeRendering calls this again.
    if (renderingSuspended)
        return;
    // A set, so several objects on one port share a single hold and a single touch map.
    QSet<int> wanted;
    if (tuioInputEnabled) {
        for (const GuideObject &o : objects) {
            if (!supportsTuioInput(o))
                continue;
            // Visibility plays no part here: a hidden receiver keeps its port, and its touches are
            // current when it is shown again.
            if (o.receiveTuio)
                wanted.insert(clampPort(o.tuioPort));
            // Of the extra layers just layer 1 is looked at, the same one fillTuioConstants draws
            // from.
            if (o.textureLayers.size() > 1 && o.textureLayers[1].receiveTuio)
                wanted.insert(clampPort(o.textureLayers[1].tuioPort));
        }
    }
    // erase returns the next iterator, so the loop steps forward itself only for ports it keeps.
    for (auto it = tuioSockets.begin(); it != tuioSockets.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // The touches go with the socket; otherwise old circles would reappear when the port is
        // opened again.
        tuioTouches.remove(it.key());
        it = tuioSockets.erase(it); // the last hold closes the socket at once
    }
    for (int port : std::as_const(wanted)) {
        if (tuioSockets.contains(port))
            continue;
        // A port that cannot be bound stays unheard until a later refresh, without a message.
        if (auto listener = TuioPortListener::listen(
                port, this, [this, port](const QList<QByteArray> &datagrams) { readTuioDatagrams(port, datagrams); }))
            tuioSockets.insert(port, std::move(listener));
    }
}

void D3D11SceneWidget::readTuioDatagrams(int port, const QList<QByteArray> &datagrams)
{
    // Without this check a batch for a released port would bring its touch map back, because the
    // lookup below creates a missing entry.
    if (!tuioSockets.contains(port))
        return;
    // A reference into the stored map, so the parser updates the touches in place and they persist
    // between batches.
    TuioTouchMap &touches = tuioTouches[port];
    bool changed = false;
    for (const QByteArray &datagram : datagrams)
        if (parseTuioPacket(datagram, touches))
            changed = true;
    // One render for the whole batch, and none if no packet changed a touch.
    if (changed)
        requestRender();
}

// --- Touch data of the layered surface draw ---

void D3D11SceneWidget::fillTuioConstants(const GuideObject &object, TuioConstants &constants)
{
    // Chooses one touch source for the object: layer 1 if it receives and is visible, otherwise
    // the object's own texture. The two are never mixed, even when they listen on different ports.
    const TextureLayer *second = object.textureLayers.size() > 1 ? &object.textureLayers[1] : nullptr;
    const bool layerShows = second && second->receiveTuio && second->visible;
    const bool ownShows = object.receiveTuio && object.textureVisible;
    if (!layerShows && !ownShows)
        return;
    // 2: circles in layer 1's coordinates over layer 1; 1: in layer 0's, under layer 1.
    constants.layerOptions[3] = layerShows ? 2.0f : 1.0f;
    // Without an atlas just the layer option above has been written; the remaining constants keep
    // the caller's values.
    if (!ensureTextAtlas())
        return;

    // Port, limit, size, color and opacity all come from the same chosen source, so a circle never
    // combines settings of both.
    const int port = clampPort(layerShows ? second->tuioPort : object.tuioPort);
    const int maxTouches = clampMaxTouches(layerShows ? second->tuioMaxTouches : object.tuioMaxTouches);
    const float size = layerShows ? second->tuioCircleSize : object.tuioCircleSize;
    const QColor color = (layerShows ? second->tuioCircleColor : object.tuioCircleColor).toRgb();
    const float opacity = layerShows ? second->tuioCircleOpacity : object.tuioCircleOpacity;

    int count = 0;
    const auto touches = tuioTouches.constFind(port);
    // A port without a socket or without any datagram yet has no entry. The count then stays 0,
    // and the rest is still filled in.
    if (touches != tuioTouches.constEnd()) {
        // count is both the write index and the limit: with 40 touches and a limit of 32, entries
        // 0 to 31 are written and params[0] becomes 32.
        for (auto it = touches->cbegin(); it != touches->cend() && count < maxTouches; ++it, ++count) {
            constants.touches[count][0] = float(it.value().x());
            constants.touches[count][1] = float(it.value().y());
            // The touch's key travels as a float, which is exact up to 16777216.
            constants.touches[count][2] = float(it.key());
            constants.touches[count][3] = 0.0f;
        }
    }
    constants.params[0] = float(count);
    // Half the stored size: the default 0.1 gives 0.05. The floor keeps it above zero.
    constants.params[1] = std::max(size * 0.5f, 1e-6f);
    constants.params[2] = 0.0f;
    constants.circleColor[0] = float(color.redF());
    constants.circleColor[1] = float(color.greenF());
    constants.circleColor[2] = float(color.blueF());
    constants.circleColor[3] = opacity;
    // Mirrored objects have negative scales, so the size is taken without its sign; the floor
    // keeps a flat axis from becoming zero: -2 gives 2 and 0 gives 0.0001.
    constants.objectScale[0] = std::max(std::fabs(object.scaleX), 1e-4f);
    constants.objectScale[1] = std::max(std::fabs(object.scaleY), 1e-4f);
    constants.objectScale[2] = std::max(std::fabs(object.scaleZ), 1e-4f);

    // An entry that fills the page drops it, and the rectangles taken before it with it:
    // a second pass finds them all on the new page.
    for (int pass = 0; pass < 2; ++pass) {
        // Remembered before the digits are requested, because requesting one may replace the page.
        const gpu::Texture2D page = textAtlas.texture;
        // Read anew in each pass, since a new page may differ in size; at least 1, so the
        // divisions below stay valid.
        const float width = float(std::max(1, textAtlas.size.width()));
        const float height = float(std::max(1, textAtlas.size.height()));
        for (int digit = 0; digit < 10; ++digit) {
            float *rect = constants.digitRects[digit];
            // The entry is used up before the next digit is requested, as that request may drop
            // it.
            const DimensionTextAtlasEntry *entry = dimensionTextAtlasEntry(QString::number(digit), false);
            if (!entry) {
                // A digit without an entry gets an empty rectangle rather than whatever the
                // constants held before.
                std::fill(rect, rect + 4, 0.0f);
                continue;
            }
            // Pixels become fractions of the page: a left edge of 64 on a page 512 wide gives
            // 0.125.
            rect[0] = float(entry->rect.left()) / width;
            rect[1] = float(entry->rect.top()) / height;
            rect[2] = float(entry->rect.width()) / width;
            rect[3] = float(entry->rect.height()) / height;
        }
        // An unchanged page means all ten rectangles refer to the same texture, so the second pass
        // is skipped.
        if (textAtlas.texture == page)
            break;
    }
}
