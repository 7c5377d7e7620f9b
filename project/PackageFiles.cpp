#include "project/PackageFiles.h"

#include "project/ProjectResources.h"
#include "project/ZipRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kDefaultPackageBaseName = QStringLiteral("TarvolentGuideSettings");
const QString kExecutableName = QStringLiteral("tarvolentguide");
const QString kPortablePrefix = QStringLiteral("TarvolentGuide_");

bool isSample(const QString &name)
{
    return name.compare(QLatin1String("sample"), Qt::CaseInsensitive) == 0;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A name made of dots only would name this folder or its parent.
bool isUsableFolderName(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c != QLatin1Char('.'); });
}

} // namespace

// The characters no file name may hold on any system the packages travel to.
QString sanitizedFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|])"));
    QString result = name.trimmed();
    result.replace(forbidden, QStringLiteral("_"));
    return result.trimmed();
}

QString packageNameFromFolder(const QString &folderName)
{
    QString rest = folderName.trimmed();
    if (rest.isEmpty())
        return QString();
    if (rest.startsWith(kPortablePrefix, Qt::CaseInsensitive))
        rest = rest.mid(kPortablePrefix.size());
    // The time stamp a portable package's ZIP name carries: _yyyyMMdd_HHmmss.
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{8}_[0-9]{6}$"));
    if (rest.size() > 16 && rest.at(rest.size() - 16) == QLatin1Char('_') && stamp.match(rest.right(15)).hasMatch())
        rest.chop(16);
    const QString name = sanitizedFileName(rest);
    return isSample(name) ? QString() : name;
}

QString packageBaseName(const QString &projectPath, const QString &fallback)
{
    const QFileInfo project(projectPath);
    QString name = project.completeBaseName().trimmed();
    if (isSample(name)) {
        const QString fromFolder = packageNameFromFolder(project.absoluteDir().dirName());
        if (!fromFolder.isEmpty())
            name = fromFolder;
    }
    if (name.isEmpty())
        name = fallback;
    name = sanitizedFileName(name);
    return name.isEmpty() ? kDefaultPackageBaseName : name;
}

bool isPortableApplicationFile(const QString &fileName)
{
    static const QStringList ffmpegTools{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"),
                                         QStringLiteral("ffmpeg.exe"), QStringLiteral("ffprobe.exe")};
    if (ffmpegTools.contains(fileName, Qt::CaseInsensitive))
        return false;
    static const QRegularExpression sharedLibrary(QStringLiteral(R"(.\.so(\.[0-9]+)*$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    return fileName == kExecutableName || sharedLibrary.match(fileName).hasMatch()
           || QFileInfo(fileName).suffix().toLower() == QLatin1String("conf");
}

QStringList portableApplicationSubfolders()
{
    return {QStringLiteral("generic"),   QStringLiteral("iconengines"), QStringLiteral("imageformats"),
            QStringLiteral("networkinformation"), QStringLiteral("platforms"), QStringLiteral("styles"),
            QStringLiteral("tls"),       QStringLiteral("translations")};
}

bool copyApplicationFiles(const QString &packageFolder, QString *error)
{
    return copyApplicationFiles(QCoreApplication::applicationDirPath(), packageFolder, error);
}

bool copyApplicationFiles(const QString &applicationFolder, const QString &packageFolder, QString *error)
{
    const QDir application(applicationFolder);
    if (applicationFolder.isEmpty() || !application.exists()) {
        setError(error, QStringLiteral("Application folder was not found."));
        return false;
    }
    if (!QDir().mkpath(packageFolder)) {
        setError(error, QStringLiteral("Could not create package folder:\n%1").arg(native(packageFolder)));
        return false;
    }
    const QDir package(packageFolder);
    const QFileInfoList files = application.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (!isPortableApplicationFile(file.fileName()))
            continue;
        if (!copyFileReplacing(file.absoluteFilePath(), package.filePath(file.fileName()), error))
            return false;
    }
    for (const QString &name : portableApplicationSubfolders()) {
        const QString source = application.filePath(name);
        if (!QFileInfo(source).isDir())
            continue;
        if (!copyDirectoryRecursively(source, package.filePath(name), error))
            return false;
    }
    return true;
}

bool copyDirectoryRecursively(const QString &sourceFolder, const QString &targetFolder, QString *error)
{
    const QDir source(sourceFolder);
    if (!source.exists())
        return true;
    if (!QDir().mkpath(targetFolder)) {
        setError(error, QStringLiteral("Could not create folder:\n%1").arg(native(targetFolder)));
        return false;
    }
    const QDir target(targetFolder);
    const QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // A linked folder may lead back up the tree; following it would never end.
            if (entry.isSymLink())
                continue;
            if (!copyDirectoryRecursively(entry.absoluteFilePath(), target.filePath(entry.fileName()), error))
                return false;
        } else if (entry.isFile()) {
            if (!copyFileReplacing(entry.absoluteFilePath(), target.filePath(entry.fileName()), error))
                return false;
        }
    }
    return true;
}

