#pragma once
// The texture source sections of a 3D View object panel. A panel holds an empty host
// until an object of its kind is first selected; the sections are built in it then.
class QBoxLayout;
class QWidget;

// Appends the empty host for layerCount sections (below 2 means one) to the layout.
QWidget *createLazyTextureSourceHost(QBoxLayout *layout, QWidget *parent, int layerCount);
