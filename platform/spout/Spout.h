#pragma once
// Spout shares Direct3D textures between applications on Windows; this platform has no
// counterpart, so there are no adapters or senders to list and nothing to connect to.
// Slots that name a Spout sender show their "NO SPOUT" card and keep their settings.
#include <QStringList>

bool spoutAvailable();
// The GPU adapters and the senders Spout reports; callable from any thread.
QStringList spoutAdapterNames();
QStringList spoutSenderNames();
// Logs once per process that Spout is missing, the first time something asks for it.
void noteSpoutUnavailable();
