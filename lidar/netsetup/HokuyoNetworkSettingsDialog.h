#pragma once
// Verifies an Ethernet Hokuyo sensor and writes a new static IPv4 address, mask and gateway
// into it. All talking to the sensor happens in a pool task; the dialog refuses to close
// while one runs.
#include "lidar/netsetup/HokuyoNetworkSettings.h"

#include <QDialog>
#include <QFutureWatcher>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class HokuyoNetworkSettingsDialog : public QDialog {
    Q_OBJECT

public:
    HokuyoNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, QWidget *parent = nullptr);

    void start(bool write, const SensorNetworkAddress::Settings &settings);
    void confirmAndSave();
    void reject() override;

    // The acknowledged IP; empty until a write was acknowledged.
    QString newHost() const { return m_newHost; }
    bool busy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateControls();
    void taskFinished();

    QString m_host;
    int m_port = 0;
    bool m_busy = false;
    bool m_taskIsWrite = false;
    HokuyoNetwork::Result m_lastRead;
    SensorNetworkAddress::Settings m_requested;
    QString m_newHost;
    QFutureWatcher<HokuyoNetwork::Result> m_watcher;

    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_gateway = nullptr;
    QCheckBox *m_restart = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
