#pragma once
// The option panel of a 3D View tab: its sections top to bottom, built once per tab, every
// control stored in the working set that the panel's handlers and refreshers use.
#include "guidetab/PanelBuilders.h"

#include <QString>

#include <functional>

struct ThreeDViewWorkingSet;
class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the object panels' own buttons run; an unset command leaves its button without one.
struct ThreeDViewPanelCommands {
    std::function<void()> createGuideImage;
    std::function<void()> createProjectorsForPlane;
    std::function<void()> createProjectorsForCylinder;
};

inline constexpr int kThreeDViewPanelWidth = 450;

// The scroll panel with every section, 450 pixels wide, as a child of the page; also sets
// the page's PPT / PDF title properties. The caller places the scroll area in the page.
ScrollPanel buildThreeDViewOptionPanel(QWidget *page, ThreeDViewWorkingSet *set,
                                       const ThreeDViewPanelCommands &commands);

// The Selected Object group and the seventeen object panels, inserted into the column
// right after the Layers group, all panels hidden.
void buildSelectedObjectSection(QWidget *content, QVBoxLayout *column, QWidget *layersGroup,
                                ThreeDViewWorkingSet *set, const ThreeDViewPanelCommands &commands);

// "Create Guide Image" appended to the layout, running the command when clicked.
QPushButton *addCreateGuideImageButton(QBoxLayout *layout, QWidget *parent,
                                       const std::function<void()> &command);

// Shared by the panel's builders.
QString threeDPanelText(const char *text);
// A row widget with a horizontal layout of zero margins and the spacing.
QWidget *createPanelRow(QWidget *parent, int spacing, QHBoxLayout **layout);
// A grid layout of zero margins with the spacings, installed on the widget.
QGridLayout *createPanelGrid(QWidget *owner, int horizontalSpacing, int verticalSpacing);
// A push button of the panel: minimum height 28.
QPushButton *createPanelButton(QWidget *parent, const QString &text);
// A label with a minimum width.
QLabel *createPanelLabel(QWidget *parent, const QString &text, int minimumWidth);
