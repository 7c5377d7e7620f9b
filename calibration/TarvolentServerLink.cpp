#include "calibration/TarvolentServerLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProgressDialog>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// How often a wait looks at the cancel request when the socket is quiet.
constexpr int kCancelPollMs = 30;

// Runs the event loop, input included, until done() holds, ms have passed or the operation is
// cancelled; done() is tested whenever the socket reports anything. Returns done().
bool waitFor(QAbstractSocket *socket, int ms, const TarvolentLinkConfig &link, const std::function<bool()> &done)
{
    if (done())
        return true;
    if (link.isCancelled() || ms <= 0)
        return false;
    QEventLoop loop;
    const auto check = [&] {
        if (done() || link.isCancelled())
            loop.quit();
    };
    // A coarse timer may fire up to 5 % early; a wait lasts its whole budget.
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    if (socket) {
        QObject::connect(socket, &QAbstractSocket::stateChanged, &loop, check);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, check);
        QObject::connect(socket, &QIODevice::readyRead, &loop, check);
        QObject::connect(socket, &QIODevice::bytesWritten, &loop, check);
    }
    poll.start(kCancelPollMs);
    while (!done() && !link.isCancelled() && !deadline.hasExpired()) {
        timeout.start(std::max<qint64>(deadline.remainingTime(), 1));
        loop.exec();
    }
    return done();
}

bool pauseFor(int ms, const TarvolentLinkConfig &link)
{
    waitFor(nullptr, ms, link, [] { return false; });
    return !link.isCancelled();
}

const QString kTimedOut = QStringLiteral("Socket operation timed out");

// Waits until everything written has left; the device's error text when it does not.
bool drain(QIODevice &device, int waitMs, const TarvolentLinkConfig &link, QString *error)
{
    auto *socket = qobject_cast<QAbstractSocket *>(&device);
    if (!socket) {
        while (device.bytesToWrite() > 0)
            if (!device.waitForBytesWritten(waitMs))
                return fail(error, device.errorString());
        return true;
    }
    const bool drained = waitFor(socket, waitMs, link, [socket] {
        return socket->bytesToWrite() == 0 || socket->state() != QAbstractSocket::ConnectedState;
    });
    if (socket->bytesToWrite() == 0)
        return true;
    if (link.isCancelled())
        return fail(error, tarvolentLinkCancelledText());
    if (!drained)
        return fail(error, kTimedOut);
    return fail(error, socket->errorString());
}

QString serverHost(const QString &serverIp)
{
    const QString host = serverIp.trimmed();
    return host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
}

QJsonObject endpointCommand(const QString &command, const QString &targetIp, int warpEditorIndex)
{
    QJsonObject o;
    o.insert(QStringLiteral("command"), command);
    o.insert(QStringLiteral("target_ip"), targetIp);
    o.insert(QStringLiteral("warpeditor_index"), std::clamp(warpEditorIndex, 1, 8));
    return o;
}

bool sendCommandLine(const QString &host, quint16 port, const QJsonObject &command, QString *error,
                     const TarvolentLinkConfig &link)
{
    QTcpSocket socket;
    if (!connectToTarvolentServer(socket, host, port, link.connectBudgetMs, error, link))
        return false;
    if (!writeAllToSocket(socket, tarvolentCommandLine(command), link.writeWaitMs, error, link)) {
        socket.abort();
        return false;
    }
    closeTarvolentConnection(socket, link);
    return true;
}

// Takes what the command connection has, never more than the cap in all.
void collectReply(QTcpSocket &socket, QByteArray &reply, const TarvolentLinkConfig &link)
{
    const qint64 room = link.replyCapBytes - reply.size();
    if (room > 0 && socket.bytesAvailable() > 0)
        reply += socket.read(std::min(room, socket.bytesAvailable()));
}

// Waits for the receiving service's completion marker on the command connection. The reply is
// capped: a peer that streams bytes without a marker ends the wait once the cap is full.
QByteArray awaitCompletionReply(QTcpSocket &socket, const TarvolentLinkConfig &link, bool *confirmed)
{
    QByteArray reply;
    waitFor(&socket, link.replyWaitMs, link, [&] {
        collectReply(socket, reply, link);
        return isUploadFinishedReply(reply) || reply.size() >= link.replyCapBytes ||
               socket.state() == QAbstractSocket::UnconnectedState;
    });
    collectReply(socket, reply, link);
    *confirmed = isUploadFinishedReply(reply);
    return reply;
}

// Streams one file in chunks; `sent` is called after each chunk with its length.
bool streamFile(QTcpSocket &data, QFile &file, const TarvolentLinkConfig &link, QString *error,
                const std::function<void(qint64)> &sent = {})
{
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(link.fileChunkBytes);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return fail(error, file.errorString());
            break;
        }
        if (!writeAllToSocket(data, chunk, link.writeWaitMs, error, link))
            return false;
        if (sent)
            sent(chunk.size());
    }
    return true;
}

