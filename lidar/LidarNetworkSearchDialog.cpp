/*
 * Asks each candidate address and serial port for its identity and lists those that answer.
 * startSearch() fills a TCP and a UDP queue; the launch methods keep a limited number of sockets
 * open from each, and endProbe() frees a place for the next target, while serial ports are probed
 * on a worker pool. probeCompleted() counts the outcomes and ends the search at the total. Each
 * probe carries the `generation` it was started with; abortProbes() raises the current one, so
 * what an earlier search still delivers is dropped.
 */
#include "lidar/LidarNetworkSearchDialog.h"

#include "lidar/netsetup/NetworkEnvironment.h"
#include "platform/threads/WorkerPools.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAddressEntry>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

namespace {

// Limits the wait for the connection; probeConnectedSlot() then restarts the same timer with
// kTcpAnswerMs, so one target holds its place for about 900 + 700 = 1600 ms at most.
constexpr int kTcpConnectMs = 900;
constexpr int kTcpAnswerMs = 700;
constexpr int kUdpAnswerMs = 1100;
constexpr int kStopWriteWaitMs = 100;
// searchedBefore() names these two ports by index, so a port added here has to be added there too.
constexpr int kRplidarPorts[] = {20108, 8089};
constexpr int kHokuyoPort = 10940;

}  // namespace

QStringList lidarSearchHosts(const QList<QNetworkAddressEntry> &entries)
{
    // The set drops hosts shared by two interfaces on one subnet and yields them in numeric order,
    // .9 before .10, as searchedBefore() sorts them too.
    std::set<quint32> hosts;
    for (const QNetworkAddressEntry &entry : entries) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const quint32 own = ip.toIPv4Address();
        if ((own >> 16) == 0xA9FE)  // 169.254.0.0/16
            continue;
        int prefix = entry.prefixLength();
        if (prefix < 24)  // also the unknown -1: never more than the /24 around the address
            prefix = 24;
        const quint64 count = quint64(1) << (32 - prefix);
        if (count <= 2)
            continue;
        const quint32 mask = quint32(~((quint64(1) << (32 - prefix)) - 1));
        const quint32 network = own & mask;
        for (quint64 i = 1; i + 1 < count; ++i) {
            const quint32 host = network + quint32(i);
            if (host != own)
                hosts.insert(host);
        }
    }
    QStringList texts;
    texts.reserve(int(hosts.size()));
    for (const quint32 host : hosts)
        texts << QHostAddress(host).toString();
    return texts;
}

LidarNetworkSearchDialog::LidarNetworkSearchDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Search LiDAR"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("Search TCP, UDP, and Serial connections for RPLIDAR and Hokuyo sensors."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    resultTable = new QTableWidget(0, 6, this);
    resultTable->setHorizontalHeaderLabels(
        {tr("Type"), tr("Model"), tr("Protocol"), tr("IP address"), tr("Port"), tr("Information")});
    resultTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    resultTable->horizontalHeader()->setStretchLastSection(true);
    resultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultTable->setSelectionMode(QAbstractItemView::SingleSelection);
    resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long information wraps, and its row grows to hold it.
    resultTable->setWordWrap(true);
    resultTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(resultTable, 1);

    statusLabel = new QLabel(this);
    layout->addWidget(statusLabel);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(true);
    layout->addWidget(progressBar);

    auto *buttons = new QHBoxLayout;
    searchAgainButton = new QPushButton(tr("Search Again"), this);
    addAllButton = new QPushButton(tr("Add All"), this);
    addAllButton->setEnabled(false);
    closeButton = new QPushButton(tr("Close"), this);
    buttons->addWidget(searchAgainButton);
    buttons->addStretch(1);
    buttons->addWidget(addAllButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // No button takes Enter: pressed in the list, it ran Search Again over what was found.
    for (QPushButton *button : {searchAgainButton, addAllButton, closeButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    connect(searchAgainButton, &QPushButton::clicked, this, [this] { startSearch(); });
    connect(addAllButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Wider than 720 where the font needs it: at the program's font an RPLIDAR's 32-digit
    // serial was cut there. Sized for the longest texts a row holds, the serial on a line of its own.
    const QFontMetrics cells = resultTable->fontMetrics();
    const QFontMetrics headers = resultTable->horizontalHeader()->fontMetrics();
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, resultTable) + 1) + 12;
    // One text per column: the loop below reads a header item for each entry, so there may be no
    // more than the table's six.
    const QStringList longest = {QStringLiteral("RPLIDAR"), QStringLiteral("RPLIDAR (ID: 255)"), QStringLiteral("SERIAL"),
                                 QStringLiteral("/dev/ttyUSB10"), QStringLiteral("256000"),
                                 QStringLiteral("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD")};
    int tableWidth = 2 * resultTable->frameWidth() + cells.horizontalAdvance(QStringLiteral("999")) + padding +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, resultTable);
    for (int column = 0; column < longest.size(); ++column)
        tableWidth += std::max(cells.horizontalAdvance(longest[column]),
                               headers.horizontalAdvance(resultTable->horizontalHeaderItem(column)->text())) +
                      padding;
    const QMargins margins = layout->contentsMargins();
    resize(std::max(720, tableWidth + margins.left() + margins.right()), 420);

    QTimer::singleShot(0, this, [this] { startSearch(); });
}

