#pragma once

#include <QString>

struct GuideSettings;

// Suggested PNG file name of a guide export (no folder), e.g.
// "1920x1200px(1920x1200mm).png", prefixed with the custom title when set.
QString defaultGuideExportFileName(const GuideSettings &settings);

// Replaces the characters Windows forbids in file names (and control
// characters) with "_"; never returns an empty name.
QString sanitizeFileName(const QString &name);

// A valid MEL identifier made from `text`, or `fallback` when nothing usable
// is left.
QString melIdentifier(const QString &text, const QString &fallback);

// `path` prepared for use inside a double-quoted MEL string literal.
QString melStringLiteralPath(const QString &path);

// GuideSettings::exportObjMtl (declared with the record) writes the OBJ plane,
// its MTL material and the Maya surface-shader script beside an exported PNG.

// Writes the MEL script that gives the imported mesh `objectName` an unlit
// surface shader showing the PNG. `baseName` names the script's nodes.
bool writeMayaSurfaceShaderScript(const QString &melPath, const QString &pngPath,
                                  const QString &objectName, const QString &baseName,
                                  QString *error = nullptr);
