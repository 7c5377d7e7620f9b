#include "online/WebServiceClient.h"

#include "online/AppIdentity.h"
#include "online/OnlineText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonParseError>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>

#ifndef TG_WEB_SERVICE_ROOT
#define TG_WEB_SERVICE_ROOT ""
#endif

namespace {

constexpr char kRefusedRedirectProperty[] = "tgRefusedRedirect";
constexpr int kSecretBytes = 32;

QString &webShareRootOverride()
{
    static QString root;
    return root;
}

// The environment's base text before the slash rule; the built-in root when blank.
QString baseAddressText()
{
    QString text = qEnvironmentVariableIsSet("TARVOLENTGUIDE_API_BASE_URL")
                       ? qEnvironmentVariable("TARVOLENTGUIDE_API_BASE_URL")
                       : qEnvironmentVariable("TARVOLENTGUIDE_UPDATE_URL");
    text = text.trimmed();
    if (text.isEmpty())
        text = builtInServiceRoot();
    if (!text.endsWith(u'/'))
        text += u'/';
    return text;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Scheme, host and port alike: another port of the same machine is another service.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return !a.host().isEmpty() && scheme == b.scheme().toLower()
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// A redirect is followed to https anywhere, never down to plain http; http stays allowed only
// on the loopback origin the request already went to. Empty when it may be followed.
QString redirectRefusal(const QUrl &from, const QUrl &target)
{
    QString why;
    if (!webServiceUrlAllowed(target, &why))
        return windowText("Redirect refused: %1").arg(why);
    if (target.scheme().toLower() != QLatin1String("https") && !sameOrigin(from, target))
        return windowText("Redirect refused: %1")
            .arg(windowText("Only https addresses may be contacted: %1").arg(target.toDisplayString()));
    return QString();
}

QNetworkReply *issueRequest(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &verb,
                            const QByteArray &body)
{
    if (verb == "GET")
        return manager->get(request);
    if (verb == "POST")
        return manager->post(request, body);
    if (verb == "DELETE")
        return manager->deleteResource(request);
    return manager->sendCustomRequest(request, verb, body);
}

QNetworkAccessManager::Operation operationOf(const QByteArray &verb)
{
    if (verb == "GET")
        return QNetworkAccessManager::GetOperation;
    if (verb == "POST")
        return QNetworkAccessManager::PostOperation;
    if (verb == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    return QNetworkAccessManager::CustomOperation;
}

// Fails like a transport error once the event loop runs, so that callers handle a refused
// address on the same path as an unreachable one.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest &request, const QString &reason, QObject *parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);  // opening clears the error text
        setError(QNetworkReply::ProtocolUnknownError, reason);
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            Q_EMIT errorOccurred(error());
            Q_EMIT finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// The network layer follows a redirect with every header of the first request, the client
// token included, to whatever host it names. This reply follows redirects itself, one request
// per hop: each target is checked, and the token goes only to the origin it was meant for.
// Callers see one reply with the final hop's status, headers, data and progress.
class RedirectingReply : public QNetworkReply {
public:
    RedirectingReply(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &verb,
                     const QByteArray &body)
        : QNetworkReply(manager), m_manager(manager), m_verb(verb), m_body(body),
          m_token(request.rawHeader("X-Client-Token")), m_tokenOrigin(request.url()),
          m_redirectsLeft(request.maximumRedirectsAllowed())
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operationOf(verb));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        send(request);
    }
    ~RedirectingReply() override { releaseHop(); }

    // The hop's abort finishes this reply through the hop's finished signal, as Qt's own
    // replies finish inside abort().
    void abort() override
    {
        if (m_hop && !isFinished())
            m_hop->abort();
    }
    void close() override
    {
        abort();
        QNetworkReply::close();
    }
    qint64 bytesAvailable() const override
    {
        return QNetworkReply::bytesAvailable() + (readableHop() ? m_hop->bytesAvailable() : 0);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!readableHop())
            return isFinished() ? -1 : 0;
        return m_hop->read(data, maxSize);
    }

private:
    bool readableHop() const { return m_hop && !m_hopRedirects && m_hop->isReadable(); }

