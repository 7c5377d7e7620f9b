#pragma once
// The scene document of the HTML 3D viewer: the JSON object the viewer page builds its
// whole scene from. The builders are D3D11SceneWidget members (buildHtmlSceneDocument and
// the camera block); here the document's general form and the projector entry.
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class HtmlTexturePacker;

// The material name by which every list of the document and the OBJ package refer to the
// scene object at list position index (counted over all objects, hidden ones too).
QString htmlObjectMaterial(int index);
// [x, y, z], widened to double.
QJsonArray htmlJsonVector(const D3D11SceneWidget::Vector3 &v);

// One entry of "projectors" for a projector or camera, appended unless its image cannot be
// packed (the packer then holds the reason). Without an image of its own it projects one
// pixel of its colour, green when it has none.
void appendHtmlProjector(D3D11SceneWidget &view, HtmlTexturePacker &packer, QJsonArray &projectors,
                         const D3D11SceneWidget::GuideObject &object, const QString &material);
// The projector's coloured body in world metres, for the page to show in place of the
// package's geometry of that material; turned a quarter turn for an upright image.
QJsonObject htmlProjectorMeshEntry(const D3D11SceneWidget::GuideObject &object, const QString &material);

// Compact JSON, members in ascending key order, every "<" written as \u003c: still the
// same JSON, and no name or text can end the page's script element that holds it.
QByteArray htmlSceneJson(const QJsonObject &document);

class ExportTextWriter;

// The same JSON as htmlSceneJson of document with "obj" set to objText (UTF-8), written to
// out without building it: objText goes straight from its bytes into the text. Returns the
// size of the JSON in bytes; with a null out only that size is worked out.
qsizetype writeHtmlSceneJson(ExportTextWriter *out, const QJsonObject &document, QByteArrayView objText);
