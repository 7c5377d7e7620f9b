// VISIOSCAN sensors: binary MDI scan frames through the parser the client feeds (in pieces, as
// a socket delivers them), and the ASCII answer to the Ethernet settings command. The first
// byte picks the piece size; an odd second byte reads the input as a settings answer.
#include "fuzz/FuzzSupport.h"
#include "lidar/VisioscanClient.h"
#include "lidar/netsetup/VisioscanNetworkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    if (data[1] & 1) {
        VisioscanNetwork::Result result;
        const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
        VisioscanNetwork::parseEthCfgReply(reply, (data[1] & 2) != 0, &result);
        return 0;
    }
    const std::size_t piece = std::size_t(data[0]) * 4 + 1;
    Visioscan::FrameParser parser;
    fuzzsupport::forEachPiece(data + 2, size - 2, piece, [&](const QByteArray &bytes) {
        parser.feed(bytes);
        return true;
    });
    return 0;
}
