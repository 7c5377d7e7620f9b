#include "app/ThreeDViewTab.h"

ThreeDViewTab::ThreeDViewTab(QWidget *parent) : QWidget(parent) {}

ThreeDViewTab::~ThreeDViewTab() = default;

ThreeDViewTabState &ThreeDViewTab::setState(const ThreeDViewTabState &state)
{
    m_state = state;
    return m_state;
}
