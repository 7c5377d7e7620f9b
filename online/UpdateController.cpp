// The controller's state, the startup report, the update history and the hand-over of a
// verified file to the updater.
#include "online/UpdateController.h"

#include "online/OnlineText.h"
#include "online/StartupReport.h"
#include "online/UpdateHistory.h"
#include "online/UpdatePlan.h"
#include "online/UpdateStyle.h"
#include "online/Updater.h"
#include "online/WebServiceClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace {

const QString kAutoUpdateKey = QStringLiteral("updates/autoUpdate");
// Beyond the report's own transfer timeout, which normally ends the wait first.
constexpr int kHistoryWaitSlackMs = 500;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The texts of one of the two ways through the updater.
struct UpdaterWayTexts {
    QString missingFile;
    QString refused;
    QString refusedStatus;
    QString prepareFailed;
    QString startFailed;
    QString label;
    QString toolTip;  // %1 the downloaded file, %2 the target
    QString status;
};

} // namespace

UpdateController::UpdateController(Host hostCallbacks, QObject *parent)
    : QObject(parent), host(std::move(hostCallbacks))
{
    autoUpdateEnabled = QSettings().value(kAutoUpdateKey, true).toBool();
    applicationExecutable = QCoreApplication::applicationFilePath();
    updaterExecutable = applicationExecutable;
    applicationPid = QCoreApplication::applicationPid();
    showWarning = showUpdateWarning;
    startDetachedProcess = [](const QString &program, const QStringList &arguments, const QString &folder) {
        return QProcess::startDetached(program, arguments, folder);
    };
    installationIdProvider = [] { return installationId(); };
}

UpdateController::~UpdateController() = default;

QNetworkAccessManager *UpdateController::networkManager()
{
    if (!updateNetworkManager)
        updateNetworkManager = new QNetworkAccessManager(this);
    return updateNetworkManager;
}

void UpdateController::setStatus(const QString &text, const QColor &color, const QString &toolTip)
{
    if (host.setStartupApiStatus)
        host.setStartupApiStatus(text, color, toolTip);
}

void UpdateController::showMessage(const QString &text, int timeoutMs)
{
    if (host.showStatusMessage)
        host.showStatusMessage(text, timeoutMs);
}

void UpdateController::warn(const QString &text)
{
    if (showWarning)
        showWarning(host.window, text);
}

void UpdateController::setAutoUpdateEnabled(bool enabled)
{
    autoUpdateEnabled = enabled;
    QSettings().setValue(kAutoUpdateKey, enabled);
    showMessage(enabled ? windowText("Startup update check enabled.") : windowText("Startup update check disabled."),
                2500);
}

void UpdateController::postStartupClientInfo()
{
    networkManager();
    const QUrl url = webServiceEndpointUrl(startupEndpointPath());
    setStatus(windowText("Startup API: Connecting"), startupapi::amber(), url.toString());
    showMessage(windowText("Connecting to update server..."), 3000);
    auto *watcher = new QFutureWatcher<QJsonObject>(this);
    QObject::connect(watcher, &QFutureWatcher<QJsonObject>::finished, this, [this, watcher] {
        const QJsonObject payload = watcher->result();
        watcher->deleteLater();
        sendStartupClientInfo(payload);
    });
    watcher->setFuture(QtConcurrent::run(&buildStartupClientInfo));
}

