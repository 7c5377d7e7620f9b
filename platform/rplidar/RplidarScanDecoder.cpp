#include "platform/rplidar/RplidarScanDecoder.h"

#include <cmath>

namespace rplidar {

namespace {

constexpr int kNodeBytes = 5;
constexpr int kCapsuleBytes = 84;
constexpr int kCapsuleDistances = 40;
constexpr int kFullTurnQ6 = 360 * 64;
// A dense capsule carries no quality; a distance it reports is a measured echo.
constexpr std::uint8_t kDenseQuality = 63 << 2;

std::uint8_t byteAt(const QByteArray &bytes, int i) { return std::uint8_t(bytes.at(i)); }

std::uint16_t angleQ14FromDegrees(double degrees) { return std::uint16_t(std::lround(degrees * 16384.0 / 90.0) & 0xFFFF); }

}  // namespace

bool ScanDecoder::canDecode(std::uint8_t answerType)
{
    return answerType == kAnswerStandardNodes || answerType == kAnswerDenseCapsules;
}

ScanDecoder::ScanDecoder(std::uint8_t answerType) : m_answerType(answerType) {}

void ScanDecoder::reset()
{
    m_pending.clear();
    m_current.clear();
    m_completed.clear();
    m_haveCompleted = false;
    m_seenStart = false;
    m_lastAngle = -1.0;
    m_previousCapsule.reset();
}

void ScanDecoder::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    if (m_answerType == kAnswerDenseCapsules)
        feedDense();
    else
        feedStandard();
}

bool ScanDecoder::takeRevolution(std::vector<Node> *nodes)
{
    if (!m_haveCompleted)
        return false;
    nodes->swap(m_completed);
    m_completed.clear();
    m_haveCompleted = false;
    return true;
}

void ScanDecoder::addNode(const Node &node, bool startsRevolution)
{
    if (startsRevolution) {
        if (m_seenStart && !m_current.empty()) {
            m_completed.swap(m_current);
            m_haveCompleted = true;
        }
        m_current.clear();
        m_seenStart = true;
    }
    // Nodes before the first start belong to a revolution seen only in part.
    if (m_seenStart)
        m_current.push_back(node);
}

void ScanDecoder::feedStandard()
{
    int at = 0;
    while (m_pending.size() - at >= kNodeBytes) {
        const std::uint8_t b0 = byteAt(m_pending, at);
        const std::uint8_t b1 = byteAt(m_pending, at + 1);
        const bool start = b0 & 0x1;
        const bool inverseStart = b0 & 0x2;
        // The start bit and its inverse must differ and the check bit must be set.
        if (start == inverseStart || !(b1 & 0x1)) {
            ++at;
            continue;
        }
        const int angleQ6 = (b1 >> 1) | (int(byteAt(m_pending, at + 2)) << 7);
        Node node;
        node.quality = b0 & 0xFC;
        node.angleQ14 = std::uint16_t(((angleQ6 << 8) / 90) & 0xFFFF);
        node.distanceQ2 = std::uint32_t(byteAt(m_pending, at + 3)) | (std::uint32_t(byteAt(m_pending, at + 4)) << 8);
        node.flag = start ? 1 : 0;
        addNode(node, start);
        at += kNodeBytes;
    }
    m_pending.remove(0, at);
}

void ScanDecoder::decodeCapsule(const Capsule &capsule, int nextStartQ6)
{
    int diff = nextStartQ6 - capsule.startQ6;
    if (diff < 0)
        diff += kFullTurnQ6;
    for (int k = 0; k < kCapsuleDistances; ++k) {
        double degrees = (capsule.startQ6 + double(diff) * k / kCapsuleDistances) / 64.0;
        if (degrees >= 360.0)
            degrees -= 360.0;
        const bool wraps = m_lastAngle >= 0.0 && degrees < m_lastAngle;
        m_lastAngle = degrees;
        Node node;
        node.angleQ14 = angleQ14FromDegrees(degrees);
        node.distanceQ2 = std::uint32_t(capsule.distances[k]) * 4;
        node.quality = capsule.distances[k] ? kDenseQuality : 0;
        node.flag = wraps ? 1 : 0;
        addNode(node, wraps);
    }
}

void ScanDecoder::feedDense()
{
    int at = 0;
    while (m_pending.size() - at >= kCapsuleBytes) {
        const std::uint8_t b0 = byteAt(m_pending, at);
        const std::uint8_t b1 = byteAt(m_pending, at + 1);
        if ((b0 >> 4) != 0xA || (b1 >> 4) != 0x5) {
            ++at;
            continue;
        }
        const std::uint8_t expected = std::uint8_t((b0 & 0x0F) | ((b1 & 0x0F) << 4));
        std::uint8_t sum = 0;
        for (int i = 2; i < kCapsuleBytes; ++i)
            sum ^= byteAt(m_pending, at + i);
        if (sum != expected) {
            // Continuity is lost: the angle step needs two capsules in a row.
            m_previousCapsule.reset();
            ++at;
            continue;
        }
        const int startWord = byteAt(m_pending, at + 2) | (int(byteAt(m_pending, at + 3)) << 8);
        Capsule capsule;
        capsule.startQ6 = startWord & 0x7FFF;
        for (int k = 0; k < kCapsuleDistances; ++k)
            capsule.distances[k] = std::uint16_t(byteAt(m_pending, at + 4 + 2 * k) | (byteAt(m_pending, at + 5 + 2 * k) << 8));
        const bool restart = startWord & 0x8000;
        if (restart) {
            m_previousCapsule.reset();
            m_current.clear();
            m_seenStart = false;
            m_lastAngle = -1.0;
        }
        if (m_previousCapsule)
            decodeCapsule(*m_previousCapsule, capsule.startQ6);
        m_previousCapsule = capsule;
        at += kCapsuleBytes;
    }
    m_pending.remove(0, at);
}

}  // namespace rplidar
