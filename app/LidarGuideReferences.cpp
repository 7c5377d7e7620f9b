#include "app/LidarGuideReferences.h"

#include <QJsonArray>

namespace {

// Rewrites every reference that names a guide (0 or more); other values stay.
QJsonObject mapGuideReferences(QJsonObject tab, const std::function<int(int)> &map)
{
    const auto mapped = [&](const QJsonValue &value) -> QJsonValue {
        if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() != double(value.toInt()))
            return value;
        return map(value.toInt());
    };
    if (tab.contains(QLatin1String("tuio_reference_guide_id")))
        tab.insert(QStringLiteral("tuio_reference_guide_id"), mapped(tab.value(QLatin1String("tuio_reference_guide_id"))));
    if (tab.value(QLatin1String("guide_images")).isArray()) {
        QJsonArray images = tab.value(QLatin1String("guide_images")).toArray();
        for (qsizetype i = 0; i < images.size(); ++i) {
            if (!images.at(i).isObject())
                continue;
            QJsonObject image = images.at(i).toObject();
            if (image.contains(QLatin1String("source_id")))
                image.insert(QStringLiteral("source_id"), mapped(image.value(QLatin1String("source_id"))));
            images.replace(i, image);
        }
        tab.insert(QStringLiteral("guide_images"), images);
    }
    return tab;
}

} // namespace

QJsonObject lidarJsonWithGuidePositions(const QJsonObject &tab, const std::function<int(int)> &positionOfGuide)
{
    return mapGuideReferences(tab, [&](int id) {
        const int position = positionOfGuide(id);
        return position >= 0 ? position + 1 : 0;
    });
}

QJsonObject lidarJsonWithLiveGuideIds(const QJsonObject &tab, const QList<int> &guideIdsByPosition)
{
    // 0 names no guide: guide source ids start at 1 and are never reused.
    return mapGuideReferences(tab, [&](int stored) {
        return stored >= 1 && stored <= guideIdsByPosition.size() ? guideIdsByPosition.at(stored - 1) : 0;
    });
}