void UpdateController::sendStartupClientInfo(const QJsonObject &payload)
{
    QNetworkRequest request(webServiceEndpointUrl(startupEndpointPath()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    prepareWebServiceRequest(request, startupTransferTimeoutMs);
    QNetworkReply *reply = sendWebServiceRequest(networkManager(), request, "POST",
                                                 QJsonDocument(payload).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] { handleStartupClientInfoReply(reply); });
}

void UpdateController::handleStartupClientInfoReply(QNetworkReply *reply)
{
    const WebServiceReply result = classifyWebServiceReply(reply);
    switch (result.kind) {
    case WebServiceReply::Kind::Failed:
        qWarning().noquote() << "Startup client info request failed:" << result.errorText;
        break;
    case WebServiceReply::Kind::InvalidJson:
        qWarning().noquote() << "Startup client info response was not valid JSON:" << result.parseError;
        break;
    case WebServiceReply::Kind::Rejected:
        break;
    case WebServiceReply::Kind::Accepted: {
        lastStartupResponse = result.document;
        hasStartupResponse = true;
        const StartupReplyOutcome outcome = startupReplyOutcome(result.document, autoUpdateEnabled);
        setStatus(outcome.state.text, outcome.state.color, outcome.state.toolTip);
        if (outcome.offered) {
            const UpdateInfo update = outcome.update;
            QTimer::singleShot(0, this, [this, update] { handleStartupUpdate(update); });
        }
        qDebug().noquote() << "Startup client info response:"
                           << QString::fromUtf8(result.document.toJson(QJsonDocument::Compact));
        return;
    }
    }
    const StartupApiState state = startupApiStateForFailure(result);
    setStatus(state.text, state.color, state.toolTip);
}

void UpdateController::reportUpdateHistory(const QString &status, const QString &fromBuild, const QString &toBuild,
                                           const QUrl &downloadUrl, qint64 downloadedBytes, qint64 totalBytes,
                                           const QString &errorMessage)
{
    networkManager();
    const QString id = installationIdProvider ? installationIdProvider().trimmed() : QString();
    if (id.isEmpty())
        return;
    const QJsonObject event =
        updateHistoryEvent(id, status, fromBuild, toBuild, downloadUrl, downloadedBytes, totalBytes, errorMessage);
    QNetworkRequest request(webServiceEndpointUrl(updateHistoryEndpointPath()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    prepareWebServiceRequest(request, historyTransferTimeoutMs);
    // Sent at once, events close together reached the service in any order (a failure before
    // the progress that led to it); one at a time they keep the order they happened in.
    historyQueue.push_back({request, QJsonDocument(event).toJson(QJsonDocument::Compact), status});
    if (!historyReplyInFlight)
        sendNextHistoryEvent();
}

void UpdateController::sendNextHistoryEvent()
{
    if (historyQueue.empty()) {
        const std::vector<std::function<void()>> waiting = std::exchange(historyWaiters, {});
        for (const std::function<void()> &then : waiting)
            then();
        return;
    }
    const QueuedHistoryEvent next = historyQueue.front();
    historyQueue.pop_front();
    QNetworkReply *reply = sendWebServiceRequest(networkManager(), next.request, "POST", next.body);
    historyReplyInFlight = reply;
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply->error() != QNetworkReply::NoError)
            qWarning().noquote() << "Update history report failed:" << webServiceErrorText(reply);
        reply->deleteLater();
        historyReplyInFlight = nullptr;
        sendNextHistoryEvent();
    });
}

void UpdateController::afterHistoryReports(std::function<void()> then)
{
    if (!historyReplyInFlight && historyQueue.empty()) {
        then();
        return;
    }
    // Whichever comes first, the last answer or the bound, runs it; the other finds it done.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    historyWaiters.push_back([pending] {
        if (const std::function<void()> run = std::exchange(*pending, nullptr))
            run();
    });
    // One report's timeout however many wait: a service that takes events and never answers
    // would otherwise hold the installation back by a timeout per event.
    QTimer::singleShot(historyTransferTimeoutMs + kHistoryWaitSlackMs, this, [this, pending] {
        const std::function<void()> run = std::exchange(*pending, nullptr);
        if (!run)
            return;
        if (!historyQueue.empty()) {
            QStringList statuses;
            for (const QueuedHistoryEvent &event : historyQueue)
                statuses.append(event.status);
            qWarning().noquote() << QStringLiteral("Update history: %1 %2 dropped before the quit: %3")
                                        .arg(statuses.size())
                                        .arg(statuses.size() == 1 ? QStringLiteral("event") : QStringLiteral("events"))
                                        .arg(statuses.join(QStringLiteral(", ")));
            historyQueue.clear();
        }
        run();
    });
}

