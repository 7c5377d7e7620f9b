// ZIP bundles as the window imports them: the choice of the project file among the
// archive's entries, then the checked unpacking into a fresh folder, each input in a folder
// of the harness's own that is emptied again afterwards.
#include "fuzz/FuzzSupport.h"
#include "platform/shell/ZipArchive.h"
#include "project/PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir *work = nullptr;
}

void fuzzSetUp()
{
    fuzzsupport::ensureCoreApplication();
    work = new QTemporaryDir();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString zipPath = work->filePath(QStringLiteral("bundle.zip"));
    {
        QFile file(zipPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error;
    const QString entry = findBundleProjectEntry(zipPath, &error);
    const QString root = freshBundleFolderPath(work->path(), zipPath);
    if (!QDir().mkpath(root))
        std::abort();
    shell::ZipError zipError;
    if (shell::extractZipToFolder(zipPath, root, shell::ZipLimits{}, &zipError) && !entry.isEmpty())
        QFileInfo::exists(bundleEntryPath(root, entry));
    // Nothing may have been written outside the bundle's folder.
    const QStringList left = QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : left)
        if (name != QLatin1String("bundle.zip") && work->filePath(name) != root)
            std::abort();
    QDir(root).removeRecursively();
    return 0;
}
