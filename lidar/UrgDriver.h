#pragma once
// Hokuyo URG/UST laser range finders over SCIP 2.0, on a serial port or TCP. One thread
// uses one driver; every call blocks for at most its time-out. Constructing a driver
// changes nothing process-wide (no crash handler: the system's core dumps serve).
#include <memory>
#include <string>
#include <vector>

struct UrgSession;

namespace qrk {

class Lidar {
public:
    enum measurement_type_t {
        Distance = 0,
        Distance_intensity = 1,
        Multiecho = 2,
        Multiecho_intensity = 3,
        Distance_io = 4,
        Distance_intensity_io = 5,
    };
    enum connection_type_t { Serial = 0, Ethernet = 1 };
    enum { Infinity_times = -1 };

    virtual ~Lidar() = default;
    virtual const char *error_text() const = 0;
    virtual bool open(const char *device_name, long baudrate_or_port, connection_type_t type) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual void set_timeout_msec(int msec) = 0;
    virtual bool laser_on() = 0;
    virtual bool laser_off() = 0;
    virtual bool reboot() = 0;
    virtual int sleep() = 0;
    virtual int wakeup() = 0;
    virtual bool is_stable() = 0;
    virtual bool start_measurement(measurement_type_t type, int scan_times, int skip_scan) = 0;
    virtual bool get_distance(std::vector<long> &data, long *time_stamp) = 0;
    virtual bool get_distance_intensity(std::vector<long> &data, std::vector<unsigned short> &intensity, long *time_stamp) = 0;
    virtual bool get_multiecho(std::vector<long> &data_multi, long *time_stamp) = 0;
    virtual bool get_multiecho_intensity(std::vector<long> &data_multi, std::vector<unsigned short> &intensity_multi, long *time_stamp) = 0;
    virtual bool set_scan_range(int first_step, int last_step, int skip_step) = 0;
    virtual int stop_measurement() = 0;
    virtual bool calibrate_time_stamp(long host_time_ms) = 0;
    virtual double index_to_rad(int index) const = 0;
    virtual double index_to_deg(int index) const = 0;
    virtual int rad_to_index(double radian) const = 0;
    virtual int deg_to_index(double degree) const = 0;
    virtual int rad_to_step(double radian) const = 0;
    virtual int deg_to_step(double degree) const = 0;
    virtual double step_to_rad(int step) const = 0;
    virtual double step_to_deg(int step) const = 0;
    virtual int step_to_index(int step) const = 0;
    virtual int min_step() const = 0;
    virtual int max_step() const = 0;
    virtual long min_distance() const = 0;
    virtual long max_distance() const = 0;
    virtual long scan_usec() const = 0;
    virtual int max_data_size() const = 0;
    virtual int max_echo_size() const = 0;
    virtual const char *product_type() = 0;
    virtual const char *firmware_version() = 0;
    virtual const char *serial_id() = 0;
    virtual const char *status() = 0;
    virtual const char *state() = 0;
    virtual int raw_write(const char *data, int data_size) = 0;
    virtual int raw_read(char *data, int max_data_size, int timeout) = 0;
    virtual int raw_readline(char *data, int max_data_size, int timeout) = 0;
};

class Urg_driver : public Lidar {
public:
    Urg_driver();
    ~Urg_driver() override;
    Urg_driver(const Urg_driver &) = delete;
    Urg_driver &operator=(const Urg_driver &) = delete;

    const char *error_text() const override;
    bool open(const char *device_name, long baudrate_or_port, connection_type_t type) override;
    void close() override;
    bool is_open() const override;
    void set_timeout_msec(int msec) override;
    bool laser_on() override;
    bool laser_off() override;
    bool reboot() override;
    int sleep() override;
    int wakeup() override;
    bool is_stable() override;
    bool start_measurement(measurement_type_t type, int scan_times = 0, int skip_scan = 0) override;
    bool get_distance(std::vector<long> &data, long *time_stamp = nullptr) override;
    bool get_distance_intensity(std::vector<long> &data, std::vector<unsigned short> &intensity, long *time_stamp = nullptr) override;
    bool get_multiecho(std::vector<long> &data_multi, long *time_stamp = nullptr) override;
    bool get_multiecho_intensity(std::vector<long> &data_multi, std::vector<unsigned short> &intensity_multi,
                                 long *time_stamp = nullptr) override;
    bool set_scan_range(int first_step, int last_step, int skip_step = 1) override;
    int stop_measurement() override;
    bool calibrate_time_stamp(long host_time_ms) override;
    double index_to_rad(int index) const override;
    double index_to_deg(int index) const override;
    int rad_to_index(double radian) const override;
    int deg_to_index(double degree) const override;
    int rad_to_step(double radian) const override;
    int deg_to_step(double degree) const override;
    double step_to_rad(int step) const override;
    double step_to_deg(int step) const override;
    int step_to_index(int step) const override;
    int min_step() const override;
    int max_step() const override;
    long min_distance() const override;
    long max_distance() const override;
    long scan_usec() const override;
    int max_data_size() const override;
    int max_echo_size() const override;
    const char *product_type() override;
    const char *firmware_version() override;
    const char *serial_id() override;
    const char *status() override;
    const char *state() override;
    int raw_write(const char *data, int data_size) override;
    int raw_read(char *data, int max_data_size, int timeout) override;
    int raw_readline(char *data, int max_data_size, int timeout) override;

    // The protocol state, for the transport-level tests.
    UrgSession *session();

private:
    struct UrgDriverPrivate;
    std::unique_ptr<UrgDriverPrivate> pimpl;
};

}  // namespace qrk
