// Help > Update: the current and the published build, the details, the startup update
// check setting, a check on request and the start of a download.
#include "online/UpdateDialog.h"

#include "online/OnlineText.h"
#include "online/StartupReport.h"
#include "online/UpdateController.h"
#include "online/UpdateStyle.h"
#include "online/WebServiceClient.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

QString jsonScalarText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString().trimmed();
    return QString();
}

void appendDetailLine(QStringList &lines, const QString &label, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        lines.append(QStringLiteral("%1: %2").arg(label, trimmed));
}

QString updateReasonText(const QString &code)
{
    if (code == QLatin1String("up_to_date"))
        return windowText("Up to date");
    if (code == QLatin1String("update_available"))
        return windowText("Update available");
    if (code == QLatin1String("no_update_published"))
        return windowText("No update published");
    return code;
}

QString updateDetailsText(const UpdateInfo &info)
{
    const QJsonObject latest = latestUpdateObject(info);
    QStringList lines{info.value(QLatin1String("updateAvailable")).toBool(false)
                          ? windowText("Status: Update available")
                          : windowText("Status: No update available")};
    appendDetailLine(lines, windowText("Current build"), updateCurrentBuild(info));
    appendDetailLine(lines, windowText("Latest build"), updateLatestBuild(info));
    appendDetailLine(lines, windowText("Channel"), jsonScalarText(info, QStringLiteral("channel")));
    appendDetailLine(lines, windowText("Reason"),
                     updateReasonText(jsonScalarText(info, QStringLiteral("reason"))));
    appendDetailLine(lines, windowText("Update type"), updateKind(info));
    appendDetailLine(lines, windowText("File"), jsonScalarText(latest, QStringLiteral("fileName")));
    bool ok = false;
    const qint64 size = latest.value(QLatin1String("sizeBytes")).toVariant().toLongLong(&ok);
    if (ok && size > 0)
        appendDetailLine(lines, windowText("Size"),
                         QStringLiteral("%1 MB (%2 bytes)").arg(double(size) / 1048576.0, 0, 'f', 2).arg(size));
    appendDetailLine(lines, windowText("Published"), jsonScalarText(latest, QStringLiteral("publishedAt")));
    appendDetailLine(lines, windowText("Release notes"), jsonScalarText(latest, QStringLiteral("releaseNotes")));
    return lines.join(u'\n');
}

void setUpdateDialogStatus(QLabel *label, const QString &text, const QColor &color)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(color.name()));
}