bool copyFileReplacing(const QString &sourceFile, const QString &targetFile, QString *error)
{
    const QString folder = QFileInfo(targetFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Could not create folder:\n%1").arg(native(folder)));
        return false;
    }
    if (QFileInfo::exists(targetFile) && !QFile::remove(targetFile)) {
        setError(error, QStringLiteral("Could not replace file:\n%1").arg(native(targetFile)));
        return false;
    }
    if (!QFile::copy(sourceFile, targetFile)) {
        setError(error,
                 QStringLiteral("Could not copy:\n%1\n\nto:\n%2").arg(native(sourceFile), native(targetFile)));
        return false;
    }
    return true;
}

int bundleProjectEntryScore(const QString &entry, const QString &archiveBaseName)
{
    const QFileInfo file(entry);
    const QString suffix = file.suffix();
    int score = 0;
    if (suffix.compare(QLatin1String("tvp"), Qt::CaseInsensitive) == 0)
        score += 1000;
    else if (suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        score += 500;
    const int slashes = int(entry.count(QLatin1Char('/')));
    if (slashes == 0)
        score += 300;
    if (file.completeBaseName().compare(archiveBaseName, Qt::CaseInsensitive) == 0)
        score += 200;
    return score - 20 * slashes - int(entry.size());
}

QString cleanBundleEntry(const QString &entry)
{
    // Archives written on Windows may separate with backslashes whatever the host uses.
    QString slashed = entry;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString clean = QDir::cleanPath(slashed);
    if (clean.isEmpty() || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))
        || !QFileInfo(clean).isRelative())
        return QString();
    return clean;
}

QString chooseBundleProjectEntry(const QStringList &entries, const QString &zipPath)
{
    const QString archiveBaseName = QFileInfo(zipPath).completeBaseName();
    struct Candidate {
        QString path;
        int score = 0;
    };
    QList<Candidate> candidates;
    for (const QString &entry : entries) {
        const QString clean = cleanBundleEntry(entry);
        if (!clean.isEmpty())
            candidates.append(Candidate{clean, bundleProjectEntryScore(clean, archiveBaseName)});
    }
    if (candidates.isEmpty())
        return QString();
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    return candidates.constFirst().path;
}

QString findBundleProjectEntry(const QString &zipPath, QString *error)
{
    return chooseBundleProjectEntry(listZipProjectEntries(zipPath, error), zipPath);
}

QString bundleEntryPath(const QString &root, const QString &entry)
{
    const QString clean = cleanBundleEntry(entry);
    if (clean.isEmpty())
        return QString();
    return QFileInfo(QDir(root).filePath(clean)).absoluteFilePath();
}

QString freshBundleFolderPath(const QString &folder, const QString &zipPath)
{
    QString base = QFileInfo(zipPath).completeBaseName().trimmed();
    if (!isUsableFolderName(base))
        base = QStringLiteral("project_bundle");
    const QDir parent(QDir::cleanPath(folder));
    for (int n = 1;; ++n) {
        const QFileInfo candidate(parent.filePath(makeNumberedFileName(base, QString(), n)));
        // A dangling link counts as taken: extracting through it would write elsewhere.
        if (!candidate.exists() && !candidate.isSymLink())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
}
