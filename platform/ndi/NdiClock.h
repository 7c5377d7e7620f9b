#pragma once
// The clock of the NDI receivers' and the discovery's time rules, in milliseconds since the
// epoch. Tests put a clock of their own in its place so that five-second rules do not
// take five seconds.
#include <QtGlobal>

#include <functional>

namespace ndi {

qint64 nowMs();
// An empty function puts the system clock back.
void setClock(std::function<qint64()> clock);

} // namespace ndi
