#include "view3d/Guide3DViewSettings.h"

#include "view3d/CalibrationSettingsJson.h"

#include <algorithm>

bool defaultPivotBottomCenter(int guideIndex)
{
    return guideIndex < 0 && guideIndex != ImagePlaneKindCode;
}

