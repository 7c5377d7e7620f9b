#pragma once
// Client side of the TCP exchange with Tarvolent Server and the players' TarvolentService:
// JSON command lines, framed file uploads and their completion replies. Every call returns
// when its exchange ends, but its waits run the event loop with input, so that the caller's
// progress dialog can be cancelled: callers show one, application-modal, while they wait.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;
class QProgressDialog;
class QTcpSocket;

// Ports and time budgets of one family of operations. The defaults are the ones the server and
// its services use; tests swap in free ports and short budgets.
struct TarvolentLinkConfig {
    quint16 commandPort = 17779;
    quint16 servicePort = 17601;
    quint16 dataPort = 17602;
    int connectBudgetMs = 5000;
    int attemptMs = 700;
    int retryPauseMs = 120;
    int writeWaitMs = 5000;
    int replyWaitMs = 5000;
    int replySliceMs = 250;
    int disconnectWaitMs = 1000;
    qint64 fileChunkBytes = 1048576;
    // The completion reply is judged by markers only; nothing longer needs to be kept.
    qint64 replyCapBytes = 64 * 1024;
    // Asked while waiting; true ends the operation with tarvolentLinkCancelledText().
    std::function<bool()> cancelled;

    bool isCancelled() const { return cancelled && cancelled(); }

    static TarvolentLinkConfig mainWindow() { return {}; }
    // The calibration window's operations wait twice as long.
    static TarvolentLinkConfig calibrationDialog()
    {
        TarvolentLinkConfig c;
        c.connectBudgetMs = 10000;
        c.writeWaitMs = 10000;
        c.replyWaitMs = 10000;
        return c;
    }
};

// The error of an operation the user cancelled.
QString tarvolentLinkCancelledText();
// The link of one command whose waits end with the progress dialog's Cancel, which it adds.
TarvolentLinkConfig cancellableBy(QProgressDialog &progress, TarvolentLinkConfig link);

// One command line: the object compact with sorted keys, then one line feed.
QByteArray tarvolentCommandLine(const QJsonObject &command);
// The header of an upload: {"files":[names],"size":["bytes",...]}, compact.
QByteArray tarvolentUploadHeader(const QList<QString> &fileNames, const QList<qint64> &sizes);

// Retries within the budget, refused connections too (the server may be starting); an unknown
// host fails at once.
bool connectToTarvolentServer(QTcpSocket &socket, const QString &host, quint16 port, int budgetMs, QString *error,
                              const TarvolentLinkConfig &link = TarvolentLinkConfig::mainWindow());
bool writeAllToSocket(QIODevice &device, const QByteArray &bytes, int waitMs, QString *error,
                      const TarvolentLinkConfig &link = TarvolentLinkConfig());
bool writeFramedUploadHeader(QIODevice &device, const QByteArray &headerJson, QString *error,
                             int waitMs = TarvolentLinkConfig().writeWaitMs,
                             const TarvolentLinkConfig &link = TarvolentLinkConfig());
bool isUploadFinishedReply(const QByteArray &reply);
// Flushes, disconnects and waits a little for the peer; how that wait ends does not matter.
void closeTarvolentConnection(QTcpSocket &socket, const TarvolentLinkConfig &link);

bool sendTarvolentServerUvLutUpdate(const QString &serverIp, const QString &targetIp, int warpEditorIndex,
                                    QString *error,
                                    const TarvolentLinkConfig &link = TarvolentLinkConfig::mainWindow());
bool sendTarvolentServerViewMeshUpdate(const QString &serverIp, quint16 port, const QString &targetIp,
                                       int warpEditorIndex, QString *error,
                                       const TarvolentLinkConfig &link = TarvolentLinkConfig::mainWindow());
bool uploadFileToTarvolentServer(const QString &host, quint16 commandPort, const QString &command,
                                 const QString &savePath, const QString &filePath, QString *error,
                                 const TarvolentLinkConfig &link = TarvolentLinkConfig::mainWindow());
bool uploadMatrixFilesToTarvolentServer(const QString &host, quint16 commandPort, const QList<QString> &files,
                                        const std::function<void(int percent, const QString &text)> &progress,
                                        QString *error,
                                        const TarvolentLinkConfig &link = TarvolentLinkConfig::calibrationDialog());
