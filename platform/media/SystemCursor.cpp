#include "platform/media/SystemCursor.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace media {

namespace {

Display *x11Display()
{
    auto *application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->display() : nullptr;
}

bool hasXFixes(Display *display)
{
    // Asked once per connection: the answer does not change while it lasts.
    static Display *asked = nullptr;
    static bool available = false;
    if (asked != display) {
        int eventBase = 0;
        int errorBase = 0;
        available = XFixesQueryExtension(display, &eventBase, &errorBase);
        asked = display;
    }
    return available;
}

} // namespace

SystemCursor currentSystemCursor()
{
    SystemCursor cursor;
    Display *display = x11Display();
    if (!display || !hasXFixes(display))
        return cursor;
    XFixesCursorImage *shape = XFixesGetCursorImage(display);
    if (!shape)
        return cursor;
    if (shape->width > 0 && shape->height > 0) {
        QImage image(shape->width, shape->height, QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            // Xlib hands the 32-bit pixels out in longs.
            const unsigned long *source = shape->pixels;
            for (int y = 0; y < image.height(); ++y) {
                auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[x] = quint32(*source++);
            }
            cursor.showing = true;
            cursor.position = QPoint(shape->x, shape->y);
            cursor.hotSpot = QPoint(shape->xhot, shape->yhot);
            cursor.image = image;
        }
    }
    XFree(shape);
    return cursor;
}

} // namespace media
