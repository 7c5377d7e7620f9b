#include "scene/core/SceneCalibrationRecords.h"

#include <algorithm>

TarvolentViewMeshSettings normalizedViewMeshSettings(TarvolentViewMeshSettings settings)
{
    const auto address = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("127.0.0.1") : trimmed;
    };
    settings.serverIp = address(settings.serverIp);
    settings.playerIp = address(settings.playerIp);
    settings.serverPort = 17779;
    settings.warp = std::clamp(settings.warp, 1, 8);
    return settings;
}