    void send(const QNetworkRequest &request)
    {
        m_hopRequest = request;
        m_hopRedirects = false;
        QNetworkRequest manual(request);
        manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *hop = issueRequest(m_manager, manual, m_verb, m_body);
        m_hop = hop;
        QObject::connect(hop, &QNetworkReply::metaDataChanged, this, [this, hop] {
            m_hopRedirects = hop->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
            if (m_hopRedirects)
                return;
            takeMetaData(hop);
            Q_EMIT metaDataChanged();
        });
        QObject::connect(hop, &QNetworkReply::readyRead, this, [this] {
            if (!m_hopRedirects)
                Q_EMIT readyRead();
        });
        QObject::connect(hop, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (!m_hopRedirects)
                Q_EMIT downloadProgress(received, total);
        });
        QObject::connect(hop, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
        QObject::connect(hop, &QNetworkReply::requestSent, this, &QNetworkReply::requestSent);
        QObject::connect(hop, &QNetworkReply::encrypted, this, &QNetworkReply::encrypted);
        QObject::connect(hop, &QNetworkReply::finished, this, [this, hop] { hopFinished(hop); });
    }

    void takeMetaData(QNetworkReply *hop)
    {
        for (int attribute = 0; attribute < QNetworkRequest::User; ++attribute) {
            const QVariant value = hop->attribute(QNetworkRequest::Attribute(attribute));
            if (value.isValid())
                setAttribute(QNetworkRequest::Attribute(attribute), value);
        }
        for (const QNetworkReply::RawHeaderPair &header : hop->rawHeaderPairs())
            setRawHeader(header.first, header.second);
    }

    void hopFinished(QNetworkReply *hop)
    {
        if (m_hopRedirects && hop->error() == QNetworkReply::NoError) {
            const QUrl target =
                hop->url().resolved(hop->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            const QString refusal = redirectRefusal(hop->url(), target);
            if (!refusal.isEmpty() || m_redirectsLeft <= 0) {
                takeMetaData(hop);
                const bool tooMany = refusal.isEmpty();
                const QString why = tooMany ? windowText("Redirect refused: too many redirects.") : refusal;
                setProperty(kRefusedRedirectProperty, why);
                finish(hop, tooMany ? QNetworkReply::TooManyRedirectsError : QNetworkReply::InsecureRedirectError,
                       why);
                return;
            }
            follow(hop, target);
            return;
        }
        takeMetaData(hop);
        finish(hop, hop->error(), hop->errorString());
    }

    void follow(QNetworkReply *hop, const QUrl &target)
    {
        --m_redirectsLeft;
        const int status = hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QNetworkRequest next(m_hopRequest);
        next.setUrl(target);
        // As browsers and the network layer do: 303 always, and 301 and 302 after a POST, go
        // on as a GET without the body.
        if ((status == 303 && m_verb != "HEAD") || ((status == 301 || status == 302) && m_verb == "POST")) {
            m_verb = "GET";
            m_body.clear();
            next.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
            next.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        }
        const bool tokenHere = !m_token.isEmpty() && sameOrigin(target, m_tokenOrigin);
        next.setRawHeader("X-Client-Token", tokenHere ? m_token : QByteArray());
        releaseHop();
        Q_EMIT redirected(target);
        send(next);
    }

    void finish(QNetworkReply *hop, QNetworkReply::NetworkError code, const QString &text)
    {
        setUrl(hop->url());
        if (code != QNetworkReply::NoError)
            setError(code, text);
        // An aborted hop is closed and has nothing left to read; so is this reply.
        if (!hop->isOpen())
            QNetworkReply::close();
        setFinished(true);
        if (code != QNetworkReply::NoError)
            Q_EMIT errorOccurred(code);
        Q_EMIT finished();
    }

    // Later, not now: the manager deletes its replies, hops included, when it goes, and this
    // may run inside that.
    void releaseHop()
    {
        if (!m_hop)
            return;
        QObject::disconnect(m_hop, nullptr, this, nullptr);
        m_hop->deleteLater();
        m_hop.clear();
    }

    QNetworkAccessManager *m_manager;
    QByteArray m_verb;
    QByteArray m_body;
    const QByteArray m_token;
    const QUrl m_tokenOrigin;
    int m_redirectsLeft;
    QNetworkRequest m_hopRequest;
    QPointer<QNetworkReply> m_hop;
    bool m_hopRedirects = false;
};

bool usableSecret(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{16,}$"));
    return form.match(value).hasMatch();
}

// The settings file holds the secrets, so only its owner may read it. The file is made
// (and restricted) before a secret is first written into it.
bool restrictSettingsFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    file.close();
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString builtInServiceRoot()
{
    QString root = QStringLiteral(TG_WEB_SERVICE_ROOT).trimmed();
    if (!root.isEmpty() && !root.endsWith(u'/'))
        root += u'/';
    return root;
}

QUrl webServiceBaseUrl()
{
    return QUrl(baseAddressText(), QUrl::TolerantMode);
}

QUrl resolveWebServiceUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (url.isRelative())
        return webServiceBaseUrl().resolved(url);
    return url;
}

