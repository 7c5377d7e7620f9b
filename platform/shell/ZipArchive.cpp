#include "platform/shell/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace shell {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

void setError(ZipError *error, ZipFault fault, const QString &entry = QString(), const QString &detail = QString(),
              std::uint64_t count = 0)
{
    if (error)
        *error = ZipError{fault, entry, detail, count};
}

QString codeText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return text;
}

// Owns an open archive; discards it (no write-back) unless closed explicitly.
struct ArchiveHandle {
    zip_t *archive = nullptr;
    ~ArchiveHandle()
    {
        if (archive)
            zip_discard(archive);
    }
};

zip_t *openArchive(const QString &zipPath, int flags, ZipError *error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), flags, &code);
    if (!archive)
        setError(error, ZipFault::OpenFailed, QString(), codeText(code));
    return archive;
}

bool readEntries(zip_t *archive, std::int64_t maxEntries, QList<ZipEntry> *entries, ZipError *error)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        setError(error, ZipFault::OpenFailed, QString(), QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    if (count > maxEntries) {
        setError(error, ZipFault::TooManyEntries, QString(), QString(), std::uint64_t(count));
        return false;
    }
    entries->clear();
    entries->reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            setError(error, ZipFault::ReadFailed, QString::number(i), QString::fromUtf8(zip_strerror(archive)));
            return false;
        }
        ZipEntry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (st.valid & ZIP_STAT_MTIME)
            entry.modifiedSecs = qint64(st.mtime);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        const bool unixMode = zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &opsys, &attributes) == 0
                              && opsys == ZIP_OPSYS_UNIX;
        if (unixMode && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            entry.kind = ZipEntryKind::SymbolicLink;
        else if (entry.name.endsWith(u'/') || entry.name.endsWith(u'\\'))
            entry.kind = ZipEntryKind::Folder;
        entry.executable = unixMode && ((attributes >> 16) & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        entries->append(entry);
    }
    return true;
}

bool isDriveLetterPath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() && path.at(0).unicode() < 128;
}

// Creates the missing folders of `path` below `root` one level at a time, so that the ones
// made here can be removed again. `path` is relative to `root`.
bool makeFolders(const QString &root, const QString &relative, QStringList *created, ZipError *error)
{
    QString current = root;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        current += u'/' + part;
        const QFileInfo info(current);
        if (info.isSymLink() || (info.exists() && !info.isDir())) {
            setError(error, ZipFault::PathConflict, QDir::toNativeSeparators(current));
            return false;
        }
        if (info.exists())
            continue;
        if (!QDir().mkdir(current)) {
            setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(current),
                     QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        created->append(current);
    }
    return true;
}

void removeFolders(const QStringList &created)
{
    for (auto it = created.crbegin(); it != created.crend(); ++it)
        QDir().rmdir(*it);
}

struct PlannedFile {
    zip_uint64_t index = 0;
    QString entryName;
    QString destination;
    QString temporary;
    bool existedBefore = false;
    bool moved = false;
};

// A name beside the destination that no entry of the archive and no existing file uses.
bool openTemporaryBeside(PlannedFile &file, const QSet<QString> &destinations, QFile *out)
{
    const QString folder = QFileInfo(file.destination).path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.tgpart-%1-%2").arg(file.index).arg(attempt);
        if (destinations.contains(candidate))
            continue;
        out->setFileName(candidate);
        if (out->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.temporary = candidate;
            return true;
        }
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        return false;
    }
    return false;
}

bool inflateEntry(zip_t *archive, PlannedFile &file, const ZipEntry &entry, const QSet<QString> &destinations,
                  ZipError *error)
{
    zip_file_t *source = zip_fopen_index(archive, file.index, 0);
    if (!source) {
        setError(error, ZipFault::ReadFailed, file.entryName, QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    QFile out;
    if (!openTemporaryBeside(file, destinations, &out)) {
        zip_fclose(source);
        setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(file.destination), out.errorString());
        return false;
    }
    const std::uint64_t declared = entry.size;
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // Ask for one byte beyond the declared size at most, so a lying entry is caught
        // without inflating the rest of it.
        const std::uint64_t wanted = std::min<std::uint64_t>(kChunkBytes, declared - total + 1);
        const zip_int64_t got = zip_fread(source, buffer.data(), wanted);
        if (got < 0) {
            setError(error, ZipFault::ReadFailed, file.entryName, QString::fromUtf8(zip_file_strerror(source)));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += std::uint64_t(got);
        if (total > declared) {
            setError(error, ZipFault::SizeMismatch, file.entryName, QString(), declared);
            ok = false;
            break;
        }
        if (out.write(buffer.constData(), got) != got) {
            setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(file.destination), out.errorString());
            ok = false;
            break;
        }
    }
    zip_fclose(source);
    if (ok && total != declared) {
        setError(error, ZipFault::SizeMismatch, file.entryName, QString(), declared);
        ok = false;
    }
    if (ok && !out.flush()) {
        setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(file.destination), out.errorString());
        ok = false;
    }
    // After the flush, which would stamp the file with the current time again.
    if (ok && entry.modifiedSecs >= 0)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(entry.modifiedSecs), QFileDevice::FileModificationTime);
    // Execute bits only where the file may be read; never set-id bits.
    if (ok && entry.executable) {
        QFileDevice::Permissions permissions = out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (permissions & QFileDevice::ReadGroup)
            permissions |= QFileDevice::ExeGroup;
        if (permissions & QFileDevice::ReadOther)
            permissions |= QFileDevice::ExeOther;
        out.setPermissions(permissions);
    }
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(file.destination), out.errorString());
        ok = false;
    }
    return ok;
}

