#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (optionally over TLS) that stands in for the
// maker's web service: it records every request and answers with what the test's handler
// returns, paced, cut short or not at all.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

struct PeerRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
};

struct PeerResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool sendContentLength = true;  // without it the body ends when the connection closes
    // More than is sent, for a transfer that stalls with the connection left open.
    qint64 declaredLength = -1;
    // The body in pieces after `body`: each piece is sent after its delay (from the
    // previous piece).
    QList<QPair<int, QByteArray>> pieces;
    bool noAnswer = false;  // read the request and never answer
};

// A self-signed certificate for 127.0.0.1 made by the openssl command line tool.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};
TestCertificate makeTestCertificate(const QString &folder);

// A port on 127.0.0.1 that nothing listens on any more.
quint16 closedLoopbackPort();

class WebTestPeer : public QObject {
public:
    explicit WebTestPeer(QObject *parent = nullptr);
    ~WebTestPeer() override;

    // 127.0.0.1 (or another loopback address) on a free port, or `port` when given.
    bool listen(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    bool listenTls(const TestCertificate &certificate, const QString &address = QStringLiteral("127.0.0.1"));
    quint16 port() const;
    QUrl url(const QString &path = QString()) const;

    std::function<PeerResponse(const PeerRequest &)> handler;
    QList<PeerRequest> requests;
    QList<PeerRequest> requestsTo(const QByteArray &path) const;
    int handshakeFailures = 0;

    static PeerResponse json(int status, const QByteArray &body);

private:
    void accept(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const PeerRequest &request);
    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    QString m_address;
};
