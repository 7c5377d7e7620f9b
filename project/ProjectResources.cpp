/*
 * Rewrites the file paths that guides, and other holders reached through a
 * ProjectReferenceVisitor, keep: relative for storage, absolute after reading, or pointing at
 * copies in another folder. A pass changes the paths in place, first in the guides and then
 * through `more`. The passes share awayRelativeReferences: resolveResourcePath records there the
 * relative references it could not find, and relativeResourcePath and the package copy look them
 * up to write them back in relative form. ResourceCollectionRun holds what one collecting pass has
 * copied, missed and reserved, so its methods depend on the references handled before.
 */
#include "project/ProjectResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString cleanStoredPath(const QString &path)
{
    return QDir::fromNativeSeparators(path).trimmed();
}

// The form in which paths are compared and used as keys: "/p/source/../a.png" and "/p/a.png"
// become the same text. It works without touching the file, so it also serves for missing files;
// links are not followed.
QString comparablePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A path that begins with a colon names a file built into the program (a Qt resource):
// it is the same on every machine and in every folder, so it is stored as it is.
bool isBuiltInFile(const QString &cleanPath)
{
    return cleanPath.startsWith(QLatin1Char(':'));
}

// Earlier saves made a built-in file relative like a file on disk ("../../:/assets/a.png");
// the built-in file behind such a path, or an empty string.
QString builtInFileBehindRelativePath(const QString &cleanPath)
{
    static const QRegularExpression form(QStringLiteral("^(?:\\.\\./)+(:/.+)$"));
    const QRegularExpressionMatch match = form.match(cleanPath);
    if (!match.hasMatch())
        return QString();
    const QString builtIn = match.captured(1);
    // A path that merely looks like this but names no existing built-in file gives an empty
    // string, so that resolveResourcePath goes on with its normal search.
    return QFileInfo(builtIn).isFile() ? builtIn : QString();
}

// A built-in file reads as read-only, and a copy would keep that; the copy is the user's.
bool copyReferencedFile(const QFileInfo &source, const QString &target)
{
    // QFile::copy does not overwrite, so the target has to be a free name; the callers pick one
    // first.
    if (!QFile::copy(source.absoluteFilePath(), target))
        return false;
    if (isBuiltInFile(source.filePath()))
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::WriteUser);
    return true;
}

// References that were stored relative and whose file was found nowhere when they were read.
// The open project holds them as absolute paths into the folder they were read from, like
// a missing absolute reference; only this set tells the two apart when they are written.
// Keyed by the absolute path, with the text they were stored as.
class AwayRelativeReferences
{
public:
    // Takes the comparable form of the path, the same form storedForm is asked with; a path
    // spelled otherwise would not be found.
    void remember(const QString &absolutePath, const QString &stored)
    {
        const QMutexLocker lock(&m_mutex);
        m_stored.insert(absolutePath, stored);
    }
    // Empty when the path was never read that way.
    QString storedForm(const QString &absolutePath) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_stored.value(absolutePath);
    }

private:
    mutable QMutex m_mutex;
    // Entries stay until the program ends, even if the file turns up later. Both users therefore
    // look here only after finding that the file is still missing.
    QHash<QString, QString> m_stored;
};

AwayRelativeReferences &awayRelativeReferences()
{
    // Made on the first call, and the language makes that safe against two threads arriving
    // together; the mutex guards the later accesses.
    static AwayRelativeReferences references;
    return references;
}

QString reportLine(const QString &kindLabel, const QString &path)
{
    return QStringLiteral("%1: %2").arg(kindLabel, QDir::toNativeSeparators(path));
}

// A name such as ".png" has nothing before its last dot, so its copy is called "source_file.png".
// For "a.b.png" the base is "a.b", as only the last suffix is split off.
QString numberedBase(const QFileInfo &source)
{
    const QString base = source.completeBaseName().trimmed();
    return base.isEmpty() ? QStringLiteral("source_file") : base;
}