void undoExtraction(QList<PlannedFile> &files, const QStringList &createdFolders)
{
    for (PlannedFile &file : files) {
        if (!file.temporary.isEmpty() && !file.moved)
            QFile::remove(file.temporary);
        if (file.moved && !file.existedBefore)
            QFile::remove(file.destination);
    }
    removeFolders(createdFolders);
}

struct PackItem {
    QString absolutePath;
    QString entryName;  // folders end in "/"
    bool folder = false;
    qint64 modifiedSecs = 0;
};

// Depth first in name order; links are skipped whatever they point at, and so are sockets,
// pipes and devices, which have no contents to pack.
void collectPackItems(const QString &folder, const QString &prefix, QList<PackItem> *items)
{
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                   QDir::Name);
    for (const QFileInfo &info : infos) {
        if (info.isSymLink())
            continue;
        const qint64 modified = info.lastModified().toSecsSinceEpoch();
        if (info.isDir()) {
            const QString name = prefix + info.fileName() + u'/';
            items->append(PackItem{info.absoluteFilePath(), name, true, modified});
            collectPackItems(info.absoluteFilePath(), name, items);
        } else if (info.isFile()) {
            items->append(PackItem{info.absoluteFilePath(), prefix + info.fileName(), false, modified});
        }
    }
}

// Folders unpack as 0755 (libzip would store them world-writable); files keep the mode
// they have here, so a packed program stays executable.
bool setUnixMode(zip_t *archive, zip_uint64_t index, const PackItem &item)
{
    mode_t mode = S_IFDIR | 0755;
    if (!item.folder) {
        struct stat st;
        if (::stat(QFile::encodeName(item.absolutePath).constData(), &st) != 0)
            return false;
        mode = S_IFREG | (st.st_mode & 07777);
    }
    // The low byte carries the MS-DOS attributes: 0x10 marks a folder.
    const zip_uint32_t attributes = (zip_uint32_t(mode) << 16) | (item.folder ? 0x10u : 0u);
    return zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, attributes) == 0;
}

}  // namespace

bool readZipEntries(const QString &zipPath, QList<ZipEntry> *entries, ZipError *error)
{
    ArchiveHandle handle;
    handle.archive = openArchive(zipPath, ZIP_RDONLY, error);
    if (!handle.archive)
        return false;
    return readEntries(handle.archive, kMaxArchiveEntries, entries, error);
}

bool entryPathIsSafe(const QString &entryName, QString *relative)
{
    QString path = entryName;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/') || isDriveLetterPath(path))
        return false;
    QStringList kept;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
        if (part != QLatin1String("."))
            kept.append(part);
    }
    if (relative)
        *relative = kept.join(u'/');
    return true;
}

bool checkZipEntries(const QList<ZipEntry> &entries, const ZipLimits &limits, ZipError *error)
{
    if (entries.size() > limits.maxEntries) {
        setError(error, ZipFault::TooManyEntries, QString(), QString(), std::uint64_t(entries.size()));
        return false;
    }
    std::uint64_t total = 0;
    QSet<QString> filePaths;
    QSet<QString> folderPaths;
    for (const ZipEntry &entry : entries) {
        if (entry.kind == ZipEntryKind::SymbolicLink) {
            setError(error, ZipFault::SymbolicLink, entry.name);
            return false;
        }
        QString relative;
        if (!entryPathIsSafe(entry.name, &relative) || (entry.kind == ZipEntryKind::File && relative.isEmpty())) {
            setError(error, ZipFault::UnsafeEntry, entry.name);
            return false;
        }
        // Saturating, so that the reported total never wraps round.
        total = entry.size > ~std::uint64_t(0) - total ? ~std::uint64_t(0) : total + entry.size;
        const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
        const qsizetype folderDepth = entry.kind == ZipEntryKind::File ? parts.size() - 1 : parts.size();
        for (qsizetype depth = 1; depth <= folderDepth; ++depth)
            folderPaths.insert(parts.mid(0, depth).join(u'/'));
        if (entry.kind == ZipEntryKind::File)
            filePaths.insert(relative);
    }
    if (total > limits.maxUnpackedBytes) {
        setError(error, ZipFault::TooLarge, QString(), QString(), total);
        return false;
    }
    for (const ZipEntry &entry : entries) {
        QString relative;
        entryPathIsSafe(entry.name, &relative);
        if (entry.kind == ZipEntryKind::File && folderPaths.contains(relative)) {
            setError(error, ZipFault::PathConflict, entry.name);
            return false;
        }
    }
    return true;
}

