#pragma once
// The modeless Create Projectors dialog: the layout of a set of projectors for one cylinder
// wall or plane, and a schematic of one projector's image and throw. It generates nothing
// itself; the window's commands connect its controls to the scene and own its buttons.
#include "scene/core/ProjectorArrayLayout.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class CreateProjectorsPreview;

class CreateProjectorsDialog : public QDialog {
    Q_OBJECT
public:
    // The item data of the Throw Basis combo.
    enum ThrowBasis : int { ThrowDistanceBasis = 0, ThrowRatioBasis = 1, ThrowDistanceAndRatioBasis = 2 };

    // Lengths in metres, angles in degrees, percentages 0..100.
    struct InitialValues {
        int resolutionWidth = 1920;
        int resolutionHeight = 1200;
        bool verticalProjection = false;
        int throwBasis = ThrowDistanceBasis;
        double throwDistance = 3.0;
        double throwRatio = 0.25;
        bool autoColumnsRows = false;
        bool showFrustum = true;
        int columns = 2;
        int rows = 1;
        double lensShiftX = 0.0;
        double lensShiftY = 50.0;
        double minimumOverlap = 10.0;
        double rotationOffset = 0.0;
        QList<QPair<QString, bool>> placementOptions;
        bool placement = true;
        bool showRotationOffset = false;
        bool horizontalSurface = false;
        double surfaceWidth = 6.0;
        double surfaceHeight = 3.0;
        double cylinderRadius = 4.0;
        double cylinderAngle = 180.0;
    };

    CreateProjectorsDialog(QWidget *parent, const InitialValues &initial);

    // The built-in defaults into the controls, no signal emitted; the preview repaints.
    void resetToDefaults();

    // What the controls ask for, and the layout it gives on the surface the dialog is for:
    // the numbers the generated projectors get.
    ProjectorArrayRequest arrayRequest() const;
    ProjectorArrayLayout arrayLayout() const;
    // What the designer is told when the throw cannot give the layout: the distance is too
    // short or too long for any ratio to throw the images it wants, or from outside a curved
    // wall its curve hides their edges. Empty when it can. `basis` is a ThrowBasis.
    static QString throwWarningText(const ProjectorArrayLayout &layout, int basis);

    QSpinBox *resolutionWidthSpin = nullptr;
    QSpinBox *resolutionHeightSpin = nullptr;
    QCheckBox *verticalProjectionCheck = nullptr;
    QComboBox *throwBasisCombo = nullptr;
    QDoubleSpinBox *throwDistanceSpin = nullptr;
    QDoubleSpinBox *throwRatioSpin = nullptr;
    QCheckBox *autoColumnsRowsCheck = nullptr;
    QSpinBox *columnsSpin = nullptr;
    QDoubleSpinBox *rotationOffsetSpin = nullptr;
    QSpinBox *rowsSpin = nullptr;
    QDoubleSpinBox *lensShiftXSpin = nullptr;
    QDoubleSpinBox *lensShiftYSpin = nullptr;
    QDoubleSpinBox *minimumOverlapSpin = nullptr;
    QComboBox *placementCombo = nullptr;
    QCheckBox *showFrustumCheck = nullptr;
    QPushButton *resetButton = nullptr;
    QCheckBox *createGuideImageCheck = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QTimer *previewTimer = nullptr;
    CreateProjectorsPreview *preview = nullptr;
    QLabel *throwWarningLabel = nullptr; // shown only while the throw cannot give the layout
    InitialValues defaultValues;

private:
    static QString outsideWarningText(const ProjectorArrayLayout &layout, int basis);
    void refreshPreview();
    void updateThrowWarning();
    bool throwWarningPending = false;
    int heightBeforeWarning = -1; // the dialog's, while it has grown for its warning
};

// The schematic of the dialog: one projected image with its size, and a side view of the
// projector in front of the surface with the throw distance.
class CreateProjectorsPreview : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool horizontalSurface = false;
        int columns = 2;
        int rows = 1;
        int resolutionWidth = 1920;
        int resolutionHeight = 1200;
        bool verticalProjection = false;
        double throwDistance = 3.0; // metres
        double throwRatio = 0.25; // the lens's
        // The ratio across the surface, as the placed projectors carry it; 0: the lens's.
        double acrossThrowRatio = 0.0;
        double minimumOverlap = 10.0; // percent
        // The overlap of neighbouring images as placed, percent: across when there are
        // several columns, else down.
        double overlap = 10.0;
        bool overlapAcross = true;
        // Down, with several columns and rows, percent: said too when the rows overlap more
        // than the minimum, as images taller than their share of the surface make them.
        double rowOverlap = 0.0;
        // The image's width on the surface, metres, along the arc of a cylinder wall; 0: the
        // distance over the ratio.
        double imageWidth = 0.0;
    };
    // The texts the preview draws: the image's width and height, the side view's surface and
    // throw distance labels, and the summary line.
    struct Texts {
        QString imageWidth;
        QString imageHeight;
        QString surface;
        QString throwDistance;
        QString summary;
    };
    static Texts textsFor(const State &state);

    explicit CreateProjectorsPreview(QWidget *parent = nullptr);
    std::function<State()> stateProvider;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A double click into any spin box below root selects its whole value. Nothing for null.
void installSelectAllSpinValueFilter(QObject *root);