bool UpdateController::startUpdaterScript(const QString &planPath, bool elevated)
{
    if (elevated && elevatedUpdaterCommand(updaterExecutable, planPath).isEmpty())
        return false;
    return startDetachedProcess
           && startDetachedProcess(updaterExecutable, {updaterOption(), planPath}, QFileInfo(planPath).absolutePath());
}

namespace {

// The shared sequence of the package and the executable way; `writePlan` writes the plan
// (elevated when the application folder is not writable) and returns its path.
bool applyThroughUpdater(UpdateController &controller, const UpdaterWayTexts &texts, const QString &filePath,
                         const QString &fromBuild, const QString &toBuild, const QUrl &url, bool mandatory,
                         bool requireZip,
                         const std::function<bool(bool elevated, QString *planPath, QString *error)> &writePlan)
{
    const QFileInfo file(filePath);
    if (!file.isFile() || file.size() <= 0) {
        controller.reportUpdateHistory(QStringLiteral("install_failed"), fromBuild, toBuild, url, -1, -1,
                                       texts.missingFile);
        controller.warn(texts.missingFile);
        return false;
    }
    const qint64 size = file.size();
    // A download that is not installed now is of no further use: the next attempt downloads
    // anew. Only files of the update work folder are ours to remove.
    const auto dropDownload = [&file] {
        const QString work = updateWorkDirectory();
        if (!work.isEmpty() && file.absolutePath() == work)
            QFile::remove(file.absoluteFilePath());
    };
    const auto failed = [&](const QString &message, const QString &warning) {
        controller.reportUpdateHistory(QStringLiteral("install_failed"), fromBuild, toBuild, url, size, size, message);
        dropDownload();
        controller.warn(warning);
        return false;
    };
    if (requireZip && file.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral("Package updates must be ZIP files."),
                      QStringLiteral("Package updates must be ZIP files."));
    if (!QFileInfo(controller.applicationExecutable).isFile())
        return failed(QStringLiteral("Current executable path could not be found."),
                      QStringLiteral("Current executable path could not be found."));
    if (mandatory) {
        if (controller.host.saveOrDiscardBeforeUpdate)
            controller.host.saveOrDiscardBeforeUpdate();
    } else if (controller.host.maybeSaveBeforeClose && !controller.host.maybeSaveBeforeClose()) {
        controller.reportUpdateHistory(QStringLiteral("skipped"), fromBuild, toBuild, url, size, size, texts.refused);
        dropDownload();
        controller.showMessage(texts.refusedStatus, 5000);
        return false;
    }
    const bool elevated = !isDirectoryWritable(QFileInfo(controller.applicationExecutable).absolutePath());
    QString planPath;
    QString error;
    if (!writePlan(elevated, &planPath, &error))
        return failed(error, texts.prepareFailed.arg(error));
    controller.reportUpdateHistory(QStringLiteral("install_started"), fromBuild, toBuild, url, size, size, QString());
    if (!controller.startUpdaterScript(planPath, elevated)) {
        QFile::remove(planPath);
        return failed(texts.startFailed, texts.startFailed);
    }
    controller.setStatus(texts.label, startupapi::green(),
                         texts.toolTip.arg(native(filePath),
                                           native(requireZip ? QFileInfo(controller.applicationExecutable).absolutePath()
                                                             : controller.applicationExecutable)));
    controller.showMessage(texts.status, 5000);
    // The updater waits for this process to end; "install_started" has to reach the
    // service first.
    controller.afterHistoryReports([&controller] {
        if (controller.host.quitForUpdate)
            controller.host.quitForUpdate();
    });
    return true;
}

} // namespace