// The first numbered name in `folder` that `isFree` accepts.
template <typename IsFree>
QString firstFreeNumberedPath(const QDir &folder, const QString &base, const QString &suffix, IsFree isFree)
{
    // Starts with the plain name and counts up until `isFree` accepts: "logo.png", "logo_2.png",
    // "logo_3.png". There is no upper limit, so `isFree` must accept some name in the end.
    for (int n = 1;; ++n) {
        const QString candidate = folder.absoluteFilePath(makeNumberedFileName(base, suffix, n));
        if (isFree(candidate))
            return candidate;
    }
}

QString sourceFolderOf(const QString &projectPath)
{
    return QFileInfo(projectPath).absoluteDir().filePath(QStringLiteral("source"));
}

// One clipboard pass: the "source" folder beside the project file and the
// first error met.
struct ClipboardCopyPass {
    QString sourceFolder;
    QString error;

    // For a clipboard image, an empty result means failure, with the reason in `error`. Other
    // paths come back unchanged, including an empty one, so the caller has to filter those out
    // before it takes empty for failure.
    QString copyClipboardImageToSource(const QString &path)
    {
        if (path.trimmed().isEmpty() || !isClipboardImageFile(path))
            return path;
        const QFileInfo image(path);
        if (!image.exists() || !image.isFile()) {
            error = QStringLiteral("Clipboard image file is missing:\n%1").arg(QDir::toNativeSeparators(path));
            return QString();
        }
        QDir folder(sourceFolder);
        // The folder is made only once there is an image to put into it; a project without pasted
        // images gets no "source" folder from this pass.
        if (!folder.exists() && !QDir().mkpath(sourceFolder)) {
            error = QStringLiteral("Could not create source folder:\n%1").arg(QDir::toNativeSeparators(sourceFolder));
            return QString();
        }
        const QFileInfo target(folder.filePath(image.fileName()));
        if (isSameFilePath(target.absoluteFilePath(), image.absoluteFilePath()))
            return image.absoluteFilePath();
        // A pasted image keeps its unique name, so one of that name already
        // there is the copy made by an earlier save.
        if (target.exists())
            return target.absoluteFilePath();
        if (!QFile::copy(image.absoluteFilePath(), target.absoluteFilePath())) {
            error = QStringLiteral("Could not copy clipboard image to source folder:\n%1")
                        .arg(QDir::toNativeSeparators(image.absoluteFilePath()));
            return QString();
        }
        return target.absoluteFilePath();
    }
};

} // namespace

bool isSameFilePath(const QString &a, const QString &b)
{
    return comparablePath(a) == comparablePath(b);
}

// Goes by the file name alone, in any letter case: "/tmp/Clipboard_7.png" counts, while
// "/clipboard_x/a.png" does not.
bool isClipboardImageFile(const QString &path)
{
    return QFileInfo(path).fileName().toLower().startsWith(QLatin1String("clipboard_"));
}

// For base "logo" and suffix "png", n = 1 gives "logo.png" and n = 2 gives "logo_2.png". An empty
// suffix leaves out the dot as well.
QString makeNumberedFileName(const QString &base, const QString &suffix, int n)
{
    const QString stem = n <= 1 ? base : QStringLiteral("%1_%2").arg(base).arg(n);
    return suffix.isEmpty() ? stem : QStringLiteral("%1.%2").arg(stem, suffix);
}

// Looks at the disk only and reserves nothing, so two calls in a row give the same path unless the
// file was created in between.
QString uniqueFilePathInDirectory(const QDir &folder, const QFileInfo &source)
{
    return firstFreeNumberedPath(folder, numberedBase(source), source.suffix().trimmed(),
                                 [](const QString &candidate) { return !QFileInfo::exists(candidate); });
}

// `reserved` covers names that were handed out but not yet written: two exports named "guide.png"
// get "guide.png" and "guide_2.png" although neither exists yet. Without the set, names are
// checked against the disk alone.
QString uniqueExportFilePath(const QString &folder, const QString &fileName, QSet<QString> *reserved)
{
    const QFileInfo name(fileName);
    QString base = name.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("TarvolentGuide");
    QString suffix = name.suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    const QString path = firstFreeNumberedPath(QDir(folder), base, suffix, [reserved](const QString &candidate) {
        return !QFileInfo::exists(candidate) && !(reserved && reserved->contains(comparablePath(candidate)));
    });
    if (reserved)
        reserved->insert(comparablePath(path));
    return path;
}