LidarNetworkSearchDialog::~LidarNetworkSearchDialog() { abortProbes(); }

// accept() and reject() both end here. `results` is kept for the caller, and no late answer can
// change it after this.
void LidarNetworkSearchDialog::done(int result)
{
    abortProbes();
    QDialog::done(result);
}

// The old probes are ended before the lists are cleared: from then on their handlers return early
// and cannot write into the new search.
void LidarNetworkSearchDialog::startSearch()
{
    abortProbes();
    tcpQueue.clear();
    udpQueue.clear();
    results.clear();
    resultTable->setRowCount(0);
    addAllButton->setEnabled(false);

    const QStringList hosts = lidarSearchHosts(netenv::localAddressEntries());
    const QStringList ports = listSerialPorts();
    serialPorts = ports;
    const QString rplidar = QStringLiteral("rplidar");
    // Five probes a host, three over TCP and two over UDP: the 253 hosts of one /24 give 759 TCP
    // and 506 UDP targets.
    for (const QString &host : hosts) {
        for (const int port : kRplidarPorts)
            tcpQueue << ProbeTarget {host, port, rplidar};
        tcpQueue << ProbeTarget {host, kHokuyoPort, QStringLiteral("hokuyo")};
        for (const int port : kRplidarPorts)
            udpQueue << ProbeTarget {host, port, rplidar};
    }

    // The totals are set before anything is launched, because a connection that fails at once is
    // counted from inside the launch.
    tcpTotal = int(tcpQueue.size());
    udpTotal = int(udpQueue.size());
    serialTotal = int(ports.size());
    tcpDone = udpDone = serialDone = 0;
    nextTcpIndex = nextUdpIndex = 0;
    completed = 0;
    total = tcpTotal + udpTotal + serialTotal;
    progressBar->setRange(0, total);
    progressBar->setValue(0);
    searchAgainButton->setEnabled(false);
    updateProgressText();

    // Without a target no probe would reach probeCompleted(), which is what turns the button on
    // again.
    if (total == 0) {
        searchAgainButton->setEnabled(true);
        return;
    }
    launchTcpProbes(generation);
    launchUdpProbes(generation);
    startSerialSearch(ports, generation);
}

// Hands all ports to the pool at once. A running probe is not cancelled by a new search; its
// result is dropped by the generation it was started with.
void LidarNetworkSearchDialog::startSerialSearch(const QList<QString> &ports, int probeGeneration)
{
    for (const QString &port : ports) {
        auto *watcher = new QFutureWatcher<DiscoveredLidarDevice>(this);
        serialWatchers.insert(watcher);
        // Connected before setFuture(), so that a probe that finishes at once is still reported.
        connect(watcher, &QFutureWatcherBase::finished, this,
                [this, watcher, probeGeneration] { serialProbeFinished(watcher, probeGeneration); });
        // A probe waits on the port's answers: never on the pool that the GUI thread waits on.
        watcher->setFuture(QtConcurrent::run(&longTaskPool(), probeSerialPort, port));
    }
}

