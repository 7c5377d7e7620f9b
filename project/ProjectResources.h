#pragma once

#include "guide/GuideSettings.h"
#include "project/CanvasSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Files a project refers to outside the project file. Paths are compared as
// the file system does on this platform: case-sensitively.

// Report of a collection over the open project.
struct ResourceCollectionResult {
    QString text;
    bool hasProblems = false;
    bool foundAny = false;
    int copiedCount = 0;
};

// Statistics of a collection over settings lists for a package.
struct PackageResourceStats {
    int copiedCount = 0;
    QStringList missingFiles;
    QStringList failedFiles;
};

// Kind labels of the reference fields, used in report lines.
inline QString guideLogoKindLabel() { return QStringLiteral("Guide logo"); }
inline QString guideImageObjectKindLabel() { return QStringLiteral("Guide image object"); }
inline QString canvasImageObjectKindLabel() { return QStringLiteral("Canvas image object"); }
inline QString objKindLabel() { return QStringLiteral("OBJ"); }
inline QString objectTextureKindLabel() { return QStringLiteral("Object texture"); }
inline QString projectionImageKindLabel() { return QStringLiteral("Projection image"); }

// One file reference of the project and its kind label; the sink may rewrite the path.
using ProjectReferenceSink = std::function<void(QString &path, const QString &kindLabel)>;
// The references of records this folder does not know (the 3D views'), handed in by their
// owner: it calls the sink once for each, in visiting order, after the guides' own.
using ProjectReferenceVisitor = std::function<void(const ProjectReferenceSink &sink)>;

// The image file of every canvas object, canvases and objects in order. Every canvas row
// is also a clipboard row, so the same visitor serves the clipboard pass.
ProjectReferenceVisitor canvasImageReferences(QList<CanvasTabSettings> &canvases);
// first's references, then second's; either may be empty.
ProjectReferenceVisitor chainReferenceVisitors(ProjectReferenceVisitor first, ProjectReferenceVisitor second);

bool isSameFilePath(const QString &a, const QString &b);
bool isClipboardImageFile(const QString &path);

// name, name_2, name_3, ...: n of 1 or less gives the plain name.
QString makeNumberedFileName(const QString &base, const QString &suffix, int n);
// First numbered name for `source` in `folder` that does not exist on disk.
QString uniqueFilePathInDirectory(const QDir &folder, const QFileInfo &source);
// First numbered export path that neither exists nor is in `reserved`; reserves it.
QString uniqueExportFilePath(const QString &folder, const QString &fileName, QSet<QString> *reserved);

void appendUniqueAbsolutePath(QStringList &folders, const QString &path);
void appendUniqueCleanPath(QStringList &candidates, const QString &path);

// The value to store for one reference: relative to `baseFolder` for an
// existing absolute file on disk, and for one that resolveResourcePath read from a
// relative reference whose file was away; else the cleaned input (a missing file
// and a built-in ":/" file among them).
QString relativeResourcePath(const QString &path, const QString &baseFolder);
// The value a read reference gets: the path itself when it names a file, else
// the first match in the search folders (and their "source" subfolders). A
// relative reference found nowhere becomes its path in the first folder, and is
// remembered as read relative for the writers.
QString resolveResourcePath(const QString &path, const QStringList &searchFolders);

// Where missing references of a project are looked for: the project's folder,
// the application's folder, then the per-user application data folder.
QStringList projectResourceSearchFolders(const QString &projectPath);

// References of the lists (guide logos and layer images, then those of `more`), against
// the project file's folder.
void relativizeProjectFilePaths(QList<GuideSettings> &guides, const QString &projectPath,
                                const ProjectReferenceVisitor &more = {});
void resolveProjectFilePaths(QList<GuideSettings> &guides, const QString &projectPath,
                             const ProjectReferenceVisitor &more = {});

// Copies the pasted clipboard images the guides' layers (and `more`) refer to into the
// "source" folder beside the project file and points the references there.
// False with `error` set when one image could not be placed.
bool copyClipboardImagesToSourceFolder(const QString &projectPath, QList<GuideSettings> &guides, QString *error,
                                       const ProjectReferenceVisitor &more = {});

// One run of copying referenced files into one folder. The copy map makes each
// file copied once per run, whatever references it.
class ResourceCollectionRun
{
public:
    enum class Form { OpenProject, Package };

    ResourceCollectionRun(const QString &folder, Form form);

    QString folderPath() const { return m_folderPath; }

    // Open-project form: the path the reference should get; empty leaves it.
    QString collectResourceReference(const QString &storedPath, const QString &kindLabel);
    // Package form: the new value of the reference in every case.
    QString copyResourceIntoPackage(const QString &storedPath, const QString &kindLabel);

    // Passes one reference through the run's form; true when it was rewritten
    // (open-project form) or changed.
    bool collectReference(QString &field, const QString &kindLabel);
    // The same for the guide's logo and layer images.
    bool collectGuideResources(GuideSettings &guide);

    // Open-project form: the report. Package form: the statistics.
    void fillResult(ResourceCollectionResult *result) const;
    const PackageResourceStats &stats() const { return m_stats; }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    QString reserveUniqueResourcePath(const QFileInfo &source);

    Form m_form;
    QString m_folderPath;
    QDir m_folder;
    QHash<QString, QString> m_copies;
    QSet<QString> m_reserved;
    QStringList m_missing;
    QStringList m_failedLines;
    int m_copiedCount = 0;
    int m_rewrittenCount = 0;
    PackageResourceStats m_stats;
    QString m_error;
    bool m_failed = false;
};

// Creates `folder` (parents included) for an open-project collection; false
// with `error` ("Resource folder is empty." or "Could not create resource
// folder:\n%1") when that is not possible.
bool prepareResourceFolder(const QString &folder, QString *error);

// Copies every file the guides (and `more`) refer to into `resourceFolder` and points
// the references at the copies; the lists change in place. False when the folder
// could not be created or a file could not be copied.
bool copyPackageResources(const QString &resourceFolder, QList<GuideSettings> &guides, PackageResourceStats *stats,
                          QString *error, const ProjectReferenceVisitor &more = {});
