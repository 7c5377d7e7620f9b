#pragma once
// BEA LZR-VISIOSCAN RD over Ethernet: ASCII commands in STX/ETX on a TCP connection, then
// binary MDI scan frames on the same connection or as UDP datagrams. Runs blocking on a
// sensor's worker thread and reconnects every 2 s until it is stopped.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace Visioscan {

struct Scan {
    QList<QPointF> points;  // metres, sensor frame
    QList<int> qualities;   // 0..63, one per point
    int scanNumber = 0;
};

// CRC-16 of the MDI frames: polynomial 0x90D9, initial 0, most significant bit first, no
// reflection, no final XOR.
std::uint16_t frameCrc(const char *data, int size);

// Joins the packets of one scan from MDI frames and turns them into points.
class FrameParser {
public:
    // Consumes every complete frame; the scans completed by this call, oldest first.
    QList<Scan> feed(const QByteArray &bytes);
    void reset();

private:
    QByteArray pending;
    Scan current;
    int expectedPart = 0;
    int totalParts = 0;
    std::uint16_t expectedCounter = 0;
};

using StatusCallback = std::function<void(const QString &, bool)>;
using ScanCallback = std::function<void(const Scan &)>;

// Runs until *stopFlag is set, then reports "Disconnected" and returns.
void runClient(const QString &host, std::uint16_t port, bool udp, const std::atomic<bool> *stopFlag, const StatusCallback &status,
               const ScanCallback &scan);

// Up to 20 sleeps of 100 ms, ending early once the flag is set; false when it was set.
bool waitTwoSeconds(const std::atomic<bool> *stopFlag);

}  // namespace Visioscan
