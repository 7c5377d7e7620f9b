/*
 * Answers which addresses, broadcast addresses and serial ports the machine has, either from the
 * system or from replacements installed through the setters. The replacements are globals shared
 * between threads, so they are touched only under providerMutex. broadcastOf() builds on
 * localAddressEntries() and so follows a replaced list, while interfaceIndexOf() asks the system
 * directly.
 */
#include "lidar/netsetup/NetworkEnvironment.h"

#include <QMutex>
#include <QNetworkInterface>
#include <QSerialPortInfo>

#include <algorithm>

namespace netenv {
namespace {

// Read on pool threads by the board search, set by tests on the GUI thread.
QMutex providerMutex;
std::function<QList<QNetworkAddressEntry>()> entriesProvider;
std::function<QStringList()> portsProvider;
QHostAddress limitedBroadcast;

QList<QNetworkAddressEntry> systemAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // An interface can be enabled and still not be operational, so both flags are required.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        // An interface's entries can include IPv6 ones; they are not filtered out here.
        entries += interface.addressEntries();
    }
    return entries;
}

QStringList systemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    std::sort(ports.begin(), ports.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return ports;
}

}  // namespace

QList<QNetworkAddressEntry> localAddressEntries()
{
    std::function<QList<QNetworkAddressEntry>()> provider;
    {
        QMutexLocker lock(&providerMutex);
        // Only the copy is made under the lock. The provider runs after release, so it may be slow
        // or call back into this namespace without a deadlock.
        provider = entriesProvider;
    }
    return provider ? provider() : systemAddressEntries();
}

int interfaceIndexOf(const QHostAddress &address)
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            if (entry.ip().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
                return interface.index();
    return 0;
}

QHostAddress broadcastOf(const QHostAddress &address)
{
    for (const QNetworkAddressEntry &entry : localAddressEntries())
        if (entry.ip().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return entry.broadcast();
    return {};
}

QStringList serialPortNames()
{
    std::function<QStringList()> provider;
    {
        QMutexLocker lock(&providerMutex);
        provider = portsProvider;
    }
    return provider ? provider() : systemSerialPorts();
}

QHostAddress limitedBroadcastAddress()
{
    QMutexLocker lock(&providerMutex);
    return limitedBroadcast.isNull() ? QHostAddress(QHostAddress::Broadcast) : limitedBroadcast;
}

void setLimitedBroadcastAddress(const QHostAddress &address)
{
    QMutexLocker lock(&providerMutex);
    limitedBroadcast = address;
}

void setLocalAddressEntriesProvider(std::function<QList<QNetworkAddressEntry>()> provider)
{
    // A reader that has already copied the old provider finishes with it; the change applies from
    // the next call.
    QMutexLocker lock(&providerMutex);
    entriesProvider = std::move(provider);
}

void setSerialPortNamesProvider(std::function<QStringList()> provider)
{
    QMutexLocker lock(&providerMutex);
    portsProvider = std::move(provider);
}

}  // namespace netenv
