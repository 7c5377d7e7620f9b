#include "app/StartupOptions.h"

#include <QDir>

#include <algorithm>

namespace {

struct CaptureOption {
    const char *name;
    CaptureMode mode;
    const char *defaultFolder; // null: the argument is required
};

constexpr CaptureOption kCaptureOptions[] = {
    {"--manual-screenshots", CaptureMode::ManualScreenshots, "manual_screenshots"},
    {"--projection-tutorial-screenshots", CaptureMode::ProjectionTutorial, "projection_tutorial_screenshots"},
    {"--projection-2pj-tutorial-screenshots", CaptureMode::Projection2pjTutorial,
     "projection_2pj_tutorial_screenshots"},
    {"--tutorial-capture", CaptureMode::TutorialScenario, nullptr},
};

} // namespace

QStringList captureOptionNames()
{
    QStringList names;
    for (const CaptureOption &option : kCaptureOptions)
        names.append(QLatin1String(option.name));
    return names;
}

bool isProjectFileArgument(const QFileInfo &file)
{
    if (!file.exists() || !file.isFile())
        return false;
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("tvp") || suffix == QLatin1String("json");
}

QString startupProjectArgument(const QStringList &arguments)
{
    const QStringList options = captureOptionNames();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("--"))) {
            if (options.contains(argument) && i + 1 < arguments.size())
                ++i;
            continue;
        }
        const QFileInfo file(argument);
        if (isProjectFileArgument(file))
            return file.absoluteFilePath();
    }
    return QString();
}

StartupOptions parseStartupOptions(const QStringList &arguments, const QString &workingFolder)
{
    StartupOptions result;
    for (const CaptureOption &option : kCaptureOptions) {
        const qsizetype index = arguments.indexOf(QLatin1String(option.name));
        if (index < 0)
            continue;
        result.captureMode = option.mode;
        result.captureOption = QLatin1String(option.name);
        if (index + 1 < arguments.size())
            result.captureTarget = arguments.at(index + 1);
        else if (option.defaultFolder)
            result.captureTarget = QDir(workingFolder).filePath(QLatin1String(option.defaultFolder));
        else
            result.captureTargetMissing = true;
        return result;
    }
    result.startupProject = startupProjectArgument(arguments);
    return result;
}

QRect normalStartGeometry(const QRect &available, const QMargins &frame)
{
    const int width = std::min(available.width(), kMaximumCaptureWindowSize.width());
    const int height = std::min(available.height(), kMaximumCaptureWindowSize.height());
    const QRect outer(available.left() + (available.width() - width) / 2,
                      available.top() + (available.height() - height) / 2, width, height);
    return outer.marginsRemoved(frame);
}
