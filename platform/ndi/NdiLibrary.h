#pragma once
// Finding the NDI runtime library: the folders named by the runtime's installer variables
// first (NDI_RUNTIME_DIR_V6, then NDI_RUNTIME_DIR_V5), then the library names the system
// loader resolves (libndi.so.6, then libndi.so.5).
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace ndi {

// The files tried, in order.
QStringList runtimeLibraryCandidates();

// Loads the first candidate that loads, never to be unloaded. On failure the error is the
// loader's text for the first candidate tried.
bool loadRuntimeLibrary(QLibrary &library, QString *error);

} // namespace ndi
