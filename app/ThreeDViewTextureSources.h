#pragma once
// The texture source sections of a 3D View object panel. A panel holds an empty host
// until an object of its kind is first selected; the sections are built in it then.
class QBoxLayout;
#include <QStringList>

class QComboBox;
class QObject;
class QVBoxLayout;
class QWidget;

// Appends the empty host for layerCount sections (below 2 means one) to the layout.
QWidget *createLazyTextureSourceHost(QBoxLayout *layout, QWidget *parent, int layerCount);

// The scene layer of a texture section, from its source combo's 1-based `textureLayer`:
// section 1 (and a combo without the property) is layer 0, the object's own texture.
int textureSectionLayer(const QObject *sourceCombo);

// A hidden row of the options body: the label, 112 pixels wide, and the control stretching.
QWidget *createSourceOptionRow(QWidget *parent, const QString &label, QWidget *control);

// The vertical layout of the section's options body, where the rows of one source kind go;
// null when the group has none.
QVBoxLayout *textureSourceOptionsLayout(QObject *group);

// "Auto", then each distinct trimmed name once; a current name that is not among them is
// kept as a selected "<name> (missing)" entry. Signals stay blocked while it refills.
void fillNdiSourceCombo(QComboBox *combo, const QStringList &sources, const QString &current);

// Whole seconds (negative as 0) as "mm:ss", or "h:mm:ss" from one hour on.
QString formatMovieTime(double seconds);

// The colour a movie decode status is shown in ("#rrggbb"): green on the GPU, orange for
// a GPU fallback, yellow on the CPU, red for a failure or no movie, grey otherwise.
QString movieStatusColor(const QString &status);
