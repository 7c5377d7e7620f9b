#pragma once
// Pieces the guide-tab and dialog actions of a tutorial scenario share.
#include <QPoint>

struct TutorialCaptureRun;

// The pointer pressed at the point (main-window coordinates), held 120 ms with the interface
// alive, and released there.
void pressTutorialPointer(TutorialCaptureRun &run, const QPoint &point);
