#pragma once
// Project bundles and portable packages as ZIP archives: pack a folder, unpack an
// archive, list the project files inside one. Every failure comes back as the message
// to show the user; the error pointers may be null.
#include <QString>
#include <QStringList>

class QWidget;

// zipFolderItself: the archive holds the folder as its one top-level entry; otherwise the
// folder's contents lie at the archive root. An existing ZIP is replaced.
bool compressFolderToZip(const QString &folder, const QString &zipPath, QWidget *parent, QString *error,
                         const QString &title, bool zipFolderItself);
// Unpacks the whole archive into the target folder (made when missing). An archive with
// an entry that would land outside the folder, a link, or more than the unpacked-size cap
// is refused before anything is written.
bool extractZipArchive(const QString &zipPath, const QString &targetFolder, QWidget *parent, QString *error);
// Full names (forward slashes) of the archive's files ending in ".tvp" or ".json", any
// letter case, in archive order; empty on failure.
QStringList listZipProjectEntries(const QString &zipPath, QString *error);
