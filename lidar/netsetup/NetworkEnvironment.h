#pragma once
// Where the sensor search and the USR board search learn the machine's IPv4 interfaces,
// serial ports and the limited broadcast address. Each can be replaced as a whole (the tests
// run the real sweeps over an interface they make up on the loopback, which has no broadcast).
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QStringList>

#include <functional>

namespace netenv {

// The address entries of every interface that is up and running and not a loopback.
QList<QNetworkAddressEntry> localAddressEntries();
// The index of the interface that holds the address; 0 when none does (a made-up entry).
int interfaceIndexOf(const QHostAddress &address);
// The broadcast address of the local entry whose address this is; null when there is none.
QHostAddress broadcastOf(const QHostAddress &address);
// Serial device paths, sorted ignoring case.
QStringList serialPortNames();
// 255.255.255.255 unless replaced.
QHostAddress limitedBroadcastAddress();

// An empty function restores the system's own answer.
void setLocalAddressEntriesProvider(std::function<QList<QNetworkAddressEntry>()> provider);
void setSerialPortNamesProvider(std::function<QStringList()> provider);
// A null address restores 255.255.255.255.
void setLimitedBroadcastAddress(const QHostAddress &address);

}  // namespace netenv
