#include "app/ProjectThreeDViews.h"

#include "scene/core/SceneDocumentState.h"
#include "view3d/Guide3DViewJson.h"

#include <utility>

namespace {

bool namesNdi(int sourceCode, const QString &sourceName)
{
    return sourceCode == StoredNdiSource || !sourceName.trimmed().isEmpty();
}

void offsetGuidePosition(int &code, int offset)
{
    if (code >= 0)
        code += offset;
}

// Stored records and scene records name the three references alike.
template <typename Object>
void visitObjectReferences(Object &o, const ProjectReferenceSink &sink)
{
    sink(o.obj_path, objKindLabel());
    sink(o.texture_file_path, objectTextureKindLabel());
    sink(o.projector_image_file_path, projectionImageKindLabel());
}

void visitViewReferences(Guide3DViewSettings &view, const ProjectReferenceSink &sink)
{
    for (Guide3DObjectSettings &o : view.objects)
        visitObjectReferences(o, sink);
}

// Open-project form: only references that are set, and whether any was rewritten.
ProjectReferenceSink collectingSink(ResourceCollectionRun &run, bool &changed)
{
    return [&run, &changed](QString &path, const QString &kindLabel) {
        if (!path.isEmpty())
            changed = run.collectReference(path, kindLabel) || changed;
    };
}

} // namespace

WindowProject windowProjectFromFile(ProjectDocument document)
{
    WindowProject project;
    project.views.reserve(document.views.size());
    for (const Stored3DView &stored : std::as_const(document.views))
        project.views.append(guide3DViewSettingsFromJson(stored.json));
    if (project.views.isEmpty() && document.legacy3DView.valid)
        project.views.append(guide3DViewSettingsFromJson(document.legacy3DView.json));
    document.views.clear();
    document.legacy3DView = Stored3DView();
    project.document = std::move(document);
    return project;
}

ProjectDocument fileDocumentOf(const WindowProject &project)
{
    ProjectDocument document = project.document;
    document.views.clear();
    document.views.reserve(project.views.size());
    for (const Guide3DViewSettings &view : project.views)
        document.views.append(Stored3DView{guide3DViewSettingsToJson(view), view.valid});
    document.legacy3DView = document.views.isEmpty() ? Stored3DView() : document.views.constFirst();
    return document;
}

bool viewsUseNdiSources(const QList<Guide3DViewSettings> &views)
{
    for (const Guide3DViewSettings &view : views) {
        for (const Guide3DObjectSettings &o : view.objects) {
            if (namesNdi(o.projector_image_guide_index, o.projector_ndi_source)
                || namesNdi(o.texture_guide_index, o.texture_ndi_source)
                || namesNdi(o.texture_layer_2.guide_index, o.texture_layer_2.ndi_source_name))
                return true;
        }
    }
    return false;
}

Guide3DViewSettings offset3DViewGuideReferences(Guide3DViewSettings view, int offset)
{
    for (Guide3DObjectSettings &o : view.objects) {
        offsetGuidePosition(o.guide_index, offset);
        offsetGuidePosition(o.projector_image_guide_index, offset);
        offsetGuidePosition(o.texture_guide_index, offset);
    }
    return view;
}

ProjectReferenceVisitor threeDViewReferences(QList<Guide3DViewSettings> &views)
{
    return [&views](const ProjectReferenceSink &sink) {
        for (Guide3DViewSettings &view : views)
            visitViewReferences(view, sink);
    };
}

ProjectReferenceVisitor threeDViewClipboardReferences(QList<Guide3DViewSettings> &views)
{
    return [&views](const ProjectReferenceSink &sink) {
        for (Guide3DViewSettings &view : views) {
            for (Guide3DObjectSettings &o : view.objects) {
                sink(o.texture_file_path, objectTextureKindLabel());
                sink(o.projector_image_file_path, projectionImageKindLabel());
            }
        }
    };
}

ProjectReferenceVisitor projectRecordReferences(WindowProject &project)
{
    return chainReferenceVisitors(canvasImageReferences(project.document.canvasTabs),
                                  threeDViewReferences(project.views));
}

ProjectReferenceVisitor projectClipboardReferences(WindowProject &project)
{
    return chainReferenceVisitors(canvasImageReferences(project.document.canvasTabs),
                                  threeDViewClipboardReferences(project.views));
}

bool collect3DViewSettingsResources(ResourceCollectionRun &run, Guide3DViewSettings &view)
{
    bool changed = false;
    visitViewReferences(view, collectingSink(run, changed));
    return changed;
}

bool collectSceneDocumentResources(ResourceCollectionRun &run, D3D11SceneWidget::DocumentState &state)
{
    bool changed = false;
    const ProjectReferenceSink sink = collectingSink(run, changed);
    for (D3D11SceneWidget::DocumentObjectState &o : state.objects)
        visitObjectReferences(o, sink);
    return changed;
}
