#pragma once
// "Search LiDAR": every host of the local IPv4 subnets over TCP and UDP and every serial
// port, probed for RPLIDAR and Hokuyo sensors; what answered is listed for "Add All".
#include "lidar/LidarDiscovery.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class QAbstractSocket;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTcpSocket;
class QUdpSocket;
template <typename T> class QFutureWatcher;

class QNetworkAddressEntry;

// The hosts the search probes: the /24 (or smaller subnet) around every IPv4 address, without
// the address itself, link-local addresses and subnets of one or two addresses; each host once.
QStringList lidarSearchHosts(const QList<QNetworkAddressEntry> &entries);

struct ProbeTarget {
    QString host;
    int port = 0;
    QString sensorType;
};

class LidarNetworkSearchDialog : public QDialog {
    Q_OBJECT // translation context

public:
    static constexpr int kMaxOpenTcpProbes = 48;
    static constexpr int kMaxOpenUdpProbes = 48;

    explicit LidarNetworkSearchDialog(QWidget *parent = nullptr);
    ~LidarNetworkSearchDialog() override;

    void done(int result) override;

    void startSearch();
    void startSerialSearch(const QList<QString> &ports, int generation);
    void launchTcpProbes(int generation);
    void launchUdpProbes(int generation);
    void probeCompleted(int count, const QString &transport);
    void addDevice(const DiscoveredLidarDevice &device);
    void updateProgressText();
    void abortProbes();

    // One network probe's state, shared by its socket's handlers.
    struct Probe {
        ProbeTarget target;
        int generation = 0;
        QAbstractSocket *socket = nullptr;
        class QTimer *timer = nullptr;  // child of the socket
        bool finished = false;
        QByteArray received;
    };

    void probeConnectedSlot(const std::shared_ptr<Probe> &probe);
    void handleTcpReply(const std::shared_ptr<Probe> &probe);
    void handleUdpReply(const std::shared_ptr<Probe> &probe);
    void finishTcpProbe(const std::shared_ptr<Probe> &probe);
    void finishUdpProbe(const std::shared_ptr<Probe> &probe);
    void serialProbeFinished(QFutureWatcher<DiscoveredLidarDevice> *watcher, int generation);

    // State, open to the tests.
    QTableWidget *resultTable = nullptr;
    QLabel *statusLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *searchAgainButton = nullptr;
    QPushButton *addAllButton = nullptr;
    QPushButton *closeButton = nullptr;

    QList<ProbeTarget> tcpQueue;
    QList<ProbeTarget> udpQueue;
    QStringList serialPorts; // as listed
    // In the order the search lists their probes, however the probes finish; the rows too.
    QList<DiscoveredLidarDevice> results;
    QHash<QAbstractSocket *, std::shared_ptr<Probe>> openTcpProbes;
    QHash<QAbstractSocket *, std::shared_ptr<Probe>> openUdpProbes;
    QSet<QFutureWatcher<DiscoveredLidarDevice> *> serialWatchers;

    int nextTcpIndex = 0;
    int nextUdpIndex = 0;
    int completed = 0;
    int total = 0;
    int tcpTotal = 0;
    int udpTotal = 0;
    int serialTotal = 0;
    int tcpDone = 0;
    int udpDone = 0;
    int serialDone = 0;
    int generation = 0;

private:
    // True when the search lists a's probe before b's.
    bool searchedBefore(const DiscoveredLidarDevice &a, const DiscoveredLidarDevice &b) const;
    // A probe on the socket with its timer, entered in `open`; timeout and socket errors finish it.
    std::shared_ptr<Probe> newProbe(QAbstractSocket *socket, const ProbeTarget &target, int generation, int timeoutMs,
                                    QHash<QAbstractSocket *, std::shared_ptr<Probe>> &open,
                                    const std::function<void(const std::shared_ptr<Probe> &)> &finish);
    void endProbe(const std::shared_ptr<Probe> &probe, QHash<QAbstractSocket *, std::shared_ptr<Probe>> &open,
                  const QString &transport);
};
