#pragma once
// A live 3D View tab on the real window, built the way the window builds one: the page,
// its option panel into the emptied working set, a scene whose objects the test can reach,
// and the page registered and placed on the tab widget.
#include "tests/scene/scene_widget_probe.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewPanel.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

namespace threedview_test {

// Key and focus tests need the window both exposed and active under Xvfb.
inline bool showAndActivate(QWidget *window, QSize size = QSize(1600, 1000))
{
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A 3D View opened the way the user opens one, with the window's own scene.
inline ThreeDViewTab *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    return window.threeDViewTabs.constLast();
}

inline D3D11SceneWidget *sceneOf(const ThreeDViewTab *tab)
{
    return tab->state()->sceneWidget;
}

struct LiveView {
    ThreeDViewTab *page = nullptr;
    SceneProbe *scene = nullptr;
};

// onTabs false: the tab is registered but not (yet) a page of the tab widget.
inline LiveView addLiveView(MainWindow &window, bool onTabs = true)
{
    window.storeActive3DViewState();
    window.clearActive3DViewState();
    window.active3DView.transformMode = -1;
    window.active3DView.transformSpace = 0;
    window.active3DView.guideTabIndex = -1;
    LiveView view;
    view.page = new ThreeDViewTab(window.mainTabs);
    window.activeThreeDViewTab = view.page;
    ScrollPanel panel = buildThreeDViewOptionPanel(view.page, &window.active3DView, {});
    auto *layout = new QHBoxLayout(view.page);
    layout->addWidget(panel.area);
    view.scene = new SceneProbe(view.page);
    layout->addWidget(view.scene, 1);
    window.active3DView.sceneWidget = view.scene;
    window.registerActive3DViewTab();
    if (onTabs) {
        const int index = window.mainTabs->addTab(view.page, QStringLiteral("3D View"));
        window.setTabKind(index, QStringLiteral("3dView"));
    }
    return view;
}

inline GuideTab *addGuide(MainWindow &window, const QString &title = QString())
{
    GuideSettings settings;
    settings.generateCellColors();
    settings.explain = title;
    return window.addGuideTab(&settings, false, false, true);
}

inline QImage solidPicture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

} // namespace threedview_test
