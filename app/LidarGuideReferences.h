#pragma once
// Guide references of a lidar tab's JSON between the tab and the project file. The tab
// names guides by their live source ids, which count on across opened projects; the file
// names them by their position in its guide list plus one (the id a new window gives
// them), and 0 for a guide that is not in the project.
#include <QJsonObject>
#include <QList>

#include <functional>

// positionOfGuide: the guide's position in the saved list for a live id, -1 when none.
QJsonObject lidarJsonWithGuidePositions(const QJsonObject &tab, const std::function<int(int)> &positionOfGuide);
// guideIdsByPosition: the live id of the guide made for each position of the read list.
QJsonObject lidarJsonWithLiveGuideIds(const QJsonObject &tab, const QList<int> &guideIdsByPosition);
