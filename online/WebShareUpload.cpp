#include "online/WebShareUpload.h"

#include "online/OnlineText.h"
#include "online/WebServiceClient.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

constexpr qsizetype kTitleLimit = 300;
constexpr int kPreparingRefreshMs = 50;
const QByteArray kSceneElement = QByteArrayLiteral(R"(<script id="scene-data" type="application/json">)");

QString shareTitle() { return windowText("3D Web Share"); }
QString shareFailedTitle() { return windowText("3D Web Share Failed"); }

void warn(QWidget *window, const QString &title, const QString &text)
{
    QMessageBox::warning(window, title, text);
}

// One run of the command from the progress dialog on.
class UploadRun {
public:
    UploadRun(QWidget *window, const WebShareUploadJob &job, const WebShareTimeouts &timeouts)
        : window(window), job(job), timeouts(timeouts)
    {
    }
    void run();

private:
    void updatePreparingProgress(int percent, const QString &stage);
    void updateUploadProgress();
    bool cancelled() const { return dialogCancelled || (dialog && dialog->wasCanceled()); }

    QWidget *window;
    const WebShareUploadJob &job;
    const WebShareTimeouts &timeouts;

    QElapsedTimer clock;
    QElapsedTimer preparingRefresh;
    WebShareUploadProgress progress;
    bool timedOut = false;
    bool replyFinished = false;
    bool dialogCancelled = false;
    QProgressDialog *dialog = nullptr;
    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
    QTimer *serverTimer = nullptr;
};

void UploadRun::updatePreparingProgress(int percent, const QString &stage)
{
    // One pass of arg() throughout, so that a "%1" inside an inserted text stays as it is.
    label->setText(windowText("1 / 3 · Preparing Scene (%1%)\n\n%2\n\nElapsed: %3 s")
                       .arg(QString::number(percent), stage, QString::number(clock.elapsed() / 1000)));
    bar->setValue(percent);
    if (preparingRefresh.isValid() && preparingRefresh.elapsed() < kPreparingRefreshMs && percent != 100)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    dialog->repaint();
    preparingRefresh.restart();
}

void UploadRun::updateUploadProgress()
{
    if (replyFinished || cancelled())
        return;
    const int remaining = serverTimer->isActive() ? serverTimer->remainingTime() : -1;
    int percent = 0;
    const QString text = webShareUploadText(progress, clock.elapsed(), remaining, &percent);
    label->setText(text);
    if (progress.uploadFinishedAt < 0)
        bar->setValue(percent);
    else if (bar->maximum() != 0)
        bar->setRange(0, 0);
}

