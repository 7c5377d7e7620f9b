#pragma once
// The ids of a lidar tab's sensors and objects: one space, 0..kLastLidarId, unique within the
// tab. Sensors count from kFirstLidarSensorId and the other objects from kFirstLidarObjectId;
// the last id stays one below INT_MAX, so the id after any valid one is still an int and a
// guide image's reference key (-id - 2) still fits.
#include <QSet>

#include <functional>
#include <limits>

inline constexpr int kFirstLidarSensorId = 1;
inline constexpr int kFirstLidarObjectId = 1000000;
inline constexpr int kLastLidarId = std::numeric_limits<int>::max() - 1;

// An id outside the space is read like a negative one: the object gets a free id instead.
constexpr bool lidarIdValid(int id)
{
    return id >= 0 && id <= kLastLidarId;
}

// The lowest id from `first` up, then from 0 up, that `used` lacks; -1 when none is free.
int lidarLowestFreeId(const QSet<int> &used, int first);

// A count's next id, moving the count on; -1 once the count has passed kLastLidarId.
int lidarTakeCountedId(int &count);
// A new id for an object of a tab: the count's next one, or once the count is used up the
// lowest id from `first` up that none of `inUse()` holds. So adding never overflows and never
// repeats a held id; -1 only when every id is held, more objects than a tab can hold.
int lidarNewId(int &count, int first, const std::function<QSet<int>()> &inUse);
// Ids counted later come after `id`; an invalid id leaves the count.
void lidarCountPast(int &count, int id);

// Makes the ids of a tab valid and unique, visited in a fixed order: a valid id not taken yet
// is kept; any other gets the id after the highest so far, or, once that passes kLastLidarId,
// the lowest free one from its kind's first id up.
class LidarIdClaims {
public:
    void claim(int &id, int first);
    // The id after the highest claimed; kLastLidarId + 1 when that one was claimed.
    int next() const { return m_next; }

private:
    QSet<int> m_used;
    int m_next = kFirstLidarSensorId;
};
