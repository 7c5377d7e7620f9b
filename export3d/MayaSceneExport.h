#pragma once
// A projector or camera as a Maya ASCII scene in centimetres: its camera with the lens of
// the projector, the frustum as eight straight curves, and a MEL block that imports the
// visible scene from an OBJ package beside the file and scales it from metres.
#include <QString>

struct MayaSceneExportOptions {
    bool includeSceneObj = true;      // the companion OBJ package and its import block
    bool includeFrustumCurves = true; // the eight frustum curves
};

// Text for inside a MEL double-quoted string: backslashes first, then double quotes and
// line breaks escaped, so that no file name can end the string early.
QString melStringContent(const QString &text);
