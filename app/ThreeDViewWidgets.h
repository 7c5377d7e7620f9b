#pragma once
// The small widget kit of the 3D View option panel: heat-map legends, a collapsible
// section, compact spin boxes and the rows that caption them, the painted object icons,
// the red flash of a recomputed field and the focus test that guards the tab's keys.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QIcon;
class QPaintEvent;
class QToolButton;
class QVBoxLayout;

// Colour bar of the projector brightness map, 0 to 400+ lux.
class BrightnessLuxLegend : public QWidget {
    Q_OBJECT
public:
    explicit BrightnessLuxLegend(QWidget *parent = nullptr);
    ~BrightnessLuxLegend() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Colour bar of the projector pixel-footprint map, relative to the lens-centre pixel.
class HeatmapPixelSizeLegend : public QWidget {
    Q_OBJECT
public:
    explicit HeatmapPixelSizeLegend(QWidget *parent = nullptr);
    ~HeatmapPixelSizeLegend() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A titled header that shows or hides its body when clicked; the owner fills bodyLayout.
class CollapsibleSection : public QWidget {
public:
    CollapsibleSection(const QString &title, QWidget *parent, bool expanded);
    ~CollapsibleSection() override;

    void setTitle(const QString &text);
    void setExpanded(bool on);

    QToolButton *header = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *bodyLayout = nullptr;
    QString title;
    bool expanded = false;
};

// One captioned spin box of a row; the spin box may be null.
struct SpinField {
    QString caption;
    QDoubleSpinBox *spinBox = nullptr;
};

// A double spin box that commits on Enter or focus loss, with the range rounded to the decimals.
QDoubleSpinBox *createCompactDoubleSpinBox(QWidget *parent, double minimum, double maximum,
                                           int decimals, double singleStep);
// The same for an angle of -360..360 degrees, starting at 0: a typed angle beyond a full turn,
// -450 say, is taken as the same direction within one (-90) rather than clamped.
QDoubleSpinBox *createCompactAngleSpinBox(QWidget *parent, int decimals, double singleStep);
// Stacked narrow arrows, height 28 and the width bounds; null is ignored.
void styleCompactSpinBox(QWidget *spinBox, int minimumWidth, int maximumWidth);
// A length field made in millimetres becomes one in metres.
void convertSpinBoxToMetres(QDoubleSpinBox *spinBox);

// Title label, then each field's caption and spin box; the fields lose their suffixes,
// since the title or caption names the unit.
QWidget *createSpinFieldRow(QWidget *parent, const QString &title, const QList<SpinField> &fields,
                            int titleWidth);
// Rows of spin fields in a two-column grid.
struct SpinFieldGridBuilder {
    QWidget *parent = nullptr;
    QGridLayout *grid = nullptr;
    QWidget *addSpinFieldGridRow(int row, const QString &title, const QList<SpinField> &fields) const;
};
// A green object panel with one captioned spin box per line.
QGroupBox *createSpinFieldGroup(QWidget *parent, const QString &title, const QList<SpinField> &fields);

// Icons of the object kinds: 0 image, 1 plane, 2 cylinder, 3 horseshoe, 4 L shape, 5 dome,
// 6 sphere, 7 circle plane, 8 box, 9 projector, 10 camera, 11 person, 12 OBJ mesh,
// 13 DXF drawing, 14 curve, 15 distance measure, 16 comment; other numbers give an empty icon.
QIcon createObjectIcon(int iconNumber);
void setObjectButtonIcon(QAbstractButton *button, int iconNumber);

// Run once: both widgets are enabled exactly when the box is checked.
std::function<void()> setWidgetsEnabledByCheckBox(QCheckBox *checkBox, QWidget *first, QWidget *second);

// Marks the field's editor red for one second; every call adds its own overlay.
void flashAdjustedField(QWidget *field);

// True while the focus is in a text entry of the page: a line edit that is no spin box's
// editor, or a plain or rich text edit. The tab's single-key shortcuts stay quiet then.
bool textInputHasFocus(QWidget *tabPage);

// Degrees to the hundredth as stored, sign and all; beyond a full turn either way the same
// angle within one (a whole number of turns shows 360 or -360).
double wrapDegreesForDisplay(double degrees);

// A scene rotation (radians) as the Rotation fields show it.
double shownRotationDegrees(float radians);

// Sets the value with the box's signals blocked, unless the user is editing the box.
void setSpinBoxValueQuietly(QDoubleSpinBox *box, double value);

// While an active one lives, setSpinBoxValueQuietly also writes the field the user is in:
// an undo or redo puts a whole state back, and a field left at its newer value would read
// as the state.
class RestoredStateShown {
public:
    explicit RestoredStateShown(bool active);
    ~RestoredStateShown();
    RestoredStateShown(const RestoredStateShown &) = delete;
    RestoredStateShown &operator=(const RestoredStateShown &) = delete;

private:
    bool active;
};
