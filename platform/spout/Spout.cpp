#include "platform/spout/Spout.h"

#include <QDebug>

#include <atomic>

bool spoutAvailable()
{
    return false;
}

QStringList spoutAdapterNames()
{
    return {};
}

QStringList spoutSenderNames()
{
    return {};
}

void noteSpoutUnavailable()
{
    static std::atomic_bool logged{false};
    if (!logged.exchange(true))
        qWarning().noquote() << "Spout is not available on this platform.";
}
