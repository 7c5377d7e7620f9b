#include "lidar/UrgSession.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHandshakeTimeoutMs = 400;
constexpr int kParameterReplySize = 1224;
constexpr int kIdentityReplySize = 952;
constexpr int kStatusReplySize = 1224;

int decodeScip(const char *text, int size)
{
    int value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 6) | ((text[i] - 0x30) & 0x3F);
    return value;
}

bool checksumMatches(const char *line, int n)
{
    // A line ends with the check character of the text before it, or of the text before a
    // separator that precedes it.
    if (scipChecksum(line, n - 1) == line[n - 1])
        return true;
    return n >= 3 && scipChecksum(line, n - 2) == line[n - 1];
}

int leadingDecimal(const char *text, int size)
{
    int value = 0;
    for (int i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

int digits(const char *text, int count)
{
    char buffer[8] = {};
    std::memcpy(buffer, text, size_t(std::min(count, 7)));
    return std::atoi(buffer);
}

int writeText(UrgSession *session, const char *text)
{
    const int length = int(std::strlen(text));
    return connection_write(&session->connection, text, length) < length ? UrgSendError : 0;
}

// Ends a measurement the session can no longer follow: QT, then whatever was still coming.
void stopOutstanding(UrgSession *session)
{
    if (!session->is_sending && !session->is_laser_on)
        return;
    writeText(session, "QT\n");
    ignoreReceiveData(session, session->timeout_msec);
    session->is_sending = 0;
    session->is_laser_on = 0;
}

void copyText(UrgSession *session, const char *text, int length)
{
    const int n = std::min(length, kUrgTextBufferSize - 1);
    std::memcpy(session->text_buffer, text, size_t(n));
    session->text_buffer[n] = '\0';
}

// A line of a measurement reply: the held line first.
int readReplyLine(UrgSession *session, char *line, int timeout)
{
    if (session->held_length >= 0) {
        const int n = session->held_length;
        std::memcpy(line, session->held_line, size_t(n) + 1);
        session->held_length = -1;
        return n;
    }
    return connection_readline(&session->connection, line, kUrgLineSize, timeout);
}

void holdLine(UrgSession *session, const char *line, int n)
{
    std::memcpy(session->held_line, line, size_t(n));
    session->held_line[n] = '\0';
    session->held_length = n;
}

bool isEchoLine(const char *line, int n)
{
    return (n == 2 && std::strncmp(line, "QT", 2) == 0) || (n == 12 && (line[0] == 'G' || line[0] == 'H'))
           || (n == 15 && (line[0] == 'M' || line[0] == 'N'));
}

bool isStatusLine(const char *line, int n)
{
    return n == 3 && scipChecksum(line, 2) == line[2];
}

// The rest of a reply that cannot be read is passed over, to its empty line or to the echo
// of the next reply, which is held for the next read: one broken reply costs that reply only.
// Returns the error.
int skipReply(UrgSession *session, int timeout, int error)
{
    char line[kUrgLineSize + 1];
    for (;;) {
        const int n = readReplyLine(session, line, timeout);
        if (n <= 0)
            return error;
        if (isEchoLine(line, n)) {
            holdLine(session, line, n);
            return error;
        }
    }
}

// One reply: the steps decoded (0 for a stop reply, with *stopReply set), or an error.
int receiveReply(UrgSession *session, long *data, unsigned short *intensity, int capacity, long *time_stamp, bool *stopReply)
{
    *stopReply = false;
    char line[kUrgLineSize + 1];
    const int timeout = session->timeout_msec + 2 * (session->scan_skip * session->scan_period_usec / 1000);
    char kind = 0;
    bool multiecho = false;
    char echo[kUrgLineSize + 1];
    int echoLength = 0;
    for (;;) {
        int n = readReplyLine(session, line, timeout);
        if (n <= 0)
            return UrgNoResponse;
        bool stop = false;
        if (n == 2 && std::strncmp(line, "QT", 2) == 0) {
            stop = true;
        } else if (isEchoLine(line, n)) {
            if (session->measurement[0] != '\0'
                && (line[0] != session->measurement[0] || line[1] != session->measurement[1]))
                return skipReply(session, timeout, UrgInvalidResponse);
            kind = line[1];
            multiecho = line[0] == 'H' || line[0] == 'N';
            session->received_first_step = digits(line + 2, 4);
            session->received_last_step = digits(line + 6, 4);
            session->received_grouping = digits(line + 10, 2);
            std::memcpy(echo, line, size_t(n));
            echoLength = n;
        } else {
            // No echo: noise, or the garbled echo of a reply whose status line follows.
            char next[kUrgLineSize + 1];
            const int m = readReplyLine(session, next, timeout);
            if (isStatusLine(next, m))
                return skipReply(session, timeout, UrgInvalidResponse);
            if (m > 0)
                holdLine(session, next, m);
            return UrgInvalidResponse;
        }
        char status[kUrgLineSize + 1];
        n = readReplyLine(session, status, timeout);
        if (n < 0)
            return UrgNoResponse;
        if (n == 0)
            return UrgInvalidResponse;
        // A garbled status line, not one the sensor sent: the reply is lost, the measurement
        // goes on.
        if (!isStatusLine(status, n))
            return skipReply(session, timeout, UrgInvalidResponse);
        if (stop) {
            if (readReplyLine(session, line, timeout) != 0)
                return UrgInvalidResponse;
            *stopReply = true;
            return 0;
        }
        const bool continuous = session->requested_scan_times != 1;
        if (continuous && std::strncmp(status, "00", 2) == 0) {
            // The acknowledgement of the command; the data reply follows.
            if (readReplyLine(session, line, timeout) != 0)
                return UrgInvalidResponse;
            continue;
        }
        if (std::strncmp(status, continuous ? "99" : "00", 2) == 0)
            break;
        stopOutstanding(session);
        return UrgInvalidResponse;
    }

    int n = readReplyLine(session, line, timeout);
    if ((kind == 'F' || kind == 'G') && n > 5)
        n = readReplyLine(session, line, timeout);  // two extra values, dropped
    if (n < 0)
        return UrgNoResponse;
    if (time_stamp && n >= 4)
        *time_stamp = decodeScip(line, 4);

    const int valueChars = (kind == 'E' || kind == 'G') ? 6 : 3;
    const int grouping = std::max(session->received_grouping, 1);
    const int maxSteps = std::min((session->received_last_step - session->received_first_step) / grouping + 1, capacity);
    char carry[8];
    int carryLength = 0;
    bool extraEcho = false;
    int slot = 0;
    int steps = 0;
    bool overflow = false;
    for (;;) {
        n = readReplyLine(session, line, timeout);
        if (n < 0)
            return UrgNoResponse;
        if (n == 0)
            break;
        // The echo again: this reply was cut short and the next one begins here.
        if (n == echoLength && std::memcmp(line, echo, size_t(n)) == 0) {
            holdLine(session, line, n);
            return UrgReceiveError;
        }
        if (!data || overflow)
            continue;
        for (int i = 0; i + 1 < n && !overflow; ++i) {
            const char c = line[i];
            if (multiecho && c == '&' && carryLength == 0) {
                extraEcho = true;
                continue;
            }
            carry[carryLength++] = c;
            if (carryLength < valueChars)
                continue;
            carryLength = 0;
            const long distance = decodeScip(carry, 3);
            const unsigned short value = valueChars == 6 ? static_cast<unsigned short>(decodeScip(carry + 3, 3)) : 0;
            if (!multiecho) {
                if (steps >= maxSteps) {
                    overflow = true;
                    break;
                }
                data[steps] = distance;
                if (intensity)
                    intensity[steps] = value;
                ++steps;
            } else if (!extraEcho || steps == 0) {
                if (steps >= maxSteps) {
                    overflow = true;
                    break;
                }
                for (int k = 0; k < kUrgMaxEchoes; ++k) {
                    data[steps * kUrgMaxEchoes + k] = k == 0 ? distance : 0;
                    if (intensity)
                        intensity[steps * kUrgMaxEchoes + k] = k == 0 ? value : 0;
                }
                slot = 1;
                ++steps;
                extraEcho = false;
            } else {
                if (slot < kUrgMaxEchoes) {
                    data[(steps - 1) * kUrgMaxEchoes + slot] = distance;
                    if (intensity)
                        intensity[(steps - 1) * kUrgMaxEchoes + slot] = value;
                    ++slot;
                }
                extraEcho = false;
            }
        }
    }
    // More steps than asked for: two replies ran into each other where one was cut. Both are
    // lost; the measurement goes on with the next.
    if (overflow)
        return UrgReceiveError;
    if (session->requested_scan_times > 1 && --session->remaining_scan_times <= 0)
        session->is_sending = 0;  // the sensor ends a limited measurement by itself
    return steps;
}

}  // namespace

const char *urgErrorText(int code)
{
    switch (code) {
    case UrgNoError: return "no error. Tarvolent. ";
    case UrgUnknown: return "unknown error.";
    case UrgNotConnected: return "not connected.";
    case UrgNotImplemented: return "not implemented.";
    case UrgInvalidResponse: return "invalid response.";
    case UrgNoResponse: return "no Response. 9. Tarvolent ";
    case UrgSendError: return "send error.";
    case UrgReceiveError: return "receive error.";
    case UrgChecksumError: return "checksum error.";
    case UrgInvalidParameter: return "invalid parameter.";
    case UrgMeasurementTypeMismatch: return "measurement type mismatch.";
    case UrgSerialOpenError: return "could not open serial device.";
    case UrgNotDetectBaudrate: return "could not detect serial baudrate.";
    case UrgEthernetOpenError: return "could not open ethernet port.";
    case UrgScanningParameterError: return "scanning parameter error.";
    case UrgDataSizeParameterError: return "data size parameter error.";
    default: return "Unknown error.";
    }
}

char scipChecksum(const char *text, int size)
{
    unsigned char sum = 0;
    for (int i = 0; i < size; ++i)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(text[i]));
    return char((sum & 0x3F) + 0x30);
}

