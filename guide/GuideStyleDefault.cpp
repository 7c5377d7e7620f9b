#include "guide/GuideStyleDefault.h"

#include "guide/GuideJson.h"
#include "guide/GuideSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kStyleFileName = QStringLiteral("TarvolentGuideStyle.tvs");

// A style file holds a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxStyleFileBytes = 64ll * 1024 * 1024;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString guideStyleDefaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(kStyleFileName);
}

QString bundledGuideStyleDefaultFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kStyleFileName);
}

bool GuideSettings::loadStyleDefault(QString *error)
{
    // The executable's folder is read-only once installed, so saves go to the
    // user's folder and the copy beside the executable only seeds new users.
    QString path = guideStyleDefaultFilePath();
    if (!QFileInfo::exists(path)) {
        path = bundledGuideStyleDefaultFilePath();
        if (!QFileInfo::exists(path))
            return true;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    if (file.size() > kMaxStyleFileBytes) {
        setError(error, QStringLiteral("Style default file is too large."));
        return false;
    }
    const QByteArray bytes = file.read(kMaxStyleFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    if (bytes.size() > kMaxStyleFileBytes) {
        setError(error, QStringLiteral("Style default file is too large."));
        return false;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, QStringLiteral("Style default parse failed: %1").arg(parseError.errorString()));
        return false;
    }
    if (!document.isObject()) {
        setError(error, QStringLiteral("Style default root must be an object."));
        return false;
    }

    const QJsonObject root = document.object();
    const QJsonValue style = root.value(QLatin1String("style"));
    applyGuideStyleJson(*this, style.isObject() ? style.toObject() : root);
    if (colors.isEmpty())
        generateCellColors();
    return true;
}

bool GuideSettings::saveStyleDefault(QString *error) const
{
    const QString path = guideStyleDefaultFilePath();
    // The configuration folder does not exist before the first save; a failure
    // here shows up as the open error below.
    QDir().mkpath(QFileInfo(path).absolutePath());

    QJsonObject root;
    root.insert(QStringLiteral("file_type"), QStringLiteral("TarvolentGuideStyle"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("style"), guideStyleToJson(*this));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}
