/*
 * Holds a tab's state record by value and finds a widget's page.
 */
#include "app/ThreeDViewTab.h"

ThreeDViewTab::ThreeDViewTab(QWidget *parent) : QWidget(parent) {}

ThreeDViewTab::~ThreeDViewTab() = default;

ThreeDViewTabState &ThreeDViewTab::setState(const ThreeDViewTabState &state)
{
    m_state = state;
    return m_state;
}

ThreeDViewTab *enclosingThreeDViewTab(QWidget *widget)
{
    // The walk starts at the widget itself, so a page finds itself.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *page = dynamic_cast<ThreeDViewTab *>(w))
            return page;
    }
    return nullptr;
}
