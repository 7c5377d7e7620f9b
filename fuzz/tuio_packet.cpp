// TUIO 1.1 cursor datagrams (OSC messages and bundles) into a 3D view's touches; the touches
// carry over from one datagram to the next, as on a port that keeps receiving.
#include "fuzz/FuzzSupport.h"
#include "scene/live/TuioReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Datagrams are separated by the byte pair FF FE, so one input can be a short stream.
    TuioTouchMap touches;
    const QByteArray all = fuzzsupport::bytesOf(data, size);
    const QByteArray separator("\xFF\xFE", 2);
    qsizetype from = 0;
    while (from <= all.size()) {
        qsizetype end = all.indexOf(separator, from);
        if (end < 0)
            end = all.size();
        // A datagram of its own, so a read past its end is caught.
        parseTuioPacket(QByteArray(all.constData() + from, end - from), touches);
        from = end + 2;
    }
    return 0;
}