int scipResponse(UrgSession *session, const char *command, const int accepted[], int timeout, char *reply, int reply_size)
{
    const int commandLength = int(std::strlen(command));
    if (connection_write(&session->connection, command, commandLength) < commandLength)
        return UrgSendError;
    const int echoLength = commandLength > 0 && command[commandLength - 1] == '\n' ? commandLength - 1 : commandLength;
    char line[kUrgLineSize + 1];
    int lines = 0;
    int filled = 0;
    bool acceptedStatus = false;
    if (reply && reply_size > 0)
        std::memset(reply, 0, size_t(reply_size));
    for (;;) {
        const int n = connection_readline(&session->connection, line, kUrgLineSize, timeout);
        if (n < 0)
            return UrgNoResponse;
        if (n == 0)
            break;
        if (lines == 0) {
            if (n < echoLength || std::strncmp(line, command, size_t(echoLength)) != 0)
                return UrgInvalidResponse;
        } else {
            // One-character status lines (SCIP 1.1) carry no check character.
            if (n >= 2 && !checksumMatches(line, n))
                return UrgChecksumError;
            if (lines == 1) {
                if (n == 1) {
                    acceptedStatus = true;
                } else if (n != 3) {
                    return UrgInvalidResponse;
                } else {
                    const int status = leadingDecimal(line, 2);
                    for (int i = 0; accepted[i] >= 0; ++i)
                        if (accepted[i] == status)
                            acceptedStatus = true;
                }
            }
            if (reply && filled + n + 1 <= reply_size) {
                std::memcpy(reply + filled, line, size_t(n) + 1);
                filled += n + 1;
            }
        }
        ++lines;
    }
    return acceptedStatus ? lines : UrgUnknown;
}

