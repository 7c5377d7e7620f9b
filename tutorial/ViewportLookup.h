#pragma once
// Finding the viewports of a page: the GPU views that recordings and scripted runs aim at.
class QWidget;

// A shown view larger than 1 x 1: a guide preview, or any widget that carries the dynamic
// property "tarvolentViewport" set to true.
bool isViewportWidget(const QWidget *widget);
// The page itself when it is a viewport, else its largest viewport by area (the first one
// found wins a tie), else null.
QWidget *largestViewportWidget(QWidget *page);