// Opens an upload: the command connection with its upload line, then the data connection. On
// failure both are dropped. `betweenConnections` runs after the line is written.
bool openUpload(QTcpSocket &control, QTcpSocket &data, const QString &host, quint16 commandPort,
                const QString &command, const QString &savePath, QString *error, const TarvolentLinkConfig &link,
                const std::function<void()> &betweenConnections = {})
{
    if (!connectToTarvolentServer(control, host, commandPort, link.connectBudgetMs, error, link))
        return false;
    QJsonObject line;
    line.insert(QStringLiteral("command"), command);
    line.insert(QStringLiteral("savepath"), savePath);
    if (!writeAllToSocket(control, tarvolentCommandLine(line), link.writeWaitMs, error, link)) {
        control.abort();
        return false;
    }
    if (betweenConnections)
        betweenConnections();
    if (!connectToTarvolentServer(data, host, link.dataPort, link.connectBudgetMs, error, link)) {
        control.abort();
        return false;
    }
    return true;
}

} // namespace

void closeTarvolentConnection(QTcpSocket &socket, const TarvolentLinkConfig &link)
{
    socket.flush();
    socket.disconnectFromHost();
    waitFor(&socket, link.disconnectWaitMs, link,
            [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; });
}

QString tarvolentLinkCancelledText()
{
    return QStringLiteral("Cancelled by the user.");
}

TarvolentLinkConfig cancellableBy(QProgressDialog &progress, TarvolentLinkConfig link)
{
    progress.setCancelButtonText(QCoreApplication::translate("TarvolentServerLink", "Cancel"));
    const QPointer<QProgressDialog> guard(&progress);
    link.cancelled = [guard] { return !guard || guard->wasCanceled(); };
    return link;
}

QByteArray tarvolentCommandLine(const QJsonObject &command)
{
    return QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray tarvolentUploadHeader(const QList<QString> &fileNames, const QList<qint64> &sizes)
{
    QJsonArray files;
    QJsonArray sizeTexts;
    for (const QString &name : fileNames)
        files.append(name);
    for (qint64 size : sizes)
        sizeTexts.append(QString::number(size));
    QJsonObject header;
    header.insert(QStringLiteral("files"), files);
    header.insert(QStringLiteral("size"), sizeTexts);
    return QJsonDocument(header).toJson(QJsonDocument::Compact);
}

bool connectToTarvolentServer(QTcpSocket &socket, const QString &host, quint16 port, int budgetMs, QString *error,
                              const TarvolentLinkConfig &link)
{
    QElapsedTimer clock;
    clock.start();
    QString lastError;
    while (clock.elapsed() < budgetMs) {
        socket.abort();
        socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        const bool settled = waitFor(&socket, link.attemptMs, link, [&socket] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        if (socket.state() == QAbstractSocket::ConnectedState)
            return true;
        if (link.isCancelled()) {
            socket.abort();
            return fail(error, tarvolentLinkCancelledText());
        }
        lastError = settled ? socket.errorString() : kTimedOut;
        const QAbstractSocket::SocketError cause = socket.error();
        socket.abort();
        // No later attempt resolves a name that did not resolve; a refusal is a server still starting.
        if (settled && cause == QAbstractSocket::HostNotFoundError)
            break;
        if (!pauseFor(std::max(link.retryPauseMs, 0), link))
            return fail(error, tarvolentLinkCancelledText());
    }
    return fail(error, QStringLiteral("Could not connect to %1:%2 (%3)").arg(host).arg(port).arg(lastError));
}

bool writeAllToSocket(QIODevice &device, const QByteArray &bytes, int waitMs, QString *error,
                      const TarvolentLinkConfig &link)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        if (link.isCancelled())
            return fail(error, tarvolentLinkCancelledText());
        const qint64 n = device.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            return fail(error, device.errorString());
        if (n == 0 && !drain(device, waitMs, link, error))
            return false;
        written += n;
        // Drain before the next chunk so that a slow peer never makes us queue a whole file.
        if (!drain(device, waitMs, link, error))
            return false;
    }
    return true;
}

bool writeFramedUploadHeader(QIODevice &device, const QByteArray &headerJson, QString *error, int waitMs,
                             const TarvolentLinkConfig &link)
{
    if (headerJson.size() > 65535)
        return fail(error, QStringLiteral("File transfer header is too large."));
    QByteArray framed;
    framed.reserve(headerJson.size() + 2);
    framed.append(static_cast<char>((headerJson.size() >> 8) & 0xFF));
    framed.append(static_cast<char>(headerJson.size() & 0xFF));
    framed.append(headerJson);
    return writeAllToSocket(device, framed, waitMs, error, link);
}

bool isUploadFinishedReply(const QByteArray &reply)
{
    for (const char *marker : {"\"action\":\"finish\"", "\"action\":\"allfinish\"", "\"finish\"", "\"allfinish\""}) {
        if (reply.contains(marker))
            return true;
    }
    return false;
}

bool sendTarvolentServerUvLutUpdate(const QString &serverIp, const QString &targetIp, int warpEditorIndex,
                                    QString *error, const TarvolentLinkConfig &link)
{
    const QString host = serverHost(serverIp);
    if (QHostAddress(host).isNull())
        return fail(error, QStringLiteral("Invalid Tarvolent Server IP: %1").arg(host));
    return sendCommandLine(host, link.commandPort, endpointCommand(QStringLiteral("uvlut_update"), targetIp,
                                                                    warpEditorIndex),
                           error, link);
}

