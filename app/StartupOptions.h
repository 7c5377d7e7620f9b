#pragma once
// The command line: one of the capture modes, or a project file to open.
#include <QFileInfo>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

enum class CaptureMode { None, ManualScreenshots, ProjectionTutorial, Projection2pjTutorial, TutorialScenario };

struct StartupOptions {
    CaptureMode captureMode = CaptureMode::None;
    QString captureOption;       // the option as typed, empty without a capture mode
    QString captureTarget;       // output folder or scenario file; see targetMissing
    bool captureTargetMissing = false; // only a scenario has no default
    QString startupProject;      // absolute path, empty when none
};

// The capture option names, in the order in which they win over each other.
QStringList captureOptionNames();

bool isProjectFileArgument(const QFileInfo &file);
// The first argument after the program name that names an existing .tvp or .json file.
QString startupProjectArgument(const QStringList &arguments);
// Folders without an argument default inside workingFolder.
StartupOptions parseStartupOptions(const QStringList &arguments, const QString &workingFolder);

// The client area of a normal start: the window with its frame (title bar and borders)
// takes the available area clipped to 1920 x 1080, centred in it.
QRect normalStartGeometry(const QRect &available, const QMargins &frame = QMargins());
constexpr QSize kInitialWindowSize(1480, 920);
constexpr QSize kMaximumCaptureWindowSize(1920, 1080);
