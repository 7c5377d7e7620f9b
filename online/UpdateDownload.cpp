// The update prompt, the download with its progress window, and the checksum test before
// the verified file goes to the installation.
#include "online/UpdateDownload.h"

#include "online/OnlineText.h"
#include "online/StartupReport.h"
#include "online/UpdateController.h"
#include "online/UpdatePlan.h"
#include "online/UpdateStyle.h"
#include "online/WebServiceClient.h"
#include "project/PackageFiles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

QString sanitizeFileName(const QString &text, const QString &fallback)
{
    const QString name = sanitizedFileName(text);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fallback;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return fallback;
    }
    return name;
}

QString updateDownloadFileName(const QUrl &url, const QString &serverBuild, const QString &updateKind)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = sanitizeFileName(path.mid(path.lastIndexOf(u'/') + 1).trimmed(), QString());
    if (!name.isEmpty())
        return name;
    const QString build = sanitizeFileName(serverBuild.trimmed().isEmpty() ? QStringLiteral("latest") : serverBuild,
                                           QStringLiteral("latest"));
    const bool package = updateKind.trimmed().compare(QLatin1String("package"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("TarvolentGuide-%1-%2-%3.%4")
        .arg(build, reportedPlatform(), reportedArch(), package ? QStringLiteral("zip") : QStringLiteral("exe"));
}

QString formatByteSize(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10.0 ? 2 : 1).arg(QLatin1String(units[unit]));
}

bool shouldReportDownloadPercent(int percent, int lastReported)
{
    // The network layer reports the last byte more than once; 100 % is sent once.
    if (lastReported == 100)
        return false;
    return lastReported < 0 || percent == 100 || percent >= lastReported + 5;
}

bool isExecutableUpdateSuffix(const QString &suffix, const QString &applicationExecutable)
{
    const QString lower = suffix.toLower();
    return lower == QLatin1String("exe") || lower == QFileInfo(applicationExecutable).suffix().toLower();
}