QUrl webServiceEndpointUrl(const QString &path)
{
    return webServiceBaseUrl().resolved(QUrl(path));
}

bool webServiceUrlAllowed(const QUrl &url, QString *reason)
{
    QString why;
    const QString scheme = url.scheme().toLower();
    if (url.isEmpty() || url.isRelative() || url.host().isEmpty())
        why = windowText("No web service address is configured.");
    else if (!url.isValid())
        why = windowText("The web service address is not valid: %1").arg(url.toString());
    else if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        why = windowText("Only https addresses may be contacted: %1").arg(url.toDisplayString());
    if (reason)
        *reason = why;
    return why.isEmpty();
}

QString webServiceUserAgent()
{
    return QStringLiteral("%1/%2 build/%3").arg(productName(), applicationVersionText()).arg(kBuildNumber);
}

QString clientApiToken()
{
    const QString token = qEnvironmentVariableIsSet("TARVOLENTGUIDE_CLIENT_API_KEY")
                              ? qEnvironmentVariable("TARVOLENTGUIDE_CLIENT_API_KEY")
                              : qEnvironmentVariable("CLIENT_API_KEY");
    return token.trimmed();
}

void prepareWebServiceRequest(QNetworkRequest &request, int transferTimeoutMs)
{
    request.setRawHeader("User-Agent", webServiceUserAgent().toUtf8());
    const QString token = clientApiToken();
    const QUrl target = request.url();
    if (!token.isEmpty() && sameOrigin(target, webServiceBaseUrl()) && webServiceUrlAllowed(target))
        request.setRawHeader("X-Client-Token", token.toUtf8());
    else
        request.setRawHeader("X-Client-Token", QByteArray());
    request.setTransferTimeout(transferTimeoutMs);
}

