#include "lidar/UrgDriver.h"

#include "lidar/UrgSession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qrk {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr char kNotConnected[] = "not connected.";

long processClockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return long(clock.elapsed());
}

}  // namespace

struct Urg_driver::UrgDriverPrivate {
    UrgSession session;
    int measurement_type = Distance;
    int time_stamp_offset = 0;
    std::string product_type;
    std::string firmware_version;
    std::string serial_id;
    std::string status;
    std::string state;

    bool fail(int code)
    {
        session.last_error = code;
        return false;
    }

    const char *identity(std::string &cache, const char *prefix)
    {
        if (!session.is_active)
            return kNotConnected;
        if (cache.empty())
            cache = urgSensorText(&session, "VV\n", prefix);
        return cache.c_str();
    }

    const char *statusText(std::string &target, const char *prefix)
    {
        if (!session.is_active)
            return kNotConnected;
        target = urgSensorText(&session, "II\n", prefix);
        return target.c_str();
    }

    // Vectors sized for a whole reply first, cut to the steps that came.
    bool receive(int type, std::vector<long> &data, std::vector<unsigned short> *intensity, int echoes, long *time_stamp)
    {
        if (!session.is_active)
            return fail(UrgNotConnected);
        if (measurement_type != type)
            return fail(UrgMeasurementTypeMismatch);
        const int capacity = session.last_data_index + 1;
        data.resize(size_t(capacity) * size_t(echoes));
        if (intensity)
            intensity->resize(size_t(capacity) * size_t(echoes));
        long stamp = 0;
        const int n = receiveDataBlock(&session, data.data(), intensity ? intensity->data() : nullptr, capacity, &stamp);
        if (n < 0)
            return fail(n);
        if (n > 0) {
            data.resize(size_t(n) * size_t(echoes));
            if (intensity)
                intensity->resize(size_t(n) * size_t(echoes));
        }
        if (time_stamp)
            *time_stamp = stamp + time_stamp_offset;
        return true;
    }
};

Urg_driver::Urg_driver() : pimpl(std::make_unique<UrgDriverPrivate>())
{
    urgSessionReset(&pimpl->session);
}

Urg_driver::~Urg_driver() { close(); }

UrgSession *Urg_driver::session() { return &pimpl->session; }

const char *Urg_driver::error_text() const { return urgErrorText(pimpl->session.last_error); }

bool Urg_driver::open(const char *device_name, long baudrate_or_port, connection_type_t type)
{
    close();
    pimpl->product_type.clear();
    pimpl->firmware_version.clear();
    pimpl->serial_id.clear();
    return urgOpen(&pimpl->session, int(type), device_name, baudrate_or_port) >= 0;
}

void Urg_driver::close()
{
    if (pimpl->session.is_active)
        urgClose(&pimpl->session);
}

bool Urg_driver::is_open() const { return pimpl->session.is_active != 0; }

void Urg_driver::set_timeout_msec(int msec) { pimpl->session.timeout_msec = msec; }

bool Urg_driver::laser_on()
{
    if (!is_open())
        return pimpl->fail(UrgNotConnected);
    const int ret = urgLaserOn(&pimpl->session);
    return ret >= 0 || pimpl->fail(ret);
}

bool Urg_driver::laser_off() { return stop_measurement() >= 0; }

bool Urg_driver::reboot()
{
    UrgSession &s = pimpl->session;
    if (!s.is_active)
        return pimpl->fail(UrgNotConnected);
    static const int accepted[] = {0, 1, -1};
    for (int i = 0; i < 2; ++i) {
        if (scipResponse(&s, "RB\n", accepted, s.timeout_msec, nullptr, 0) < 0)
            return pimpl->fail(UrgInvalidResponse);
    }
    connection_close(&s.connection);
    s.is_active = 0;
    s.last_error = UrgNoError;
    return true;
}

int Urg_driver::sleep()
{
    UrgSession &s = pimpl->session;
    int ret = stop_measurement();
    if (ret < 0)
        return ret;
    static const int accepted[] = {0, -1};
    ret = scipResponse(&s, "%SL\n", accepted, 400, nullptr, 0);
    if (ret < 0)
        s.last_error = ret;
    return ret;
}