// Keeps the order of the first appearance, which matters because resolveResourcePath searches the
// folders in list order.
void appendUniqueAbsolutePath(QStringList &folders, const QString &path)
{
    if (path.trimmed().isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!absolute.isEmpty() && !folders.contains(absolute))
        folders.append(absolute);
}

void appendUniqueCleanPath(QStringList &candidates, const QString &path)
{
    const QString clean = cleanStoredPath(path);
    if (!clean.isEmpty() && !candidates.contains(clean))
        candidates.append(clean);
}

// Gives the text to store for a reference. Built-in files, references that are relative already
// and most missing files pass through; an existing file is expressed from `baseFolder`.
QString relativeResourcePath(const QString &path, const QString &baseFolder)
{
    const QString clean = cleanStoredPath(path);
    if (clean.isEmpty())
        return QString();
    if (isBuiltInFile(clean))
        return clean;
    const QFileInfo info(clean);
    if (info.isRelative())
        return clean;
    // A missing file keeps its absolute reference, which stays true wherever the file written
    // here goes (a bundle, a moved project); but a reference read relative while its file was
    // away goes back relative, as it was stored.
    const bool awayRelative =
        !info.exists() && !awayRelativeReferences().storedForm(comparablePath(clean)).isEmpty();
    // From "/p", the file "/p/source/a.png" becomes "source/a.png" and "/img/a.png" becomes
    // "../img/a.png". On Windows a file on another drive has no relative form, and Qt returns its
    // absolute path.
    if (info.isFile() || awayRelative)
        return QDir::fromNativeSeparators(QDir(baseFolder).relativeFilePath(info.absoluteFilePath()));
    return clean;
}

// Tries the absolute path itself, then a built-in file, then the search folders. If nothing is
// found, a relative reference is made absolute against the first folder and remembered, while an
// absolute one comes back as it was, so the user's reference is not lost.
QString resolveResourcePath(const QString &path, const QStringList &searchFolders)
{
    const QString clean = cleanStoredPath(path);
    if (clean.isEmpty())
        return QString();
    const QFileInfo info(clean);
    // A relative reference means the project's folder, never the working
    // directory the program happens to run in.
    if (!info.isRelative() && info.exists() && info.isFile())
        return info.absoluteFilePath();
    if (const QString builtIn = builtInFileBehindRelativePath(clean); !builtIn.isEmpty())
        return builtIn;

    // For "img/a.png" and the folder "/p" the order is "/p/img/a.png", "/p/source/img/a.png",
    // "/p/a.png", "/p/source/a.png", and then the same for the next folder. The first existing
    // file wins, so an earlier folder hides a file of that name in a later one.
    QStringList candidates;
    const QString fileName = info.fileName();
    for (const QString &folderPath : searchFolders) {
        const QDir folder(folderPath);
        if (!QFileInfo(folderPath).isDir())
            continue;
        const QDir source(folder.filePath(QStringLiteral("source")));
        // An absolute reference is looked for by its file name alone, which finds files that
        // travelled with a project from another place.
        if (info.isRelative()) {
            appendUniqueCleanPath(candidates, folder.filePath(clean));
            appendUniqueCleanPath(candidates, source.filePath(clean));
        }
        if (!fileName.isEmpty()) {
            appendUniqueCleanPath(candidates, folder.filePath(fileName));
            appendUniqueCleanPath(candidates, source.filePath(fileName));
        }
    }
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo found(candidate);
        if (found.exists() && found.isFile())
            return found.absoluteFilePath();
    }
    // Found nowhere, a relative reference still means the first folder (the project's): left
    // relative, whoever opens it would take it from the working directory instead.
    if (info.isRelative() && !searchFolders.isEmpty()) {
        const QString meant = QDir::cleanPath(QDir(searchFolders.constFirst()).absoluteFilePath(clean));
        awayRelativeReferences().remember(comparablePath(meant), clean);
        return meant;
    }
    return clean;
}

