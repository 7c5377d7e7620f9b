// A lidar tab's stored settings read into records, through the reader the tab applies from.
// Guide images get their picture from the embedded PNG only: the harness opens no file its
// input names. Every id read must come out valid and unique, and the counts past them.
#include "fuzz/FuzzSupport.h"
#include "lidar/LidarTabSettings.h"

#include <QJsonDocument>
#include <QSet>

#include <cstdlib>

namespace {

void requireClaimed(QSet<int> &seen, int id)
{
    if (!lidarIdValid(id) || seen.contains(id))
        std::abort();
    seen.insert(id);
}

} // namespace

void fuzzSetUp()
{
    fuzzsupport::ensureGuiApplication();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonObject object = QJsonDocument::fromJson(fuzzsupport::bytesOf(data, size)).object();
    LidarTabReadContext context;
    context.resolveImage = [](LidarGuideImageObject &image, const QString &pngBase64) {
        image.sourceFilePath.clear();
        return lidarResolveGuideImage(image, pngBase64, {});
    };
    const LidarTabSettings settings = lidarTabSettingsFromJson(object, context);

    QSet<int> seen;
    for (const LidarSensorRecord &sensor : settings.sensors)
        requireClaimed(seen, sensor.id);
    for (const LidarCurveObject &mask : settings.masks)
        requireClaimed(seen, mask.id);
    for (const LidarGuideImageObject &image : settings.guideImages)
        requireClaimed(seen, image.id);
    for (const LidarTriggerZone &zone : settings.zones)
        requireClaimed(seen, zone.id);
    if (settings.tuioObjectExists)
        requireClaimed(seen, settings.tuioObjectId);
    for (const int id : seen) {
        if (id >= context.sensorIdCount || id >= context.objectIdCount)
            std::abort();
    }
    if (settings.pins.size() != qsizetype(settings.pinColumns) * settings.pinRows)
        std::abort();
    return 0;
}
