// The working set of the active 3D View tab: every tab owns its panel, and the window
// works on a copy of the active tab's record, swapped when another tab becomes active.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// Only these fields change while a tab lives; its widget pointers are fixed at creation,
// and the controls made later are written back when they are made.
void writeViewState(ThreeDViewWorkingSet &target, const ThreeDViewWorkingSet &source)
{
    target.transformMode = source.transformMode;
    target.transformSpace = source.transformSpace;
    target.guideTabIndex = source.guideTabIndex;
    target.updatingSelectedObjectPanel = source.updatingSelectedObjectPanel;
    target.updatingObjectList = source.updatingObjectList;
    target.updatingSourcePanel = source.updatingSourcePanel;
    target.updatingMovieControls = source.updatingMovieControls;
}

void copyTuioControls(ThreeDViewPanelWidgets &target, const ThreeDViewPanelWidgets &source)
{
    target.tuioReceiveCheck = source.tuioReceiveCheck;
    target.tuioPortSpin = source.tuioPortSpin;
    target.tuioMaxTouchesSpin = source.tuioMaxTouchesSpin;
    target.tuioCircleSizeSpin = source.tuioCircleSizeSpin;
    target.tuioCircleColorButton = source.tuioCircleColorButton;
    target.tuioCircleOpacitySpin = source.tuioCircleOpacitySpin;
    target.tuioPortRow = source.tuioPortRow;
    target.tuioMaxTouchesRow = source.tuioMaxTouchesRow;
    target.tuioCircleSizeRow = source.tuioCircleSizeRow;
    target.tuioCircleColorRow = source.tuioCircleColorRow;
    target.tuioCircleOpacityRow = source.tuioCircleOpacityRow;
}

// Emptied in place, so that lists the working set alone holds keep their buffers.
void clearTextureSectionLists(ThreeDViewTextureSectionLists &lists)
{
    lists.textureSourceCombos.clear();
    lists.textureVisibleChecks.clear();
    lists.textureSectionBoxes.clear();
    lists.textureUvOffsetUSpins.clear();
    lists.textureUvOffsetVSpins.clear();
    lists.textureUvScaleUSpins.clear();
    lists.textureUvScaleVSpins.clear();
    lists.textureUvRotationSpins.clear();
    lists.textureUvResetButtons.clear();
    lists.textureFitAspectButtons.clear();
    lists.textureSpoutSenderRows.clear();
    lists.textureSpoutSenderCombos.clear();
    lists.textureSpoutGpuRows.clear();
    lists.textureSpoutGpuCombos.clear();
    lists.textureNdiSourceRows.clear();
    lists.textureNdiSourceCombos.clear();
    lists.texturePathRows.clear();
    lists.texturePathEdits.clear();
    lists.texturePathBrowseButtons.clear();
    lists.textureMovieControlsBoxes.clear();
    lists.textureMovieHardwareChecks.clear();
    lists.textureMovieStatusLabels.clear();
    lists.textureMoviePlayButtons.clear();
    lists.textureMoviePauseButtons.clear();
    lists.textureMovieStopButtons.clear();
    lists.textureMoviePositionSliders.clear();
    lists.textureMovieTimeLabels.clear();
}

} // namespace

void MainWindow::activate3DViewTab(QObject *tab)
{
    auto *page = dynamic_cast<ThreeDViewTab *>(tab);
    const int index = page ? int(threeDViewTabs.indexOf(page)) : -1;
    if (index < 0) {
        storeActive3DViewState();
        activeThreeDViewIndex = -1;
        clearActive3DViewState();
        return;
    }
    // Every handler comes through here; the active tab is left alone, so a value being
    // typed into one of its fields survives.
    if (index == activeThreeDViewIndex && page == activeThreeDViewTab)
        return;
    if (activeThreeDViewIndex >= 0 && activeThreeDViewIndex < threeDViewTabs.size()) {
        if (ThreeDViewTab *previous = threeDViewTabs.at(activeThreeDViewIndex))
            writeViewState(*previous->state(), active3DView);
    }
    activeThreeDViewIndex = index;
    activeThreeDViewTab = page;
    active3DView = *page->state();
}

void MainWindow::registerActive3DViewTab()
{
    if (!activeThreeDViewTab)
        return;
    ThreeDViewTabState state;
    static_cast<ThreeDViewWorkingSet &>(state) = active3DView;
    activeThreeDViewTab->setState(state);
    threeDViewTabs.append(activeThreeDViewTab);
    activeThreeDViewIndex = int(threeDViewTabs.size()) - 1;
}

