// Shared by the viewer tests: a loopback HTTP peer that serves the page (and plays the web
// share), and the headless Chromium driver run through node and playwright-core.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace viewertest {

inline QString sourceRoot() { return QDir(QStringLiteral(TG_TEST_DATA_DIR "/../../..")).canonicalPath(); }

inline QString nodeModules() { return sourceRoot() + QStringLiteral("/tools/web-viewer/node_modules"); }

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
};

// One request per connection: every reply closes it, which keeps the parser small.
class HttpStub : public QObject {
public:
    std::function<HttpReply(const HttpRequest &)> handler;
    QList<HttpRequest> log;

    HttpStub()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    buffer->append(s->readAll());
                    serve(s, *buffer);
                });
                QObject::connect(s, &QTcpSocket::disconnected, this, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

private:
    QTcpServer server;

    void serve(QTcpSocket *s, QByteArray &buffer)
    {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = r.headers.value("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        buffer.clear();
        log.append(r);
        const HttpReply reply = handler ? handler(r) : HttpReply{404, "text/plain", "not found"};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType
            + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
        s->write(head + reply.body);
        s->disconnectFromHost();
    }
};

// One driver, and with it one browser, serves the whole test program: Chromium's start costs
// seconds, a fresh context per request little. Started on first use; ended with the application,
// or after a request it did not answer, so that the next request starts a new one.
inline QProcess *&driverProcess()
{
    static QProcess *node = nullptr;
    return node;
}

inline void stopDriver()
{
    QProcess *&node = driverProcess();
    if (!node)
        return;
    // The driver closes its browser at the end of its input.
    node->closeWriteChannel();
    if (!node->waitForFinished(10000)) {
        node->terminate();
        if (!node->waitForFinished(10000)) {
            node->kill();
            node->waitForFinished();
        }
    }
    delete node;
    node = nullptr;
}

// Runs one request while this thread's event loop keeps serving the stub.
inline QJsonObject runDriver(const QString &url, const QJsonArray &actions)
{
    QProcess *&node = driverProcess();
    if (!node) {
        static const bool registered = (qAddPostRoutine(stopDriver), true);
        Q_UNUSED(registered);
        node = new QProcess;
        node->start(QStringLiteral("node"), {QStringLiteral(TG_TEST_DATA_DIR "/../viewer-driver.mjs"), nodeModules()});
    }
    if (node->waitForStarted())
        node->write(QJsonDocument(QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("actions"), actions}})
                        .toJson(QJsonDocument::Compact)
                    + '\n');
    QEventLoop loop;
    bool timedOut = false;
    QObject::connect(node, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (node->canReadLine())
            loop.quit();
    });
    QObject::connect(node, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(node, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(240000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    while (!node->canReadLine() && node->state() != QProcess::NotRunning && !timedOut)
        loop.exec();
    if (node->canReadLine()) {
        const QByteArray line = node->readLine();
        const QByteArray log = node->readAllStandardError();
        QJsonObject result = QJsonDocument::fromJson(line).object();
        if (result.isEmpty())
            result.insert(QStringLiteral("error"), QString::fromUtf8(line + log));
        return result;
    }
    QString why;
    if (timedOut)
        why = QStringLiteral("driver timed out");
    else if (node->error() == QProcess::FailedToStart)
        why = QStringLiteral("node did not start for the driver: ") + node->errorString();
    else if (node->exitStatus() == QProcess::CrashExit)
        why = QStringLiteral("driver crashed without an answer");
    else
        why = QStringLiteral("driver ended without an answer, exit code %1").arg(node->exitCode());
    why += QLatin1Char('\n') + QString::fromUtf8(node->readAllStandardError());
    node->terminate(); // a hung driver closes its browser on SIGTERM
    stopDriver();
    return QJsonObject{{QStringLiteral("error"), why}};
}

inline QColor pixelOf(const QJsonObject &read)
{
    const QImage image = QImage::fromData(QByteArray::fromBase64(read.value(QStringLiteral("pixel")).toString().toLatin1()), "PNG");
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// The template with a document in place of its placeholder, written as the export writes it.
inline QByteArray pageWith(const QJsonObject &document)
{
    QFile f(QStringLiteral(":/resources/web/3d-viewer.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    json.replace("<", "\\u003c");
    return f.readAll().replace("__TARVOLENT_SCENE_JSON__", json);
}

inline QJsonObject fixtureDocument()
{
    QFile f(QStringLiteral(TG_TEST_DATA_DIR "/viewer-scene.json"));
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace viewertest
