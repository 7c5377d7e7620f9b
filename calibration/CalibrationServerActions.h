#pragma once
// The calibration window's media-server buttons: Update Matrix (matrix files into a private
// temporary folder, uploaded with server_upload, then announced with matrix_update) and
// Send UV LUT Enabled / Disabled (the uvlut command). The window hands over what they need:
// its scene, its projector, its status line and the steps that belong to it. Every call
// blocks the GUI thread as the media-server link does.
#include "calibration/TarvolentServerLink.h"
#include "scene/core/SceneCalibrationRecords.h"

#include <QList>
#include <QString>

#include <functional>

class D3D11SceneWidget;
class QHostAddress;
class QLabel;
class QProgressDialog;
class QWidget;

struct CalibrationServerContext {
    const D3D11SceneWidget *scene = nullptr; // null once the window is detached
    int projectorIndex = -1;
    QLabel *statusLabel = nullptr;
    TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
    QWidget *window = nullptr; // parents the progress dialog of a send
};

// The projector's own endpoint, or the default one without a scene.
TarvolentViewMeshSettings calibrationServerEndpoint(const D3D11SceneWidget *scene, int projectorIndex);

// What matrix_update names as the sending computer: the command connection's local address,
// or when that says nothing the first non-loopback IPv4 address of this machine, else
// 127.0.0.1.
QString matrixUpdateSenderAddress(const QHostAddress &localAddress);

// Uploads the two matrix files and sends matrix_update. The message receives the success
// text or the failure text (which also goes to the status line). progress may be null.
bool sendTarvolentServerMatrixUpdate(const CalibrationServerContext &context, const QList<QString> &files,
                                     QProgressDialog *progress, QString *message);

// Sends uvlut with enabled; reports only in the status line. While it waits, a progress
// dialog with Cancel stands over the window.
void sendTarvolentServerUvLut(const CalibrationServerContext &context, bool enabled);

// Writes matrix.txt and matrix_normalized.obj into folder and returns their absolute paths
// in that order; on failure leaves its reason in the status line. warning receives what the
// user must hear before the files go out (a target the centred matrix cannot describe).
using MatrixUpdateExport = std::function<bool(const QString &folder, QList<QString> *files, QString *warning)>;

// The Update Matrix button: commits the window's options, shows the progress dialog, writes
// the files into a temporary folder of this run only (removed again before returning, so
// nobody else can plant or swap what is uploaded), asks before uploading files the export
// warned about, uploads them and ends with a message box. dialog parents the progress dialog
// and the message boxes; the progress dialog's Cancel ends the exchange.
bool updateMatrix(QWidget *dialog, const CalibrationServerContext &context, const std::function<void()> &commitSettings,
                  const MatrixUpdateExport &exportMatrixFiles);