// Sets up what TCP and UDP probes share; the caller adds the other signals, connects and starts
// the timer. The handlers hold the probe by shared pointer, so it outlives its removal from `open`
// and goes when the socket and its timer are deleted. Timeout and error may both come for one
// probe; endProbe() acts on the first.
std::shared_ptr<LidarNetworkSearchDialog::Probe>
LidarNetworkSearchDialog::newProbe(QAbstractSocket *socket, const ProbeTarget &target, int probeGeneration, int timeoutMs,
                                   QHash<QAbstractSocket *, std::shared_ptr<Probe>> &open,
                                   const std::function<void(const std::shared_ptr<Probe> &)> &finish)
{
    auto probe = std::make_shared<Probe>();
    probe->target = target;
    probe->generation = probeGeneration;
    probe->socket = socket;
    probe->timer = new QTimer(socket);
    probe->timer->setSingleShot(true);
    probe->timer->setInterval(timeoutMs);
    open.insert(socket, probe);
    connect(probe->timer, &QTimer::timeout, this, [probe, finish] { finish(probe); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [probe, finish] { finish(probe); });
    return probe;
}

// Fills the free places up to kMaxOpenTcpProbes; called by startSearch() and again by endProbe()
// for each place that frees. If the 759 targets of a /24 all stay silent, 48 at a time take 16
// rounds of 900 ms, about 14 seconds.
void LidarNetworkSearchDialog::launchTcpProbes(int probeGeneration)
{
    while (probeGeneration == generation && openTcpProbes.size() < kMaxOpenTcpProbes &&
           nextTcpIndex < tcpQueue.size()) {
        auto *socket = new QTcpSocket(this);
        // The index moves on before connectToHost(), so a probe that fails inside that call and
        // launches its successor through endProbe() takes the following target, not this one
        // again.
        const auto probe = newProbe(socket, tcpQueue.at(nextTcpIndex++), probeGeneration, kTcpConnectMs, openTcpProbes,
                                    [this](const std::shared_ptr<Probe> &p) { finishTcpProbe(p); });
        connect(socket, &QAbstractSocket::connected, this, [this, probe] { probeConnectedSlot(probe); });
        connect(socket, &QIODevice::readyRead, this, [this, probe] { handleTcpReply(probe); });

        probe->timer->start();
        socket->connectToHost(probe->target.host, quint16(probe->target.port), QIODevice::ReadWrite,
                              QAbstractSocket::AnyIPProtocol);
    }
}

// Fills places as for TCP, but one timer covers the whole exchange. A connected UDP socket takes
// datagrams from its own peer only, so an answer belongs to the probe's target.
void LidarNetworkSearchDialog::launchUdpProbes(int probeGeneration)
{
    while (probeGeneration == generation && openUdpProbes.size() < kMaxOpenUdpProbes &&
           nextUdpIndex < udpQueue.size()) {
        auto *socket = new QUdpSocket(this);
        const auto probe = newProbe(socket, udpQueue.at(nextUdpIndex++), probeGeneration, kUdpAnswerMs, openUdpProbes,
                                    [this](const std::shared_ptr<Probe> &p) { finishUdpProbe(p); });
        connect(socket, &QIODevice::readyRead, this, [this, probe] { handleUdpReply(probe); });
        // The request goes out as soon as the socket is connected, which for an address
        // literal may already happen inside connectToHost.
        connect(socket, &QAbstractSocket::connected, this, [probe] {
            probe->socket->write(lidardiscovery::rplidarInfoRequest());
            static_cast<QUdpSocket *>(probe->socket)->flush();
        });
        socket->connectToHost(probe->target.host, quint16(probe->target.port), QIODevice::ReadWrite,
                              QAbstractSocket::AnyIPProtocol);
        probe->timer->start();
    }
}

// Starting the timer with a new time replaces what is left of the connect time, so a host that
// accepted late still gets the full answer time.
void LidarNetworkSearchDialog::probeConnectedSlot(const std::shared_ptr<Probe> &probe)
{
    auto *socket = static_cast<QTcpSocket *>(probe->socket);
    socket->write(probe->target.sensorType == QLatin1String("hokuyo") ? lidardiscovery::hokuyoVersionRequest()
                                                                      : lidardiscovery::rplidarInfoRequest());
    socket->flush();
    probe->timer->start(kTcpAnswerMs);
}

// TCP may deliver a reply in pieces: the bytes gather in `received` and the whole buffer is parsed
// at each arrival. A failed parse means waiting on, until the timer ends the probe.
void LidarNetworkSearchDialog::handleTcpReply(const std::shared_ptr<Probe> &probe)
{
    if (probe->finished)
        return;
    probe->received += probe->socket->readAll();
    if (probe->generation != generation) {
        finishTcpProbe(probe);
        return;
    }
    const ProbeTarget &target = probe->target;
    if (target.sensorType == QLatin1String("hokuyo")) {
        QString model;
        if (!lidardiscovery::parseHokuyoVersionReply(probe->received, &model))
            return;
        // Listed before the probe is finished, so that the last probe's sensor is in the number
        // that the closing status text gives.
        addDevice(lidardiscovery::hokuyoNetworkDevice(model, target.host, target.port));
        finishTcpProbe(probe);
        return;
    }
    rplidar::DeviceInfo info;
    if (!lidardiscovery::parseRplidarInfoReply(probe->received, &info))
        return;
    addDevice(lidardiscovery::rplidarNetworkDevice(info, QStringLiteral("tcp"), target.host, target.port));
    auto *socket = static_cast<QTcpSocket *>(probe->socket);
    socket->write(lidardiscovery::rplidarStopRequest());
    socket->flush();
    // finishTcpProbe() aborts the socket, which would throw away a stop request still in its
    // buffer. The wait holds up the GUI thread for up to 100 ms; if an error finishes the probe
    // meanwhile, the call below does nothing.
    socket->waitForBytesWritten(kStopWriteWaitMs);
    finishTcpProbe(probe);
}

void LidarNetworkSearchDialog::handleUdpReply(const std::shared_ptr<Probe> &probe)
{
    if (probe->finished)
        return;
    auto *socket = static_cast<QUdpSocket *>(probe->socket);
    // Reads until nothing is pending, as QUdpSocket does not emit readyRead again for datagrams
    // left unread.
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        // pendingDatagramSize() is -1 when nothing is there. An empty datagram reads as 0 bytes
        // and does not end the loop.
        QByteArray datagram(int(std::max<qint64>(size, 0)), '\0');
        const qint64 n = socket->readDatagram(datagram.data(), datagram.size());
        if (n > 0)
            probe->received += datagram.left(int(n));
        else if (n < 0)
            break;
    }
    if (probe->generation != generation) {
        finishUdpProbe(probe);
        return;
    }
    rplidar::DeviceInfo info;
    if (!lidardiscovery::parseRplidarInfoReply(probe->received, &info))
        return;
    addDevice(lidardiscovery::rplidarNetworkDevice(info, QStringLiteral("udp"), probe->target.host,
                                                   probe->target.port));
    socket->write(lidardiscovery::rplidarStopRequest());
    socket->flush();
    finishUdpProbe(probe);
}