void UploadRun::run()
{
    QTemporaryDir folder;
    QProgressDialog progressDialog(window);
    dialog = &progressDialog;
    progressDialog.setWindowTitle(shareTitle());
    progressDialog.setWindowModality(Qt::ApplicationModal);
    progressDialog.setMinimumDuration(0);
    progressDialog.setAutoClose(false);
    progressDialog.setAutoReset(false);
    progressDialog.setMinimumWidth(480);
    label = new QLabel(&progressDialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    progressDialog.setLabel(label);
    // The bar is driven directly: the dialog's own setValue would process user input.
    bar = new QProgressBar(&progressDialog);
    progressDialog.setBar(bar);
    auto *cancelButton = new QPushButton(windowText("Cancel"), &progressDialog);
    cancelButton->setEnabled(false);
    progressDialog.setCancelButton(cancelButton);
    progressDialog.setRange(0, 0);
    QObject::connect(&progressDialog, &QProgressDialog::canceled, [this] { dialogCancelled = true; });
    QObject::connect(&progressDialog, &QDialog::rejected, [this] { dialogCancelled = true; });
    clock.start();
    label->setText(windowText("1 / 3 · Preparing Scene\n\nPreparing 3D objects, projectors, textures, and dimensions."));
    progressDialog.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    progressDialog.setRange(0, 100);

    // Stage 1: the page.
    const QString pagePath = folder.filePath(QStringLiteral("scene.html"));
    QString exportError;
    bool exported = false;
    if (folder.isValid()) {
        if (job.exportPage)
            exported = job.exportPage(pagePath, &exportError,
                                      [this](int percent, const QString &stage) { updatePreparingProgress(percent, stage); });
        else
            exportError = windowText("There is no 3D View to export.");
    }
    if (!exported) {
        progressDialog.hide();
        warn(window, shareTitle(), exportError.isEmpty() ? windowText("Unable to prepare the scene.") : exportError);
        return;
    }
    updatePreparingProgress(100, windowText("Validating scene data and preparing the upload package"));

    QByteArray page;
    {
        QFile file(pagePath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        page = file.readAll();
    }
    QJsonObject scene;
    if (!webShareSceneFromPage(page, &scene)) {
        progressDialog.hide();
        warn(window, shareTitle(), windowText("Unable to prepare scene data."));
        return;
    }
    page.clear();
    const QByteArray body = webShareUploadBody(scene, job.title, job.pin);
    if (body.size() > kWebShareBodyLimit) {
        progressDialog.hide();
        warn(window, shareTitle(),
             windowText("Shared scenes are limited to 100 MB. Reduce texture sizes or the number of objects."));
        return;
    }

    QString credentialError;
    const QString credential = webShareCredential(&credentialError);
    if (credential.isEmpty()) {
        progressDialog.hide();
        warn(window, shareFailedTitle(), windowText("The share credential cannot be kept: %1").arg(credentialError));
        return;
    }
    QNetworkRequest request(webShareEndpointUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    prepareWebShareRequest(request, credential, timeouts.transferMs);
    if (cancelled())
        return;

    // Stages 2 and 3: the upload and the wait for the answer.
    progressDialog.setRange(0, 100);
    cancelButton->setEnabled(true);
    progress.viewLabel = job.viewLabel;
    progress.sceneSummary = webShareSceneSummary(scene);
    progress.bytesSent = 0;
    progress.bytesTotal = body.size();
    progress.uploadStartedAt = -1;
    progress.uploadFinishedAt = -1;
    progress.connectionStatus = windowText("Connecting to the server and establishing a secure connection…");

    QNetworkAccessManager network;
    QNetworkReply *reply = sendWebServiceRequest(&network, request, "POST", body);
    QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    QTimer overallTimer;
    overallTimer.setSingleShot(true);
    QTimer server;
    server.setSingleShot(true);
    serverTimer = &server;
    QTimer refresh;
    refresh.setInterval(timeouts.refreshMs);
    const auto expire = [this, guard] {
        if (!guard || replyFinished)
            return;
        timedOut = true;
        guard->abort();
    };
    QObject::connect(&overallTimer, &QTimer::timeout, expire);
    QObject::connect(&server, &QTimer::timeout, expire);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [this, &loop] {
        replyFinished = true;
        loop.quit();
    });
    const auto cancelRequest = [this, guard] {
        dialogCancelled = true;
        if (guard && !replyFinished)
            guard->abort();
    };
    QObject::connect(&progressDialog, &QProgressDialog::canceled, &loop, cancelRequest);
    QObject::connect(&progressDialog, &QDialog::rejected, &loop, cancelRequest);
    QObject::connect(
        reply, &QNetworkReply::encrypted, &progressDialog,
        [this] { progress.connectionStatus = windowText("Secure connection established · Waiting to upload…"); },
        Qt::QueuedConnection);
    QObject::connect(
        reply, &QNetworkReply::requestSent, &progressDialog,
        [this] {
            if (progress.uploadStartedAt < 0)
                progress.uploadStartedAt = clock.elapsed();
        },
        Qt::QueuedConnection);
    QObject::connect(
        reply, &QNetworkReply::uploadProgress, &progressDialog,
        [this](qint64 sent, qint64 total) {
            if (replyFinished || cancelled())
                return;
            const qint64 now = clock.elapsed();
            if (progress.uploadStartedAt < 0)
                progress.uploadStartedAt = now;
            progress.bytesSent = std::max<qint64>(sent, 0);
            if (total >= 1) {
                progress.bytesTotal = total;
                if (sent >= total) {
                    if (progress.uploadFinishedAt < 0)
                        progress.uploadFinishedAt = now;
                    if (!serverTimer->isActive())
                        serverTimer->start(timeouts.serverMs);
                }
            }
        },
        Qt::QueuedConnection);
    QObject::connect(&refresh, &QTimer::timeout, [this] { updateUploadProgress(); });
    overallTimer.start(timeouts.overallMs);
    updateUploadProgress();
    refresh.start();
    if (!reply->isFinished())
        loop.exec();
    replyFinished = true;

    progressDialog.hide();
    overallTimer.stop();
    server.stop();
    refresh.stop();
    const QNetworkReply::NetworkError error = reply->error();
    const QString transportError = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answerBytes = reply->isReadable() ? reply->readAll() : QByteArray();
    reply->deleteLater();

    if (dialogCancelled)
        return;
    // A stall ends in the transfer timeout, which Qt reports like an abort; no abort of
    // ours remains once a cancel is ruled out.
    if (timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        warn(window, shareFailedTitle(),
             windowText("The server response timed out. Check the 3D Shares list on the admin page before trying again."));
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(answerBytes).object();
    if (error != QNetworkReply::NoError || status != 201) {
        const QJsonValue message = answer.value(QLatin1String("error"));
        warn(window, shareFailedTitle(), message.isUndefined() ? transportError : message.toString());
        return;
    }
    const QUrl link(answer.value(QLatin1String("url")).toString());
    if (!webShareLinkAllowed(link, true)) {
        warn(window, shareFailedTitle(), windowText("The server returned an invalid share URL."));
        return;
    }

    const QString linkText = link.toString();
    QApplication::clipboard()->setText(linkText);
    QMessageBox box(QMessageBox::Information, windowText("3D Web Share Complete"),
                    windowText("The share link has been copied to the clipboard.\n\n%1\n\nPIN: %3\nExpires: %2\nYou "
                               "can change the expiration date or delete the share in the 3D Shares tab on the admin page.")
                        .arg(linkText, answer.value(QLatin1String("expiresAt")).toString(),
                             job.pin.isEmpty() ? windowText("None") : job.pin),
                    QMessageBox::NoButton, window);
    box.setTextFormat(Qt::PlainText);
    QPushButton *open = box.addButton(windowText("Open in Browser"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close)->setText(windowText("Close"));
    box.exec();
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(link);
}

} // namespace

QString webShareTitle(const QString &projectFilePath, const QString &tabText, bool tabShown)
{
    QString project = projectFilePath.isEmpty() ? QString() : QFileInfo(projectFilePath).completeBaseName().trimmed();
    if (project.isEmpty())
        project = QStringLiteral("Untitled Project");
    QString view = tabShown ? tabText.trimmed() : QString();
    if (view.isEmpty())
        view = QStringLiteral("3D View");
    return (project + QStringLiteral(" - ") + view).left(kTitleLimit);
}

QString formatShareDuration(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return windowText("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString formatShareMegabytes(qint64 bytes)
{
    return windowText("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 2);
}

bool webShareSceneFromPage(const QByteArray &page, QJsonObject *scene)
{
    const qsizetype tag = page.indexOf(kSceneElement);
    if (tag < 0)
        return false;
    const qsizetype from = tag + kSceneElement.size();
    const qsizetype end = page.indexOf("</script>", from);
    if (end < 0)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(page.mid(from, end - from), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *scene = document.object();
    return true;
}

QString webShareSceneSummary(const QJsonObject &scene)
{
    return windowText("%1 objects · %2 textures · %3 dimensions")
        .arg(scene.value(QLatin1String("objects")).toArray().size())
        .arg(scene.value(QLatin1String("textures")).toObject().size())
        .arg(scene.value(QLatin1String("dimensions")).toArray().size());
}

QByteArray webShareUploadBody(QJsonObject scene, const QString &title, const QString &pin)
{
    scene.insert(QLatin1String("title"), title);
    QJsonObject body;
    body.insert(QLatin1String("scene"), scene);
    if (pin.isEmpty())
        body.insert(QLatin1String("pinRequired"), false);
    else
        body.insert(QLatin1String("pin"), pin);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString webShareUploadText(const WebShareUploadProgress &progress, qint64 now, int serverRemainingMs, int *percent)
{
    double speed = 0.0;
    if (progress.uploadStartedAt >= 0) {
        const qint64 end = progress.uploadFinishedAt >= 0 ? progress.uploadFinishedAt : now;
        speed = double(progress.bytesSent) * 1000.0 / double(std::max<qint64>(end - progress.uploadStartedAt, 1));
    }
    const int shown = progress.bytesTotal < 1
                          ? 0
                          : int(std::min<qint64>(progress.bytesSent * 100 / progress.bytesTotal, 100));
    if (percent)
        *percent = shown;
    const bool uploading = progress.uploadFinishedAt < 0;
    QString text = windowText("%1\n%2\n%3\n\nUploaded: %4 / %5 (%6%)\nAverage speed: %7 MB/s\nElapsed: %8")
                       .arg(uploading ? windowText("2 / 3 · Uploading Scene") : windowText("3 / 3 · Waiting for Server"),
                            progress.viewLabel, progress.sceneSummary, formatShareMegabytes(progress.bytesSent),
                            formatShareMegabytes(progress.bytesTotal), QString::number(shown),
                            QString::number(speed / 1048576.0, 'f', 2), formatShareDuration(now));
    if (uploading) {
        if (progress.bytesSent > 0 && speed > 0.0) {
            const double left = double(std::max<qint64>(progress.bytesTotal - progress.bytesSent, 0));
            text += windowText("\nEstimated upload time remaining: about %1")
                        .arg(formatShareDuration(qint64(left * 1000.0 / speed)));
        } else {
            text += u'\n' + progress.connectionStatus;
        }
    } else {
        text += windowText("\n\nWaiting for the server to validate and save the scene and create the share link.\n"
                           "Waiting: %1 · Timeout in %2 s")
                    .arg(formatShareDuration(now - progress.uploadFinishedAt),
                         QString::number(std::max(serverRemainingMs, 0) / 1000));
    }
    return text;
}

void runWebShareUpload(QWidget *window, const WebShareUploadJob &job, const WebShareTimeouts &timeouts)
{
    UploadRun(window, job, timeouts).run();
}
