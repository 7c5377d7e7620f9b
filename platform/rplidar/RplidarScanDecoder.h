#pragma once
// Turns the byte stream of a running scan into whole revolutions. Two answer formats are
// decoded: standard 5-byte nodes and dense capsules (84 bytes, 40 distances each). Bytes
// that break a format are skipped until it lines up again.
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace rplidar {

class ScanDecoder {
public:
    // False for an answer type without a decoder.
    static bool canDecode(std::uint8_t answerType);

    explicit ScanDecoder(std::uint8_t answerType = kAnswerStandardNodes);
    void feed(const QByteArray &bytes);
    // The newest revolution completed since the last take (older ones are dropped).
    bool takeRevolution(std::vector<Node> *nodes);
    void reset();

private:
    struct Capsule {
        int startQ6 = 0;
        std::uint16_t distances[40] = {};
    };

    void feedStandard();
    void feedDense();
    void addNode(const Node &node, bool startsRevolution);
    void decodeCapsule(const Capsule &capsule, int nextStartQ6);

    std::uint8_t m_answerType;
    QByteArray m_pending;
    std::vector<Node> m_current;
    std::vector<Node> m_completed;
    bool m_haveCompleted = false;
    bool m_seenStart = false;
    double m_lastAngle = -1.0;
    std::optional<Capsule> m_previousCapsule;
};

}  // namespace rplidar
