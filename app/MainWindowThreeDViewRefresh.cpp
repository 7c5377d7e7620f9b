// The panel of the active 3D View following its scene: the object list, which option groups
// and rows the selection's kind shows and enables, the dimension toggle row, the shared
// TUIO receive controls and the one scroll to a newly selected object's group.
#include "app/MainWindow.h"

#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

void setShown(QWidget *widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

} // namespace

void MainWindow::updateDimensionToggleRow(bool enabled)
{
    const ThreeDViewPanelWidgets &p = active3DView.panel;
    D3D11SceneWidget::DimensionFlags available{false, false, false, false, false, false};
    if (enabled && active3DView.sceneWidget)
        available = active3DView.sceneWidget->selectionDimensionAvailability();
    const std::pair<QCheckBox *, bool> toggles[] = {
        {p.dimensionWidthCheck, available.width},   {p.dimensionHeightCheck, available.height},
        {p.dimensionDepthCheck, available.depth},   {p.dimensionRadiusCheck, available.radius},
        {p.dimensionCircumferenceCheck, available.circumference}, {p.dimensionDistanceCheck, available.distance},
    };
    const bool offers = std::any_of(std::begin(toggles), std::end(toggles), [](const auto &t) { return t.second; });
    const bool rowOn = enabled && offers;
    if (p.showDimensionsCheck)
        p.showDimensionsCheck->setEnabled(rowOn);
    setShown(p.dimensionToggleContainer, rowOn);

    // The available toggles close up behind "Show Dimensions (D)", seven cells a row.
    if (auto *grid = p.dimensionToggleContainer ? qobject_cast<QGridLayout *>(p.dimensionToggleContainer->layout())
                                                : nullptr) {
        if (p.showDimensionsCheck)
            grid->removeWidget(p.showDimensionsCheck);
        for (const auto &[box, shown] : toggles) {
            if (box)
                grid->removeWidget(box);
        }
        if (p.showDimensionsCheck)
            grid->addWidget(p.showDimensionsCheck, 0, 0);
        int position = 1;
        for (const auto &[box, shown] : toggles) {
            if (!box || !shown)
                continue;
            grid->addWidget(box, position / 7, position % 7);
            ++position;
        }
    }

    const bool dimensionsOn = p.showDimensionsCheck && p.showDimensionsCheck->isChecked();
    for (const auto &[box, shown] : toggles) {
        if (!box)
            continue;
        box->setVisible(shown);
        box->setEnabled(rowOn && dimensionsOn && shown);
    }
}
