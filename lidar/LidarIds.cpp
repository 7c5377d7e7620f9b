#include "lidar/LidarIds.h"

#include <algorithm>

int lidarLowestFreeId(const QSet<int> &used, int first)
{
    // At most used.size() ids are skipped before a free one, wherever the search starts.
    for (int id = std::max(first, 0); id <= kLastLidarId; ++id) {
        if (!used.contains(id))
            return id;
    }
    for (int id = 0; id < first; ++id) {
        if (!used.contains(id))
            return id;
    }
    return -1;
}

int lidarTakeCountedId(int &count)
{
    if (!lidarIdValid(count))
        return -1;
    return count++;
}

int lidarNewId(int &count, int first, const std::function<QSet<int>()> &inUse)
{
    const int counted = lidarTakeCountedId(count);
    return counted >= 0 ? counted : lidarLowestFreeId(inUse(), first);
}

void lidarCountPast(int &count, int id)
{
    if (lidarIdValid(id))
        count = std::max(count, id + 1);
}

void LidarIdClaims::claim(int &id, int first)
{
    if (!lidarIdValid(id) || m_used.contains(id))
        id = lidarIdValid(m_next) ? m_next : lidarLowestFreeId(m_used, first);
    m_used.insert(id);
    lidarCountPast(m_next, id);
}
