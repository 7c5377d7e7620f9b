/*
 * Lets the user read a sensor's network settings, edit them and write them back through
 * VisioscanNetwork::runTask() on the long-task pool. start() launches a read or a write, and the
 * watcher returns the result to taskFinished() on the GUI thread. Editing and saving depend on
 * m_lastRead, which a successful read fills and a failed task empties. An acknowledged write
 * stores the new host and port in the dialog and accepts it.
 */
#include "lidar/netsetup/VisioscanNetworkSettingsDialog.h"

#include "guidetab/CheckedSpinBox.h"
#include "lidar/netsetup/NetworkDialogFrame.h"
#include "platform/threads/WorkerPools.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

VisioscanNetworkSettingsDialog::VisioscanNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, QWidget *parent)
    : QDialog(parent), m_host(host), m_port(port)
{
    setWindowTitle(tr("VISIOSCAN Sensor Network Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NetworkDialogFrame::descriptionLabel(
        tr("Sensor: %1\nCurrent connection: %2:%3\nChanges IP, subnet mask, gateway and TCP/UDP port inside the sensor.\n"
           "ASCII command mode and MAC-capable firmware P35+ are required.\n"
           "TCP control is used even for UDP scan objects. Read settings first.")
            .arg(sensorName, host)
            .arg(port),
        this));

    auto *form = new QFormLayout;
    m_ip = new QLineEdit(this);
    m_mask = new QLineEdit(this);
    m_gateway = new QLineEdit(this);
    m_sensorPort = new CheckedSpinBox(tr("Sensor port"), this);
    // The same range that parseEthCfgReply() accepts, so a port read from the sensor is never
    // clamped when it is shown.
    m_sensorPort->setRange(1024, 65535);
    m_sensorPort->setValue(3050);
    form->addRow(tr("Sensor IP"), m_ip);
    form->addRow(tr("Subnet mask"), m_mask);
    form->addRow(tr("Gateway"), m_gateway);
    form->addRow(tr("Sensor port"), m_sensorPort);
    layout->addLayout(form);

    m_status = NetworkDialogFrame::statusLabel(tr("Disconnect other applications using this sensor before continuing."), this);
    layout->addWidget(m_status);

    // The row ends with a button that is not among the labels passed in.
    const QList<QPushButton *> buttons = NetworkDialogFrame::buttonRow(this, layout, {tr("Read from Sensor"), tr("Save to Sensor...")});
    m_read = buttons[0];
    m_save = buttons[1];
    m_close = buttons[2];

    // A read does not use the settings argument, so these are only fillers.
    connect(m_read, &QPushButton::clicked, this, [this] { start(false, {QString(), QString(), QString(), 3050}); });
    connect(m_save, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    connect(&m_watcher, &QFutureWatcher<VisioscanNetwork::Result>::finished, this, [this] { taskFinished(); });
    updateControls();
    NetworkDialogFrame::fitWidth(this, 560);
}

// Reading is possible whenever no task runs. The fields and Save also need a good read, because
// runTask() refuses to write without one.
void VisioscanNetworkSettingsDialog::updateControls()
{
    const bool editable = !m_busy && m_lastRead.ok;
    m_read->setEnabled(!m_busy);
    m_close->setEnabled(!m_busy);
    NetworkDialogFrame::setEnabled({m_save, m_ip, m_mask, m_gateway, m_sensorPort}, editable);
}

void VisioscanNetworkSettingsDialog::start(bool write, const VisioscanNetwork::Settings &settings)
{
    m_busy = true;
    m_taskIsWrite = write;
    m_requested = settings;
    // Disables the buttons before the task is queued, so a second click cannot start another task
    // beside it.
    updateControls();
    m_status->setText(write ? tr("Saving sensor settings; do not disconnect power...") : tr("Reading sensor settings..."));
    // The task waits on the device for seconds: never on the pool the GUI thread waits on.
    m_watcher.setFuture(
        QtConcurrent::run(&longTaskPool(), VisioscanNetwork::runTask, m_host, m_port, write, m_lastRead, settings));
}

void VisioscanNetworkSettingsDialog::confirmAndSave()
{
    // One copy serves the check, the question and the write, so what the user confirms is what is
    // sent.
    const VisioscanNetwork::Settings settings {m_ip->text().trimmed(), m_mask->text().trimmed(), m_gateway->text().trimmed(),
                                               m_sensorPort->enteredNumber()};
    const QString invalid = VisioscanNetwork::validationError(settings);
    if (!invalid.isEmpty()) {
        NetworkDialogFrame::warnInvalid(this, tr("Invalid network settings"), invalid);
        return;
    }
    // Both sides are compared as number lists, so a different spelling such as a leading zero is
    // no change. Stopping here saves a connection; runTask() repeats the comparison with the
    // values it reads from the sensor at that moment.
    const VisioscanNetwork::Settings read {m_lastRead.ip, m_lastRead.mask, m_lastRead.gateway, m_lastRead.port};
    if (VisioscanNetwork::ethCfgParameters(settings) == VisioscanNetwork::ethCfgParameters(read)) {
        m_status->setText(tr("No changes to save."));
        return;
    }
    // The first arg() call fills %1 to %3 together and the later ones take the lowest numbers
    // left, so their order is tied to the placeholders.
    const QString text =
        tr("Write persistent network settings to MAC %1?\n\nIP: %2 -> %3\nPort: %4 -> %5\nMask: %6\nGateway: %7\n\n"
           "The connection may be lost. Ensure the new IP is unused and the PC can reach its subnet.\n"
           "For UDP, the new port is also used for receiving scan data on the PC.\n"
           "The object's IP and port will update after acknowledgement.\n"
           "Hardware changes cannot be reverted by Undo or loading an older project.")
            .arg(NetworkDialogFrame::macText(m_lastRead.mac), m_lastRead.ip, settings.ip)
            .arg(m_lastRead.port)
            .arg(settings.port)
            .arg(settings.mask, settings.gateway);
    if (NetworkDialogFrame::confirmWrite(this, tr("Confirm sensor network change"), text))
        start(true, settings);
}

void VisioscanNetworkSettingsDialog::taskFinished()
{
    const VisioscanNetwork::Result result = m_watcher.result();
    m_busy = false;
    // This also covers a write that found the sensor already holding the requested values. The
    // host and port then come from that fresh read and not from an acknowledgement.
    if (m_taskIsWrite && result.ok) {
        // Stored before accept(), so they are in place when the code that opened the dialog
        // continues.
        m_newHost = result.ip;
        m_newPort = result.port;
        QMessageBox::information(this, tr("Sensor settings acknowledged"), result.message, QMessageBox::Ok);
        accept();
        return;
    }
    if (!m_taskIsWrite && result.ok) {
        m_lastRead = result;
        m_ip->setText(result.ip);
        m_mask->setText(result.mask);
        m_gateway->setText(result.gateway);
        m_sensorPort->setValue(result.port);
        m_status->setText(tr("Settings read. MAC: %1").arg(NetworkDialogFrame::macText(result.mac)));
    } else {
        // Also reached when a write fails. The sensor may have changed by then, so the old read is
        // dropped and the fields are disabled until a new read succeeds. That read still goes to
        // m_host and m_port, which stay as they were.
        m_lastRead = {};
        m_status->setText(result.message);
    }
    updateControls();
}

// The task cannot be cancelled once it runs, and the dialog owns the watcher that receives its
// result, so closing has to wait for taskFinished().
void VisioscanNetworkSettingsDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Covers Escape, which does not pass through closeEvent().
void VisioscanNetworkSettingsDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}
