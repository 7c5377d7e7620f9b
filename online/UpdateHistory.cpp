#include "online/UpdateHistory.h"

#include "online/StartupReport.h"
#include "online/WebServiceClient.h"

QJsonObject updateHistoryEvent(const QString &hardwareId, const QString &status, const QString &fromBuild,
                               const QString &toBuild, const QUrl &downloadUrl, qint64 downloadedBytes,
                               qint64 totalBytes, const QString &errorMessage)
{
    QJsonObject event;
    event.insert(QStringLiteral("hardwareid"), hardwareId);
    event.insert(QStringLiteral("status"), status);
    event.insert(QStringLiteral("fromBuildNumber"), fromBuild);
    event.insert(QStringLiteral("toBuildNumber"), toBuild);
    event.insert(QStringLiteral("downloadUrl"), downloadUrl.toString());
    event.insert(QStringLiteral("product"), productName());
    event.insert(QStringLiteral("platform"), reportedPlatform());
    event.insert(QStringLiteral("arch"), reportedArch());
    event.insert(QStringLiteral("channel"), reportedChannel());
    if (downloadedBytes >= 0)
        event.insert(QStringLiteral("downloadedBytes"), double(downloadedBytes));
    if (totalBytes >= 0)
        event.insert(QStringLiteral("totalBytes"), double(totalBytes));
    const QString message = errorMessage.trimmed();
    if (!message.isEmpty())
        event.insert(QStringLiteral("errorMessage"), message);
    return event;
}
