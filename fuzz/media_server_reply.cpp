// Replies of the media server and its players on the command connection after an upload:
// collected in pieces up to the cap and checked for the completion marker after each, as
// the upload's wait does.
#include "fuzz/FuzzSupport.h"
#include "calibration/TarvolentServerLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const TarvolentLinkConfig link;
    const std::size_t piece = std::size_t(data[0]) + 1;
    QByteArray reply;
    fuzzsupport::forEachPiece(data + 1, size - 1, piece, [&](const QByteArray &bytes) {
        reply += bytes.left(link.replyCapBytes - reply.size());
        return !isUploadFinishedReply(reply) && reply.size() < link.replyCapBytes;
    });
    return 0;
}
