#pragma once
// What the application hands to the updater mode of its own executable: a plan file in the
// per-user update work folder that names the verified file, its checksum, the application
// to replace and the folders and log of one installation.
#include <QString>
#include <QStringList>

// The per-user update work folder, made on demand and kept private to the user (0700);
// empty when it cannot be made or is not the user's own folder.
QString updateWorkDirectory();
// The same folder when it is there and the user's own; never made.
QString existingUpdateWorkDirectory();
// Whether a file can be created in the folder (probed with a temporary file).
bool isDirectoryWritable(const QString &folder);
// Lower-case hexadecimal SHA-256 of the file; empty when it cannot be read.
QString fileSha256(const QString &path);

struct UpdatePlan {
    enum class Kind { Package, Executable };
    Kind kind = Kind::Package;
    QString source;        // the verified download
    QString sha256;        // as the web service gave it; checked again before anything changes
    QString targetExe;     // the application executable to replace and restart
    QString appDir;        // its folder
    QString extractRoot;   // package only
    QString backupRoot;    // package only
    QString logPath;
    QString appliedBuild;  // package only; written as the build marker when not blank
    qint64 pid = 0;        // the application process to wait for
    bool elevated = false; // the installation steps run through pkexec
};

// Names of the plans, logs and folders in the work folder; `stamp` is milliseconds since
// the epoch taken once per plan.
QString packagePlanFileName(qint64 pid, qint64 stamp);
QString executablePlanFileName(qint64 pid, qint64 stamp);
inline QString packageUpdateLogName() { return QStringLiteral("apply-package-update.log"); }
inline QString executableUpdateLogName() { return QStringLiteral("apply-update.log"); }

bool writeUpdatePlan(const UpdatePlan &plan, const QString &path, QString *error);
bool readUpdatePlan(const QString &path, UpdatePlan *plan, QString *error);

// Plans for the two ways of installing, in the work folder; the path of the plan in
// planPath. False with a message in error ("Could not create update directory." or the
// file's error).
bool writePackageUpdatePlan(const QString &packagePath, const QString &targetExePath, const QString &appliedBuild,
                            qint64 pid, const QString &sha256, bool elevated, QString *planPath, QString *error);
bool writeExecutableUpdatePlan(const QString &sourceExePath, const QString &targetExePath, qint64 pid,
                               const QString &sha256, bool elevated, QString *planPath, QString *error);

// Left in the work folder by an installation that failed, for the application's next start to
// tell: the build that was to be installed, why it was not, what of it could not be removed
// from the program folder, and the installation's log.
struct FailedUpdateNote {
    QString build;
    QString reason;
    QString logPath;
    QStringList leftBehind;  // paths, native separators
};
inline QString failedUpdateNoteFileName() { return QStringLiteral("failed-update.json"); }
bool writeFailedUpdateNote(const QString &workFolder, const FailedUpdateNote &note, QString *error);
// Reads the note of the folder and removes it, so that it is told once; false when there is
// none (or it cannot be read, which removes it too).
bool takeFailedUpdateNote(const QString &workFolder, FailedUpdateNote *note);
