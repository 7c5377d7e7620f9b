// SCIP 2.0 replies of Hokuyo sensors: the frame up to its blank line checked against the
// command it answers, as the network settings read them, and the search's check of a
// version reply. The first byte picks the command.
#include "fuzz/FuzzSupport.h"
#include "lidar/netsetup/ScipReply.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const QByteArray commands[] = {"VV", "II", "PP", "RB", "$IP192168000010255255255000192168000001",
                                          "MD0000108000000", "GD0000108000"};
    const QByteArray &command = commands[data[0] % std::size(commands)];
    const QByteArray buffer = fuzzsupport::bytesOf(data + 1, size - 1);
    QByteArray status;
    if (buffer.contains("\n\n"))
        HokuyoNetwork::scipStatusLine(buffer, "VV", &status);
    // One exchange takes the reply up to and including its first blank line.
    const int end = buffer.indexOf("\n\n");
    if (end < 0)
        return 0;
    QList<QByteArray> lines;
    QString error;
    HokuyoNetwork::parseScipReply(buffer.left(end + 2), command, &status, &lines, &error);
    return 0;
}
