/*
 * Runs a two-step conversation with the sensor: a verification first, then an optional write, each
 * as a pool task whose outcome returns through m_watcher. A successful verification is kept in
 * m_lastRead, which unlocks the fields and Save and is handed to the write task for comparison.
 * start() records what was launched and sets m_busy, and taskFinished() clears it and decides what
 * happens next. An acknowledged write closes the dialog as accepted with m_newHost set; any
 * failure drops m_lastRead, so the user has to verify again.
 */
#include "lidar/netsetup/HokuyoNetworkSettingsDialog.h"

#include "lidar/netsetup/NetworkDialogFrame.h"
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

HokuyoNetworkSettingsDialog::HokuyoNetworkSettingsDialog(const QString &sensorName, const QString &host, int port, QWidget *parent)
    : QDialog(parent), m_host(host), m_port(port)
{
    setWindowTitle(tr("Hokuyo Sensor Network Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NetworkDialogFrame::descriptionLabel(
        tr("Sensor: %1\nCurrent connection: %2:%3 (TCP)\nWrites IP, subnet mask and gateway inside the sensor.\n"
           "Supported: UST-10LX, UST-10LX-H01, UST-20LX, UTM-30LX-EW.\n"
           "Sensor port changes are not supported; UST uses fixed port 10940.\n"
           "Current mask/gateway cannot be read by this feature. Enter the desired values explicitly.")
            .arg(sensorName, host)
            .arg(port),
        this));

    auto *form = new QFormLayout;
    m_ip = new QLineEdit(host, this);
    m_mask = new QLineEdit(this);
    m_mask->setPlaceholderText(tr("Enter subnet mask"));
    m_gateway = new QLineEdit(this);
    m_gateway->setPlaceholderText(tr("Enter gateway (0.0.0.0 for none)"));
    auto *portLabel = new QLabel(tr("%1 (unchanged; sensor port write unsupported)").arg(port), this);
    portLabel->setEnabled(false);
    form->addRow(tr("New sensor IP"), m_ip);
    form->addRow(tr("Subnet mask"), m_mask);
    form->addRow(tr("Gateway"), m_gateway);
    form->addRow(tr("Connection port"), portLabel);
    layout->addLayout(form);

    m_restart = NetworkDialogFrame::restartBox(this, layout);
    m_status = NetworkDialogFrame::statusLabel(tr("Disconnect other applications, then verify the sensor before saving."), this);
    layout->addWidget(m_status);

    const QList<QPushButton *> buttons = NetworkDialogFrame::buttonRow(this, layout, {tr("Verify Sensor"), tr("Save to Sensor...")});
    m_verify = buttons[0];
    m_save = buttons[1];
    m_close = buttons[2];

    // Verification needs no settings, so empty ones are passed and the fields are not validated on
    // this path.
    connect(m_verify, &QPushButton::clicked, this, [this] { start(false, {}); });
    connect(m_save, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    // The signal is delivered in the dialog's own thread, so taskFinished() may touch widgets
    // although the task ran elsewhere.
    connect(&m_watcher, &QFutureWatcher<HokuyoNetwork::Result>::finished, this, [this] { taskFinished(); });
    // m_lastRead.ok starts out false, so at first only Verify and Close are usable.
    updateControls();
    NetworkDialogFrame::fitWidth(this, 540);
}

void HokuyoNetworkSettingsDialog::updateControls()
{
    // Derived from the two state members alone, so this must be called after every change to
    // m_busy or m_lastRead.
    const bool editable = !m_busy && m_lastRead.ok;
    m_verify->setEnabled(!m_busy);
    m_close->setEnabled(!m_busy);
    NetworkDialogFrame::setEnabled({m_save, m_ip, m_mask, m_gateway, m_restart}, editable);
}

void HokuyoNetworkSettingsDialog::start(bool write, const SensorNetworkAddress::Settings &settings)
{
    // Set before updateControls(), which reads it; a disabled Verify or Save button cannot launch
    // a second task over the first.
    m_busy = true;
    m_taskIsWrite = write;
    // The result does not carry the requested address, so it is kept here for taskFinished().
    m_requested = settings;
    updateControls();
    m_status->setText(write ? tr("Saving sensor settings; do not disconnect power...") : tr("Verifying sensor identity..."));
    // The task waits on the device for seconds: never on the pool the GUI thread waits on.
    m_watcher.setFuture(QtConcurrent::run(&longTaskPool(), HokuyoNetwork::runTask, m_host, m_port, write, m_lastRead,
                                          settings, m_restart->isChecked()));
}

void HokuyoNetworkSettingsDialog::confirmAndSave()
{
    // Trimmed here because the parser behind validationError() refuses blanks.
    const SensorNetworkAddress::Settings settings {m_ip->text().trimmed(), m_mask->text().trimmed(), m_gateway->text().trimmed()};
    const QString invalid = SensorNetworkAddress::validationError(settings);
    if (!invalid.isEmpty()) {
        NetworkDialogFrame::warnInvalid(this, tr("Invalid network settings"), invalid);
        return;
    }
    // The six-argument arg() fills %1 to %6 in one pass; the later calls each take the lowest
    // marker left, %7 for the port and %8 for the restart answer.
    const QString text =
        tr("Write persistent settings to %1 (serial %2)?\n\nIP: %3 -> %4\nSubnet mask: %5\nGateway: %6\nPort: %7 (unchanged)\n"
           "Restart: %8\n\nEnsure the new IP is unused and the PC can reach its subnet.\n"
           "The object's IP will change only after a successful acknowledgement.\n"
           "Undo or loading a project does NOT restore the sensor's settings.")
            .arg(m_lastRead.product, m_lastRead.serial, m_host, settings.ip, settings.mask, settings.gateway)
            .arg(m_port)
            .arg(m_restart->isChecked() ? tr("Yes") : tr("No; manual power cycle required"));
    // The box is modal, so the restart choice that start() reads from the checkbox is still the
    // one shown in the text.
    if (NetworkDialogFrame::confirmWrite(this, tr("Confirm sensor network change"), text))
        start(true, settings);
}

void HokuyoNetworkSettingsDialog::taskFinished()
{
    const HokuyoNetwork::Result result = m_watcher.result();
    m_busy = false;
    if (m_taskIsWrite && result.ok) {
        // Taken from the settings saved at launch and stored before accept(), so a caller woken by
        // the accepted dialog already finds the new address.
        m_newHost = m_requested.ip;
        QMessageBox::information(this, tr("Sensor settings acknowledged"), result.message, QMessageBox::Ok);
        accept();
        return;
    }
    if (!m_taskIsWrite && result.ok) {
        m_lastRead = result;
        m_status->setText(tr("Verified: %1 / Serial: %2. Enter desired network settings.").arg(result.product, result.serial));
    } else {
        // After any failure the sensor must be verified again before the next write.
        m_lastRead = {};
        m_status->setText(result.message);
    }
    // After a failure m_lastRead.ok is false, so the fields and Save stay locked and only Verify
    // and Close come back.
    updateControls();
}

// Handles the window's own close request; ignoring the event keeps the dialog, and with it
// m_watcher, alive until the task reports.
void HokuyoNetworkSettingsDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape and the Close button arrive here without passing through closeEvent(), so the busy test
// is needed in both places.
void HokuyoNetworkSettingsDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}
