#pragma once
// Completing the scene record of one stored 3D view object while a view is rebuilt: its
// main texture, projection source and second texture layer are reloaded from what the
// project only refers to (guide tabs, image and movie files, Spout and NDI names), the
// stored source codes become the scene's, and the options every kind carries are copied
// with their ranges. A file that is missing keeps its code and path, so the next save
// still names it; a movie then plays once the file is back.
#include "scene/core/SceneDocumentState.h"
#include "view3d/Guide3DViewSettings.h"

#include <QSharedPointer>

class GuideTab;
class MainWindow;

// What the restore of one object needs besides its two records.
struct ThreeDViewRestoreContext {
    const MainWindow *window = nullptr;       // finds the guide tabs
    const Guide3DViewSettings *view = nullptr; // endpoint, calibration, looked-through object
    D3D11SceneWidget::DocumentState *state = nullptr; // receives the finished record
    int storedIndex = -1; // the object's position in the view's stored objects
};

// The guide tab at a position among the guide tabs, its preview brought up to date.
struct RestoredGuide {
    GuideTab *tab = nullptr;
    QSharedPointer<SharedGuideTexture> texture;
    int sourceId = -1;
    bool usable() const;
    // Grid line counts: the guide's columns and rows less one, each 0..512.
    int uLines() const;
    int vLines() const;
};
RestoredGuide restoredGuide(const MainWindow *window, int position);

// The main texture of a surface (nothing for projectors, cameras and people).
void restoreTextureSource(D3D11SceneWidget::DocumentObjectState &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context);
// The UV fields of the main texture and the surface, clamped; part of restoreTextureSource.
void restoreTextureUvFields(D3D11SceneWidget::DocumentObjectState &record, const Guide3DObjectSettings &stored);
// The projection source and outputs of a projector or camera.
void restoreProjectionSource(D3D11SceneWidget::DocumentObjectState &record, const Guide3DObjectSettings &stored,
                             const ThreeDViewRestoreContext &context);
// The second texture layer; the first step of restoreObjectOptions.
void restoreTextureLayer2(D3D11SceneWidget::DocumentObjectState &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context);
// Every kind, last: the shared options, then the record joins the document state (and
// names the looked-through object when it is that one).
void restoreObjectOptions(D3D11SceneWidget::DocumentObjectState &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context);
