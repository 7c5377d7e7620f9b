#pragma once
// The updater mode of the executable. The application writes a plan (UpdatePlan.h), starts
// its own executable with it and quits; the updater waits for the exit, checks the file
// again, installs it with a backup and a rollback, writes the build marker and the install
// manifest, and starts the application again. Runs without a user interface.
#include "online/UpdatePlan.h"

#include <QString>
#include <QStringList>

#include <functional>

inline QString updaterOption() { return QStringLiteral("--apply-update"); }
// The installation steps alone, as root through pkexec; waiting and restarting stay with
// the user's own updater process.
inline QString elevatedUpdaterOption() { return QStringLiteral("--apply-update-elevated"); }
// Written by the updater into the application folder: what the last installations put
// there, so that the next full package removes only those files.
inline QString installManifestFileName() { return QStringLiteral("TarvolentGuideUpdateManifest.txt"); }
// Entries of the application folder that a full package never removes (names compared
// ignoring case), besides project files (*.tvp).
QStringList preservedApplicationEntries();
bool isPreservedApplicationEntry(const QString &name);

struct UpdaterHooks {
    // A non-empty text fails the named stage ("verify", "extract", "backup", "remove",
    // "copy", "marker": once the files are in place) with that message.
    std::function<QString(const QString &stage)> failStage;
    // Runs the installation steps of the plan elevated; returns pkexec's exit code.
    std::function<int(const QString &planPath)> runElevated;
    std::function<bool(const QString &program, const QString &folder)> startProgram;
    int settleMs = 500;
    int startSettleMs = 300;
    int retryCount = 40;
    int retryDelayMs = 250;
};
UpdaterHooks defaultUpdaterHooks();

struct InstallResult {
    bool installed = false;
    QString startMessage;  // what the log says when the new build is started
    QString failure;       // why it was not installed
    QStringList leftBehind;  // what the package added and its rollback could not remove
};
// Checks, unpacks, backs up and installs, or rolls back: removes what the package added to the
// program folder, restores the backup over it, and removes what it made (its extraction
// folder, and its backup once the folder is restored from it); logs to the plan's log.
InstallResult runUpdateInstallSteps(const UpdatePlan &plan, const UpdaterHooks &hooks);
// One plan from the wait to the restart; the exit code (0 installed, 1 not). Older backups
// go only after an installation succeeded; a failed one leaves a FailedUpdateNote.
int runUpdatePlan(const QString &planPath, const UpdaterHooks &hooks);

// The updater's command line: the exit code, or -1 when the arguments are not an updater
// invocation.
int runUpdaterCommandLine(const QStringList &arguments);
bool isUpdaterCommandLine(int argc, char **argv);
// pkexec with the executable, the elevated option and the plan; empty without pkexec.
QStringList elevatedUpdaterCommand(const QString &updaterExe, const QString &planPath);

// A zombie counts as ended.
bool processIsRunning(qint64 pid);
void waitForProcessExit(qint64 pid);
