#include "calibration/CalibrationServerActions.h"

#include "scene/core/D3D11SceneWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

struct Endpoint {
    QString server;
    QString player;
    int warp = 1;
};

Endpoint endpointOf(const CalibrationServerContext &context)
{
    const TarvolentViewMeshSettings settings = calibrationServerEndpoint(context.scene, context.projectorIndex);
    return {settings.serverIp, settings.playerIp, std::clamp(settings.warp, 1, 8)};
}

void showStatus(const CalibrationServerContext &context, const QString &text)
{
    if (context.statusLabel)
        context.statusLabel->setText(text);
}

// Label first, then value, then every pending event, so the dialog paints each step. A
// cancelled dialog stays hidden: a new value would show it again.
void progressStep(QProgressDialog *progress, int value, const QString &text)
{
    if (!progress || progress->wasCanceled())
        return;
    progress->setLabelText(text);
    progress->setValue(std::clamp(value, 0, 100));
    QCoreApplication::processEvents();
}

bool isNumericAddress(const QString &host)
{
    return !QHostAddress(host).isNull();
}

// matrix_update goes to a numeric address only; empty when the endpoint's server is one.
QString refusedMatrixServer(const Endpoint &endpoint)
{
    return isNumericAddress(endpoint.server) ? QString()
                                             : QStringLiteral("Tarvolent Server IP is invalid: %1").arg(endpoint.server);
}

} // namespace

TarvolentViewMeshSettings calibrationServerEndpoint(const D3D11SceneWidget *scene, int projectorIndex)
{
    if (!scene)
        return normalizedViewMeshSettings(TarvolentViewMeshSettings());
    return scene->viewMeshSettingsForObject(projectorIndex, TarvolentViewMeshSettings());
}