// The project's folder has to come first: resolveResourcePath takes the first folder as the home
// of a relative reference it cannot find. With a blank project path that place falls to the
// program's folder.
QStringList projectResourceSearchFolders(const QString &projectPath)
{
    QStringList folders;
    if (!projectPath.trimmed().isEmpty())
        appendUniqueAbsolutePath(folders, QFileInfo(projectPath).absolutePath());
    appendUniqueAbsolutePath(folders, QCoreApplication::applicationDirPath());
    // Files kept beside the executable may live in the per-user data folder,
    // since the program's own folder is read-only once installed.
    appendUniqueAbsolutePath(folders, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return folders;
}

void relativizeProjectFilePaths(QList<GuideSettings> &guides, const QString &projectPath,
                                const ProjectReferenceVisitor &more)
{
    // Without a project path there is no folder to be relative to, so the references stay as they
    // are.
    if (projectPath.trimmed().isEmpty())
        return;
    const QString folder = QFileInfo(projectPath).absolutePath();
    if (folder.isEmpty())
        return;
    const ProjectReferenceSink relativize = [&folder](QString &path, const QString &) {
        path = relativeResourcePath(path, folder);
    };
    for (GuideSettings &guide : guides) {
        relativize(guide.logo_path, guideLogoKindLabel());
        for (GuideImageObject &layer : guide.image_objects)
            relativize(layer.file_path, guideImageObjectKindLabel());
    }
    if (more)
        more(relativize);
}

// Counterpart of relativizeProjectFilePaths, run with the path the project was read from.
// References that cannot be found are still rewritten if relative, and no error is reported for
// them.
void resolveProjectFilePaths(QList<GuideSettings> &guides, const QString &projectPath,
                             const ProjectReferenceVisitor &more)
{
    const QStringList folders = projectResourceSearchFolders(projectPath);
    const ProjectReferenceSink resolve = [&folders](QString &path, const QString &) {
        if (!path.isEmpty())
            path = resolveResourcePath(path, folders);
    };
    for (GuideSettings &guide : guides) {
        resolve(guide.logo_path, guideLogoKindLabel());
        for (GuideImageObject &layer : guide.image_objects)
            resolve(layer.file_path, guideImageObjectKindLabel());
    }
    if (more)
        more(resolve);
}

// Covers the image layers of the guides and whatever `more` visits. On failure, references handled
// before the failing one already point at their copies.
bool copyClipboardImagesToSourceFolder(const QString &projectPath, QList<GuideSettings> &guides, QString *error,
                                       const ProjectReferenceVisitor &more)
{
    ClipboardCopyPass pass{sourceFolderOf(projectPath), QString()};
    bool failed = false;
    // After the first failure nothing more is copied: the project is not written then.
    const ProjectReferenceSink copy = [&pass, &failed](QString &path, const QString &) {
        // The name test also keeps empty paths out, which copyClipboardImageToSource would hand
        // back empty and which would then be taken for a failure.
        if (failed || !isClipboardImageFile(path))
            return;
        const QString copied = pass.copyClipboardImageToSource(path);
        if (copied.isEmpty())
            failed = true;
        else
            path = copied;
    };
    for (GuideSettings &guide : guides) {
        for (GuideImageObject &layer : guide.image_objects)
            copy(layer.file_path, guideImageObjectKindLabel());
    }
    if (more)
        more(copy);
    if (failed && error)
        *error = pass.error;
    return !failed;
}

// m_folder is built from m_folderPath, and members are initialised in the order of their
// declaration, so m_folderPath has to stay declared before m_folder.
ResourceCollectionRun::ResourceCollectionRun(const QString &folder, Form form)
    : m_form(form), m_folderPath(cleanStoredPath(folder)), m_folder(m_folderPath)
{
}

// A name counts as taken from the moment it is handed out, and stays taken if the copy then fails;
// the next file of that name gets the next number.
QString ResourceCollectionRun::reserveUniqueResourcePath(const QFileInfo &source)
{
    const QString path = firstFreeNumberedPath(
        m_folder, numberedBase(source), source.suffix().trimmed(), [this](const QString &candidate) {
            return !QFileInfo::exists(candidate) && !m_reserved.contains(comparablePath(candidate));
        });
    m_reserved.insert(comparablePath(path));
    return path;
}

// The form that gathers files into an existing folder. It does not create the folder, which is the
// work of prepareResourceFolder. A missing file or a failed copy is noted for the report, and the
// reference keeps naming the original.
QString ResourceCollectionRun::collectResourceReference(const QString &storedPath, const QString &kindLabel)
{
    const QString clean = cleanStoredPath(storedPath);
    if (clean.isEmpty())
        return QString();
    const QFileInfo info(clean);
    if (!info.exists() || !info.isFile()) {
        m_missing.append(reportLine(kindLabel, clean));
        return clean;
    }
    const QString key = comparablePath(clean);
    // A file used in several places is copied once: three guides with the same logo give one copy
    // and three references to it. Failed copies are not entered, so a further reference to such a
    // file tries again.
    const auto known = m_copies.constFind(key);
    if (known != m_copies.constEnd())
        return known.value();

    // A file that lies directly in the target folder is used where it is and does not count as
    // copied. Without this, collecting into the same folder twice would add "a_2.png" beside
    // "a.png".
    if (isSameFilePath(info.absolutePath(), m_folder.absolutePath())) {
        m_reserved.insert(key);
        m_copies.insert(key, info.absoluteFilePath());
        return info.absoluteFilePath();
    }
    const QString target = reserveUniqueResourcePath(info);
    if (!copyReferencedFile(info, target)) {
        m_failedLines.append(reportLine(kindLabel, info.absoluteFilePath()));
        return info.absoluteFilePath();
    }
    const QString copied = QFileInfo(target).absoluteFilePath();
    m_copies.insert(key, copied);
    ++m_copiedCount;
    return copied;
}

QString ResourceCollectionRun::copyResourceIntoPackage(const QString &storedPath, const QString &kindLabel)
{
    const QString clean = cleanStoredPath(storedPath);
    if (clean.isEmpty())
        return QString();
    const QFileInfo info(clean);
    if (!info.exists() || !info.isFile()) {
        // A package is the project moved: a reference read relative keeps meaning the same
        // place beside it, so it goes in as it was stored, not against the package's folder;
        // the report names it so too, not the place it was read from.
        const QString stored = awayRelativeReferences().storedForm(comparablePath(clean));
        const QString written = stored.isEmpty() ? clean : stored;
        m_stats.missingFiles.append(reportLine(kindLabel, written));
        return written;
    }
    const QString key = comparablePath(clean);
    const auto known = m_copies.constFind(key);
    if (known != m_copies.constEnd())
        return known.value();

    // Created when the first existing file needs it, so a package without such files gets no
    // resource folder. Failing here marks the whole run as failed, unlike a single copy that fails
    // below.
    if (!m_folder.exists() && !QDir().mkpath(m_folderPath)) {
        m_error = QStringLiteral("Could not create resource folder:\n%1").arg(QDir::toNativeSeparators(m_folderPath));
        m_failed = true;
        return QString();
    }
    // Checking the disk is enough in this form, because a successful copy exists there before the
    // next name is chosen.
    const QString target = uniqueFilePathInDirectory(m_folder, info);
    if (!copyReferencedFile(info, target)) {
        m_stats.failedFiles.append(reportLine(kindLabel, info.absoluteFilePath()));
        return info.absoluteFilePath();
    }
    const QString copied = QFileInfo(target).absoluteFilePath();
    m_copies.insert(key, copied);
    ++m_stats.copiedCount;
    return copied;
}

// Returns whether the field's text or target changed. The package form stores whatever came back,
// so even a path that was merely trimmed counts as a change.
bool ResourceCollectionRun::collectReference(QString &field, const QString &kindLabel)
{
    if (m_form == Form::Package) {
        const QString value = copyResourceIntoPackage(field, kindLabel);
        const bool changed = value != field;
        field = value;
        return changed;
    }
    const QString value = collectResourceReference(field, kindLabel);
    // A path that names the same file in another spelling is left alone. This also covers missing
    // files and failed copies, whose original path comes back, so they do not count as updated.
    if (value.isEmpty() || isSameFilePath(field, value))
        return false;
    field = value;
    // Counts references, not files: one image used by three layers gives 1 copied file and 3
    // updated references.
    ++m_rewrittenCount;
    return true;
}

bool ResourceCollectionRun::collectGuideResources(GuideSettings &guide)
{
    bool changed = collectReference(guide.logo_path, guideLogoKindLabel());
    // The call stands to the left of ||, since the other way round an earlier change would skip it
    // and leave the remaining layers uncollected.
    for (GuideImageObject &layer : guide.image_objects)
        changed = collectReference(layer.file_path, guideImageObjectKindLabel()) || changed;
    return changed;
}

// Reports on the form that gathers into a folder. The package form keeps its own figures, which
// copyPackageResources takes from stats().
void ResourceCollectionRun::fillResult(ResourceCollectionResult *result) const
{
    if (!result)
        return;
    *result = ResourceCollectionResult();
    const QString folder = QDir::toNativeSeparators(m_folder.absolutePath());
    QStringList sections;
    if (!m_missing.isEmpty())
        sections.append(QStringLiteral("Missing files:\n%1").arg(m_missing.join(QLatin1Char('\n'))));
    if (!m_failedLines.isEmpty())
        sections.append(QStringLiteral("Failed files:\n%1").arg(m_failedLines.join(QLatin1Char('\n'))));
    result->copiedCount = m_copiedCount;
    result->hasProblems = !sections.isEmpty();
    // Problems count as something found, so a run that met nothing but missing files lists them
    // instead of saying that there were no resource files. A run whose files already lay in the
    // folder does say so.
    result->foundAny = m_copiedCount > 0 || m_rewrittenCount > 0 || !sections.isEmpty();
    if (!result->foundAny) {
        result->text = QStringLiteral("No external resource files were found.\n\nResource folder:\n%1").arg(folder);
        return;
    }
    result->text = QStringLiteral("Resource folder:\n%1\n\nCopied files: %2\nUpdated references: %3")
                       .arg(folder)
                       .arg(m_copiedCount)
                       .arg(m_rewrittenCount);
    if (!sections.isEmpty())
        result->text += QStringLiteral("\n\n") + sections.join(QStringLiteral("\n\n"));
}

bool prepareResourceFolder(const QString &folder, QString *error)
{
    const QString clean = cleanStoredPath(folder);
    // A blank path is refused first, because QDir takes an empty path for the current directory.
    if (clean.isEmpty()) {
        if (error)
            *error = QStringLiteral("Resource folder is empty.");
        return false;
    }
    if (!QFileInfo(clean).isDir() && !QDir().mkpath(clean)) {
        if (error)
            *error = QStringLiteral("Could not create resource folder:\n%1").arg(QDir::toNativeSeparators(clean));
        return false;
    }
    return true;
}

// Missing files do not make the package fail; they are listed in `stats`. A failed copy gives
// false but leaves `error` alone, and its line is in stats->failedFiles. `error` is set when the
// resource folder could not be created.
bool copyPackageResources(const QString &resourceFolder, QList<GuideSettings> &guides, PackageResourceStats *stats,
                          QString *error, const ProjectReferenceVisitor &more)
{
    ResourceCollectionRun run(resourceFolder, ResourceCollectionRun::Form::Package);
    for (GuideSettings &guide : guides)
        run.collectGuideResources(guide);
    if (more)
        more([&run](QString &path, const QString &kindLabel) { run.collectReference(path, kindLabel); });
    if (stats)
        *stats = run.stats();
    if (error && run.failed())
        *error = run.error();
    return !run.failed() && run.stats().failedFiles.isEmpty();
}

// The visitor holds a reference to `canvases`, not a copy, so the list has to outlive it. It
// passes on the image path of each object, empty ones too, and the sinks have to cope with those.
ProjectReferenceVisitor canvasImageReferences(QList<CanvasTabSettings> &canvases)
{
    return [&canvases](const ProjectReferenceSink &sink) {
        for (CanvasTabSettings &canvas : canvases) {
            for (CanvasObjectSettings &object : canvas.objects)
                sink(object.imageFilePath, canvasImageObjectKindLabel());
        }
    };
}

// The result owns both visitors, but not the lists they refer to. Either may be empty. The order
// counts when files are copied: if two different files share a name, the one visited first keeps
// the plain name and the other gets a number.
ProjectReferenceVisitor chainReferenceVisitors(ProjectReferenceVisitor first, ProjectReferenceVisitor second)
{
    return [first = std::move(first), second = std::move(second)](const ProjectReferenceSink &sink) {
        if (first)
            first(sink);
        if (second)
            second(sink);
    };
}
