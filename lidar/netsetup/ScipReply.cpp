#include "lidar/netsetup/ScipReply.h"

namespace HokuyoNetwork {

namespace {

bool echoAndStatus(const QByteArray &echo, const QByteArray &statusLine, const QByteArray &command)
{
    return echo == command && statusLine.size() == 3 && scipChecksumValid(statusLine);
}

}  // namespace

bool scipChecksumValid(const QByteArray &line)
{
    if (line.size() < 2)
        return false;
    unsigned sum = 0;
    for (int i = 0; i < line.size() - 1; ++i)
        sum += std::uint8_t(line[i]);
    return std::uint8_t(line.back()) == (sum & 0x3F) + 0x30;
}

bool scipStatusLine(const QByteArray &buffer, const QByteArray &command, QByteArray *status)
{
    QByteArray text = buffer;
    text.replace("\r\n", "\n");
    const int echoEnd = text.indexOf('\n');
    if (echoEnd < 0)
        return false;
    const int statusEnd = text.indexOf('\n', echoEnd + 1);
    if (statusEnd < 0)
        return false;
    const QByteArray statusLine = text.mid(echoEnd + 1, statusEnd - echoEnd - 1);
    if (!echoAndStatus(text.left(echoEnd), statusLine, command))
        return false;
    *status = statusLine.left(2);
    return true;
}

bool parseScipReply(const QByteArray &frame, const QByteArray &command, QByteArray *status, QList<QByteArray> *lines,
                    QString *error)
{
    status->clear();
    lines->clear();
    QByteArray text = frame;
    text.replace("\r\n", "\n");
    const QList<QByteArray> parts = text.split('\n');
    if (!text.endsWith("\n\n") || parts.size() < 4 || !echoAndStatus(parts[0], parts[1], command)) {
        *error = QStringLiteral("Incomplete or invalid sensor acknowledgement (echo/checksum).");
        return false;
    }
    *status = parts[1].left(2);
    const bool version = command == "VV";
    for (int i = 2; i < parts.size() - 2; ++i) {
        QByteArray tested = parts[i];
        if (version) {
            if (tested.size() < 3 || tested[tested.size() - 2] != ';') {
                *error = QStringLiteral("Invalid VV data terminator.");
                return false;
            }
            tested.remove(tested.size() - 2, 1);
        }
        if (!scipChecksumValid(tested)) {
            *error = QStringLiteral("Invalid sensor data checksum.");
            return false;
        }
        lines->append(parts[i].left(parts[i].size() - 1));
    }
    return true;
}

}  // namespace HokuyoNetwork