bool extractZipToFolder(const QString &zipPath, const QString &targetFolder, const ZipLimits &limits,
                        ZipError *error)
{
    ArchiveHandle handle;
    handle.archive = openArchive(zipPath, ZIP_RDONLY, error);
    if (!handle.archive)
        return false;
    QList<ZipEntry> entries;
    if (!readEntries(handle.archive, limits.maxEntries, &entries, error) || !checkZipEntries(entries, limits, error))
        return false;

    const QString root = QDir::cleanPath(QDir(targetFolder).absolutePath());
    if (!QFileInfo(root).isDir()) {
        setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(root), QString::fromLocal8Bit(std::strerror(ENOENT)));
        return false;
    }

    // Plan every destination and check it against what is on disk before writing anything.
    QList<PlannedFile> files;
    QStringList folders;
    QSet<QString> destinations;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ZipEntry &entry = entries.at(i);
        QString relative;
        entryPathIsSafe(entry.name, &relative);
        if (relative.isEmpty())
            continue;
        const QString destination = root + u'/' + relative;
        const QStringList parts = relative.split(u'/');
        QString current = root;
        for (qsizetype p = 0; p < parts.size(); ++p) {
            current += u'/' + parts.at(p);
            const bool last = p == parts.size() - 1;
            const QFileInfo info(current);
            // A link on the way could lead outside the folder; a link as the last part of a
            // file is replaced, not followed, so it is harmless.
            const bool conflict = last && entry.kind == ZipEntryKind::File
                                      ? (!info.isSymLink() && info.isDir())
                                      : (info.isSymLink() || (info.exists() && !info.isDir()));
            if (conflict) {
                setError(error, ZipFault::PathConflict, QDir::toNativeSeparators(current));
                return false;
            }
        }
        if (entry.kind == ZipEntryKind::Folder) {
            folders.append(relative);
        } else {
            folders.append(QFileInfo(relative).path());
            PlannedFile file;
            file.index = zip_uint64_t(i);
            file.entryName = entry.name;
            file.destination = destination;
            file.existedBefore = QFileInfo::exists(destination) || QFileInfo(destination).isSymLink();
            files.append(file);
            destinations.insert(destination);
        }
    }

    QStringList createdFolders;
    for (const QString &folder : std::as_const(folders)) {
        if (folder != QLatin1String(".") && !makeFolders(root, folder, &createdFolders, error)) {
            removeFolders(createdFolders);
            return false;
        }
    }
    for (PlannedFile &file : files) {
        const ZipEntry &entry = entries.at(qsizetype(file.index));
        if (!inflateEntry(handle.archive, file, entry, destinations, error)) {
            undoExtraction(files, createdFolders);
            return false;
        }
    }
    for (PlannedFile &file : files) {
        // rename() replaces an existing file in one step and never follows a link at the
        // destination.
        if (std::rename(QFile::encodeName(file.temporary).constData(), QFile::encodeName(file.destination).constData())
            != 0) {
            setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(file.destination),
                     QString::fromLocal8Bit(std::strerror(errno)));
            undoExtraction(files, createdFolders);
            return false;
        }
        file.moved = true;
    }
    return true;
}

bool packFolderToZip(const QString &folder, const QString &zipPath, bool folderItself, ZipError *error)
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    QList<PackItem> items;
    QString prefix;
    const QString folderName = QFileInfo(root).fileName();
    if (folderItself && !folderName.isEmpty()) {
        prefix = folderName + u'/';
        items.append(PackItem{root, prefix, true, QFileInfo(root).lastModified().toSecsSinceEpoch()});
    }
    collectPackItems(root, prefix, &items);
    if (items.isEmpty()) {
        setError(error, ZipFault::NothingToPack, QDir::toNativeSeparators(root));
        return false;
    }

    ArchiveHandle handle;
    handle.archive = openArchive(zipPath, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!handle.archive)
        return false;
    zip_t *archive = handle.archive;
    for (const PackItem &item : std::as_const(items)) {
        const QByteArray name = item.entryName.toUtf8();
        zip_int64_t index = -1;
        if (item.folder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t *source = zip_source_file(archive, QFile::encodeName(item.absolutePath).constData(), 0, -1);
            if (source) {
                index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(source);
            }
        }
        if (index < 0 || zip_file_set_mtime(archive, zip_uint64_t(index), time_t(item.modifiedSecs), 0) != 0
            || !setUnixMode(archive, zip_uint64_t(index), item)
            || (!item.folder && zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)) {
            setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(item.absolutePath),
                     QString::fromUtf8(zip_strerror(archive)));
            return false;
        }
    }
    // The files are read here; libzip writes a temporary file beside zipPath and renames it.
    if (zip_close(archive) != 0) {
        setError(error, ZipFault::WriteFailed, QDir::toNativeSeparators(zipPath), QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    handle.archive = nullptr;
    return true;
}

}  // namespace shell
