#pragma once
// The page of a 3D view tab: its Qt children and one state record, which the window
// copies into its working set while the tab is active and back again.
#include "app/ThreeDViewTabState.h"

#include <QWidget>

class ThreeDViewTab : public QWidget {
public:
    explicit ThreeDViewTab(QWidget *parent = nullptr);
    ~ThreeDViewTab() override;

    ThreeDViewTabState *state() { return &m_state; }
    const ThreeDViewTabState *state() const { return &m_state; }
    ThreeDViewTabState &setState(const ThreeDViewTabState &state);

private:
    ThreeDViewTabState m_state;
};

// The 3D View page the widget belongs to; null for a widget outside every 3D View.
ThreeDViewTab *enclosingThreeDViewTab(QWidget *widget);
