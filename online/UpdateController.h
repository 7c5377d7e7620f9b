#pragma once
// The window's link to the maker's web service: the startup report, the startup update
// check setting, the update prompt, the download with its verification, the hand-over to
// the updater, the update history and the Update dialog. It lives as long as the window
// that owns it and reaches the window only through its Host callbacks.
#include "online/UpdateInfo.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QByteArray>
#include <QNetworkRequest>

#include <deque>
#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

class UpdateController : public QObject {
public:
    struct Host {
        QWidget *window = nullptr;  // parent of every dialog
        std::function<void(const QString &text, const QColor &color, const QString &toolTip)> setStartupApiStatus;
        std::function<void(const QString &text, int timeoutMs)> showStatusMessage;
        // Before an optional update quits: true to go on (saved, discarded or nothing to save).
        std::function<bool()> maybeSaveBeforeClose;
        // Before a mandatory update quits: Save or Discard, never Cancel.
        std::function<void()> saveOrDiscardBeforeUpdate;
        // Marks the quit as the update's (no further question) and queues it.
        std::function<void()> quitForUpdate;
    };

    UpdateController(Host host, QObject *parent);
    ~UpdateController() override;

    // Created on first use, with this object as parent.
    QNetworkAccessManager *networkManager();
    QNetworkAccessManager *updateNetworkManager = nullptr;
    QJsonDocument lastStartupResponse;
    bool hasStartupResponse = false;
    // The startup update check setting (updates/autoUpdate, default true).
    bool autoUpdateEnabled = true;
    void setAutoUpdateEnabled(bool enabled);

    // Startup report.
    void postStartupClientInfo();
    void sendStartupClientInfo(const QJsonObject &payload);
    void handleStartupClientInfoReply(QNetworkReply *reply);

    // Prompt and download.
    void handleStartupUpdate(const UpdateInfo &update);
    void promptForUpdate(const UpdateInfo &update);
    // Returns once the request is sent; one download at a time.
    void downloadAndApplyUpdate(const QUrl &url, const QString &currentBuild, const QString &serverBuild,
                                const QString &sha256, const QString &updateKind, const QString &installerArgs,
                                bool mandatory);
    bool downloadInProgress = false;

    // Installation of a verified file. sha256 is the expected checksum, which the updater
    // checks again before it replaces anything.
    bool applyPackageUpdate(const QString &packagePath, const QString &fromBuild, const QString &toBuild,
                            const QUrl &url, bool mandatory, const QString &sha256);
    bool applyExecutableUpdate(const QString &exePath, const QString &fromBuild, const QString &toBuild,
                               const QUrl &url, bool mandatory, const QString &sha256);
    // Installers are not run on this platform; reported as a failed installation.
    void refuseInstallerUpdate(const QString &filePath, const QString &fromBuild, const QString &toBuild,
                               const QUrl &url, qint64 size);
    // Starts this program's updater mode with the plan; elevated goes through pkexec.
    bool startUpdaterScript(const QString &planPath, bool elevated);

    // Fire-and-forget; nothing is sent without an installation identifier. Events go out one
    // at a time in the order they happened, each once the one before has its answer or failed.
    void reportUpdateHistory(const QString &status, const QString &fromBuild, const QString &toBuild,
                             const QUrl &downloadUrl, qint64 downloadedBytes, qint64 totalBytes,
                             const QString &errorMessage);
    // Runs `then` once every history report still queued or in flight has its answer (at once
    // when there is none), so that a quit does not cut the last report short; but after one
    // report's transfer timeout at the latest, dropping the events still queued with a line
    // in the log.
    void afterHistoryReports(std::function<void()> then);
    QNetworkReply *historyReplyInFlight = nullptr;
    struct QueuedHistoryEvent {
        QNetworkRequest request;
        QByteArray body;
        QString status;
    };
    std::deque<QueuedHistoryEvent> historyQueue;

    // At the start after an installation that failed (the updater's note in the work
    // folder): which build was kept, why, and where the log is; told once.
    void tellFailedInstallation();

    // Help > Update.
    void showUpdateDialog();

    // Transfer timeouts in milliseconds.
    int startupTransferTimeoutMs = 3000;
    int checkTransferTimeoutMs = 8000;
    int downloadTransferTimeoutMs = 120000;
    int historyTransferTimeoutMs = 3000;
    // The executable to replace and restart, the updater to start, and the process the
    // updater waits for; the running program unless a test points them elsewhere.
    QString applicationExecutable;
    QString updaterExecutable;
    qint64 applicationPid = 0;
    // Seams; the defaults show the real warning box, start the real process and read the
    // real installation identifier.
    std::function<void(QWidget *parent, const QString &text)> showWarning;
    std::function<bool(const QString &program, const QStringList &arguments, const QString &folder)>
        startDetachedProcess;
    std::function<QString()> installationIdProvider;

    Host host;
    std::vector<std::function<void()>> historyWaiters;
    void sendNextHistoryEvent();
    // Through the host; nothing happens where the host has no callback.
    void setStatus(const QString &text, const QColor &color, const QString &toolTip);
    void showMessage(const QString &text, int timeoutMs);
    void warn(const QString &text);
};
