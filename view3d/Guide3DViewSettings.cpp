#include "view3d/Guide3DViewSettings.h"

#include "view3d/CalibrationSettingsJson.h"

#include <algorithm>

bool defaultPivotBottomCenter(int guideIndex)
{
    return guideIndex < 0 && guideIndex != ImagePlaneKindCode;
}


SavedCameraView::SavedCameraView(const QString &viewName, const D3D11SceneWidget::CameraState &camera)
    : name(viewName),
      view_mode(camera.viewMode),
      view_rotation_x(double(camera.rotationX)),
      view_rotation_y(double(camera.rotationY)),
      focus_distance(double(camera.focusDistance)),
      target_x(double(camera.targetX)),
      target_y(double(camera.targetY)),
      target_z(double(camera.targetZ))
{
}
