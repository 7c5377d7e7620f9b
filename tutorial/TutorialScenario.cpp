#include "tutorial/TutorialScenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <limits>

QString scenarioString(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

int scenarioInt(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number
        || number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

double scenarioDouble(const QJsonObject &object, const QString &key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

bool scenarioBool(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QString resolveTutorialScenarioPath(const QString &folder, const QString &path)
{
    // Qt takes a leading ':' for its resources, which would make such a name absolute; here it
    // is an ordinary file name.
    if (!path.startsWith(QLatin1Char(':')) && QFileInfo(path).isAbsolute())
        return path;
    return QDir::cleanPath(QDir(folder).absolutePath() + QLatin1Char('/') + path);
}

bool parseTutorialScenario(const QByteArray &bytes, const QString &folder, TutorialScenario *scenario,
                           QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("Invalid tutorial capture scenario JSON: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    const QString outputDirectory = scenarioString(root, QStringLiteral("outputDirectory"));
    if (outputDirectory.isEmpty()) {
        *error = QStringLiteral("Tutorial capture scenario is missing outputDirectory.");
        return false;
    }
    TutorialScenario read;
    read.folder = folder;
    read.outputFolder = QFileInfo(resolveTutorialScenarioPath(folder, outputDirectory)).absoluteFilePath();
    read.settlePasses = scenarioInt(root, QStringLiteral("settlePasses"), read.settlePasses);
    read.settleMs = scenarioInt(root, QStringLiteral("settleMs"), read.settleMs);
    read.captionTimelineFile = scenarioString(root, QStringLiteral("captionTimelineFile")).trimmed();
    read.waitForCaptionHold = scenarioBool(root, QStringLiteral("waitForCaptionHold"), false);
    read.optionPanelFontPointDelta = scenarioDouble(root, QStringLiteral("optionPanelFontPointDelta"), 0.0);
    const QJsonObject window = root.value(QStringLiteral("window")).toObject();
    read.maximized = scenarioBool(window, QStringLiteral("maximized"), false);
    read.windowSize = QSize(scenarioInt(window, QStringLiteral("width"), read.windowSize.width()),
                            scenarioInt(window, QStringLiteral("height"), read.windowSize.height()));
    read.autoCreateGuideTab = scenarioBool(root, QStringLiteral("autoCreateGuideTab"), true);
    read.drawCursor = scenarioBool(root, QStringLiteral("drawCursor"), false);
    read.steps = root.value(QStringLiteral("steps")).toArray();
    *scenario = read;
    return true;
}

bool readTutorialScenarioFile(const QString &path, TutorialScenario *scenario, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not open tutorial capture scenario: %1").arg(path);
        return false;
    }
    return parseTutorialScenario(file.readAll(), QFileInfo(path).absolutePath(), scenario, error);
}
