#pragma once
// What the shell needs of a 3D view tab's state: its scene (null while the tab has none)
// and its scene object list. The 3D view panels add their own fields.
class D3D11SceneWidget;
class QListWidget;

struct ThreeDViewTabState {
    D3D11SceneWidget *sceneWidget = nullptr;
    QListWidget *sceneObjectList = nullptr;
};
