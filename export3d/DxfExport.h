#pragma once
// The DXF drawing of a 3D view: release 12 ASCII, millimetres with Z up, made from the
// view's OBJ package in its plan-drawing form.
#include <QString>

// The layer name of an OBJ group name: ASCII letters, digits, "_" and "-" kept, at most
// 200 characters, "3D_VIEW" when nothing is left.
QString dxfLayerName(const QString &groupName);
