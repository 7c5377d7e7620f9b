#pragma once
// What every request to the maker's web service shares: the base address, URL building,
// headers and timeouts, the rule for which addresses may be contacted at all, the
// installation identifier, the classification of startup replies and the colours of the
// status-bar link label.
#include <QColor>
#include <QJsonDocument>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

inline QString productName() { return QStringLiteral("TarvolentGuide"); }

// The root compiled into this build (empty unless the build sets one); when not empty it
// ends with "/".
QString builtInServiceRoot();

// TARVOLENTGUIDE_API_BASE_URL when defined, else TARVOLENTGUIDE_UPDATE_URL; blank gives
// the built-in root. Always ends with "/" before parsing; read anew on every call.
QUrl webServiceBaseUrl();
// An absolute address unchanged, a relative one resolved against webServiceBaseUrl.
QUrl resolveWebServiceUrl(const QString &text);
// webServiceBaseUrl resolved with the endpoint path.
QUrl webServiceEndpointUrl(const QString &path);

// Contacting an address is allowed over https, and over http only on the loopback.
// False with a user-readable reason otherwise (also for an empty or invalid address).
bool webServiceUrlAllowed(const QUrl &url, QString *reason = nullptr);

// User-Agent, the transfer timeout, and X-Client-Token when a token is configured and the
// request goes to the base address's origin (scheme, host and port) over an allowed scheme.
void prepareWebServiceRequest(QNetworkRequest &request, int transferTimeoutMs);
QString webServiceUserAgent();
// TARVOLENTGUIDE_CLIENT_API_KEY when defined, else CLIENT_API_KEY; trimmed.
QString clientApiToken();

// Sends through the manager when webServiceUrlAllowed; otherwise returns a reply that
// fails on the next turn of the event loop with the reason. Redirects are followed to https
// addresses on any host (never to plain http, except on the loopback origin of the request),
// and the client token goes only to the origin it was prepared for; a request that sets its
// own redirect policy keeps it.
// verb: "GET", "POST" or "DELETE".
QNetworkReply *sendWebServiceRequest(QNetworkAccessManager *manager, const QNetworkRequest &request,
                                     const QByteArray &verb, const QByteArray &body = QByteArray());
// The reason a reply was stopped by sendWebServiceRequest's redirect rule; empty otherwise.
QString refusedRedirectReason(const QNetworkReply *reply);
// What went wrong with a finished reply: the refused redirect's reason, a server that did not
// answer within the request's transfer timeout, or the network layer's text.
QString webServiceErrorText(const QNetworkReply *reply);

// A random secret made once per installation and kept in the per-user settings store under
// `key` (the store is made readable by the user only); empty, with the reason in `error`,
// when it cannot be kept.
QString perUserSecret(const QString &key, QString *error = nullptr);
// The installation identifier sent as `hardwareid`; empty when it cannot be obtained.
QString installationId(QString *error = nullptr);

// Web shares of 3D views live at api/3d-shares under the built-in root, whatever the
// environment's base addresses say; a build without a built-in root takes the base address of
// webServiceBaseUrl instead. Every share request carries the share credential and nothing
// else of ours.
QUrl webShareEndpointUrl();
// Points the share requests at another root, ahead of the built-in one. Only tests call it.
void setWebShareRootForTests(const QString &root);
// A random secret of this installation, kept like the installation identifier; empty, with
// the reason in `error`, when it cannot be kept. Never shown or logged.
QString webShareCredential(QString *error = nullptr);
// "Authorization: GuideShare <credential>", redirects not followed, the transfer timeout.
void prepareWebShareRequest(QNetworkRequest &request, const QString &credential, int transferTimeoutMs);
// A link of the share service: https on the endpoint's host, and with viewPath a path
// under "/view/".
bool webShareLinkAllowed(const QUrl &link, bool viewPath);

// Colours of the status-bar link label.
namespace startupapi {
inline QColor grey() { return QColor(170, 170, 170); }
inline QColor amber() { return QColor(230, 180, 40); }
inline QColor green() { return QColor(70, 190, 95); }
inline QColor red() { return QColor(210, 80, 70); }
} // namespace startupapi

// A finished reply of api/clients/startup, classified.
struct WebServiceReply {
    enum class Kind { Failed, InvalidJson, Rejected, Accepted };
    Kind kind = Kind::Failed;
    int httpStatus = 0;
    bool unauthorized = false;   // 401 or 403
    QString errorText;           // the network layer's text
    QString detail;              // Failed: body, or "HTTP %1\n%2", or errorText
    QString parseError;          // InvalidJson
    QJsonDocument document;      // Rejected and Accepted
};
// Reads the whole reply and schedules it for deletion.
WebServiceReply classifyWebServiceReply(QNetworkReply *reply);

// The label state of a reply that is not accepted (texts translated under "MainWindow").
struct StartupApiState {
    QString text;
    QColor color;
    QString toolTip;
};
StartupApiState startupApiStateForFailure(const WebServiceReply &reply);