// Ends a probe that answered, failed or timed out. With 48 sockets open, removing this one leaves
// 47, and the launch below opens the next target.
void LidarNetworkSearchDialog::endProbe(const std::shared_ptr<Probe> &probe,
                                        QHash<QAbstractSocket *, std::shared_ptr<Probe>> &open,
                                        const QString &transport)
{
    if (probe->finished)
        return;
    // Set before abort(), which can emit signals that lead back here; the second entry returns at
    // the check above.
    probe->finished = true;
    probe->timer->stop();
    probe->socket->abort();
    open.remove(probe->socket);
    // Not deleted directly: this can run inside one of the socket's own signals.
    probe->socket->deleteLater();
    if (probe->generation != generation)
        return;
    probeCompleted(1, transport);
    if (transport == QLatin1String("tcp"))
        launchTcpProbes(probe->generation);
    else
        launchUdpProbes(probe->generation);
}

void LidarNetworkSearchDialog::finishTcpProbe(const std::shared_ptr<Probe> &probe)
{
    endProbe(probe, openTcpProbes, QStringLiteral("tcp"));
}

void LidarNetworkSearchDialog::finishUdpProbe(const std::shared_ptr<Probe> &probe)
{
    endProbe(probe, openUdpProbes, QStringLiteral("udp"));
}

// The watcher goes whatever the generation; only listing and counting depend on it. An empty
// serialPort in the result means that there is no device to list.
void LidarNetworkSearchDialog::serialProbeFinished(QFutureWatcher<DiscoveredLidarDevice> *watcher, int probeGeneration)
{
    serialWatchers.remove(watcher);
    const DiscoveredLidarDevice device = watcher->result();
    watcher->deleteLater();
    if (probeGeneration != generation)
        return;
    if (!device.serialPort.isEmpty())
        addDevice(device);
    probeCompleted(1, QStringLiteral("serial"));
}

// Each count is held at its total, so 5 of 5 stays 5. At the end the closing text replaces the
// progress text, so updateProgressText() has to come first.
void LidarNetworkSearchDialog::probeCompleted(int count, const QString &transport)
{
    const auto add = [count](int &done, int limit) { done = std::min(done + count, limit); };
    if (transport == QLatin1String("tcp"))
        add(tcpDone, tcpTotal);
    else if (transport == QLatin1String("udp"))
        add(udpDone, udpTotal);
    else if (transport == QLatin1String("serial"))
        add(serialDone, serialTotal);
    add(completed, total);
    progressBar->setValue(completed);
    updateProgressText();
    if (completed < total)
        return;
    searchAgainButton->setEnabled(true);
    statusLabel->setText(results.isEmpty() ? tr("Search complete. No supported LiDAR was found.")
                                           : tr("Search complete. %1 sensor(s) found.").arg(results.size()));
}

