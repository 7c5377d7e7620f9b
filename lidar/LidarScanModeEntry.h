#pragma once
// One scan mode an RPLIDAR reports: the id its driver takes and the text the panel shows.
#include <QString>

struct LidarScanModeEntry {
    int id = 0;
    QString label;
};