bool UpdateController::applyPackageUpdate(const QString &packagePath, const QString &fromBuild,
                                          const QString &toBuild, const QUrl &url, bool mandatory,
                                          const QString &sha256)
{
    const UpdaterWayTexts texts{
        QStringLiteral("Downloaded package file is missing."),
        QStringLiteral("Package update apply canceled because the application was not closed."),
        QStringLiteral("Package update apply canceled."),
        QStringLiteral("Could not prepare the package updater:\n%1"),
        QStringLiteral("Package updater process could not be started."),
        windowText("Startup API: Applying Package"),
        QStringLiteral("Replacing application folder after exit.\nPackage: %1\nTarget: %2"),
        QStringLiteral("Applying package update. The application will restart automatically."),
    };
    return applyThroughUpdater(*this, texts, packagePath, fromBuild, toBuild, url, mandatory, true,
                               [&](bool elevated, QString *planPath, QString *error) {
                                   return writePackageUpdatePlan(packagePath, applicationExecutable, toBuild,
                                                                 applicationPid, sha256, elevated, planPath, error);
                               });
}

bool UpdateController::applyExecutableUpdate(const QString &exePath, const QString &fromBuild, const QString &toBuild,
                                             const QUrl &url, bool mandatory, const QString &sha256)
{
    const UpdaterWayTexts texts{
        QStringLiteral("Downloaded update file is missing."),
        QStringLiteral("Update apply canceled because the application was not closed."),
        QStringLiteral("Update apply canceled."),
        QStringLiteral("Could not prepare the updater:\n%1"),
        QStringLiteral("Updater process could not be started."),
        windowText("Startup API: Applying Update"),
        QStringLiteral("Replacing current executable after exit.\nSource: %1\nTarget: %2"),
        QStringLiteral("Applying update. The application will restart automatically."),
    };
    return applyThroughUpdater(*this, texts, exePath, fromBuild, toBuild, url, mandatory, false,
                               [&](bool elevated, QString *planPath, QString *error) {
                                   return writeExecutableUpdatePlan(exePath, applicationExecutable, applicationPid,
                                                                    sha256, elevated, planPath, error);
                               });
}

void UpdateController::tellFailedInstallation()
{
    FailedUpdateNote note;
    if (!takeFailedUpdateNote(existingUpdateWorkDirectory(), &note))
        return;
    const QString build = note.build.isEmpty() || note.build == QLatin1String("Unknown")
                              ? QStringLiteral("The update could not be installed:")
                              : QStringLiteral("The update to build %1 could not be installed:").arg(note.build);
    const QString reason = note.reason.isEmpty() ? QStringLiteral("The reason is in the installation log.") : note.reason;
    // The old build runs, but not in the folder it had: what is named here may be loaded beside
    // it. A long list is left to the log, which names every path.
    constexpr qsizetype shownPaths = 10;
    QString leftBehind;
    if (!note.leftBehind.isEmpty()) {
        leftBehind = QStringLiteral("\n\nFiles of the failed update that could not be removed from the program folder:\n")
                     + note.leftBehind.mid(0, shownPaths).join(u'\n');
        if (note.leftBehind.size() > shownPaths)
            leftBehind += QStringLiteral("\nand %1 more, named in the installation log").arg(note.leftBehind.size() - shownPaths);
    }
    warn(QStringLiteral("%1\n%2\n\nBuild %3 was kept.%4\n\nInstallation log:\n%5")
             .arg(build, reason, effectiveBuildNumber(), leftBehind, native(note.logPath)));
}

void UpdateController::refuseInstallerUpdate(const QString &filePath, const QString &fromBuild,
                                             const QString &toBuild, const QUrl &url, qint64 size)
{
    reportUpdateHistory(QStringLiteral("install_failed"), fromBuild, toBuild, url, size, size,
                        QStringLiteral("Installer updates cannot be run on this platform."));
    warn(QStringLiteral("Update was downloaded, but installers cannot be run on this platform:\n%1")
             .arg(native(filePath)));
}
