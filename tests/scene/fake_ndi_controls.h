#pragma once
// The NDI tests' handle on the fake runtime their process loads (tests/scene/fake_ndi):
// the runtime's folder set before anything asks for NDI, a clock the test moves by hand,
// and the fake's control functions.
#include "platform/ndi/NdiClock.h"
#include "platform/threads/WorkerPools.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cstdint>
#include <vector>

namespace fake_ndi {

inline std::atomic<qint64> &now()
{
    static std::atomic<qint64> clock{1'000'000'000};
    return clock;
}

// Until the receivers' connections, the searches and whatever they started are done.
inline void waitForTasks()
{
    longTaskPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

// Called from initMain: this process's runtime, and the hand-moved clock.
inline void prepare()
{
    qputenv("NDI_RUNTIME_DIR_V6", QByteArray(TG_FAKE_NDI_DIR));
    qunsetenv("NDI_RUNTIME_DIR_V5");
    ndi::setClock([] { return now().load(); });
}

inline void advance(qint64 milliseconds)
{
    now() += milliseconds;
}

struct Controls {
    void (*setSources)(int, const char *const *, const char *const *) = nullptr;
    void (*setSourcesDelay)(int) = nullptr;
    int (*counter)(const char *) = nullptr;
    void (*queueFrame)(const char *, int, int, int, std::uint32_t, int, const std::uint8_t *, int) = nullptr;
    int (*captures)(const char *) = nullptr;
    void (*clearQueues)() = nullptr;
    int (*connections)(char *, int) = nullptr;
    int (*receiverSettings)(char *, int, int *, int *) = nullptr;
    int (*senders)(char *, int) = nullptr;
    int (*sentCount)(const char *) = nullptr;
    bool (*sentFrame)(const char *, int, int *, const void **, std::uint8_t *, int) = nullptr;
    int (*flushes)(const char *) = nullptr;
    bool ok = false;

    // Source names with their URLs ("" = none).
    void sources(const QStringList &names, const QStringList &urls)
    {
        std::vector<QByteArray> storage;
        std::vector<const char *> n, u;
        for (int i = 0; i < names.size(); ++i) {
            storage.push_back(names[i].toUtf8());
            storage.push_back(urls.value(i).toUtf8());
        }
        for (size_t i = 0; i < storage.size(); i += 2) {
            n.push_back(storage[i].constData());
            u.push_back(storage[i + 1].constData());
        }
        setSources(int(n.size()), n.data(), u.data());
    }
    QStringList connectionList()
    {
        char buffer[4096];
        connections(buffer, sizeof buffer);
        return QString::fromUtf8(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList senderList()
    {
        char buffer[4096];
        senders(buffer, sizeof buffer);
        return QString::fromUtf8(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Queues one tightly packed RGBA frame of a single colour.
    void queueColour(const char *source, int width, int height, const QColor &colour)
    {
        std::vector<std::uint8_t> rows(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < rows.size(); i += 4) {
            rows[i] = std::uint8_t(colour.red());
            rows[i + 1] = std::uint8_t(colour.green());
            rows[i + 2] = std::uint8_t(colour.blue());
            rows[i + 3] = 255;
        }
        queueFrame(source, 1, width, height, 0x41424752, width * 4, rows.data(), int(rows.size()));
    }
};

inline Controls controls()
{
    static QLibrary library(QStringLiteral(TG_FAKE_NDI_DIR "/libndi.so.6"));
    Controls c;
    if (!library.load())
        return c;
    const auto get = [](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(library.resolve(name)); };
    get(c.setSources, "fake_ndi_set_sources");
    get(c.setSourcesDelay, "fake_ndi_set_sources_delay");
    get(c.counter, "fake_ndi_counter");
    get(c.queueFrame, "fake_ndi_queue_frame");
    get(c.captures, "fake_ndi_captures");
    get(c.clearQueues, "fake_ndi_clear_queues");
    get(c.connections, "fake_ndi_connections");
    get(c.receiverSettings, "fake_ndi_receiver_settings");
    get(c.senders, "fake_ndi_senders");
    get(c.sentCount, "fake_ndi_sent_count");
    get(c.sentFrame, "fake_ndi_sent_frame");
    get(c.flushes, "fake_ndi_flushes");
    c.ok = c.setSources && c.counter && c.queueFrame && c.captures && c.connections && c.senders && c.sentCount
        && c.sentFrame && c.flushes && c.setSourcesDelay && c.clearQueues && c.receiverSettings;
    return c;
}

} // namespace fake_ndi
