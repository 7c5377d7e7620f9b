#include "online/UpdatePlan.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <functional>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ExeUser;

QString kindName(UpdatePlan::Kind kind)
{
    return kind == UpdatePlan::Kind::Package ? QStringLiteral("package") : QStringLiteral("executable");
}

UpdatePlan basePlan(const QString &source, const QString &targetExe, qint64 pid,
                    const QString &sha256, bool elevated)
{
    UpdatePlan plan;
    plan.source = QFileInfo(source).absoluteFilePath();
    plan.targetExe = QFileInfo(targetExe).absoluteFilePath();
    plan.appDir = QFileInfo(targetExe).absolutePath();
    plan.pid = pid;
    plan.sha256 = sha256.trimmed();
    plan.elevated = elevated;
    return plan;
}

} // namespace

namespace {

QString updateWorkDirectoryPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(base).absoluteFilePath(QStringLiteral("TarvolentGuideUpdate")));
}

// Updates run from here, so nobody else may have put or changed anything in it.
bool isOwnFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return !info.isSymLink() && info.isDir() && info.ownerId() == uint(::getuid());
}

} // namespace

QString updateWorkDirectory()
{
    const QString folder = updateWorkDirectoryPath();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    if (!isOwnFolder(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
        return QString();
    return folder;
}

QString existingUpdateWorkDirectory()
{
    const QString folder = updateWorkDirectoryPath();
    return !folder.isEmpty() && isOwnFolder(folder) ? folder : QString();
}

bool isDirectoryWritable(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tarvolentguide-write-test-XXXXXX")));
    return probe.open();
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString packagePlanFileName(qint64 pid, qint64 stamp)
{
    return QStringLiteral("apply-package-update-%1-%2.json").arg(pid).arg(stamp);
}

QString executablePlanFileName(qint64 pid, qint64 stamp)
{
    return QStringLiteral("apply-update-%1-%2.json").arg(pid).arg(stamp);
}

bool writeUpdatePlan(const UpdatePlan &plan, const QString &path, QString *error)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kindName(plan.kind));
    object.insert(QStringLiteral("source"), plan.source);
    object.insert(QStringLiteral("sha256"), plan.sha256);
    object.insert(QStringLiteral("targetExe"), plan.targetExe);
    object.insert(QStringLiteral("appDir"), plan.appDir);
    object.insert(QStringLiteral("extractRoot"), plan.extractRoot);
    object.insert(QStringLiteral("backupRoot"), plan.backupRoot);
    object.insert(QStringLiteral("logPath"), plan.logPath);
    object.insert(QStringLiteral("appliedBuild"), plan.appliedBuild);
    object.insert(QStringLiteral("pid"), double(plan.pid));
    object.insert(QStringLiteral("elevated"), plan.elevated);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool readUpdatePlan(const QString &path, UpdatePlan *plan, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject object = document.object();
    const QString kind = object.value(QLatin1String("kind")).toString();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || (kind != kindName(UpdatePlan::Kind::Package) && kind != kindName(UpdatePlan::Kind::Executable))) {
        if (error)
            *error = QStringLiteral("The update plan is not readable.");
        return false;
    }
    UpdatePlan read;
    read.kind = kind == kindName(UpdatePlan::Kind::Package) ? UpdatePlan::Kind::Package : UpdatePlan::Kind::Executable;
    read.source = object.value(QLatin1String("source")).toString();
    read.sha256 = object.value(QLatin1String("sha256")).toString();
    read.targetExe = object.value(QLatin1String("targetExe")).toString();
    read.appDir = object.value(QLatin1String("appDir")).toString();
    read.extractRoot = object.value(QLatin1String("extractRoot")).toString();
    read.backupRoot = object.value(QLatin1String("backupRoot")).toString();
    read.logPath = object.value(QLatin1String("logPath")).toString();
    read.appliedBuild = object.value(QLatin1String("appliedBuild")).toString();
    read.pid = qint64(object.value(QLatin1String("pid")).toDouble());
    read.elevated = object.value(QLatin1String("elevated")).toBool();
    if (read.source.isEmpty() || read.targetExe.isEmpty() || read.appDir.isEmpty() || read.logPath.isEmpty()
        || (read.kind == UpdatePlan::Kind::Package && (read.extractRoot.isEmpty() || read.backupRoot.isEmpty()))) {
        if (error)
            *error = QStringLiteral("The update plan is incomplete.");
        return false;
    }
    *plan = read;
    return true;
}

namespace {

// `place` fills in the paths inside the work folder from the time stamp; the plan is
// written there under its kind's name.
bool writePlanInWorkFolder(UpdatePlan plan, const std::function<void(UpdatePlan &, const QDir &, qint64)> &place,
                           QString *planPath, QString *error)
{
    const QString work = updateWorkDirectory();
    if (work.isEmpty()) {
        if (error)
            *error = QStringLiteral("Could not create update directory.");
        return false;
    }
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const QDir folder(work);
    place(plan, folder, stamp);
    const QString path = folder.filePath(plan.kind == UpdatePlan::Kind::Package ? packagePlanFileName(plan.pid, stamp)
                                                                  : executablePlanFileName(plan.pid, stamp));
    if (!writeUpdatePlan(plan, path, error))
        return false;
    if (planPath)
        *planPath = path;
    return true;
}

} // namespace

bool writePackageUpdatePlan(const QString &packagePath, const QString &targetExePath, const QString &appliedBuild,
                            qint64 pid, const QString &sha256, bool elevated, QString *planPath, QString *error)
{
    UpdatePlan plan = basePlan(packagePath, targetExePath, pid, sha256, elevated);
    plan.kind = UpdatePlan::Kind::Package;
    plan.appliedBuild = appliedBuild.trimmed();
    return writePlanInWorkFolder(plan, [](UpdatePlan &placed, const QDir &work, qint64 stamp) {
        placed.extractRoot = work.filePath(QStringLiteral("package-%1").arg(stamp));
        placed.backupRoot = work.filePath(QStringLiteral("backup-%1").arg(stamp));
        placed.logPath = work.filePath(packageUpdateLogName());
    }, planPath, error);
}

bool writeExecutableUpdatePlan(const QString &sourceExePath, const QString &targetExePath, qint64 pid,
                               const QString &sha256, bool elevated, QString *planPath, QString *error)
{
    UpdatePlan plan = basePlan(sourceExePath, targetExePath, pid, sha256, elevated);
    plan.kind = UpdatePlan::Kind::Executable;
    return writePlanInWorkFolder(plan, [](UpdatePlan &placed, const QDir &work, qint64) {
        placed.logPath = work.filePath(executableUpdateLogName());
    }, planPath, error);
}

bool writeFailedUpdateNote(const QString &workFolder, const FailedUpdateNote &note, QString *error)
{
    QJsonObject object;
    object.insert(QStringLiteral("build"), note.build);
    object.insert(QStringLiteral("reason"), note.reason);
    object.insert(QStringLiteral("log"), note.logPath);
    object.insert(QStringLiteral("leftBehind"), QJsonArray::fromStringList(note.leftBehind));
    QSaveFile file(QDir(workFolder).filePath(failedUpdateNoteFileName()));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool takeFailedUpdateNote(const QString &workFolder, FailedUpdateNote *note)
{
    if (workFolder.isEmpty())
        return false;
    const QString path = QDir(workFolder).filePath(failedUpdateNoteFileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    QFile::remove(path);
    const QJsonObject object = document.object();
    FailedUpdateNote read;
    read.build = object.value(QLatin1String("build")).toString().trimmed();
    read.reason = object.value(QLatin1String("reason")).toString().trimmed();
    read.logPath = object.value(QLatin1String("log")).toString().trimmed();
    for (const QJsonValue &path : object.value(QLatin1String("leftBehind")).toArray()) {
        if (!path.toString().isEmpty())
            read.leftBehind.append(path.toString());
    }
    if (!document.isObject() || (read.reason.isEmpty() && read.logPath.isEmpty()))
        return false;
    if (note)
        *note = read;
    return true;
}
