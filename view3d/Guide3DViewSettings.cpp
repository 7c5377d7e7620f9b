#include "view3d/Guide3DViewSettings.h"

#include "view3d/CalibrationSettingsJson.h"

#include <algorithm>

bool defaultPivotBottomCenter(int guideIndex)
{
    return guideIndex < 0 && guideIndex != ImagePlaneKindCode;
}

TarvolentViewMeshSettings normalizedViewMeshSettings(TarvolentViewMeshSettings settings)
{
    settings.serverIp = endpointAddress(settings.serverIp);
    settings.playerIp = endpointAddress(settings.playerIp);
    settings.serverPort = 17779;
    settings.warp = std::clamp(settings.warp, 1, 8);
    return settings;
}
