#pragma once
// Wavefront OBJ files read into imported mesh objects (kind 6): flat-shaded triangles
// with texture coordinates, centred on their bounding box. Finished meshes stay in a
// process-wide least-recently-used cache keyed by path, size and modification time, so
// an unchanged file is parsed once. GUI thread only; large files are parsed on several cores.
#include "scene/core/SceneObject.h"

#include <QByteArrayView>
#include <QString>

// True when the object has been replaced by the file's mesh; false leaves it untouched
// and writes the reason to *error when given.
bool readObjFile(const QString &path, D3D11SceneWidget::GuideObject &object, QString *error);

// The same for the bytes of an OBJ file, without the cache: path only names the file in
// warnings; the object's name is "OBJ" and its source path stays empty.
bool parseObjBytes(QByteArrayView bytes, const QString &path, D3D11SceneWidget::GuideObject &object,
                   QString *error);

// Empties the cache, so tests and benchmarks can start cold.
void clearObjMeshCache();

// The reader's number conversions: they accept exactly what QString::toFloat and
// QString::toInt (base 10) accept for the same text.
bool parseObjFloat(const char *begin, const char *end, float *value);
bool parseObjInt(const char *begin, const char *end, int *value);