int Urg_driver::wakeup() { return stop_measurement(); }

bool Urg_driver::is_stable()
{
    const std::string text = status();
    static const char *const stable[] = {"Stable 000 no error", "Sensor works well", "sensor is working normally",
                                         "failed to synchronize", "detected multiple master sensor"};
    return std::any_of(std::begin(stable), std::end(stable), [&](const char *prefix) { return text.rfind(prefix, 0) == 0; });
}

bool Urg_driver::start_measurement(measurement_type_t type, int scan_times, int skip_scan)
{
    const int ret = urgStartMeasurement(&pimpl->session, int(type), scan_times, skip_scan, &pimpl->measurement_type);
    return ret >= 0 || pimpl->fail(ret);
}

bool Urg_driver::get_distance(std::vector<long> &data, long *time_stamp)
{
    return pimpl->receive(Distance, data, nullptr, 1, time_stamp);
}

bool Urg_driver::get_distance_intensity(std::vector<long> &data, std::vector<unsigned short> &intensity, long *time_stamp)
{
    return pimpl->receive(Distance_intensity, data, &intensity, 1, time_stamp);
}

bool Urg_driver::get_multiecho(std::vector<long> &data_multi, long *time_stamp)
{
    return pimpl->receive(Multiecho, data_multi, nullptr, kUrgMaxEchoes, time_stamp);
}

bool Urg_driver::get_multiecho_intensity(std::vector<long> &data_multi, std::vector<unsigned short> &intensity_multi, long *time_stamp)
{
    return pimpl->receive(Multiecho_intensity, data_multi, &intensity_multi, kUrgMaxEchoes, time_stamp);
}

bool Urg_driver::set_scan_range(int first_step, int last_step, int skip_step)
{
    const int ret = urgSetScanRange(&pimpl->session, first_step, last_step, skip_step);
    return ret >= 0 || pimpl->fail(ret);
}

int Urg_driver::stop_measurement()
{
    if (!is_open()) {
        pimpl->session.last_error = UrgNotConnected;
        return UrgNotConnected;
    }
    const int ret = urgStopMeasurement(&pimpl->session);
    if (ret < 0)
        pimpl->session.last_error = ret;
    return ret;
}

bool Urg_driver::calibrate_time_stamp(long host_time_ms)
{
    UrgSession &s = pimpl->session;
    if (!s.is_active)
        return pimpl->fail(UrgNotConnected);
    static const int accepted[] = {0, -1};
    const long t0 = processClockMs();
    if (scipResponse(&s, "TM0\n", accepted, s.timeout_msec, nullptr, 0) < 0)
        return pimpl->fail(UrgInvalidResponse);
    long sum = 0;
    for (int i = 0; i < 10; ++i) {
        const long c = processClockMs();
        char reply[32];
        const int ret = scipResponse(&s, "TM1\n", accepted, s.timeout_msec, reply, int(sizeof reply));
        const long e = processClockMs();
        if (ret == UrgChecksumError)
            return pimpl->fail(UrgChecksumError);
        // "00P", then the four-character sensor time and its check character.
        const char *timeLine = reply + std::strlen(reply) + 1;
        if (ret < 0 || std::strcmp(reply, "00P") != 0 || std::strlen(timeLine) != 5)
            return pimpl->fail(UrgReceiveError);
        long sensor = 0;
        for (int k = 0; k < 4; ++k)
            sensor = (sensor << 6) | ((timeLine[k] - 0x30) & 0x3F);
        sum += (e - c) / 2 + c - sensor;
    }
    if (scipResponse(&s, "TM2\n", accepted, s.timeout_msec, nullptr, 0) < 0)
        return pimpl->fail(UrgInvalidResponse);
    pimpl->time_stamp_offset = int(sum / 10 + host_time_ms - t0);
    return true;
}

