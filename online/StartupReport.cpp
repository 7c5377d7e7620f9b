#include "online/StartupReport.h"

#include "online/AppIdentity.h"
#include "online/BuildStamp.h"
#include "online/OnlineText.h"

#include <QSysInfo>
#include <QtGlobal>

QString reportedPlatform()
{
    return QStringLiteral("linux");
}

QString reportedArch()
{
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("x86");
    return arch;
}

QString buildGitCommit()
{
    return QStringLiteral(TG_GIT_COMMIT);
}

bool buildGitDirty()
{
    return TG_GIT_DIRTY;
}

QJsonObject buildStartupClientInfo()
{
    QString reason;
    const QString id = installationId(&reason);
    if (id.isEmpty())
        qWarning().noquote() << "Startup client info payload preparation failed:" << reason;
    const QString effective = effectiveBuildNumber();

    QJsonObject metadata;
    metadata.insert(QStringLiteral("version"), applicationVersionText());
    metadata.insert(QStringLiteral("executableBuildNumber"), QString::number(kBuildNumber));
    metadata.insert(QStringLiteral("effectiveBuildNumber"), effective);
    metadata.insert(QStringLiteral("buildTimeUtc"), buildTimeUtc());
    metadata.insert(QStringLiteral("gitCommit"), buildGitCommit());
    metadata.insert(QStringLiteral("gitDirty"), buildGitDirty());
    metadata.insert(QStringLiteral("os"), QSysInfo::prettyProductName());
    metadata.insert(QStringLiteral("computerName"), QSysInfo::machineHostName());
    metadata.insert(QStringLiteral("cpuArch"), QSysInfo::currentCpuArchitecture());
    metadata.insert(QStringLiteral("buildAbi"), QSysInfo::buildAbi());

    QJsonObject payload;
    payload.insert(QStringLiteral("hardwareid"), id);
    payload.insert(QStringLiteral("buildNumber"), effective);
    payload.insert(QStringLiteral("product"), productName());
    payload.insert(QStringLiteral("platform"), reportedPlatform());
    payload.insert(QStringLiteral("arch"), reportedArch());
    payload.insert(QStringLiteral("channel"), reportedChannel());
    payload.insert(QStringLiteral("metadata"), metadata);
    return payload;
}

StartupReplyOutcome startupReplyOutcome(const QJsonDocument &document, bool autoUpdateEnabled)
{
    StartupReplyOutcome outcome;
    outcome.update = document.object().value(QLatin1String("update")).toObject();
    const bool available = outcome.update.value(QLatin1String("updateAvailable")).toBool(false);
    const bool mandatory = outcome.update.value(QLatin1String("mandatory")).toBool(false);
    outcome.offered = available && (autoUpdateEnabled || mandatory);
    const QJsonValue latestValue = outcome.update.value(QLatin1String("latestBuildNumber"));
    const QString latest = latestValue.isString() ? latestValue.toString() : QString();

    QString prefix;
    if (outcome.offered && !latest.isEmpty()) {
        prefix = mandatory ? windowText("Mandatory update. Latest build: %1\n\n").arg(latest)
                           : windowText("Latest build: %1\n\n").arg(latest);
    } else if (available && !outcome.offered) {
        prefix = windowText("Update is available, but automatic update is disabled.\n"
                            "Use Help > Update to check manually.\n\n");
    }
    outcome.state.text = outcome.offered ? windowText("Startup API: Update Available")
                                         : windowText("Startup API: Connected");
    outcome.state.color = outcome.offered ? startupapi::amber() : startupapi::green();
    outcome.state.toolTip = prefix + QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    return outcome;
}