namespace {

// What the dialog's actions share while it is open. The remembered state is shared, so
// that a queued action still finds it once the dialog is gone.
struct UpdateDialogView {
    QDialog *dialog = nullptr;
    QLabel *status = nullptr;
    QLabel *banner = nullptr;
    QLineEdit *currentBuild = nullptr;
    QLineEdit *serverBuild = nullptr;
    QLineEdit *updateType = nullptr;
    QPlainTextEdit *details = nullptr;
    QPushButton *checkNow = nullptr;
    QPushButton *download = nullptr;
    std::shared_ptr<UpdateInfo> info = std::make_shared<UpdateInfo>();
    std::shared_ptr<bool> loaded = std::make_shared<bool>(false);
    std::shared_ptr<QUrl> downloadUrl = std::make_shared<QUrl>();
};

QString startupEndpointText()
{
    return webServiceEndpointUrl(startupEndpointPath()).toString();
}

void showUpdateCheckConnecting(const UpdateDialogView &view, const QString &urlText)
{
    setUpdateDialogStatus(view.status, windowText("Connecting to update server..."), startupapi::amber());
    view.banner->setText(windowText("Connecting to update server...\nWaiting for HTTP response."));
    view.banner->show();
    view.currentBuild->setText(effectiveBuildNumber());
    view.serverBuild->setText(windowText("Checking..."));
    view.updateType->setText(QStringLiteral("-"));
    view.details->setPlainText(windowText("Connecting: %1").arg(urlText));
    view.download->setEnabled(false);
}

void showUpdateInfo(const UpdateDialogView &view, const UpdateInfo &info)
{
    view.banner->hide();
    const bool available = info.value(QLatin1String("updateAvailable")).toBool(false);
    const QString latest = updateLatestBuild(info);
    const QString urlText = updateDownloadUrl(info);
    const QUrl resolved = resolveWebServiceUrl(urlText);
    QString refusal;
    const bool downloadable = available && !urlText.isEmpty() && resolved.isValid() && !resolved.scheme().isEmpty()
                              && webServiceUrlAllowed(resolved, &refusal);
    view.currentBuild->setText(updateCurrentBuild(info));
    view.serverBuild->setText(latest.isEmpty() ? windowText("Unknown") : latest);
    view.updateType->setText(available ? updateKind(info) : QStringLiteral("-"));
    view.details->setPlainText(updateDetailsText(info));
    view.download->setEnabled(downloadable);
    *view.info = info;
    *view.loaded = true;
    *view.downloadUrl = downloadable ? resolved : QUrl();
    if (downloadable)
        setUpdateDialogStatus(view.status, windowText("Update available."), startupapi::amber());
    else if (available)
        setUpdateDialogStatus(view.status,
                              windowText("Update available, but no valid download URL was provided.")
                                  + (refusal.isEmpty() ? QString() : u'\n' + refusal),
                              startupapi::amber());
    else
        setUpdateDialogStatus(view.status, windowText("No update available."), startupapi::green());
}

// Queued in the controller's context, so that it runs once the dialog has closed; reads
// the file properties from the remembered description when it runs.
void queueDownload(UpdateController *controller, const UpdateDialogView &view, bool mandatory)
{
    const std::shared_ptr<UpdateInfo> info = view.info;
    const QUrl url = *view.downloadUrl;
    const QString current = updateCurrentBuild(*info);
    const QString latest = updateLatestBuild(*info).isEmpty() ? windowText("Unknown") : updateLatestBuild(*info);
    view.dialog->accept();
    QTimer::singleShot(0, controller, [controller, info, url, current, latest, mandatory] {
        controller->downloadAndApplyUpdate(url, current, latest, updateSha256(*info), updateKind(*info),
                                           updateInstallerArgs(*info), mandatory);
    });
}

void handleUpdateCheckReply(UpdateController *controller, QNetworkReply *reply, const QPointer<QDialog> &dialog,
                            const QPointer<QPushButton> &checkNow, const QPointer<QLabel> &banner,
                            const QPointer<QPlainTextEdit> &details, const UpdateDialogView &view)
{
    const WebServiceReply result = classifyWebServiceReply(reply);
    if (!dialog)
        return;
    if (checkNow)
        checkNow->setEnabled(true);
    if (banner)
        banner->hide();
    // A check that ends without a description leaves no field saying it is still checking.
    if (result.kind != WebServiceReply::Kind::Accepted) {
        view.serverBuild->setText(windowText("Unavailable"));
        view.updateType->setText(QStringLiteral("-"));
    }
    switch (result.kind) {
    case WebServiceReply::Kind::Failed:
        setUpdateDialogStatus(view.status, windowText("Update check failed."), startupapi::red());
        if (details)
            details->setPlainText(result.detail);
        break;
    case WebServiceReply::Kind::InvalidJson:
        setUpdateDialogStatus(view.status, windowText("Update check returned invalid JSON."), startupapi::red());
        if (details)
            details->setPlainText(result.parseError);
        break;
    case WebServiceReply::Kind::Rejected:
        if (details)
            details->setPlainText(QString::fromUtf8(result.document.toJson(QJsonDocument::Indented)));
        setUpdateDialogStatus(view.status, windowText("Update check was rejected."), startupapi::red());
        break;
    case WebServiceReply::Kind::Accepted: {
        controller->lastStartupResponse = result.document;
        controller->hasStartupResponse = true;
        UpdateInfo update = result.document.object().value(QLatin1String("update")).toObject();
        if (update.isEmpty())
            update = fallbackUpdateInfo(update);
        showUpdateInfo(view, update);
        const bool available = update.value(QLatin1String("updateAvailable")).toBool(false);
        const QString latest = updateLatestBuild(update);
        const QString json = QString::fromUtf8(result.document.toJson(QJsonDocument::Indented));
        controller->setStatus(
            available ? windowText("Startup API: Update Available") : windowText("Startup API: Connected"),
            available ? startupapi::amber() : startupapi::green(),
            available && !latest.isEmpty() ? windowText("Latest build: %1\n\n").arg(latest) + json : json);
        if (available && update.value(QLatin1String("mandatory")).toBool(false) && !view.downloadUrl->isEmpty())
            queueDownload(controller, view, true);
        return;
    }
    }
    const StartupApiState state = startupApiStateForFailure(result);
    controller->setStatus(state.text, state.color, state.toolTip);
}

void runUpdateCheck(UpdateController *controller, const UpdateDialogView &view)
{
    view.checkNow->setEnabled(false);
    view.download->setEnabled(false);
    const QString urlText = startupEndpointText();
    showUpdateCheckConnecting(view, urlText);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QNetworkRequest request(webServiceEndpointUrl(startupEndpointPath()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    prepareWebServiceRequest(request, controller->checkTransferTimeoutMs);
    QNetworkReply *reply = sendWebServiceRequest(controller->networkManager(), request, "POST",
                                                 QJsonDocument(buildStartupClientInfo()).toJson(QJsonDocument::Compact));
    const QPointer<QDialog> dialog(view.dialog);
    const QPointer<QPushButton> checkNow(view.checkNow);
    const QPointer<QLabel> banner(view.banner);
    const QPointer<QPlainTextEdit> details(view.details);
    QObject::connect(reply, &QNetworkReply::finished, controller, [=] {
        handleUpdateCheckReply(controller, reply, dialog, checkNow, banner, details, view);
    });
}

void startUpdateFromDialog(UpdateController *controller, const UpdateDialogView &view)
{
    if (!*view.loaded || view.downloadUrl->isEmpty())
        return;
    queueDownload(controller, view, view.info->value(QLatin1String("mandatory")).toBool(false));
}

QLineEdit *readOnlyField(QWidget *parent, const char *objectName)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setObjectName(QLatin1String(objectName));
    return field;
}

} // namespace

void UpdateController::showUpdateDialog()
{
    networkManager();
    QPointer<QDialog> dialog = new QDialog(host.window);
    dialog->setObjectName(QStringLiteral("updateDialog"));
    dialog->setWindowTitle(windowText("Update"));
    dialog->resize(720, 560);
    applyUpdateDialogStyle(dialog);

    UpdateDialogView view;
    view.dialog = dialog;
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);

