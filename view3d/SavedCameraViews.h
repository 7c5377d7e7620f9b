#pragma once
// What a saved camera view keeps of each object, and the name a new view gets.
#include "view3d/Guide3DViewSettings.h"

#include <QList>
#include <QString>

// "Perspective 1", "Top 2", ...: the label of the view mode (clamped to 0..3) and one more
// than the views already saved in that mode.
QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, int viewMode);
// The same for a new view; one through a projector is named after it: "Beamer View 1".
QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, const SavedCameraView &view);

// The object of `objects` (a view document's, in scene order) that a saved entry at
// `position` stands for: the object at the same place when it is still the same one, else
// the first of that name, else (blank name) the first of its kind; -1 when none is.
int savedEntryTarget(const QList<Guide3DObjectSettings> &objects, const Guide3DObjectSettings &entry, int position);
// The object of `objects` the view looks through, found as its entry is; -1 for none.
int savedViewThroughTarget(const SavedCameraView &view, const QList<Guide3DObjectSettings> &objects);

// A default record holding only the object's document code, its name and its 19 display flags.
Guide3DObjectSettings copyObjectShowSettings(const Guide3DObjectSettings &object);

// The display flags a saved view gives back to a projector, copied from one record to another.
void copyShowFlags(const Guide3DObjectSettings &from, Guide3DObjectSettings &to);

// The view's camera as the scene takes it: the mode clamped to 0..3, the values narrowed to float.
D3D11SceneWidget::CameraState savedViewCamera(const SavedCameraView &view);
// Puts the scene's camera where the view was saved: its pose, then the look through its
// projector or camera, found among `objects` (the scene's view document) as its entry is.
// True when the view looks through an object.
bool applySavedViewCamera(D3D11SceneWidget &scene, const SavedCameraView &view,
                          const QList<Guide3DObjectSettings> &objects);
