#pragma once
// A 3D view set up for the editing tests, and mouse and key events sent to it.
#include "tests/scene/scene_widget_probe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace scene_edit {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

// 1000 x 1000 logical pixels looking straight along -z from 4 m in front of the origin.
inline void frontView(SceneProbe &view)
{
    view.setMinimumSize(100, 100);
    view.resize(1000, 1000);
    view.setOrbit(0.0f, 0.0f);
}

// A plane that shows a solid colour (no texture), so it can be picked.
inline GuideObject solidPlane(const QString &name, float x, float z = 0.0f, float half = 0.5f)
{
    GuideObject object = scene_test::plane(name, x, half);
    object.positionZ = z;
    object.textureVisible = false;
    return object;
}

inline QPoint pixel(const SceneProbe &view, const Vector3 &world)
{
    return view.worldToScreen(world).toPoint();
}

// Sends one mouse event through the application, as the window system would.
inline bool mouse(SceneProbe &view, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(view.mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

inline void press(SceneProbe &view, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    mouse(view, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

inline void moveTo(SceneProbe &view, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   Qt::MouseButtons buttons = Qt::LeftButton)
{
    mouse(view, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

inline void release(SceneProbe &view, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    Qt::MouseButton button = Qt::LeftButton)
{
    mouse(view, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

inline void click(SceneProbe &view, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(view, pos, modifiers);
    release(view, pos, modifiers);
}

// True when the view accepted the key.
inline bool key(SceneProbe &view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

inline bool samePoint(const Vector3 &a, const Vector3 &b, float tolerance = 1e-4f)
{
    return scene_test::near(a.x, b.x, tolerance) && scene_test::near(a.y, b.y, tolerance)
           && scene_test::near(a.z, b.z, tolerance);
}

} // namespace scene_edit