namespace {

// A mandatory download cannot be dismissed, not even with Escape.
class UpdateProgressDialog : public QDialog {
public:
    UpdateProgressDialog(QWidget *parent, bool dismissible) : QDialog(parent), m_dismissible(dismissible) {}
    void reject() override
    {
        if (m_dismissible)
            QDialog::reject();
    }

private:
    bool m_dismissible;
};

// What the progress and the finished handler of one download share.
struct UpdateDownloadSession {
    UpdateController *controller = nullptr;
    QNetworkReply *reply = nullptr;
    QFile *partialFile = nullptr;  // child of the reply
    QPointer<QDialog> dialog;
    QPointer<QLabel> label;
    QPointer<QProgressBar> bar;
    QString finalPath;
    QString partialPath;
    QString currentBuild;
    QString serverBuild;
    QString sha256;
    QString updateKind;
    QString installerArgs;
    bool mandatory = false;
    QUrl url;
    std::shared_ptr<int> lastReportedPercent = std::make_shared<int>(-1);
    bool cancelledByUser = false;
};

void handleUpdateDownloadProgress(UpdateDownloadSession &session, qint64 received, qint64 total)
{
    if (!session.label || !session.bar)
        return;
    // Without a Content-Length the network layer still reports a total at the end (what
    // was received); that is no size the service gave.
    const bool sizeGiven = session.reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    if (total > 0 && sizeGiven) {
        if (session.bar->maximum() == 0)
            session.bar->setRange(0, 100);
        const int percent = int(std::clamp<qint64>(received * 100 / total, 0, 100));
        session.bar->setValue(percent);
        session.label->setText(QStringLiteral("Downloading update... %1%\n%2 / %3\nCurrent build: %4\nServer build: %5")
                                   .arg(percent)
                                   .arg(formatByteSize(received), formatByteSize(total), session.currentBuild,
                                        session.serverBuild));
        int &last = *session.lastReportedPercent;
        if (shouldReportDownloadPercent(percent, last)) {
            last = percent;
            session.controller->reportUpdateHistory(QStringLiteral("downloading"), session.currentBuild,
                                                    session.serverBuild, session.url, received, total, QString());
        }
        return;
    }
    session.bar->setRange(0, 0);
    session.label->setText(QStringLiteral("Downloading update...\nReceived: %1\nCurrent build: %2\nServer build: %3")
                               .arg(formatByteSize(received), session.currentBuild, session.serverBuild));
}

void finishUpdateDownload(UpdateDownloadSession &session)
{
    UpdateController &controller = *session.controller;
    QNetworkReply *reply = session.reply;
    if (reply->isReadable() && reply->bytesAvailable() > 0)
        session.partialFile->write(reply->readAll());
    session.partialFile->close();
    const QNetworkReply::NetworkError error = reply->error();
    const QString refused = refusedRedirectReason(reply);
    QString errorText = refused.isEmpty() ? reply->errorString() : refused;
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    controller.downloadInProgress = false;
    const auto closeDialog = qScopeGuard([&session] {
        if (session.dialog) {
            session.dialog->hide();
            session.dialog->deleteLater();
        }
    });
    const auto report = [&](const QString &status, qint64 bytes, const QString &message) {
        controller.reportUpdateHistory(status, session.currentBuild, session.serverBuild, session.url, bytes, bytes,
                                       message);
    };

    if (error != QNetworkReply::NoError) {
        QFile::remove(session.partialPath);
        if (error == QNetworkReply::OperationCanceledError && session.cancelledByUser) {
            report(QStringLiteral("skipped"), -1, QStringLiteral("Update download canceled by user."));
            controller.showMessage(QStringLiteral("Update download canceled."), 5000);
            return;
        }
        // The transfer timeout aborts a stalled reply the same way a cancel does.
        if (error == QNetworkReply::OperationCanceledError && refused.isEmpty())
            errorText = QStringLiteral("Update download timed out: no data for %1 s.")
                            .arg(controller.downloadTransferTimeoutMs / 1000.0);
        controller.setStatus(windowText("Startup API: Update Failed"), startupapi::red(),
                             QStringLiteral("HTTP %1\n%2").arg(httpStatus).arg(errorText));
        report(QStringLiteral("download_failed"), -1, errorText);
        controller.warn(QStringLiteral("Update download failed:\n%1").arg(errorText));
        return;
    }

    QFile::remove(session.finalPath);
    if (!QFile::rename(session.partialPath, session.finalPath)) {
        QFile::remove(session.partialPath);
        report(QStringLiteral("download_failed"), -1, QStringLiteral("Could not finalize the update file."));
        controller.warn(QStringLiteral("Could not finalize the update file:\n%1")
                            .arg(QDir::toNativeSeparators(session.finalPath)));
        return;
    }
    const QString expected = session.sha256.trimmed();
    const QString actual = expected.isEmpty() ? QString() : fileSha256(session.finalPath);
    if (actual.isEmpty()) {
        QFile::remove(session.finalPath);
        report(QStringLiteral("download_failed"), -1, QStringLiteral("Could not verify the update checksum."));
        controller.warn(QStringLiteral("Could not verify the update checksum."));
        return;
    }
    if (actual.compare(expected, Qt::CaseInsensitive) != 0) {
        QFile::remove(session.finalPath);
        report(QStringLiteral("download_failed"), -1, QStringLiteral("Update checksum mismatch."));
        controller.warn(QStringLiteral("Update checksum mismatch.\nExpected: %1\nActual: %2").arg(expected, actual));
        return;
    }

    const qint64 size = QFileInfo(session.finalPath).size();
    report(QStringLiteral("downloaded"), size, QString());
    if (session.dialog && session.label && session.bar) {
        session.bar->setRange(0, 100);
        session.bar->setValue(100);
        session.label->setText(session.mandatory ? QStringLiteral("Mandatory update downloaded.\nApplying update now...")
                                                 : QStringLiteral("Download complete.\nApplying update automatically..."));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    const QString suffix = QFileInfo(session.finalPath).suffix().toLower();
    if (session.updateKind.trimmed().toLower() == QLatin1String("package") || suffix == QLatin1String("zip")) {
        controller.applyPackageUpdate(session.finalPath, session.currentBuild, session.serverBuild, session.url,
                                      session.mandatory, expected);
    } else if (session.installerArgs.trimmed().isEmpty()
               && isExecutableUpdateSuffix(suffix, controller.applicationExecutable)) {
        controller.applyExecutableUpdate(session.finalPath, session.currentBuild, session.serverBuild, session.url,
                                         session.mandatory, expected);
    } else {
        controller.refuseInstallerUpdate(session.finalPath, session.currentBuild, session.serverBuild, session.url,
                                         size);
    }
}

QString releaseNotesOf(const UpdateInfo &update)
{
    QString notes = latestUpdateObject(update).value(QLatin1String("releaseNotes")).toString().trimmed();
    if (notes.isEmpty())
        notes = update.value(QLatin1String("releaseNotes")).toString().trimmed();
    return notes.isEmpty() ? windowText("No release notes.") : notes;
}

QString serverBuildOrUnknown(const UpdateInfo &update)
{
    const QString latest = updateLatestBuild(update);
    return latest.isEmpty() ? windowText("Unknown") : latest;
}

} // namespace

void UpdateController::handleStartupUpdate(const UpdateInfo &update)
{
    const bool mandatory = update.value(QLatin1String("mandatory")).toBool(false);
    if (!update.value(QLatin1String("updateAvailable")).toBool(false) || (!autoUpdateEnabled && !mandatory))
        return;
    const QString current = updateCurrentBuild(update);
    const QString server = serverBuildOrUnknown(update);
    const QString urlText = updateDownloadUrl(update);
    if (urlText.isEmpty()) {
        setStatus(windowText("Startup API: Update Missing File"), startupapi::amber(),
                  windowText("Update is available, but the server response has no downloadUrl.\n"
                             "Current build: %1\nServer build: %2")
                      .arg(current, server));
        return;
    }
    const QUrl url = resolveWebServiceUrl(urlText);
    QString refusal;
    if (!url.isValid() || url.scheme().isEmpty() || !webServiceUrlAllowed(url, &refusal)) {
        setStatus(windowText("Startup API: Invalid Update URL"), startupapi::red(),
                  refusal.isEmpty() ? urlText : urlText + u'\n' + refusal);
        return;
    }
    setStatus(windowText("Startup API: Update Available"), startupapi::amber(),
              (mandatory ? windowText("Mandatory update is available and will be applied automatically.\n"
                                      "Current build: %1\nServer build: %2")
                         : windowText("Update is available.\nCurrent build: %1\nServer build: %2"))
                  .arg(current, server));
    if (mandatory) {
        showMessage(windowText("Mandatory update found. Downloading automatically..."), 5000);
        downloadAndApplyUpdate(url, current, server, updateSha256(update), updateKind(update),
                               updateInstallerArgs(update), true);
    } else {
        promptForUpdate(update);
    }
}

void UpdateController::promptForUpdate(const UpdateInfo &update)
{
    const QString current = updateCurrentBuild(update);
    const QString server = serverBuildOrUnknown(update);
    QMessageBox box(host.window);
    applyUpdateDialogStyle(&box);
    box.setWindowTitle(windowText("Update Available"));
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("%1\n\n%2: %3\n%4: %5")
                    .arg(windowText("A new update is available."), windowText("Current version"),
                         buildVersionText(current), windowText("Remote version"), buildVersionText(server)));
    box.setInformativeText(releaseNotesOf(update));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    auto *check = new QCheckBox(windowText("Check updates on startup"));
    check->setChecked(autoUpdateEnabled);
    check->setToolTip(windowText("When enabled, startup update checks ask before downloading and applying available "
                                 "updates."));
    box.setCheckBox(check);
    QObject::connect(check, &QCheckBox::toggled, this, [this](bool checked) {
        autoUpdateEnabled = checked;
        QSettings().setValue(QStringLiteral("updates/autoUpdate"), checked);
    });
    const int answer = box.exec();
    autoUpdateEnabled = check->isChecked();
    QSettings().setValue(QStringLiteral("updates/autoUpdate"), autoUpdateEnabled);
    if (answer == QMessageBox::Yes) {
        downloadAndApplyUpdate(resolveWebServiceUrl(updateDownloadUrl(update)), current, server, updateSha256(update),
                               updateKind(update), updateInstallerArgs(update), false);
        return;
    }
    showMessage(windowText("Update skipped. Current build: %1, server build: %2").arg(current, server), 5000);
}

