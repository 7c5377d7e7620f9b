#pragma once
// What a saved camera view keeps of each object, and the name a new view gets.
#include "view3d/Guide3DViewSettings.h"

#include <QList>
#include <QString>

// "Perspective 1", "Top 2", ...: the label of the view mode (clamped to 0..3) and one more
// than the views already saved in that mode.
QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, int viewMode);

// A default record holding only the object's document code, its name and its 19 display flags.
Guide3DObjectSettings copyObjectShowSettings(const Guide3DObjectSettings &object);

// The display flags a saved view gives back to a projector, copied from one record to another.
void copyShowFlags(const Guide3DObjectSettings &from, Guide3DObjectSettings &to);

// The view's camera as the scene takes it: the mode clamped to 0..3, the values narrowed to float.
D3D11SceneWidget::CameraState savedViewCamera(const SavedCameraView &view);
