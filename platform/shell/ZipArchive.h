#pragma once
// ZIP archives through libzip: the entry table of an archive, the checks that make an
// archive safe to unpack, unpacking into a folder, and packing a folder. Blocking calls
// with no user interface, so they may run on a worker thread.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace shell {

// Caps on what an archive may unpack to: the sum of the declared sizes of its files and
// the number of its entries.
constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t(2) << 30;  // 2 GiB
constexpr std::int64_t kMaxArchiveEntries = 100000;

struct ZipLimits {
    std::uint64_t maxUnpackedBytes = kMaxUnpackedBytes;
    std::int64_t maxEntries = kMaxArchiveEntries;
};

enum class ZipEntryKind { File, Folder, SymbolicLink };

struct ZipEntry {
    QString name;  // as stored (UTF-8, or CP437 turned into Unicode), separators untouched
    ZipEntryKind kind = ZipEntryKind::File;
    std::uint64_t size = 0;  // declared uncompressed size
    qint64 modifiedSecs = -1;  // seconds since the epoch, -1 when the archive has none
    bool executable = false;   // a Unix file mode with an execute bit; unpacked files keep it
};

enum class ZipFault {
    None,
    OpenFailed,      // detail: libzip's text; entry empty
    ReadFailed,      // detail: libzip's text; entry: the entry being read
    UnsafeEntry,     // absolute, drive letter, ".." component, empty name
    SymbolicLink,
    TooManyEntries,  // count: entries in the archive
    TooLarge,        // count: declared unpacked bytes (at least the cap)
    SizeMismatch,    // the entry inflated to more or fewer bytes than it declares
    PathConflict,    // a file where a folder must go or the other way round, or a link on the way
    WriteFailed,     // entry: the path written; detail: the system's text
    NothingToPack,   // the folder to pack in contents mode is empty
};

struct ZipError {
    ZipFault fault = ZipFault::None;
    QString entry;
    QString detail;
    std::uint64_t count = 0;
};

// The entry table in archive order; false with OpenFailed when the file is no readable archive.
bool readZipEntries(const QString &zipPath, QList<ZipEntry> *entries, ZipError *error);

// False for an entry that would land outside the extraction folder: an absolute path, a
// drive letter, a ".." component. Otherwise `relative` (may be null) gets the path below the
// folder, with backslashes as separators and empty and "." components dropped; it is empty
// for an entry that names the folder itself.
bool entryPathIsSafe(const QString &entryName, QString *relative);

// Checks the whole table against the limits: no unsafe names, no links, not too many entries,
// not too many declared bytes.
bool checkZipEntries(const QList<ZipEntry> &entries, const ZipLimits &limits, ZipError *error);

// Unpacks every entry under targetFolder, which must exist, replacing files of the same
// names. Everything is checked before the first byte is written; each file is written beside
// its destination first and moved into place only when all of them were written, so a failure
// leaves the folder as it was (folders this call created are removed again).
bool extractZipToFolder(const QString &zipPath, const QString &targetFolder, const ZipLimits &limits,
                        ZipError *error);

// Packs the folder with deflate, folder entries included and modification times kept. Hidden
// files are packed; symbolic links are skipped, so nothing from outside the folder is read.
// folderItself: the archive's one top-level entry is the folder; otherwise its contents lie at
// the root. The ZIP file is written beside its final path and replaces it only when complete.
bool packFolderToZip(const QString &folder, const QString &zipPath, bool folderItself, ZipError *error);

}  // namespace shell