void ignoreReceiveData(UrgSession *session, int timeout)
{
    session->held_length = -1;
    char line[kUrgLineSize + 1];
    while (connection_readline(&session->connection, line, kUrgLineSize, timeout) >= 0) {
    }
}

void urgSessionReset(UrgSession *session)
{
    session->held_length = -1;
    session->measurement[0] = '\0';
    session->is_active = 0;
    session->is_sending = 1;
    session->scan_skip = 0;
    session->last_error = UrgNotConnected;
    session->timeout_msec = 400;
}

int changeSensorBaudrate(UrgSession *session, long current, long next)
{
    if (current == next)
        return 0;
    char command[16];
    std::snprintf(command, sizeof command, "SS%06ld\n", next);
    static const int accepted[] = {0, 3, 4, -1};
    if (scipResponse(session, command, accepted, session->timeout_msec, nullptr, 0) < 0)
        return UrgInvalidParameter;
    connection_set_baudrate(&session->connection, next);
    ignoreReceiveData(session, session->timeout_msec);
    QThread::msleep(150);
    return 0;
}

int connectUrgDevice(UrgSession *session, long baudrate)
{
    long rates[] = {19200, 57600, 115200, 250000, 500000, 750000};
    const int count = int(sizeof rates / sizeof rates[0]);
    for (int i = 0; i < count; ++i) {
        if (rates[i] == baudrate) {
            std::swap(rates[0], rates[i]);
            break;
        }
    }
    static const int acceptedZero[] = {0, -1};
    for (int i = 0; i < count; ++i) {
        connection_set_baudrate(&session->connection, rates[i]);
        connection_write(&session->connection, "\n", 1);
        ignoreReceiveData(session, kHandshakeTimeoutMs);
        char reply[4] = {};
        const int ret = scipResponse(session, "QT\n", acceptedZero, kHandshakeTimeoutMs, reply, int(sizeof reply));
        if (ret < 0) {
            if (session->is_sending || session->is_laser_on) {
                writeText(session, "QT\n");
                ignoreReceiveData(session, kHandshakeTimeoutMs);
            }
            // An invalid reply still came at this rate: a sensor busy measuring.
            if (ret == UrgInvalidResponse)
                return changeSensorBaudrate(session, rates[i], baudrate);
            continue;
        }
        if (std::strcmp(reply, "E") == 0) {
            ignoreReceiveData(session, kHandshakeTimeoutMs);
            scipResponse(session, "SCIP2.0\n", acceptedZero, session->timeout_msec, nullptr, 0);
            ignoreReceiveData(session, kHandshakeTimeoutMs);
            return changeSensorBaudrate(session, rates[i], baudrate);
        }
        if (std::strcmp(reply, "0Ee") == 0) {
            scipResponse(session, "TM2\n", acceptedZero, session->timeout_msec, nullptr, 0);
            return changeSensorBaudrate(session, rates[i], baudrate);
        }
        if (std::strcmp(reply, "00P") == 0)
            return changeSensorBaudrate(session, rates[i], baudrate);
    }
    return UrgNotDetectBaudrate;
}