void UpdateController::downloadAndApplyUpdate(const QUrl &url, const QString &currentBuild,
                                              const QString &serverBuild, const QString &sha256,
                                              const QString &updateKind, const QString &installerArgs,
                                              bool mandatory)
{
    if (downloadInProgress) {
        showMessage(QStringLiteral("An update download is already running."), 5000);
        return;
    }
    QNetworkAccessManager *manager = networkManager();
    const QString work = updateWorkDirectory();
    if (work.isEmpty()) {
        warn(QStringLiteral("Could not create a temporary directory for the update."));
        return;
    }
    auto session = std::make_shared<UpdateDownloadSession>();
    session->controller = this;
    session->finalPath = QDir(work).filePath(updateDownloadFileName(url, serverBuild, updateKind));
    session->partialPath = session->finalPath + QStringLiteral(".download");
    session->currentBuild = currentBuild;
    session->serverBuild = serverBuild;
    session->sha256 = sha256;
    session->updateKind = updateKind;
    session->installerArgs = installerArgs;
    session->mandatory = mandatory;
    session->url = url;

    QFile::remove(session->partialPath);
    auto file = std::make_unique<QFile>(session->partialPath);
    if (!file->open(QIODevice::WriteOnly)) {
        warn(QStringLiteral("Could not write update file:\n%1").arg(file->errorString()));
        return;
    }

    auto *dialog = new UpdateProgressDialog(host.window, !mandatory);
    auto *label = new QLabel(QStringLiteral("Connecting to update server...\nPreparing download...\n"
                                            "Current build: %1\nServer build: %2")
                                 .arg(currentBuild, serverBuild),
                             dialog);
    label->setWordWrap(true);
    label->setMinimumWidth(320);
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    auto *cancel = new QPushButton(mandatory ? QStringLiteral("Mandatory Update") : QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("updateDownloadCancel"));
    if (mandatory) {
        cancel->setEnabled(false);
        cancel->hide();
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addLayout(row);
    dialog->setWindowTitle(QStringLiteral("Update"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumSize(380, 170);
    applyUpdateDialogStyle(dialog);
    if (mandatory)
        dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    session->dialog = dialog;
    session->label = label;
    session->bar = bar;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QNetworkRequest request(url);
    prepareWebServiceRequest(request, downloadTransferTimeoutMs);
    QNetworkReply *reply = sendWebServiceRequest(manager, request, "GET");
    session->reply = reply;
    session->partialFile = file.release();
    session->partialFile->setParent(reply);
    downloadInProgress = true;
    reportUpdateHistory(QStringLiteral("download_started"), currentBuild, serverBuild, url, 0, -1, QString());

    if (!mandatory) {
        const QPointer<QNetworkReply> guarded(reply);
        const auto abort = [session, guarded] {
            if (guarded && !guarded->isFinished()) {
                session->cancelledByUser = true;
                guarded->abort();
            }
        };
        QObject::connect(cancel, &QPushButton::clicked, reply, abort);
        QObject::connect(dialog, &QDialog::rejected, reply, abort);
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [session] { session->partialFile->write(session->reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [session](qint64 received, qint64 total) { handleUpdateDownloadProgress(*session, received, total); });
    QObject::connect(reply, &QNetworkReply::finished, this, [session] { finishUpdateDownload(*session); });
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->raise();
        dialog->activateWindow();
        dialog->repaint();
    });
}
