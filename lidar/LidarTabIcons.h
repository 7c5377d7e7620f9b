#pragma once
// Icons of the lidar tab's object rows and Add Object buttons.
#include <QIcon>

QIcon guideImageLayerIcon();
QIcon triggerZoneIcon();
QIcon tuioRegionIcon();
// The sensor picture recoloured to the hue (0..1); empty when the picture does not load.
QIcon tintedSensorIcon(double hue);
// Made once per process and shared.
QIcon hokuyoSensorIcon();
QIcon visioscanSensorIcon();
QIcon rplidarSensorIcon();