int readParameters(UrgSession *session)
{
    static const int accepted[] = {0, -1};
    char reply[kParameterReplySize];
    const int ret = scipResponse(session, "PP\n", accepted, kHandshakeTimeoutMs, reply, kParameterReplySize);
    if (ret < 0)
        return ret;
    if (ret < 10) {
        stopOutstanding(session);
        return UrgInvalidResponse;
    }
    struct Field {
        const char *prefix;
        int *target;
        bool found;
    };
    int scan = 0;
    Field fields[] = {{"DMIN:", &session->min_distance_mm, false}, {"DMAX:", &session->max_distance_mm, false},
                      {"ARES:", &session->area_resolution, false}, {"AMIN:", &session->first_data_index, false},
                      {"AMAX:", &session->last_data_index, false}, {"AFRT:", &session->front_data_index, false},
                      {"SCAN:", &scan, false}};
    for (const char *p = reply; p < reply + kParameterReplySize && *p; p += std::strlen(p) + 1) {
        for (Field &field : fields) {
            if (std::strncmp(p, field.prefix, 5) == 0) {
                *field.target = std::atoi(p + 5);
                field.found = true;
            }
        }
    }
    for (const Field &field : fields)
        if (!field.found)
            return UrgReceiveError;
    // A scan speed of 0 gives no scan period, and a resolution of 0 no angles.
    if (scan <= 0 || session->area_resolution <= 0)
        return UrgReceiveError;
    session->scan_period_usec = 60000000 / scan;
    session->timeout_msec = session->scan_period_usec >> 6;
    // Steps go out as four digits in the measurement commands, and callers size their buffers
    // by the last one: a table beyond them is no sensor's.
    constexpr int kLastScipStep = 9999;
    if (session->last_data_index > kLastScipStep || session->front_data_index < 0
        || session->front_data_index > kLastScipStep)
        return UrgReceiveError;
    const int first = session->first_data_index - session->front_data_index;
    const int last = session->last_data_index - session->front_data_index;
    if (first < -session->front_data_index || first > last)
        return UrgReceiveError;
    session->scan_first_step = first;
    session->scan_last_step = last;
    session->scan_grouping = 1;
    return 0;
}

