#include "web_test_peer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Parses one request from the front of `buffer`; false while it is incomplete.
bool takeRequest(QByteArray &buffer, PeerRequest *request)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    PeerRequest parsed;
    parsed.method = first.value(0);
    parsed.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            parsed.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = parsed.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < end + 4 + length)
        return false;
    parsed.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    *request = parsed;
    return true;
}

bool runOpenssl(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        if (error->isEmpty())
            *error = process.errorString();
        return false;
    }
    return true;
}

} // namespace

TestCertificate makeTestCertificate(const QString &folder)
{
    TestCertificate result;
    const QString keyPath = folder + QStringLiteral("/peer.key");
    const QString certPath = folder + QStringLiteral("/peer.crt");
    if (!runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
                     QStringLiteral("-out"), certPath, QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                     QStringLiteral("subjectAltName=IP:127.0.0.1")},
                    &result.error))
        return result;
    QFile cert(certPath);
    QFile key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("the certificate files cannot be read");
        return result;
    }
    result.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    result.key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (result.certificate.isNull() || result.key.isNull())
        result.error = QStringLiteral("openssl wrote no usable certificate");
    return result;
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

WebTestPeer::WebTestPeer(QObject *parent) : QObject(parent) {}

WebTestPeer::~WebTestPeer() = default;

bool WebTestPeer::listen(const QString &address, quint16 port)
{
    m_server = new QTcpServer(this);
    m_address = address;
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return m_server->listen(QHostAddress(address), port);
}

bool WebTestPeer::listenTls(const TestCertificate &certificate, const QString &address)
{
    auto *server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    QObject::connect(server, &QSslServer::errorOccurred, this, [this](QSslSocket *, QAbstractSocket::SocketError) {
        ++handshakeFailures;
    });
    QObject::connect(server, &QSslServer::peerVerifyError, this, [this](QSslSocket *, const QSslError &) {
        ++handshakeFailures;
    });
    const auto drain = [this, server] {
        while (QTcpSocket *socket = server->nextPendingConnection())
            accept(socket);
    };
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, this, drain);
    QObject::connect(server, &QTcpServer::newConnection, this, drain);
    m_server = server;
    m_scheme = QStringLiteral("https");
    m_address = address;
    return server->listen(QHostAddress(address), 0);
}

quint16 WebTestPeer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl WebTestPeer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://%2:%3/%4").arg(m_scheme, m_address).arg(port()).arg(path));
}

QList<PeerRequest> WebTestPeer::requestsTo(const QByteArray &path) const
{
    QList<PeerRequest> matching;
    for (const PeerRequest &request : requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

PeerResponse WebTestPeer::json(int status, const QByteArray &body)
{
    PeerResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", "application/json");
    response.body = body;
    return response;
}

void WebTestPeer::accept(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        PeerRequest request;
        while (takeRequest(*buffer, &request)) {
            requests.append(request);
            answer(socket, request);
        }
    });
}

void WebTestPeer::answer(QTcpSocket *socket, const PeerRequest &request)
{
    const PeerResponse response = handler ? handler(request) : json(200, "{}");
    if (response.noAnswer)
        return;
    QByteArray body = response.body;
    for (const auto &piece : response.pieces)
        body += piece.second;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.declaredLength >= 0 ? response.declaredLength : body.size())
                + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head + response.body);

    int delay = 0;
    for (const auto &piece : response.pieces) {
        delay += piece.first;
        const QByteArray bytes = piece.second;
        QTimer::singleShot(delay, socket, [socket, bytes] {
            socket->write(bytes);
            socket->flush();
        });
    }
    if (!response.sendContentLength)
        QTimer::singleShot(delay, socket, [socket] { socket->disconnectFromHost(); });
}
