#pragma once
// Reads and writes the static IPv4 configuration of an Ethernet RPLIDAR over its current
// TCP or UDP connection, in pool tasks. When the sensor's own settings cannot be read it is
// taken to sit behind a USR-K2/K7 board, and the board dialog opens for the same address.
#include "lidar/netsetup/RplidarNetworkSettings.h"

#include <QDialog>
#include <QFutureWatcher>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class RplidarNetworkSettingsDialog : public QDialog {
    Q_OBJECT

public:
    RplidarNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, bool udp, QWidget *parent = nullptr);

    void start(bool write, const rplidar::IpConfig &block);
    void confirmAndSave();
    void reject() override;

    // Empty until a save was acknowledged (here or by the board dialog).
    QString newHost() const { return m_newHost; }
    // 0 keeps the connection's port.
    int newPort() const { return m_newPort; }
    bool busy() const { return m_busy; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateControls();
    void taskFinished();

    QString m_host;
    int m_port = 0;
    bool m_udp = false;
    bool m_busy = false;
    bool m_taskIsWrite = false;
    RplidarNetwork::Result m_lastRead;
    QString m_newHost;
    int m_newPort = 0;
    QFutureWatcher<RplidarNetwork::Result> m_watcher;

    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_gateway = nullptr;
    QCheckBox *m_restart = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