bool sendTarvolentServerViewMeshUpdate(const QString &serverIp, quint16 port, const QString &targetIp,
                                       int warpEditorIndex, QString *error, const TarvolentLinkConfig &link)
{
    return sendCommandLine(serverHost(serverIp), port,
                           endpointCommand(QStringLiteral("viewmesh_update"), targetIp, warpEditorIndex), error,
                           link);
}

bool uploadFileToTarvolentServer(const QString &host, quint16 commandPort, const QString &command,
                                 const QString &savePath, const QString &filePath, QString *error,
                                 const TarvolentLinkConfig &link)
{
    const QFileInfo info(filePath);
    if (!info.exists() || !info.isFile())
        return fail(error, QStringLiteral("File does not exist:\n%1").arg(QDir::toNativeSeparators(filePath)));

    QTcpSocket control;
    QTcpSocket data;
    if (!openUpload(control, data, host, commandPort, command, savePath, error, link))
        return false;
    const auto dropBoth = [&] {
        data.abort();
        control.abort();
        return false;
    };
    if (!writeFramedUploadHeader(data, tarvolentUploadHeader({info.fileName()}, {info.size()}), error,
                                 link.writeWaitMs, link))
        return dropBoth();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Could not open file for upload:\n%1").arg(QDir::toNativeSeparators(filePath)));
        return dropBoth();
    }
    if (!streamFile(data, file, link, error))
        return dropBoth();
    closeTarvolentConnection(data, link);

    bool confirmed = false;
    const QByteArray reply = awaitCompletionReply(control, link, &confirmed);
    control.abort();
    if (confirmed)
        return true;
    if (link.isCancelled())
        return fail(error, tarvolentLinkCancelledText());
    if (reply.isEmpty())
        return fail(error,
                    QStringLiteral("File upload finished, but TarvolentService did not return an allfinish response."));
    return fail(error, QStringLiteral("TarvolentService response did not confirm completion:\n%1")
                           .arg(QString::fromUtf8(reply)));
}

bool uploadMatrixFilesToTarvolentServer(const QString &host, quint16 commandPort, const QList<QString> &files,
                                        const std::function<void(int percent, const QString &text)> &progress,
                                        QString *error, const TarvolentLinkConfig &link)
{
    const auto report = [&](int percent, const QString &text) {
        if (progress)
            progress(percent, text);
    };
    if (files.size() != 2)
        return fail(error, QStringLiteral("Matrix update requires exactly two files."));
    QList<QString> names;
    QList<qint64> sizes;
    qint64 total = 0;
    for (const QString &path : files) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile())
            return fail(error,
                        QStringLiteral("Matrix update file does not exist: %1").arg(QDir::toNativeSeparators(path)));
        names << info.fileName();
        sizes << info.size();
        total += info.size();
    }

    report(30, QStringLiteral("Preparing Matrix upload..."));
    QTcpSocket control;
    QTcpSocket data;
    if (!openUpload(control, data, host, commandPort, QStringLiteral("server_upload"), QStringLiteral("matrix"), error,
                    link, [&] { report(38, QStringLiteral("Connecting to the Matrix file server...")); }))
        return false;
    const auto dropBoth = [&] {
        data.abort();
        control.abort();
        return false;
    };
    const QByteArray header = tarvolentUploadHeader(names, sizes);
    if (header.size() > 65535) {
        fail(error, QStringLiteral("Matrix upload header is too large."));
        return dropBoth();
    }
    if (!writeFramedUploadHeader(data, header, error, link.writeWaitMs, link))
        return dropBoth();

    qint64 sentBytes = 0;
    const auto chunkSent = [&](qint64 length) {
        sentBytes += length;
        const int p = total == 0 ? 75 : static_cast<int>(sentBytes * 33 / total + 42);
        report(std::clamp(p, 42, 75),
               QStringLiteral("Uploading Matrix files (%1 / %2 bytes)...").arg(sentBytes).arg(total));
    };
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(error, file.errorString());
            return dropBoth();
        }
        if (!streamFile(data, file, link, error, chunkSent))
            return dropBoth();
    }
    closeTarvolentConnection(data, link);
    report(78, QStringLiteral("Waiting for Matrix upload confirmation..."));

    bool confirmed = false;
    const QByteArray reply = awaitCompletionReply(control, link, &confirmed);
    control.abort();
    if (!confirmed && link.isCancelled())
        return fail(error, tarvolentLinkCancelledText());
    if (confirmed) {
        report(85, QStringLiteral("Matrix files uploaded."));
        return true;
    }
    if (reply.isEmpty())
        return fail(error,
                    QStringLiteral("Matrix files were transferred, but the server did not confirm upload completion."));
    return fail(error, QStringLiteral("Tarvolent Server did not confirm Matrix upload completion: %1")
                           .arg(QString::fromUtf8(reply)));
}