void LidarNetworkSearchDialog::updateProgressText()
{
    statusLabel->setText(tr("Searching  TCP %1/%2  |  UDP %3/%4  |  Serial %5/%6")
                             .arg(tcpDone)
                             .arg(tcpTotal)
                             .arg(udpDone)
                             .arg(udpTotal)
                             .arg(serialDone)
                             .arg(serialTotal));
}

// Model and information do not count when finds are compared, but the transport does: a sensor
// that answers over both TCP and UDP is listed twice.
void LidarNetworkSearchDialog::addDevice(const DiscoveredLidarDevice &device)
{
    const bool known = std::any_of(results.cbegin(), results.cend(), [&](const DiscoveredLidarDevice &d) {
        return d.sensorType == device.sensorType && d.transport == device.transport && d.host == device.host &&
               d.port == device.port && d.serialPort == device.serialPort;
    });
    if (known)
        return;
    // Probes finish in any order (on one core the serial ones first); the list and Add All
    // keep the search's own order, so that the same sensors give the same tab.
    const auto at = std::upper_bound(results.cbegin(), results.cend(), device,
                                     [this](const DiscoveredLidarDevice &a, const DiscoveredLidarDevice &b) {
                                         return searchedBefore(a, b);
                                     });
    // The index in `results` is also the table row; both get the new entry there, or the rows
    // would no longer match the devices.
    const int row = int(at - results.cbegin());
    results.insert(row, device);
    const bool serial = device.transport == QLatin1String("serial");
    resultTable->insertRow(row);
    const QStringList cells = {device.sensorType == QLatin1String("hokuyo") ? tr("Hokuyo") : tr("RPLIDAR"),
                               device.model,
                               device.transport.toUpper(),
                               serial ? device.serialPort : device.host,
                               QString::number(serial ? device.baudRate : device.port),
                               device.information};
    for (int column = 0; column < cells.size(); ++column)
        resultTable->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    if (resultTable->rowCount() == 1)
        resultTable->selectRow(0);
    addAllButton->setEnabled(true);
}

// For one host, TCP 20108 gives (0, address, 0), TCP 10940 gives (0, address, 2) and UDP 20108
// gives (1, address, 0), so the UDP find comes last. addDevice() inserts by this order, so
// `results` stays sorted for its next binary search.
bool LidarNetworkSearchDialog::searchedBefore(const DiscoveredLidarDevice &a, const DiscoveredLidarDevice &b) const
{
    // The queues run TCP, then UDP, then the serial ports; a network queue host by host, and
    // each host's ports in the order they are probed.
    const auto place = [this](const DiscoveredLidarDevice &d) {
        const int transport = d.transport == QLatin1String("tcp") ? 0 : d.transport == QLatin1String("udp") ? 1 : 2;
        if (transport == 2) {
            const qsizetype listed = serialPorts.indexOf(d.serialPort);
            return std::make_tuple(transport, quint32(0), listed < 0 ? std::numeric_limits<qsizetype>::max() : listed,
                                   d.serialPort);
        }
        const QList<int> ports = {kRplidarPorts[0], kRplidarPorts[1], kHokuyoPort};
        const qsizetype probed = ports.indexOf(d.port);
        // A port that is not among the three sorts behind them by its number, 5000 as 3 + 5000 =
        // 5003.
        return std::make_tuple(transport, QHostAddress(d.host).toIPv4Address(),
                               probed < 0 ? qsizetype(ports.size()) + d.port : probed, QString());
    };
    return place(a) < place(b);
}

// Ends the open network probes without counting them or launching others. The generation is raised
// first, so whatever still arrives counts as old; serial probes run on, but their results are
// ignored.
void LidarNetworkSearchDialog::abortProbes()
{
    ++generation;
    // Emptying the member first keeps a signal raised by abort() from changing the hash while it
    // is walked through.
    const auto tcp = std::exchange(openTcpProbes, {});
    for (const auto &probe : tcp) {
        probe->finished = true;
        probe->socket->abort();
        probe->socket->deleteLater();
    }
    const auto udp = std::exchange(openUdpProbes, {});
    for (const auto &probe : udp) {
        probe->finished = true;
        auto *socket = static_cast<QUdpSocket *>(probe->socket);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(lidardiscovery::rplidarStopRequest());
            socket->flush();
        }
        socket->abort();
        socket->close();
        socket->deleteLater();
    }
}