double Urg_driver::index_to_rad(int index) const
{
    const UrgSession &s = pimpl->session;
    if (!s.is_active)
        return -2.0;
    const int i = std::clamp(index, 0, s.last_data_index);
    const int g = std::max(s.scan_grouping, 1);
    return double(i * g + s.received_first_step - s.front_data_index) * 2.0 * kPi / s.area_resolution;
}

double Urg_driver::index_to_deg(int index) const { return index_to_rad(index) * 180.0 / kPi; }

int Urg_driver::rad_to_index(double radian) const
{
    const UrgSession &s = pimpl->session;
    if (!s.is_active)
        return UrgNotConnected;
    const int index = int(std::floor(s.area_resolution * radian / (2.0 * kPi) + 0.5)) + s.front_data_index;
    return std::clamp(index, 0, s.last_data_index);
}

int Urg_driver::deg_to_index(double degree) const { return rad_to_index(degree * kPi / 180.0); }

int Urg_driver::rad_to_step(double radian) const
{
    const UrgSession &s = pimpl->session;
    if (!s.is_active)
        return UrgNotConnected;
    const int index = s.front_data_index + int(std::floor(s.area_resolution * radian / (2.0 * kPi) + 0.5));
    return std::clamp(index, 0, s.last_data_index) - s.front_data_index;
}

int Urg_driver::deg_to_step(double degree) const { return rad_to_step(degree * kPi / 180.0); }

double Urg_driver::step_to_rad(int step) const
{
    const UrgSession &s = pimpl->session;
    if (!s.is_active)
        return -2.0;
    return step * 2.0 * kPi / s.area_resolution;
}

double Urg_driver::step_to_deg(int step) const { return step_to_rad(step) * 180.0 / kPi; }

int Urg_driver::step_to_index(int step) const
{
    const UrgSession &s = pimpl->session;
    if (!s.is_active)
        return UrgNotConnected;
    return std::clamp(step + s.front_data_index - s.received_first_step, 0, s.last_data_index);
}

int Urg_driver::min_step() const
{
    const UrgSession &s = pimpl->session;
    return s.is_active ? s.first_data_index - s.front_data_index : 1;
}

int Urg_driver::max_step() const
{
    const UrgSession &s = pimpl->session;
    return s.is_active ? s.last_data_index - s.front_data_index : 0;
}

long Urg_driver::min_distance() const { return pimpl->session.is_active ? pimpl->session.min_distance_mm : 1; }

long Urg_driver::max_distance() const { return pimpl->session.is_active ? pimpl->session.max_distance_mm : 0; }

long Urg_driver::scan_usec() const { return pimpl->session.is_active ? pimpl->session.scan_period_usec : UrgNotConnected; }

int Urg_driver::max_data_size() const { return pimpl->session.is_active ? pimpl->session.last_data_index + 1 : UrgNotConnected; }

int Urg_driver::max_echo_size() const { return pimpl->session.is_active ? kUrgMaxEchoes : UrgNotConnected; }

const char *Urg_driver::product_type() { return pimpl->identity(pimpl->product_type, "PROD:"); }

const char *Urg_driver::firmware_version() { return pimpl->identity(pimpl->firmware_version, "FIRM:"); }

const char *Urg_driver::serial_id() { return pimpl->identity(pimpl->serial_id, "SERI:"); }

const char *Urg_driver::status() { return pimpl->statusText(pimpl->status, "STAT:"); }

const char *Urg_driver::state() { return pimpl->statusText(pimpl->state, "MESM:"); }

int Urg_driver::raw_write(const char *data, int data_size)
{
    if (!is_open())
        return UrgNotConnected;
    return connection_write(&pimpl->session.connection, data, data_size);
}

int Urg_driver::raw_read(char *data, int max_data_size, int timeout)
{
    if (!is_open())
        return UrgNotConnected;
    return connection_read(&pimpl->session.connection, data, max_data_size, timeout);
}

int Urg_driver::raw_readline(char *data, int max_data_size, int timeout)
{
    if (!is_open())
        return UrgNotConnected;
    return connection_readline(&pimpl->session.connection, data, max_data_size, timeout);
}

}  // namespace qrk
