#pragma once
// SCIP 2.0 protocol state and exchanges of one Hokuyo URG/UST connection, under
// qrk::Urg_driver. One thread uses one session; every call blocks for at most its time-out.
#include "lidar/UrgTransport.h"

#include <vector>

constexpr int kUrgLineSize = 136;
constexpr int kUrgTextBufferSize = 84;
constexpr int kUrgMaxEchoes = 3;

// Error codes kept in last_error and mapped by urgErrorText.
enum UrgError {
    UrgNoError = 0,
    UrgUnknown = -1,
    UrgNotConnected = -2,
    UrgNotImplemented = -3,
    UrgInvalidResponse = -4,
    UrgNoResponse = -5,
    UrgSendError = -6,
    UrgReceiveError = -7,
    UrgChecksumError = -8,
    UrgInvalidParameter = -9,
    UrgMeasurementTypeMismatch = -10,
    UrgSerialOpenError = -11,
    UrgNotDetectBaudrate = -12,
    UrgEthernetOpenError = -13,
    UrgScanningParameterError = -14,
    UrgDataSizeParameterError = -15,
};

const char *urgErrorText(int code);

struct UrgSession {
    int is_active = 0;
    int last_error = UrgNotConnected;
    UrgConnection connection;
    int first_data_index = 0;
    int last_data_index = 0;
    int front_data_index = 0;
    int area_resolution = 0;
    int scan_period_usec = 0;
    int min_distance_mm = 0;
    int max_distance_mm = 0;
    int scan_first_step = 0;
    int scan_last_step = 0;
    int scan_grouping = 1;
    int scan_skip = 0;
    int timeout_msec = 400;
    int requested_scan_times = 0;
    int remaining_scan_times = 0;
    int is_laser_on = 0;
    int received_first_step = 0;
    int received_last_step = 0;
    int received_grouping = 0;
    int is_sending = 1;
    // The command letters of the measurement started ("MD", "NE", "GD", ...), empty before
    // one: the callers size their buffers for it, so a reply of another kind is refused.
    char measurement[3] = {};
    char text_buffer[kUrgTextBufferSize] = {};
    // A line read past the end of a broken measurement reply, which begins the next one:
    // the next reply read starts with it. Its length, or -1 when none is held.
    char held_line[kUrgLineSize + 1] = {};
    int held_length = -1;
};

// Measurement types of urgStartMeasurement.
enum UrgMeasurementType {
    UrgDistance = 0,
    UrgDistanceIntensity = 1,
    UrgMultiecho = 2,
    UrgMultiechoIntensity = 3,
    UrgDistanceIo = 4,
    UrgDistanceIntensityIo = 5,
};

// The check character of a SCIP text: the byte sum's low 6 bits plus 0x30.
char scipChecksum(const char *text, int size);

// Sends `command` and reads its reply: the number of reply lines when the status is one of
// `accepted` (ended by -1), otherwise a negative error. Lines after the echo that fit go to
// `reply` as consecutive zero-terminated texts.
int scipResponse(UrgSession *session, const char *command, const int accepted[], int timeout, char *reply, int reply_size);
// Reads and drops lines until a read times out.
void ignoreReceiveData(UrgSession *session, int timeout);

void urgSessionReset(UrgSession *session);
int urgOpen(UrgSession *session, int connection_type, const char *device, long baudrate_or_port);
void urgClose(UrgSession *session);
int connectUrgDevice(UrgSession *session, long baudrate);
int changeSensorBaudrate(UrgSession *session, long current, long next);
int readParameters(UrgSession *session);
int urgStopMeasurement(UrgSession *session);
int urgLaserOn(UrgSession *session);
int urgStartMeasurement(UrgSession *session, int type, int scan_times, int skip_scans, int *stored_type);
int urgSetScanRange(UrgSession *session, int first_step, int last_step, int grouping);
// One measurement reply into `data` (and `intensity`, when given), up to `capacity` steps:
// the number of steps, or a negative error.
int receiveDataBlock(UrgSession *session, long *data, unsigned short *intensity, int capacity, long *time_stamp);
// The identity texts of VV ("PROD:", "SERI:", "FIRM:") and the status texts of II ("STAT:",
// "MESM:"), copied into text_buffer; "receive error." when they are missing.
const char *urgSensorText(UrgSession *session, const char *command, const char *prefix);