int urgOpen(UrgSession *session, int connection_type, const char *device, long baudrate_or_port)
{
    urgSessionReset(session);
    if (connection_open(&session->connection, connection_type, device, baudrate_or_port) < 0) {
        session->last_error = connection_type == UrgSerial ? UrgSerialOpenError : UrgEthernetOpenError;
        return session->last_error;
    }
    int ret = connectUrgDevice(session, connection_type == UrgEthernet ? 115200 : baudrate_or_port);
    if (ret >= 0) {
        session->is_sending = 0;
        session->last_error = UrgNoError;
        session->requested_scan_times = 0;
        session->is_laser_on = 0;
        ret = readParameters(session);
    }
    if (ret < 0) {
        session->last_error = ret;
        connection_close(&session->connection);
        return ret;
    }
    session->is_active = 1;
    return 0;
}

void urgClose(UrgSession *session)
{
    if (session->is_sending || session->is_laser_on) {
        writeText(session, "QT\n");
        session->is_laser_on = 0;
        char line[kUrgLineSize + 1];
        while (session->is_sending && connection_readline(&session->connection, line, kUrgLineSize, session->timeout_msec) >= 0) {
        }
        session->is_sending = 0;
    }
    connection_close(&session->connection);
    session->is_active = 0;
}

int urgStopMeasurement(UrgSession *session)
{
    if (writeText(session, "QT\n") < 0)
        return UrgSendError;
    int ret = UrgNoResponse;
    for (int i = 0; i < 3; ++i) {
        bool stopReply = false;
        ret = receiveReply(session, nullptr, nullptr, 0, nullptr, &stopReply);
        if (stopReply) {
            session->is_laser_on = 0;
            session->is_sending = 0;
            return 0;
        }
    }
    return ret;
}

int urgLaserOn(UrgSession *session)
{
    if (session->is_laser_on)
        return 0;
    static const int accepted[] = {0, 2, -1};
    const int ret = scipResponse(session, "BM\n", accepted, session->timeout_msec, nullptr, 0);
    if (ret >= 0)
        session->is_laser_on = 1;
    return ret;
}

