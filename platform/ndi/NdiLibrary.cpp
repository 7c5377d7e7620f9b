#include "platform/ndi/NdiLibrary.h"

#include <QDir>
#include <QFileInfo>

namespace ndi {

QStringList runtimeLibraryCandidates()
{
    QStringList candidates;
    const struct {
        const char *variable;
        const char *file;
    } folders[] = {{"NDI_RUNTIME_DIR_V6", "libndi.so.6"}, {"NDI_RUNTIME_DIR_V5", "libndi.so.5"}};
    for (const auto &folder : folders) {
        const QString dir = qEnvironmentVariable(folder.variable).trimmed();
        if (!dir.isEmpty())
            candidates << QDir(dir).filePath(QString::fromLatin1(folder.file));
    }
    candidates << QStringLiteral("libndi.so.6") << QStringLiteral("libndi.so.5");
    return candidates;
}

bool loadRuntimeLibrary(QLibrary &library, QString *error)
{
    QString firstError;
    for (const QString &candidate : runtimeLibraryCandidates()) {
        library.setFileName(candidate);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (library.load())
            return true;
        if (firstError.isEmpty())
            firstError = library.errorString();
    }
    if (error)
        *error = firstError;
    return false;
}

} // namespace ndi
