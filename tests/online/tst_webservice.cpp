// The web service client: base and download addresses, headers, the address rule, redirects,
// the installation identifier, the reply classes and a TLS peer.
#include <QtTest>

#include "online/WebServiceClient.h"
#include "online_test_support.h"
#include "web_test_peer.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(WebServiceReply::Kind)

namespace {

const char *const kApiBase = "TARVOLENTGUIDE_API_BASE_URL";
const char *const kUpdateUrl = "TARVOLENTGUIDE_UPDATE_URL";
const char *const kTokenKey = "TARVOLENTGUIDE_CLIENT_API_KEY";
const char *const kFallbackTokenKey = "CLIENT_API_KEY";

QString builtInBase()
{
    return builtInServiceRoot().isEmpty() ? QStringLiteral("/") : builtInServiceRoot();
}

// Waits for the reply and classifies it.
WebServiceReply finished(QNetworkReply *reply)
{
    if (!reply->isFinished()) {
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
    }
    return classifyWebServiceReply(reply);
}

} // namespace

class TestWebService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings("TarvolentGuideWebServiceTest");
    }

    void endpointAddresses_data()
    {
        QTest::addColumn<QVariant>("apiBase");   // invalid: not defined
        QTest::addColumn<QVariant>("updateUrl");
        QTest::addColumn<QString>("endpoint");
        const QVariant undefined;
        QTest::newRow("neither defined: built-in root")
            << undefined << undefined << builtInBase() + QStringLiteral("api/clients/startup");
        QTest::newRow("base without slash keeps its path")
            << QVariant("https://api.example/service") << undefined
            << QStringLiteral("https://api.example/service/api/clients/startup");
        QTest::newRow("base with slash") << QVariant("https://api.example/service/") << undefined
                                         << QStringLiteral("https://api.example/service/api/clients/startup");
        QTest::newRow("surrounding blanks") << QVariant("  https://api.example/  ") << undefined
                                            << QStringLiteral("https://api.example/api/clients/startup");
        QTest::newRow("api base wins") << QVariant("https://a.example") << QVariant("https://b.example")
                                       << QStringLiteral("https://a.example/api/clients/startup");
        QTest::newRow("update address when the api base is undefined")
            << undefined << QVariant("https://b.example/u") << QStringLiteral("https://b.example/u/api/clients/startup");
        QTest::newRow("blank api base selects the built-in root, not the update address")
            << QVariant("   ") << QVariant("https://b.example") << builtInBase() + QStringLiteral("api/clients/startup");
        QTest::newRow("empty api base likewise")
            << QVariant("") << QVariant("https://b.example") << builtInBase() + QStringLiteral("api/clients/startup");
    }
    void endpointAddresses()
    {
        QFETCH(QVariant, apiBase);
        QFETCH(QVariant, updateUrl);
        QFETCH(QString, endpoint);
        ScopedEnvironment environment;
        environment.set(kApiBase, apiBase);
        environment.set(kUpdateUrl, updateUrl);
        QCOMPARE(webServiceEndpointUrl(QStringLiteral("api/clients/startup")).toString(), endpoint);
    }

    void downloadAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("relative file under the base path")
            << "files/setup.zip" << "https://api.example/service/files/setup.zip";
        QTest::newRow("trimmed") << "  files/setup.zip \n" << "https://api.example/service/files/setup.zip";
        QTest::newRow("absolute path on the base host") << "/files/setup.zip" << "https://api.example/files/setup.zip";
        QTest::newRow("own scheme and host unchanged")
            << "https://cdn.example/x/setup.zip?sig=1" << "https://cdn.example/x/setup.zip?sig=1";
        QTest::newRow("empty resolves to the base") << "" << "https://api.example/service/";
    }
    void downloadAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, resolved);
        ScopedEnvironment environment;
        environment.set(kApiBase, QVariant("https://api.example/service"));
        QCOMPARE(resolveWebServiceUrl(text).toString(), resolved);
    }

    void addressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https anywhere") << "https://api.example/x" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("http to another loopback address") << "http://127.0.0.2/x" << true;
        QTest::newRow("http to localhost") << "http://localhost/x" << true;
        QTest::newRow("http to ::1") << "http://[::1]:9/x" << true;
        QTest::newRow("http elsewhere") << "http://api.example/x" << false;
        QTest::newRow("http to a private address") << "http://192.168.1.2/x" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "/api/clients/startup" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QString reason;
        QCOMPARE(webServiceUrlAllowed(QUrl(url), &reason), allowed);
        QCOMPARE(reason.isEmpty(), allowed);
    }

    void requestHeaders_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QVariant>("fallbackKey");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("token");  // empty: no header
        const QVariant undefined;
        const QString base = QStringLiteral("https://api.example/service/api/clients/startup");
        QTest::newRow("token") << QVariant(" abc ") << undefined << base << QByteArray("abc");
        QTest::newRow("no token") << undefined << undefined << base << QByteArray();
        QTest::newRow("blank token sends no header") << QVariant("   ") << undefined << base << QByteArray();
        QTest::newRow("fallback variable") << undefined << QVariant("fallback") << base << QByteArray("fallback");
        QTest::newRow("own variable wins") << QVariant("own") << QVariant("fallback") << base << QByteArray("own");
        QTest::newRow("own variable defined blank wins too") << QVariant("") << QVariant("fallback") << base
                                                            << QByteArray();
        QTest::newRow("download on another host gets no token")
            << QVariant("abc") << undefined << "https://cdn.example/setup.zip" << QByteArray();
        QTest::newRow("plain http to the base host gets no token")
            << QVariant("abc") << undefined << "http://api.example/setup.zip" << QByteArray();
        QTest::newRow("download on the base host") << QVariant("abc") << undefined
                                                   << "https://api.example/files/setup.zip" << QByteArray("abc");
    }
    void requestHeaders()
    {
        QFETCH(QVariant, key);
        QFETCH(QVariant, fallbackKey);
        QFETCH(QString, target);
        QFETCH(QByteArray, token);
        ScopedEnvironment environment;
        environment.set(kApiBase, QVariant("https://api.example/service"));
        environment.set(kTokenKey, key);
        environment.set(kFallbackTokenKey, fallbackKey);
        QNetworkRequest request{QUrl(target)};
        request.setRawHeader("X-Client-Token", "stale");
        prepareWebServiceRequest(request, 8000);
        QCOMPARE(request.rawHeader("User-Agent"), QByteArray("TarvolentGuide/1.0.0 build/2650"));
        QCOMPARE(request.hasRawHeader("X-Client-Token"), !token.isEmpty());
        QCOMPARE(request.rawHeader("X-Client-Token"), token);
        QCOMPARE(request.transferTimeout(), 8000);
        QVERIFY(!request.header(QNetworkRequest::ContentTypeHeader).isValid());
    }

    void replyClasses_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WebServiceReply::Kind>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip");
        using Kind = WebServiceReply::Kind;
        const int none = QNetworkReply::NoError;
        QTest::newRow("HTTP 500 with a body") << int(QNetworkReply::InternalServerError) << 500
                                              << QByteArray("  database down \n") << Kind::Failed
                                              << "Startup API: Offline" << "HTTP 500\ndatabase down";
        QTest::newRow("failure without a body shows the error text")
            << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray() << Kind::Failed << "Startup API: Offline"
            << "canned error";
        QTest::newRow("401 as a network error with a JSON body")
            << int(QNetworkReply::AuthenticationRequiredError) << 401 << QByteArray("{\"error\":\"token\"}")
            << Kind::Failed << "Startup API: Unauthorized" << "HTTP 401\n{\"error\":\"token\"}";
        QTest::newRow("403 as a network error without a body")
            << int(QNetworkReply::ContentAccessDenied) << 403 << QByteArray() << Kind::Failed
            << "Startup API: Unauthorized" << "canned error";
        QTest::newRow("401 as a JSON reply without a network error")
            << none << 401 << QByteArray("{\"error\":\"token\"}") << Kind::Rejected << "Startup API: Unauthorized"
            << "{\n    \"error\": \"token\"\n}\n";
        QTest::newRow("403 as a JSON reply without a network error")
            << none << 403 << QByteArray("{\"a\":1}") << Kind::Rejected << "Startup API: Unauthorized"
            << "{\n    \"a\": 1\n}\n";
        QTest::newRow("another rejection") << none << 400 << QByteArray("{\"a\":1}") << Kind::Rejected
                                           << "Startup API: Rejected" << "{\n    \"a\": 1\n}\n";
        QTest::newRow("empty 200 is invalid JSON")
            << none << 200 << QByteArray() << Kind::InvalidJson << "Startup API: Invalid JSON" << "";
        QTest::newRow("text is invalid JSON")
            << none << 200 << QByteArray("hello") << Kind::InvalidJson << "Startup API: Invalid JSON" << "";
        QTest::newRow("an array is accepted") << none << 200 << QByteArray("[1,2]") << Kind::Accepted << "" << "";
        QTest::newRow("no status at all is accepted") << none << 0 << QByteArray("{}") << Kind::Accepted << "" << "";
    }
    void replyClasses()
    {
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(WebServiceReply::Kind, kind);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        auto *reply = new CannedReply(QNetworkReply::NetworkError(error), QStringLiteral("canned error"), status, body);
        QPointer<QNetworkReply> guard(reply);
        const WebServiceReply result = classifyWebServiceReply(reply);
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.httpStatus, status);
        QCOMPARE(result.unauthorized, status == 401 || status == 403);
        if (kind == WebServiceReply::Kind::Accepted) {
            QVERIFY(!result.document.isNull());
        } else {
            const StartupApiState state = startupApiStateForFailure(result);
            QCOMPARE(state.text, label);
            QCOMPARE(state.color, startupapi::red());
            if (kind == WebServiceReply::Kind::InvalidJson)
                QVERIFY(!state.toolTip.isEmpty());
            else
                QCOMPARE(state.toolTip, toolTip);
        }
        // The reply is released by the event loop.
        QTRY_VERIFY(guard.isNull());
    }

    // Qt's own replies of a real exchange fall into the classes above.
    void realReplies()
    {
        WebTestPeer peer;
        QVERIFY(peer.listen());
        peer.handler = [](const PeerRequest &request) {
            if (request.path == "/unauthorized")
                return WebTestPeer::json(401, "{\"error\":\"no token\"}");
            if (request.path == "/broken")
                return WebTestPeer::json(500, "oops");
            return WebTestPeer::json(200, "{\"update\":{}}");
        };
        QNetworkAccessManager manager;
        const auto post = [&](const QString &path) {
            QNetworkRequest request(peer.url(path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            prepareWebServiceRequest(request, 3000);
            return finished(sendWebServiceRequest(&manager, request, "POST", "{}"));
        };
        const WebServiceReply unauthorized = post(QStringLiteral("unauthorized"));
        QCOMPARE(startupApiStateForFailure(unauthorized).text, QStringLiteral("Startup API: Unauthorized"));
        QCOMPARE(unauthorized.detail, QStringLiteral("HTTP 401\n{\"error\":\"no token\"}"));
        QCOMPARE(post(QStringLiteral("broken")).detail, QStringLiteral("HTTP 500\noops"));
        QCOMPARE(post(QString()).kind, WebServiceReply::Kind::Accepted);
    }

    void offlineWhenNothingListens()
    {
        const quint16 port = closedLoopbackPort();
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/clients/startup").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        prepareWebServiceRequest(request, 3000);
        const WebServiceReply result = finished(sendWebServiceRequest(&manager, request, "POST", "{}"));
        QCOMPARE(result.kind, WebServiceReply::Kind::Failed);
        const StartupApiState state = startupApiStateForFailure(result);
        QCOMPARE(state.text, QStringLiteral("Startup API: Offline"));
        QVERIFY(!state.toolTip.isEmpty());
    }

    // A refused address fails like a transport error without any connection being made.
    void refusedAddressFailsAtOnce()
    {
        WebTestPeer peer;
        QVERIFY(peer.listen());
        int connections = 0;
        peer.handler = [&connections](const PeerRequest &) {
            ++connections;
            return WebTestPeer::json(200, "{}");
        };
        QNetworkAccessManager manager;
        QUrl ftp = peer.url(QStringLiteral("x"));
        ftp.setScheme(QStringLiteral("ftp"));
        for (const QUrl &url : {ftp, QUrl(QStringLiteral("/api/clients/startup"))}) {
            QNetworkRequest request(url);
            QNetworkReply *reply = sendWebServiceRequest(&manager, request, "POST", "{}");
            QVERIFY(!reply->isFinished());
            const WebServiceReply result = finished(reply);
            QCOMPARE(result.kind, WebServiceReply::Kind::Failed);
            QVERIFY(!result.detail.isEmpty());
        }
        QTest::qWait(50);
        QCOMPARE(connections, 0);
    }

    // Redirects are followed to https on any host, never to plain http elsewhere, and the
    // client token goes only to the service's own origin: another port is another host.
    void redirects()
    {
        QTemporaryDir folder;
        const TestCertificate certificate = makeTestCertificate(folder.path());
        QVERIFY2(certificate.error.isEmpty(), qPrintable(certificate.error));
        WebTestPeer base;
        QVERIFY(base.listen(QStringLiteral("127.0.0.1")));
        WebTestPeer plain;
        QVERIFY(plain.listen(QStringLiteral("127.0.0.1")));
        WebTestPeer content;
        QVERIFY(content.listenTls(certificate));
        content.handler = [](const PeerRequest &) { return WebTestPeer::json(200, "{\"content\":true}"); };
        plain.handler = content.handler;
        base.handler = [&](const PeerRequest &request) {
            PeerResponse response = WebTestPeer::json(302, "");
            if (request.path == "/to-content")
                response.headers.emplaceBack("Location", content.url(QStringLiteral("files/a")).toEncoded());
            else if (request.path == "/to-plain")
                response.headers.emplaceBack("Location", plain.url(QStringLiteral("files/a")).toEncoded());
            else if (request.path == "/same-host")
                response.headers.emplaceBack("Location", "/final");
            else if (request.path == "/to-ftp")
                response.headers.emplaceBack("Location", "ftp://127.0.0.1/x");
            else if (request.path == "/loop")
                response.headers.emplaceBack("Location", "/loop");
            else
                response = WebTestPeer::json(200, "{\"ok\":true}");
            return response;
        };
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        ScopedEnvironment environment;
        environment.set(kApiBase, base.url());
        environment.set(kTokenKey, QVariant("secret"));
        QNetworkAccessManager manager;
        const auto send = [&](const QString &path, const QByteArray &verb) {
            QNetworkRequest request(base.url(path));
            if (verb == "POST")
                request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            prepareWebServiceRequest(request, 5000);
            return finished(sendWebServiceRequest(&manager, request, verb, verb == "POST" ? "{}" : QByteArray()));
        };

        const WebServiceReply sameHost = send(QStringLiteral("same-host"), "GET");
        QCOMPARE(sameHost.kind, WebServiceReply::Kind::Accepted);
        QCOMPARE(sameHost.document.object().value(QLatin1String("ok")), QJsonValue(true));
        QCOMPARE(base.requestsTo("/final").size(), 1);
        QCOMPARE(base.requestsTo("/final").first().header("X-Client-Token"), QByteArray("secret"));

        const WebServiceReply toContent = send(QStringLiteral("to-content"), "GET");
        QCOMPARE(toContent.kind, WebServiceReply::Kind::Accepted);
        QCOMPARE(toContent.httpStatus, 200);
        QCOMPARE(toContent.document.object().value(QLatin1String("content")), QJsonValue(true));
        QCOMPARE(base.requestsTo("/to-content").first().header("X-Client-Token"), QByteArray("secret"));
        QCOMPARE(content.requests.size(), 1);
        QVERIFY(!content.requests.first().hasHeader("X-Client-Token"));
        QCOMPARE(content.requests.first().header("User-Agent"), QByteArray("TarvolentGuide/1.0.0 build/2650"));

        // A POST answered with 302 goes on as a GET without its body.
        content.requests.clear();
        QCOMPARE(send(QStringLiteral("to-content"), "POST").kind, WebServiceReply::Kind::Accepted);
        QCOMPARE(content.requests.size(), 1);
        QCOMPARE(content.requests.first().method, QByteArray("GET"));
        QVERIFY(content.requests.first().body.isEmpty());

        const auto refused = [&](const QString &path, const QString &reason) {
            const WebServiceReply reply = send(path, "GET");
            QCOMPARE(reply.kind, WebServiceReply::Kind::Failed);
            QVERIFY2(reply.detail.startsWith(QStringLiteral("Redirect refused: ")), qPrintable(reply.detail));
            QVERIFY2(reply.detail.contains(reason), qPrintable(reply.detail));
        };
        refused(QStringLiteral("to-plain"), QStringLiteral("Only https addresses may be contacted: ")
                                                 + plain.url(QStringLiteral("files/a")).toDisplayString());
        refused(QStringLiteral("to-ftp"), QStringLiteral("ftp://127.0.0.1/x"));
        refused(QStringLiteral("loop"), QStringLiteral("too many redirects"));
        QTest::qWait(50);
        QVERIFY(plain.requests.isEmpty());
    }

    // Certificate verification stays on: a peer the client trusts answers, one it does not
    // trust fails the request before anything is sent.
    void tls()
    {
        QTemporaryDir folder;
        const TestCertificate certificate = makeTestCertificate(folder.path());
        QVERIFY2(certificate.error.isEmpty(), qPrintable(certificate.error));
        WebTestPeer peer;
        QVERIFY(peer.listenTls(certificate));
        peer.handler = [](const PeerRequest &) { return WebTestPeer::json(200, "{\"update\":{}}"); };
        QCOMPARE(peer.url().scheme(), QStringLiteral("https"));
        // A manager of its own for each attempt, so that no TLS session is reused.
        const auto post = [&peer] {
            QNetworkAccessManager manager;
            QNetworkRequest request(peer.url(QStringLiteral("api/clients/startup")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            prepareWebServiceRequest(request, 5000);
            return finished(sendWebServiceRequest(&manager, request, "POST", "{}"));
        };

        {
            const WebServiceReply untrusted = post();
            QCOMPARE(untrusted.kind, WebServiceReply::Kind::Failed);
            QCOMPARE(startupApiStateForFailure(untrusted).text, QStringLiteral("Startup API: Offline"));
            QVERIFY(peer.requests.isEmpty());
        }

        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        const WebServiceReply trusted = post();
        QCOMPARE(trusted.kind, WebServiceReply::Kind::Accepted);
        QCOMPARE(peer.requests.size(), 1);
        QCOMPARE(peer.requests.first().path, QByteArray("/api/clients/startup"));
    }

    // The identifier is made once, kept, and the settings file that holds it is the user's alone.
    void installationIdentifier()
    {
        QSettings().clear();
        QSettings().sync();
        const QString first = installationId();
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(first).hasMatch());
        QCOMPARE(installationId(), first);
        const QString file = QSettings().fileName();
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(file) & (ownerOnly | others), ownerOnly);
        {
            QSettings settings;
            settings.setValue(QStringLiteral("ui/scale"), 1.2);
        }
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        QCOMPARE(installationId(), first);

        // An edited value that is no identifier is replaced.
        QSettings().setValue(QStringLiteral("webService/installationId"), QStringLiteral("x"));
        const QString replaced = installationId();
        QVERIFY(replaced != first);
        QCOMPARE(replaced.size(), 43);
    }
};

QTEST_MAIN(TestWebService)
#include "tst_webservice.moc"