void MainWindow::clearActive3DViewState()
{
    activeThreeDViewTab = nullptr;
    active3DView.sceneWidget = nullptr;
    active3DView.panel = ThreeDViewPanelWidgets();
    active3DView.selected = ThreeDViewSelectedObjectWidgets();
    clearTextureSectionLists(active3DView.textures);
    active3DView.updatingSelectedObjectPanel = false;
    active3DView.updatingObjectList = false;
    active3DView.updatingSourcePanel = false;
    active3DView.updatingMovieControls = false;
}

void MainWindow::storeActive3DViewState()
{
    if (activeThreeDViewIndex < 0 || activeThreeDViewIndex >= threeDViewTabs.size())
        return;
    if (ThreeDViewTab *tab = threeDViewTabs.at(activeThreeDViewIndex))
        writeViewState(*tab->state(), active3DView);
}

void MainWindow::storeActive3DViewControls()
{
    if (!activeThreeDViewTab)
        return;
    ThreeDViewTabState *state = activeThreeDViewTab->state();
    state->textures = active3DView.textures;
    copyTuioControls(state->panel, active3DView.panel);
}

int MainWindow::threeDViewIndex(QObject *widget) const
{
    auto *page = dynamic_cast<ThreeDViewTab *>(widget);
    return page ? int(threeDViewTabs.indexOf(page)) : -1;
}

int MainWindow::guideTabIndexFor3DView() const
{
    if (!mainTabs)
        return -1;
    const int remembered = active3DView.guideTabIndex;
    if (remembered >= 0 && remembered < mainTabs->count() && dynamic_cast<GuideTab *>(mainTabs->widget(remembered)))
        return remembered;
    if (dynamic_cast<GuideTab *>(mainTabs->currentWidget()))
        return mainTabs->currentIndex();
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (dynamic_cast<GuideTab *>(mainTabs->widget(i)))
            return i;
    }
    return -1;
}

GuideTab *MainWindow::guideTabFor3DView() const
{
    const int index = guideTabIndexFor3DView();
    return index >= 0 ? dynamic_cast<GuideTab *>(mainTabs->widget(index)) : nullptr;
}

GuideTab *MainWindow::currentGuideTab() const
{
    if (!mainTabs)
        return nullptr;
    if (auto *current = dynamic_cast<GuideTab *>(mainTabs->currentWidget()))
        return current;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *tab = dynamic_cast<GuideTab *>(mainTabs->widget(i)))
            return tab;
    }
    return nullptr;
}

void MainWindow::set3DTransformEnabled(bool on)
{
    if (!on)
        active3DView.transformMode = -1;
    else if (active3DView.transformMode < 0)
        active3DView.transformMode = 0;
    if (active3DView.sceneWidget)
        active3DView.sceneWidget->setTransformEnabled(on);
    syncTransformModeButtons();
}

void MainWindow::set3DTransformMode(int mode)
{
    if (mode < 0) {
        set3DTransformEnabled(false);
        return;
    }
    active3DView.transformMode = std::min(mode, 2);
    if (active3DView.sceneWidget)
        active3DView.sceneWidget->setTransformMode(D3D11SceneWidget::TransformMode(active3DView.transformMode));
    syncTransformModeButtons();
}

void MainWindow::set3DTransformSpace(int space)
{
    active3DView.transformSpace = std::clamp(space, 0, 1);
    if (active3DView.sceneWidget)
        active3DView.sceneWidget->setTransformSpace(active3DView.transformSpace);
    if (QComboBox *combo = active3DView.selected.transformSpaceCombo) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(std::max(combo->findData(active3DView.transformSpace), 0));
    }
}

void MainWindow::syncTransformModeButtons()
{
    const ThreeDViewSelectedObjectWidgets &w = active3DView.selected;
    if (!w.translateButton || !w.rotateButton || !w.scaleButton)
        return;
    w.translateButton->setChecked(active3DView.transformMode == 0);
    w.rotateButton->setChecked(active3DView.transformMode == 1);
    w.scaleButton->setChecked(active3DView.transformMode == 2);
}

int MainWindow::next3DViewNumber() const
{
    if (!mainTabs)
        return 1;
    int views = 0;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (mainTabs->tabBar()->tabData(i).toString() == QLatin1String("3dView"))
            ++views;
    }
    return views + 1;
}