    view.status = new QLabel(windowText("Connecting to update server..."), dialog);
    view.status->setObjectName(QStringLiteral("updateStatus"));
    view.status->setWordWrap(true);
    view.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(view.status);

    view.banner = new QLabel(windowText("Connecting to update server..."), dialog);
    view.banner->setObjectName(QStringLiteral("updateBanner"));
    view.banner->setAlignment(Qt::AlignCenter);
    view.banner->setWordWrap(true);
    view.banner->setMinimumHeight(64);
    view.banner->setStyleSheet(QStringLiteral("QLabel {  background-color: #2b2b2b;  border: 1px solid #555555;  "
                                              "border-radius: 6px;  color: #f5f5f5;  font-size: 18px;  "
                                              "font-weight: 700;  padding: 12px;}"));
    layout->addWidget(view.banner);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    view.currentBuild = readOnlyField(dialog, "updateCurrentBuild");
    view.serverBuild = readOnlyField(dialog, "updateServerBuild");
    view.updateType = readOnlyField(dialog, "updateType");
    form->addRow(windowText("Current Build"), view.currentBuild);
    form->addRow(windowText("Server Build"), view.serverBuild);
    form->addRow(windowText("Update Type"), view.updateType);
    layout->addLayout(form);

    auto *autoCheck = new QCheckBox(windowText("Check updates on startup"), dialog);
    autoCheck->setObjectName(QStringLiteral("updateAutoCheck"));
    autoCheck->setChecked(autoUpdateEnabled);
    autoCheck->setToolTip(windowText("When enabled, startup update checks ask before downloading and applying "
                                     "available updates."));
    layout->addWidget(autoCheck);

    view.details = new QPlainTextEdit(dialog);
    view.details->setObjectName(QStringLiteral("updateDetails"));
    view.details->setReadOnly(true);
    view.details->setMinimumHeight(180);
    layout->addWidget(view.details, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    view.checkNow = new QPushButton(windowText("Check Now"), dialog);
    view.checkNow->setObjectName(QStringLiteral("updateCheckNow"));
    view.download = new QPushButton(windowText("Download && Update"), dialog);
    view.download->setObjectName(QStringLiteral("updateDownload"));
    view.download->setEnabled(false);
    auto *close = new QPushButton(windowText("Close"), dialog);
    close->setObjectName(QStringLiteral("updateClose"));
    buttons->addWidget(view.checkNow);
    buttons->addWidget(view.download);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    if (hasStartupResponse) {
        UpdateInfo update = lastStartupResponse.object().value(QLatin1String("update")).toObject();
        if (update.isEmpty())
            update = fallbackUpdateInfo(update);
        showUpdateInfo(view, update);
    } else {
        showUpdateCheckConnecting(view, startupEndpointText());
    }

    QObject::connect(autoCheck, &QCheckBox::toggled, this, [this](bool checked) { setAutoUpdateEnabled(checked); });
    QObject::connect(view.checkNow, &QPushButton::clicked, this, [this, view] { runUpdateCheck(this, view); });
    QObject::connect(view.download, &QPushButton::clicked, this, [this, view] { startUpdateFromDialog(this, view); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    QTimer::singleShot(0, dialog, [this, view] { runUpdateCheck(this, view); });

    dialog->exec();
    delete dialog;
}
