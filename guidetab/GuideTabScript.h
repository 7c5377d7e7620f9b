#pragma once
// Waiting and typing primitives of the scripted guide operations (tutorial scenarios).
#include <QString>
#include <QtGlobal>

class QObject;

// Blocks for ms milliseconds while keeping the event loop, timers and repaints running;
// pending events are processed once even for ms <= 0. Returns the elapsed milliseconds.
qint64 waitWithEvents(int ms);
// A key press and release delivered synchronously; nothing for a null target.
void sendKeyClick(QObject *target, int key, Qt::KeyboardModifiers modifiers, const QString &text);
