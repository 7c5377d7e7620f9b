#include "lidar/netsetup/RplidarNetworkSettingsDialog.h"

#include "lidar/netsetup/NetworkDialogFrame.h"
#include "lidar/netsetup/NetworkSettingsValidation.h"
#include "lidar/netsetup/UsrK7NetworkSettingsDialog.h"
#include "platform/threads/WorkerPools.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

RplidarNetworkSettingsDialog::RplidarNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, bool udp,
                                                           QWidget *parent)
    : QDialog(parent), m_host(host), m_port(port), m_udp(udp)
{
    setWindowTitle(tr("RPLIDAR Sensor Network Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NetworkDialogFrame::descriptionLabel(
        tr("Sensor: %1\nCurrent connection: %2:%3 (%4)\nChanges are saved inside the sensor, not just this project.\n"
           "LPX/S2E-compatible firmware is required. Read settings first.\n"
           "If reading fails, USR-K2 / USR-K7 3016 boards will be searched (read-only).\n"
           "Sensor port changes require a supported Ethernet board; the SDK cannot change them.")
            .arg(sensorName, host)
            .arg(port)
            .arg(udp ? QStringLiteral("UDP") : QStringLiteral("TCP")),
        this));

    auto *form = new QFormLayout;
    m_ip = new QLineEdit(this);
    m_mask = new QLineEdit(this);
    m_gateway = new QLineEdit(this);
    auto *portLabel = new QLabel(tr("%1 (unchanged; SDK unsupported)").arg(port), this);
    portLabel->setEnabled(false);
    form->addRow(tr("Sensor IP"), m_ip);
    form->addRow(tr("Subnet mask"), m_mask);
    form->addRow(tr("Gateway"), m_gateway);
    form->addRow(tr("Connection port"), portLabel);
    layout->addLayout(form);

    m_restart = NetworkDialogFrame::restartBox(this, layout);
    m_status = NetworkDialogFrame::statusLabel(tr("Disconnect other applications using this sensor before continuing."), this);
    layout->addWidget(m_status);

    const QList<QPushButton *> buttons = NetworkDialogFrame::buttonRow(this, layout, {tr("Read from Sensor"), tr("Save to Sensor...")});
    m_read = buttons[0];
    m_save = buttons[1];
    m_close = buttons[2];

    connect(m_read, &QPushButton::clicked, this, [this] { start(false, {}); });
    connect(m_save, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    connect(&m_watcher, &QFutureWatcher<RplidarNetwork::Result>::finished, this, [this] { taskFinished(); });
    updateControls();
    NetworkDialogFrame::fitWidth(this, 520);
}

void RplidarNetworkSettingsDialog::updateControls()
{
    const bool editable = !m_busy && m_lastRead.ok;
    m_read->setEnabled(!m_busy);
    m_close->setEnabled(!m_busy);
    NetworkDialogFrame::setEnabled({m_save, m_ip, m_mask, m_gateway, m_restart}, editable);
}

void RplidarNetworkSettingsDialog::start(bool write, const rplidar::IpConfig &block)
{
    m_busy = true;
    m_taskIsWrite = write;
    updateControls();
    m_status->setText(write ? tr("Saving sensor settings; do not disconnect power...") : tr("Reading sensor settings..."));
    // The task waits on the device for seconds: never on the pool the GUI thread waits on.
    m_watcher.setFuture(QtConcurrent::run(&longTaskPool(), RplidarNetwork::runTask, m_host, m_port, m_udp, write,
                                          m_lastRead, write ? block : rplidar::IpConfig(), m_restart->isChecked()));
}

void RplidarNetworkSettingsDialog::confirmAndSave()
{
    rplidar::IpConfig block;
    const QString invalid = RplidarNetwork::validationError(m_ip->text(), m_mask->text(), m_gateway->text(), &block);
    if (!invalid.isEmpty()) {
        NetworkDialogFrame::warnInvalid(this, tr("Invalid network settings"), invalid);
        return;
    }
    if (block == m_lastRead.block) {
        m_status->setText(tr("No changes to save."));
        return;
    }
    const QString text =
        tr("Write persistent network settings to this sensor?\n\nSerial: %1\nIP: %2 -> %3\nMask: %4\nGateway: %5\n"
           "Port: %6 (unchanged)\nRestart: %7\n\n"
           "The connection may be lost. Ensure the new IP is unused and the PC can reach the new subnet.\n"
           "The object's connection IP will be updated after acknowledgement.\n"
           "Hardware changes cannot be reverted by Undo or loading an older project.")
            .arg(RplidarNetwork::serialText(m_lastRead.serial), SensorNetworkAddress::formatOctets(m_lastRead.block.ip),
                 SensorNetworkAddress::formatOctets(block.ip), SensorNetworkAddress::formatOctets(block.mask),
                 SensorNetworkAddress::formatOctets(block.gateway))
            .arg(m_port)
            .arg(m_restart->isChecked() ? tr("Yes") : tr("No"));
    if (NetworkDialogFrame::confirmWrite(this, tr("Confirm sensor network change"), text))
        start(true, block);
}

void RplidarNetworkSettingsDialog::taskFinished()
{
    const RplidarNetwork::Result result = m_watcher.result();
    m_busy = false;
    if (m_taskIsWrite && result.ok) {
        m_newHost = SensorNetworkAddress::formatOctets(result.block.ip);
        QMessageBox::information(this, tr("Sensor settings saved"), result.message, QMessageBox::Ok);
        accept();
        return;
    }
    m_lastRead = !m_taskIsWrite && result.ok ? result : RplidarNetwork::Result();
    if (m_lastRead.ok) {
        m_ip->setText(SensorNetworkAddress::formatOctets(result.block.ip));
        m_mask->setText(SensorNetworkAddress::formatOctets(result.block.mask));
        m_gateway->setText(SensorNetworkAddress::formatOctets(result.block.gateway));
        m_status->setText(tr("Settings read. Serial: %1").arg(RplidarNetwork::serialText(result.serial)));
    } else {
        m_status->setText(result.message);
        if (!m_taskIsWrite) {
            // No readable configuration: a USR board may stand in front of the sensor.
            m_busy = true;
            updateControls();
            UsrK7NetworkSettingsDialog board(m_host, this);
            const bool saved = board.exec() == QDialog::Accepted;
            m_busy = false;
            if (saved && !board.savedSettings().ip.isEmpty()) {
                m_newHost = board.savedSettings().ip;
                m_newPort = board.savedSettings().localPort;
                accept();
            }
        }
    }
    updateControls();
}

void RplidarNetworkSettingsDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void RplidarNetworkSettingsDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}
