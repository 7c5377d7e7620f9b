#pragma once
// Reads a VISIOSCAN sensor's Ethernet configuration and writes a new address, mask, gateway
// and port into it, each in a pool task; the dialog refuses to close while one runs.
#include "lidar/netsetup/VisioscanNetworkSettings.h"

#include <QDialog>
#include <QFutureWatcher>

class CheckedSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

class VisioscanNetworkSettingsDialog : public QDialog {
    Q_OBJECT

public:
    VisioscanNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, QWidget *parent = nullptr);

    void start(bool write, const VisioscanNetwork::Settings &settings);
    void confirmAndSave();
    void reject() override;

    // The acknowledged address; empty host (and port 3050) until a write was acknowledged.
    QString newHost() const { return m_newHost; }
    int newPort() const { return m_newPort; }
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
    VisioscanNetwork::Result m_lastRead;
    VisioscanNetwork::Settings m_requested;
    QString m_newHost;
    int m_newPort = 3050;
    QFutureWatcher<VisioscanNetwork::Result> m_watcher;

    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_gateway = nullptr;
    CheckedSpinBox *m_sensorPort = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
