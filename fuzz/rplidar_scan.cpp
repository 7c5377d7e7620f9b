// RPLIDAR scan streams: standard nodes and dense capsules through the decoder a running scan
// feeds, in pieces as a channel delivers them, each revolution sorted as the driver hands it
// out. The first byte picks the answer format, the second the piece size.
#include "fuzz/FuzzSupport.h"
#include "platform/rplidar/RplidarDriver.h"
#include "platform/rplidar/RplidarScanDecoder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t answerType = (data[0] & 1) ? rplidar::kAnswerDenseCapsules : rplidar::kAnswerStandardNodes;
    const std::size_t piece = std::size_t(data[1]) + 1;
    rplidar::ScanDecoder decoder(answerType);
    std::vector<rplidar::Node> nodes;
    fuzzsupport::forEachPiece(data + 2, size - 2, piece, [&](const QByteArray &bytes) {
        decoder.feed(bytes);
        if (decoder.takeRevolution(&nodes) && !nodes.empty())
            rplidar::Driver::ascendScanData(nodes.data(), nodes.size());
        return true;
    });
    return 0;
}
