// JSON replies of the web service: the startup reply with its update information (as the
// status label, the update dialog and the download read it), the shares list's usage, a
// share's upload answer and a shared page's scene. The first byte picks the reply.
#include "fuzz/FuzzSupport.h"
#include "online/StartupReport.h"
#include "online/UpdateDialog.h"
#include "online/UpdateDownload.h"
#include "online/UpdateInfo.h"
#include "online/WebServiceClient.h"
#include "online/WebShareManager.h"
#include "online/WebShareUpload.h"

#include <QJsonDocument>
#include <QUrl>

void fuzzSetUp()
{
    fuzzsupport::ensureGuiApplication();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body = fuzzsupport::bytesOf(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || document.isNull())
            return 0;
        const StartupReplyOutcome outcome = startupReplyOutcome(document, (data[0] & 4) != 0);
        const UpdateInfo &info = outcome.update;
        updateDetailsText(info);
        updateDetailsText(fallbackUpdateInfo(info));
        const QString latest = updateLatestBuild(info);
        buildNumberParts(latest);
        buildVersionText(latest);
        effectiveBuildNumberFor(latest);
        updateInstallerArgs(info);
        updateSha256(info);
        updateDownloadFileName(QUrl(updateDownloadUrl(info)), latest, updateKind(info));
        break;
    }
    case 1:
        webShareUsageText(QJsonDocument::fromJson(body).object(), {QStringLiteral("secret")});
        break;
    case 2: {
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        webShareLinkAllowed(QUrl(answer.value(QLatin1String("url")).toString()), true);
        break;
    }
    case 3: {
        QJsonObject scene;
        if (webShareSceneFromPage(body, &scene))
            webShareSceneSummary(scene);
        break;
    }
    }
    return 0;
}
