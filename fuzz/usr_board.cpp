// USR-K2/K7 serial-to-Ethernet boards: the search reply and the settings block, read as the
// board search and the settings task read what the board sends.
#include "fuzz/FuzzSupport.h"
#include "lidar/netsetup/UsrK7Network.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray datagram = fuzzsupport::bytesOf(data, size);
    UsrK7Board board;
    if (UsrK7Network::parseSearchReply(datagram, &board))
        UsrK7Network::isSupported(board);
    UsrK7Network::Settings settings;
    UsrK7Network::parseSettingsBlock(datagram, &settings);
    return 0;
}
