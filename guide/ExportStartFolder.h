#pragma once
// Where an export dialog starts, one rule for every export of the program.
#include <QString>
#include <QStringList>

// The first of `preferred` that names a folder on this machine, else the user's Pictures
// folder, else the home folder. Callers list the dialog's own stored folder, then the folder
// used last, then the project's folder. A value that is no folder here (another system's
// "D:/", a drive that is not mounted, a relative path) counts as unset, and is left to the
// caller as it was: only the dialog does not start there.
QString exportDialogStartFolder(const QStringList &preferred);
