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
    const QUrl base = webServiceBaseUrl();
    const bool toBaseHost = !target.host().isEmpty()
                            && target.host().compare(base.host(), Qt::CaseInsensitive) == 0;
    if (!token.isEmpty() && toBaseHost && webServiceUrlAllowed(target))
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

    QNetworkRequest sent(request);
    if (!sent.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid())
        sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = manager->get(sent);
    else if (verb == "POST")
        reply = manager->post(sent, body);
    else if (verb == "DELETE")
        reply = manager->deleteResource(sent);
    else
        reply = manager->sendCustomRequest(sent, verb, body);

    const bool carriesToken = !sent.rawHeader("X-Client-Token").isEmpty();
    const QString originHost = sent.url().host();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, carriesToken, originHost](const QUrl &target) {
        QString why;
        if (!webServiceUrlAllowed(target, &why)) {
            why = windowText("Redirect refused: %1").arg(why);
        } else if (carriesToken && target.host().compare(originHost, Qt::CaseInsensitive) != 0) {
            why = windowText("Redirect to another host refused: %1").arg(target.host());
        }
        if (why.isEmpty()) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        reply->setProperty(kRefusedRedirectProperty, why);
        reply->abort();
    });
    return reply;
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
    QString root = webShareRootOverride().trimmed();
    if (root.isEmpty())
        root = builtInServiceRoot();
    else if (!root.endsWith(u'/'))
        root += u'/';
    return QUrl(root, QUrl::TolerantMode).resolved(QUrl(QStringLiteral("api/3d-shares")));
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
