#pragma once
// The 3D views of a project as the window works on them. The project file code carries
// 3D views only as their JSON objects, since it may not know the 3D view record; here the
// window reads and writes them through the 3D view JSON, and hands the project file code
// the 3D views' file references.
#include "project/ProjectDocument.h"
#include "project/ProjectResources.h"
#include "view3d/Guide3DViewSettings.h"

#include <QList>

// A project with its 3D views as records; `document` holds everything else.
struct WindowProject {
    ProjectDocument document;
    QList<Guide3DViewSettings> views;
};

// The file's 3D views as records, the file's single legacy view standing in for a
// missing list; the document keeps no 3D view JSON afterwards.
WindowProject windowProjectFromFile(ProjectDocument document);
// The document to write: the valid views in list order, the first also as the single view.
ProjectDocument fileDocumentOf(const WindowProject &project);

// Whether an object of a view names an NDI source, by its code or by a source name.
bool viewsUseNdiSources(const QList<Guide3DViewSettings> &views);

// Guide references of a merged view moved past the guides already open; negative source
// codes, and the second texture layer's guide, stay.
Guide3DViewSettings offset3DViewGuideReferences(Guide3DViewSettings view, int offset);

// The OBJ, texture and projection files of every object, in visiting order.
ProjectReferenceVisitor threeDViewReferences(QList<Guide3DViewSettings> &views);
// The same without OBJ files, texture before projection: the references a pasted
// clipboard image can be.
ProjectReferenceVisitor threeDViewClipboardReferences(QList<Guide3DViewSettings> &views);

// Every reference of the project's records after the guides': canvases, then 3D views;
// and the same for the clipboard pass.
ProjectReferenceVisitor projectRecordReferences(WindowProject &project);
ProjectReferenceVisitor projectClipboardReferences(WindowProject &project);

// Open-project form of a collection over one view; true when a reference was rewritten.
bool collect3DViewSettingsResources(ResourceCollectionRun &run, Guide3DViewSettings &view);
// The same over a live view's document state, whose object records carry the three file
// references under the same names.
bool collectSceneDocumentResources(ResourceCollectionRun &run, D3D11SceneWidget::DocumentState &state);
