// Project files: the binary container or plain JSON, through the reader the window opens
// them with, then the 3D views into their records as the window takes them, and the
// document written back as a save would.
#include "fuzz/FuzzSupport.h"
#include "project/ProjectDocument.h"
#include "view3d/Guide3DViewJson.h"

void fuzzSetUp()
{
    fuzzsupport::ensureGuiApplication();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ProjectDocument document;
    QString error;
    if (!readProjectData(fuzzsupport::bytesOf(data, size), &document.guides, &document.activeGuide, &error,
                         &document.legacy3DView, &document.canvasTabs, &document.views, &document.entries,
                         &document.currentTab, &document.buildNumber))
        return 0;
    // The window's reading of the stored views: the list, or the single older view.
    QList<Stored3DView> written;
    for (const Stored3DView &stored : std::as_const(document.views)) {
        const Guide3DViewSettings view = guide3DViewSettingsFromJson(stored.json);
        written.append(Stored3DView{guide3DViewSettingsToJson(view), view.valid});
    }
    if (written.isEmpty() && document.legacy3DView.valid) {
        const Guide3DViewSettings view = guide3DViewSettingsFromJson(document.legacy3DView.json);
        written.append(Stored3DView{guide3DViewSettingsToJson(view), view.valid});
    }
    document.views = written;
    document.legacy3DView = written.isEmpty() ? Stored3DView() : written.constFirst();
    buildProjectJson(document);
    return 0;
}
