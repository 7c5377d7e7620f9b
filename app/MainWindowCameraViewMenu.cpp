// The menu under a 3D view's caption: the four view modes, the saved camera views and a look
// through every visible projector.
#include "app/MainWindow.h"

#include "scene/core/D3D11SceneWidget.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

void addProjectorViewActions(QMenu *menu, D3D11SceneWidget *scene)
{
    QMenu *projectors = menu->addMenu(MainWindow::tr("Projector Views"));
    const std::vector<int> indices = scene->visibleProjectorIndices();
    if (indices.empty()) {
        projectors->addAction(MainWindow::tr("(No projectors)"))->setEnabled(false);
        return;
    }
    const QList<QString> names = scene->objectDisplayNames();
    QPointer<D3D11SceneWidget> target(scene);
    for (const int index : indices) {
        QString name = index >= 0 && index < names.size() ? names.at(index).trimmed() : QString();
        if (name.isEmpty())
            name = MainWindow::tr("Projector");
        QAction *action = projectors->addAction(MainWindow::tr("%1 View").arg(name));
        // The view being looked through is the one ticked, in place of a view mode.
        action->setCheckable(true);
        action->setChecked(scene->viewedProjectorIndex() == index);
        QObject::connect(action, &QAction::triggered, menu, [target, index] {
            if (!target)
                return;
            target->enterProjectorView(index);
            target->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace

void MainWindow::showCameraViewMenu(const QPoint &globalPos)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    QPointer<D3D11SceneWidget> guard(scene);
    QMenu menu(this);
    addCameraViewModeAction(&menu, tr("Perspective"), D3D11SceneWidget::Perspective);
    addCameraViewModeAction(&menu, tr("Top"), D3D11SceneWidget::Top);
    addCameraViewModeAction(&menu, tr("Front"), D3D11SceneWidget::Front);
    addCameraViewModeAction(&menu, tr("Side"), D3D11SceneWidget::Side);
    addSavedCameraViewsMenu(&menu);
    addProjectorViewActions(&menu, scene);
    menu.exec(globalPos);
    if (guard)
        guard->setFocus(Qt::OtherFocusReason);
}
