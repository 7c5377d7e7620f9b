// Hokuyo sensors speaking SCIP to the URG driver's session: the handshake, the parameters,
// a measurement of the chosen type and its data replies, over a stream that hands out one
// answer per command instead of a port. The first byte picks the measurement type; NUL
// bytes part the answers.
#include "fuzz/FuzzSupport.h"
#include "lidar/UrgSession.h"

#include <QList>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int type = data[0] % 6;
    const QList<QByteArray> answers = fuzzsupport::bytesOf(data + 1, size - 1).split('\0');
    qsizetype next = 0;
    QByteArray current;
    qsizetype at = 0;

    UrgSession session;
    session.connection.stream.write = [&](const char *, int count) {
        // The sensor answers each command; a command it does not answer leaves it silent.
        current = next < answers.size() ? answers[next++] : QByteArray();
        at = 0;
        return count;
    };
    session.connection.stream.read = [&](char *out, int maxSize, int) {
        const int count = int(std::min<qsizetype>(maxSize, current.size() - at));
        std::memcpy(out, current.constData() + at, size_t(count));
        at += count;
        return count;
    };
    if (urgOpen(&session, UrgStream, "", 115200) < 0)
        return 0;
    int stored = 0;
    if (urgStartMeasurement(&session, type, 3, 0, &stored) >= 0) {
        // Sized as the driver sizes them: every step of the sensor, three echoes for the
        // multi-echo types.
        const int capacity = session.last_data_index + 1;
        const bool multiecho = type == UrgMultiecho || type == UrgMultiechoIntensity;
        const size_t values = size_t(std::max(capacity, 0)) * (multiecho ? 3 : 1);
        std::vector<long> distances(values);
        std::vector<unsigned short> intensities(values);
        for (int i = 0; i < 4; ++i) {
            long stamp = 0;
            if (receiveDataBlock(&session, distances.data(), intensities.data(), capacity, &stamp) < 0)
                break;
        }
    }
    urgSensorText(&session, "VV\n", "VEND:");
    urgClose(&session);
    return 0;
}
