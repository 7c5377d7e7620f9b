#pragma once
// The progress windows of long exports. A guide renders on the GUI thread and holds it for
// seconds, so its progress window is put on the screen and painted before that starts;
// shown and left to the event loop, it stayed unframed and empty until the render was over.
class QProgressDialog;

// Shows the dialog and waits, half a second at most, until the window system has it on the
// screen, then paints it.
void showExportProgressNow(QProgressDialog &dialog);