QString matrixUpdateSenderAddress(const QHostAddress &localAddress)
{
    const QString local = localAddress.isNull() ? QString() : localAddress.toString();
    if (!local.isEmpty() && local != QLatin1String("0.0.0.0"))
        return local;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

bool sendTarvolentServerMatrixUpdate(const CalibrationServerContext &context, const QList<QString> &files,
                                     QProgressDialog *progress, QString *message)
{
    const Endpoint endpoint = endpointOf(context);
    const auto fail = [&](const QString &text) {
        showStatus(context, text);
        if (message)
            *message = text;
        return false;
    };
    if (const QString refused = refusedMatrixServer(endpoint); !refused.isEmpty())
        return fail(refused);

    showStatus(context, QStringLiteral("Uploading 2 Matrix files to Tarvolent Server..."));
    progressStep(progress, 25, QStringLiteral("Starting Matrix upload..."));
    const TarvolentLinkConfig link = progress ? cancellableBy(*progress, context.link) : context.link;
    QString error;
    const auto uploadProgress = [progress](int percent, const QString &text) { progressStep(progress, percent, text); };
    if (!uploadMatrixFilesToTarvolentServer(endpoint.server, link.commandPort, files, uploadProgress, &error, link))
        return fail(QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n%1").arg(error));

    progressStep(progress, 88, QStringLiteral("Sending matrix_update to Tarvolent Server..."));
    QTcpSocket socket;
    if (!connectToTarvolentServer(socket, endpoint.server, link.commandPort, link.connectBudgetMs, &error, link))
        return fail(QStringLiteral("Matrix files were uploaded, but matrix_update could not connect.\n\n%1").arg(error));
    QJsonObject command;
    command.insert(QStringLiteral("command"), QStringLiteral("matrix_update"));
    command.insert(QStringLiteral("target_ip"), endpoint.player);
    command.insert(QStringLiteral("tarvolentguide_ip"), matrixUpdateSenderAddress(socket.localAddress()));
    command.insert(QStringLiteral("warpeditor_index"), endpoint.warp);
    if (!writeAllToSocket(socket, tarvolentCommandLine(command), link.writeWaitMs, &error, link)) {
        socket.abort();
        return fail(QStringLiteral("Matrix files were uploaded, but matrix_update could not be sent.\n\n%1").arg(error));
    }
    closeTarvolentConnection(socket, link);

    showStatus(context, QStringLiteral("Uploaded 2 Matrix files to %1:%2, then sent matrix_update.")
                            .arg(endpoint.server)
                            .arg(context.link.dataPort));
    progressStep(progress, 100, QStringLiteral("Matrix update completed."));
    if (message) {
        *message = QStringLiteral("Uploaded matrix.txt and matrix_normalized.obj to %1/%2.\n\n"
                                  "Sent matrix_update to Tarvolent Server for %3 (Warp %4).")
                       .arg(endpoint.server, QStringLiteral("matrix"), endpoint.player)
                       .arg(endpoint.warp);
    }
    return true;
}

void sendTarvolentServerUvLut(const CalibrationServerContext &context, bool enabled)
{
    const Endpoint endpoint = endpointOf(context);
    QJsonObject command;
    command.insert(QStringLiteral("command"), QStringLiteral("uvlut"));
    command.insert(QStringLiteral("enabled"), enabled);
    command.insert(QStringLiteral("target_ip"), endpoint.player);
    command.insert(QStringLiteral("warpeditor_index"), endpoint.warp);
    if (!isNumericAddress(endpoint.server)) {
        showStatus(context, QStringLiteral("Tarvolent Server invalid IP: %1").arg(endpoint.server));
        return;
    }
    // Input goes to this dialog alone while the send waits, so its Cancel is the way out.
    QProgressDialog progress(QStringLiteral("Sending uvlut to Tarvolent Server..."), QString(), 0, 0, context.window);
    progress.setWindowTitle(QStringLiteral("Send UV LUT"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    const TarvolentLinkConfig link = cancellableBy(progress, context.link);
    QTcpSocket socket;
    QString error;
    if (!connectToTarvolentServer(socket, endpoint.server, link.commandPort, link.connectBudgetMs, &error, link)) {
        showStatus(context, QStringLiteral("Tarvolent Server TCP send failed: %1").arg(error));
        return;
    }
    if (!writeAllToSocket(socket, tarvolentCommandLine(command), link.writeWaitMs, &error, link)) {
        socket.abort();
        showStatus(context, QStringLiteral("Tarvolent Server TCP send failed: %1").arg(error));
        return;
    }
    closeTarvolentConnection(socket, link);
    showStatus(context, QStringLiteral("Tarvolent Server TCP command sent: uvlut %1")
                            .arg(enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

bool updateMatrix(QWidget *dialog, const CalibrationServerContext &context, const std::function<void()> &commitSettings,
                  const MatrixUpdateExport &exportMatrixFiles)
{
    if (commitSettings)
        commitSettings();
    // An address that no matrix_update can go to is said first: before files are written,
    // and before the user is asked whether to upload them.
    if (const QString refused = refusedMatrixServer(endpointOf(context)); !refused.isEmpty()) {
        showStatus(context, refused);
        QMessageBox::warning(dialog, QStringLiteral("Update Matrix failed"), refused);
        return false;
    }

    const auto progress = std::make_unique<QProgressDialog>(dialog);
    progress->setLabelText(QStringLiteral("Creating Matrix files..."));
    progress->setRange(0, 100);
    progress->setWindowTitle(QStringLiteral("Update Matrix"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(0);
    progress->setCancelButton(nullptr); // until the exchange waits on the server
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(5);
    progress->show();
    progress->adjustSize();
    progress->resize(std::max({progress->width(), 420, progress->sizeHint().width()}), progress->height());
    progress->raise();
    QCoreApplication::processEvents();

    QString message;
    bool ok = false;
    bool cancelled = false;
    bool warned = false;
    {
        // A folder of this run only, made private by QTemporaryDir: a fixed folder in the
        // shared temporary location would let another user swap the files before the upload.
        const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        // An unusable temporary location comes back empty; the folder must not then land in
        // the working directory.
        std::optional<QTemporaryDir> folder;
        if (!temporary.isEmpty())
            folder.emplace(QDir(temporary).filePath(QStringLiteral("TarvolentGuide-matrix_update-XXXXXX")));
        QList<QString> files;
        QString warning;
        bool written = false;
        if (!folder || !folder->isValid())
            showStatus(context, QStringLiteral("Could not create the automatic Matrix export folder."));
        else
            written = exportMatrixFiles && exportMatrixFiles(folder->path(), &files, &warning);
        if (written && !warning.isEmpty()) {
            // Nothing has left yet: the user decides whether such a matrix goes out at all.
            progress->hide();
            if (QMessageBox::question(dialog, QStringLiteral("Update Matrix"),
                                      QStringLiteral("%1\n\nUpload these Matrix files anyway?").arg(warning),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
                showStatus(context, QStringLiteral("Update Matrix cancelled; nothing was uploaded. %1").arg(warning));
                return false;
            }
            progress->show();
        }
        if (written) {
            progressStep(progress.get(), 20, QStringLiteral("Matrix files created."));
            ok = sendTarvolentServerMatrixUpdate(context, files, progress.get(), &message);
            warned = ok && !warning.isEmpty();
            if (warned)
                message += QStringLiteral("\n\nWarning: %1").arg(warning);
            else if (!ok && progress->wasCanceled())
                cancelled = true;
        } else {
            message = context.statusLabel ? context.statusLabel->text().trimmed() : QString();
            if (message.isEmpty())
                message = QStringLiteral("Could not create the Matrix update files.");
        }
        // The folder and its files go here, before the message box waits for the user.
    }
    progress->close();

    // The user's own Cancel needs no box; the status line says where it stopped.
    if (cancelled)
        return false;
    if (warned)
        QMessageBox::warning(dialog, QStringLiteral("Update Matrix"), message);
    else if (ok)
        QMessageBox::information(dialog, QStringLiteral("Update Matrix"), message);
    else
        QMessageBox::warning(dialog, QStringLiteral("Update Matrix failed"),
                             message.isEmpty() ? QStringLiteral("Matrix update failed.") : message);
    return ok;
}
