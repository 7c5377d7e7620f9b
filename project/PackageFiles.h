#pragma once
// Window-free pieces of project packages and bundles: package names, the application
// files a portable package carries, the copy routines, and the choice of the project file
// inside a bundle.
#include <QString>
#include <QStringList>

// The project file's base name for package names; a "sample" project of an unpacked
// portable package takes the package's name from its folder. Sanitised for file names.
QString packageBaseName(const QString &projectPath, const QString &fallback);
// "TarvolentGuide_Hall" and "TarvolentGuide_Hall_20260101_093000" give "Hall"; empty when
// nothing usable (or only "sample") is left.
QString packageNameFromFolder(const QString &folderName);
// Trimmed, each of \ / : * ? " < > | replaced by "_", trimmed again; empty stays empty.
QString sanitizedFileName(const QString &name);

// Whether a file directly in the application folder belongs in a portable package: the
// executable, shared libraries (".so", ".so.N", ...) and ".conf" files, never the FFmpeg
// tools.
bool isPortableApplicationFile(const QString &fileName);
// The plug-in subfolders of the application folder a portable package carries when they exist.
QStringList portableApplicationSubfolders();

// Fills the package folder with the application's own files from `applicationFolder`;
// the first overload takes QCoreApplication::applicationDirPath().
bool copyApplicationFiles(const QString &packageFolder, QString *error);
bool copyApplicationFiles(const QString &applicationFolder, const QString &packageFolder, QString *error);
// A missing source folder is nothing to copy and succeeds.
bool copyDirectoryRecursively(const QString &sourceFolder, const QString &targetFolder, QString *error);
// Replaces an existing target; makes the target's folder when missing.
bool copyFileReplacing(const QString &sourceFile, const QString &targetFile, QString *error);

// Score of one listed entry for the archive's base name; entries must be cleaned first.
int bundleProjectEntryScore(const QString &entry, const QString &archiveBaseName);
// The entry as it is used: forward slashes, cleaned; empty for one that could leave the
// extraction root ("..", "../...", absolute).
QString cleanBundleEntry(const QString &entry);
// The best project file among listed entries of the archive `zipPath`; empty when none is usable.
QString chooseBundleProjectEntry(const QStringList &entries, const QString &zipPath);
// Lists the archive and chooses; empty with `error` holding the listing's message, or
// empty with an untouched `error` when the archive holds no usable project file.
QString findBundleProjectEntry(const QString &zipPath, QString *error);
// The entry's absolute path under the root; empty for an entry that must not be used.
QString bundleEntryPath(const QString &root, const QString &entry);
// A folder inside `folder` that does not exist yet, named after the archive's complete
// base name: name, name_2, name_3, ...
QString freshBundleFolderPath(const QString &folder, const QString &zipPath);
