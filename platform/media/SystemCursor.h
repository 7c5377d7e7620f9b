#pragma once
// The pointer the window system shows, for drawing it into screen recordings: read from
// the X server through XFixes. Elsewhere (another window system, or an X server without
// XFixes) there is none, and recordings show no system cursor.
#include <QImage>
#include <QPoint>

namespace media {

struct SystemCursor {
    bool showing = false;
    QPoint position;  // the hot spot, global screen coordinates in device pixels
    QPoint hotSpot;   // inside the image
    QImage image;     // premultiplied ARGB
};

// The current cursor; showing false when it cannot be read.
SystemCursor currentSystemCursor();

} // namespace media
