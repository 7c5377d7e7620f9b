#pragma once
// The resolution question of a guide made from a shape.
class QString;
class QWidget;

// "Create Guide Image - <label>": the projector resolution, starting as given and held to
// 1..16384; false when cancelled.
bool askGuideImageResolution(QWidget *parent, const QString &label, int &width, int &height);
