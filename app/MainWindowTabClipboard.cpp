// Copy and paste of one tab through the system clipboard, also between two running
// instances: the payload is the project document of a project holding only that tab.
#include "app/MainWindow.h"

#include "app/ProjectThreeDViews.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryFile>

namespace {

const QString kTabMimeType = QStringLiteral("application/x-tarvolentguide-tab-v1");
constexpr int kClipboardStatusMs = 2500;

} // namespace

void MainWindow::copyTabToClipboard(int index)
{
    if (!mainTabs || index < 0 || index >= mainTabs->count() || isStartPageTab(index))
        return;
    QWidget *page = mainTabs->widget(index);

    WindowProject project;
    ProjectTabEntry entry;
    entry.index = 0;
    if (auto *guide = dynamic_cast<GuideTab *>(page)) {
        project.document.guides.append(guide->settings());
        entry.kind = QStringLiteral("guide");
    } else if (auto *canvas = dynamic_cast<CanvasTab *>(page)) {
        project.document.canvasTabs.append(canvas->settings(guideIndexMapping()));
        entry.kind = QStringLiteral("canvas");
    } else if (const int view = threeDViewIndex(page); view >= 0) {
        const Guide3DViewSettings settings = capture3DViewSettings(threeDViewTabs.at(view)->state()->sceneWidget);
        if (settings.valid) {
            project.views.append(settings);
            entry.kind = QStringLiteral("3dView");
        }
    }
    if (entry.kind.isEmpty())
        return;

    project.document.entries = {entry};
    project.document.currentTab = 0;
    const QByteArray json = buildProjectJson(fileDocumentOf(project));
    const QString tabText = mainTabs->tabText(index);
    auto *mime = new QMimeData;
    mime->setData(kTabMimeType, json);
    mime->setText(QStringLiteral("TarvolentGuide tab: %1").arg(tabText));
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    statusBar()->showMessage(QStringLiteral("Copied tab: %1").arg(tabText), kClipboardStatusMs);
}

bool MainWindow::pasteTabFromClipboard()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasFormat(kTabMimeType))
        return false;
    const QByteArray payload = mime->data(kTabMimeType);
    if (payload.isEmpty())
        return false;

    const QString title = QStringLiteral("Paste Tab");
    // A unique name made with exclusive creation, removed when the paste ends.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/TarvolentGuideTab-XXXXXX.tvp"));
    if (!file.open() || file.write(payload) != payload.size() || !file.flush()) {
        QMessageBox::warning(this, title, QStringLiteral("Could not read the copied tab data."), QMessageBox::Ok);
        return true;
    }

    ProjectDocument document;
    QString error;
    if (!readProjectFile(file.fileName(), &document, &error)) {
        QMessageBox::warning(this, title, error, QMessageBox::Ok);
        return true;
    }
    const WindowProject project = windowProjectFromFile(std::move(document));
    const QList<GuideSettings> &guides = project.document.guides;
    const QList<CanvasTabSettings> &canvases = project.document.canvasTabs;
    const QList<Guide3DViewSettings> &views = project.views;
    const QList<ProjectTabEntry> &entries = project.document.entries;

    QString kind;
    int index = 0;
    if (!entries.isEmpty()) {
        kind = entries.first().kind;
        index = entries.first().index;
    } else if (!guides.isEmpty()) {
        kind = QStringLiteral("guide");
    } else if (!canvases.isEmpty()) {
        kind = QStringLiteral("canvas");
    } else if (!views.isEmpty()) {
        kind = QStringLiteral("3dView");
    }

    bool pasted = false;
    if (kind == QLatin1String("guide") && index >= 0 && index < guides.size()) {
        pasted = addGuideTab(&guides.at(index), true, true, true) != nullptr;
    } else if (kind == QLatin1String("canvas") && index >= 0 && index < canvases.size()) {
        pasted = addCanvasTab(&canvases.at(index)) != nullptr;
    } else if (kind == QLatin1String("3dView") && index >= 0 && index < views.size()) {
        show3DView(&views.at(index));
        pasted = true;
    } else {
        QMessageBox::warning(this, title, QStringLiteral("The copied tab type is not supported."), QMessageBox::Ok);
        return true;
    }
    if (pasted)
        statusBar()->showMessage(QStringLiteral("Pasted copied tab"), kClipboardStatusMs);
    return true;
}