QNetworkReply *sendWebServiceRequest(QNetworkAccessManager *manager, const QNetworkRequest &request,
                                     const QByteArray &verb, const QByteArray &body)
{
    QString reason;
    if (!webServiceUrlAllowed(request.url(), &reason))
        return new RefusedReply(request, reason, manager);
    if (request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
        return issueRequest(manager, request, verb, body);
    return new RedirectingReply(manager, request, verb, body);
}

QString refusedRedirectReason(const QNetworkReply *reply)
{
    return reply ? reply->property(kRefusedRedirectProperty).toString() : QString();
}

QString perUserSecret(const QString &key, QString *error)
{
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    QSettings settings;
    const QString stored = settings.value(key).toString().trimmed();
    if (usableSecret(stored)) {
        restrictSettingsFile(settings.fileName());
        return stored;
    }
    const QString unwritable = QStringLiteral("the settings store %1 cannot be written")
                                   .arg(QDir::toNativeSeparators(settings.fileName()));
    if (!restrictSettingsFile(settings.fileName())) {
        if (error)
            *error = unwritable;
        return QString();
    }
    QByteArray bytes(kSecretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const QString secret = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    settings.setValue(key, secret);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = unwritable;
        return QString();
    }
    restrictSettingsFile(settings.fileName());
    return secret;
}

QString installationId(QString *error)
{
    return perUserSecret(QStringLiteral("webService/installationId"), error);
}

QUrl webShareEndpointUrl()
{
    const QUrl endpoint(QStringLiteral("api/3d-shares"));
    QString root = webShareRootOverride().trimmed();
    if (root.isEmpty())
        root = builtInServiceRoot();
    else if (!root.endsWith(u'/'))
        root += u'/';
    // A build that names no service of its own would leave the share without any address;
    // it then goes where the startup report and the updates go.
    if (root.isEmpty())
        return webServiceBaseUrl().resolved(endpoint);
    return QUrl(root, QUrl::TolerantMode).resolved(endpoint);
}

void setWebShareRootForTests(const QString &root)
{
    webShareRootOverride() = root;
}

QString webShareCredential(QString *error)
{
    return perUserSecret(QStringLiteral("webShare/credential"), error);
}

void prepareWebShareRequest(QNetworkRequest &request, const QString &credential, int transferTimeoutMs)
{
    request.setRawHeader("Authorization", "GuideShare " + credential.toLatin1());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
}

bool webShareLinkAllowed(const QUrl &link, bool viewPath)
{
    const QString host = webShareEndpointUrl().host(QUrl::FullyDecoded);
    return link.isValid() && link.scheme() == QLatin1String("https") && !host.isEmpty()
           && link.host(QUrl::FullyDecoded) == host
           && (!viewPath || link.path(QUrl::FullyDecoded).startsWith(QLatin1String("/view/")));
}

QString webServiceErrorText(const QNetworkReply *reply)
{
    const QString refused = refusedRedirectReason(reply);
    if (!refused.isEmpty())
        return refused;
    // The transfer timeout ends a reply the way a cancel does; nothing else cancels these.
    const int timeoutMs = reply->request().transferTimeout();
    if ((reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        && timeoutMs > 0)
        return windowText("The server did not answer within %1 s.").arg(timeoutMs / 1000.0);
    return reply->errorString();
}

WebServiceReply classifyWebServiceReply(QNetworkReply *reply)
{
    WebServiceReply result;
    // An aborted reply is closed and has nothing to read.
    const QByteArray body = reply->isReadable() ? reply->readAll() : QByteArray();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.errorText = webServiceErrorText(reply);
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();

    result.unauthorized = result.httpStatus == 401 || result.httpStatus == 403;
    if (error != QNetworkReply::NoError) {
        result.kind = WebServiceReply::Kind::Failed;
        const QString trimmed = QString::fromUtf8(body).trimmed();
        result.detail = trimmed.isEmpty() ? result.errorText
                                          : QStringLiteral("HTTP %1\n%2").arg(result.httpStatus).arg(trimmed);
        return result;
    }
    QJsonParseError parseError;
    result.document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || result.document.isNull()) {
        result.kind = WebServiceReply::Kind::InvalidJson;
        result.parseError = parseError.errorString();
        result.document = QJsonDocument();
        return result;
    }
    result.kind = result.httpStatus >= 400 ? WebServiceReply::Kind::Rejected : WebServiceReply::Kind::Accepted;
    return result;
}

StartupApiState startupApiStateForFailure(const WebServiceReply &reply)
{
    switch (reply.kind) {
    case WebServiceReply::Kind::Failed:
        return {reply.unauthorized ? windowText("Startup API: Unauthorized") : windowText("Startup API: Offline"),
                startupapi::red(), reply.detail};
    case WebServiceReply::Kind::InvalidJson:
        return {windowText("Startup API: Invalid JSON"), startupapi::red(), reply.parseError};
    case WebServiceReply::Kind::Rejected:
        return {reply.unauthorized ? windowText("Startup API: Unauthorized") : windowText("Startup API: Rejected"),
                startupapi::red(), QString::fromUtf8(reply.document.toJson(QJsonDocument::Indented))};
    case WebServiceReply::Kind::Accepted:
        break;
    }
    return {};
}