int urgStartMeasurement(UrgSession *session, int type, int scan_times, int skip_scans, int *stored_type)
{
    if (type < UrgDistance || type > UrgDistanceIntensityIo)
        return UrgInvalidParameter;
    if (!session->is_active)
        return UrgNotConnected;
    if (skip_scans < 0 || skip_scans > 9) {
        stopOutstanding(session);
        return UrgInvalidParameter;
    }
    static const char single[] = {'G', 'G', 'H', 'H', 'G', 'G'};
    static const char continuous[] = {'M', 'M', 'N', 'N', 'M', 'M'};
    static const char data[] = {'D', 'E', 'D', 'E', 'F', 'G'};
    if (scan_times < 0 || scan_times >= 100)
        scan_times = 0;
    session->requested_scan_times = scan_times;
    session->remaining_scan_times = scan_times;
    session->scan_skip = skip_scans;
    const int first = session->front_data_index + session->scan_first_step;
    const int last = session->front_data_index + session->scan_last_step;
    char command[32];
    if (scan_times == 1) {
        urgLaserOn(session);
        std::snprintf(command, sizeof command, "%c%c%04d%04d%02d\n", single[type], data[type], first, last, session->scan_grouping);
    } else {
        std::snprintf(command, sizeof command, "%c%c%04d%04d%02d%01d%02d\n", continuous[type], data[type], first, last,
                      session->scan_grouping, skip_scans, scan_times);
        session->is_sending = 1;
    }
    if (writeText(session, command) < 0)
        return UrgSendError;
    session->measurement[0] = command[0];
    session->measurement[1] = command[1];
    *stored_type = type;
    const double base = session->scan_period_usec < 1 ? 0.0 : 1000000.0 / session->scan_period_usec;
    std::printf("[Urg_driver][fps] scan_usec=%ld base=%.2f skip_scan=%d effective=%.2f\n", long(session->scan_period_usec), base,
                skip_scans, base / (skip_scans + 1));
    std::fflush(stdout);
    return 0;
}

int urgSetScanRange(UrgSession *session, int first_step, int last_step, int grouping)
{
    if (!session->is_active)
        return UrgNotConnected;
    if (grouping >= 100 || last_step < first_step || first_step < -session->front_data_index
        || last_step > session->last_data_index - session->front_data_index)
        return UrgScanningParameterError;
    session->scan_first_step = first_step;
    session->scan_last_step = last_step;
    session->scan_grouping = grouping;
    return 0;
}

int receiveDataBlock(UrgSession *session, long *data, unsigned short *intensity, int capacity, long *time_stamp)
{
    bool stopReply = false;
    return receiveReply(session, data, intensity, capacity, time_stamp, &stopReply);
}

const char *urgSensorText(UrgSession *session, const char *command, const char *prefix)
{
    static const int accepted[] = {0, -1};
    const bool identity = std::strcmp(command, "VV\n") == 0;
    const int size = identity ? kIdentityReplySize : kStatusReplySize;
    std::vector<char> reply(size_t(size), '\0');
    const int lines = scipResponse(session, command, accepted, session->timeout_msec, reply.data(), size);
    const bool enough = identity ? lines >= 7 : (lines == 9 || lines == 4);
    if (enough) {
        const size_t prefixLength = std::strlen(prefix);
        int index = 0;
        for (const char *p = reply.data(); p < reply.data() + size && *p && index < 9; p += std::strlen(p) + 1, ++index) {
            if (std::strncmp(p, prefix, prefixLength) != 0)
                continue;
            const char *text = p + prefixLength;
            const char *end = nullptr;
            if (std::strcmp(prefix, "FIRM:") == 0) {
                end = std::strchr(text, ' ');
                if (!end)
                    end = std::strchr(text, '(');
            }
            if (!end)
                end = std::strchr(text, ';');
            if (!end)
                end = text + std::strlen(text);
            copyText(session, text, int(end - text));
            return session->text_buffer;
        }
    }
    static const char receiveError[] = "receive error.";
    copyText(session, receiveError, int(sizeof receiveError - 1));
    return session->text_buffer;
}
