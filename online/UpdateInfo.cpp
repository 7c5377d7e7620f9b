#include "online/UpdateInfo.h"

#include "online/AppIdentity.h"
#include "online/OnlineText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QStringList &downloadUrlKeys()
{
    static const QStringList keys{QStringLiteral("downloadUrl"), QStringLiteral("url"), QStringLiteral("fileUrl"),
                                  QStringLiteral("installerUrl")};
    return keys;
}

// The file properties prefer `latest`, then the top level.
QString latestThenTop(const UpdateInfo &info, const QStringList &keys)
{
    const QString fromLatest = firstJsonText(latestUpdateObject(info), keys);
    return fromLatest.isEmpty() ? firstJsonText(info, keys) : fromLatest;
}

QString numberText(double value)
{
    const double rounded = std::round(value);
    // Beyond 64 bits llround has no answer; such a number is written out whole.
    if (std::abs(rounded) < 9.0e18)
        return QString::number(static_cast<qint64>(rounded));
    return QString::number(rounded, 'f', 0);
}

} // namespace

QString firstJsonText(const QJsonObject &object, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString()) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                return text;
        } else if (value.isDouble()) {
            return numberText(value.toDouble());
        }
    }
    return QString();
}

QJsonObject latestUpdateObject(const UpdateInfo &info)
{
    return info.value(QLatin1String("latest")).toObject();
}

QString updateCurrentBuild(const UpdateInfo &info)
{
    const QString current = firstJsonText(info, {QStringLiteral("currentBuildNumber"), QStringLiteral("currentBuild"),
                                                 QStringLiteral("clientBuildNumber"), QStringLiteral("clientBuild")});
    return current.isEmpty() ? effectiveBuildNumber() : current;
}

QString updateLatestBuild(const UpdateInfo &info)
{
    const QString top = firstJsonText(info, {QStringLiteral("latestBuildNumber"), QStringLiteral("serverBuildNumber"),
                                             QStringLiteral("serverBuild"), QStringLiteral("latestVersion")});
    if (!top.isEmpty())
        return top;
    return firstJsonText(latestUpdateObject(info), {QStringLiteral("buildNumber"), QStringLiteral("version"),
                                                    QStringLiteral("build"), QStringLiteral("tag")});
}

QString updateDownloadUrl(const UpdateInfo &info)
{
    return latestThenTop(info, downloadUrlKeys());
}

QString updateInstallerArgs(const UpdateInfo &info)
{
    return latestThenTop(info, {QStringLiteral("installerArgs"), QStringLiteral("installArgs"),
                                QStringLiteral("arguments")});
}

QString updateSha256(const UpdateInfo &info)
{
    return latestThenTop(info, {QStringLiteral("sha256"), QStringLiteral("checksumSha256"),
                                QStringLiteral("fileSha256")});
}

QString updateKind(const UpdateInfo &info)
{
    const QString kind = latestThenTop(info, {QStringLiteral("updateType"), QStringLiteral("packageType"),
                                              QStringLiteral("installerType"), QStringLiteral("type")})
                             .trimmed()
                             .toLower();
    static const QStringList packageKinds{QStringLiteral("zip"), QStringLiteral("folder"), QStringLiteral("full"),
                                          QStringLiteral("package")};
    static const QStringList exeKinds{QStringLiteral("exe"), QStringLiteral("installer"), QStringLiteral("self")};
    if (packageKinds.contains(kind))
        return QStringLiteral("package");
    if (exeKinds.contains(kind))
        return QStringLiteral("exe");
    const QString path = QUrl(updateDownloadUrl(info), QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return suffix == QLatin1String("zip") ? QStringLiteral("package") : QStringLiteral("exe");
}

UpdateInfo fallbackUpdateInfo(const UpdateInfo &info)
{
    UpdateInfo copy = info;
    if (!copy.contains(QLatin1String("currentBuildNumber")))
        copy.insert(QStringLiteral("currentBuildNumber"), effectiveBuildNumber());
    copy.insert(QStringLiteral("updateAvailable"), false);
    return copy;
}

QString readAppliedBuildMarker(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    QFile file(QDir(dir).filePath(appliedBuildMarkerFileName()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

QList<qint64> buildNumberParts(const QString &text)
{
    QList<qint64> parts;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty()) {
            bool ok = false;
            const qint64 value = run.toLongLong(&ok);
            // A run beyond 64 bits still counts as one part, as large as possible.
            parts.append(ok ? value : std::numeric_limits<qint64>::max());
            run.clear();
        }
    };
    for (const QChar c : text.trimmed()) {
        if (c >= u'0' && c <= u'9')
            run.append(c);
        else
            flush();
    }
    flush();
    return parts;
}

QString effectiveBuildNumberFor(const QString &marker)
{
    const QString own = QString::number(kBuildNumber);
    const QString m = marker.trimmed();
    if (m.isEmpty())
        return own;
    const QList<qint64> e = buildNumberParts(own);
    const QList<qint64> p = buildNumberParts(m);
    const qsizetype length = std::max(e.size(), p.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 a = i < p.size() ? p.at(i) : 0;
        const qint64 b = i < e.size() ? e.at(i) : 0;
        if (a != b)
            return a > b ? m : own;
    }
    return own;
}

QString effectiveBuildNumber()
{
    return effectiveBuildNumberFor(readAppliedBuildMarker());
}

QString buildVersionText(const QString &build)
{
    const QString text = build.trimmed();
    if (text.isEmpty())
        return windowText("Unknown");
    if (text.contains(u'.'))
        return text;
    return QStringLiteral("%1.%2").arg(applicationVersionText(), text);
}
