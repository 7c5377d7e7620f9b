#pragma once
// SCIP 2.0 reply checks shared by the Hokuyo network settings and the sensor search: echo,
// status line and data lines, each line ending in its check character.
#include <QByteArray>
#include <QList>
#include <QString>

namespace HokuyoNetwork {

// The last byte is (sum of the others mod 64) + 0x30; lines shorter than 2 bytes fail.
bool scipChecksumValid(const QByteArray &line);

// True when `buffer` begins with the echo of `command` and a complete status line of two
// status characters and a valid check character (CR LF or LF line ends); *status gets the
// two characters. An echo alone is not enough, so any service that mirrors a request is
// not taken for a sensor.
bool scipStatusLine(const QByteArray &buffer, const QByteArray &command, QByteArray *status);

// One whole reply frame, up to and including its LF LF. Data lines lose their check
// character ("VV" lines keep their ";"). On false *error says why.
bool parseScipReply(const QByteArray &frame, const QByteArray &command, QByteArray *status, QList<QByteArray> *lines,
                    QString *error);

}  // namespace HokuyoNetwork
