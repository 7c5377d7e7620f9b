/*
 * Brings the dialog's controls into agreement with each other and with the surface the projectors
 * are for, a cylinder wall or a plane. Each sync function first settles which controls are
 * enabled, then fills in the column and row counts if they are automatic, and last shows the
 * derived throw value. That order matters, because the layout behind the derived value is computed
 * from a request read back from the controls. Values are written with signals blocked, so a sync
 * does not set off handlers connected to those controls.
 */
#include "view3d/CreateProjectorsSync.h"

#include "scene/core/ProjectorArrayLayout.h"
#include "view3d/CreateProjectorsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

struct Common {
    int basis = 0;
    double overlap = 0.0; // fraction
    double k = 1.0;       // how much a turned projector's horizontal extent shrinks
    double aspect = 1.0;  // horizontal over vertical extent of one image on the surface
};

// Automatic counts need both distance and ratio as inputs, so any other basis unticks the box.
// This happens before the box is read for `manual`, so the count boxes become editable in the same
// pass.
Common syncCommon(CreateProjectorsDialog &d)
{
    Common c;
    c.basis = d.throwBasisCombo->currentData().toInt();
    d.throwDistanceSpin->setEnabled(c.basis != CreateProjectorsDialog::ThrowRatioBasis);
    d.throwRatioSpin->setEnabled(c.basis != CreateProjectorsDialog::ThrowDistanceBasis);
    const bool both = c.basis == CreateProjectorsDialog::ThrowDistanceAndRatioBasis;
    d.autoColumnsRowsCheck->setEnabled(both);
    if (!both && d.autoColumnsRowsCheck->isChecked()) {
        const QSignalBlocker blocker(d.autoColumnsRowsCheck);
        d.autoColumnsRowsCheck->setChecked(false);
    }
    const bool manual = !d.autoColumnsRowsCheck->isChecked();
    d.columnsSpin->setEnabled(manual);
    d.rowsSpin->setEnabled(manual);

    c.overlap = std::clamp(d.minimumOverlapSpin->value() / 100.0, 0.0, 0.95);
    const double w = d.resolutionWidthSpin->value();
    const double h = d.resolutionHeightSpin->value();
    const bool vertical = d.verticalProjectionCheck->isChecked();
    // Turned, a 1920 x 1200 projector gives k = 1.6 and aspect = 0.625: at 3 m and lens ratio 1.0
    // its image is 1875 mm wide and 3000 mm high.
    c.k = vertical ? w / std::max(h, 1.0) : 1.0;
    c.aspect = vertical ? h / std::max(w, 1.0) : w / std::max(h, 1.0);
    return c;
}

int clampedCount(double n)
{
    // Clamped while still a double, since converting a value too large for int would be undefined.
    return int(std::clamp(n, 1.0, 64.0));
}

// How many images of `image` millimetres with the overlap cover `span` edge to edge.
int coveringCount(double span, double image, double overlap)
{
    if (image >= span - 0.001)
        return 1;
    // The first image covers its full size and each further one adds only its part beyond the
    // overlap. Span 6000, image 2000, overlap 0.1: 4000 / 1800 rounds up to 3, plus 1 gives 4.
    return clampedCount(std::ceil((span - image) / std::max((1.0 - overlap) * image, 0.001)) + 1.0);
}

struct ImageSize {
    double width = 0.0;
    double height = 0.0;
};

ImageSize imageOnSurface(const CreateProjectorsDialog &d, const Common &c)
{
    ImageSize s;
    s.width = d.throwDistanceSpin->value() * 1000.0 / std::max(d.throwRatioSpin->value() * c.k, 0.1);
    s.height = s.width / std::max(c.aspect, 0.001);
    return s;
}

void setCounts(CreateProjectorsDialog &d, int columns, int rows)
{
    const QSignalBlocker columnsBlocker(d.columnsSpin);
    const QSignalBlocker rowsBlocker(d.rowsSpin);
    d.columnsSpin->setValue(columns);
    d.rowsSpin->setValue(rows);
}

// The derived one of distance and ratio, as the generation will place it: shown in its
// greyed control, so the dialog never shows a value the projectors do not get. The ratio
// box holds the lens's ratio.
void setDerivedThrow(CreateProjectorsDialog &d, int basis, const ProjectorArrayLayout &layout)
{
    // With both distance and ratio given, neither branch runs and the entered values stay.
    if (basis == CreateProjectorsDialog::ThrowDistanceBasis) {
        const QSignalBlocker blocker(d.throwRatioSpin);
        d.throwRatioSpin->setValue(std::clamp(layout.lensThrowRatio(), 0.1, 10.0));
    } else if (basis == CreateProjectorsDialog::ThrowRatioBasis) {
        const QSignalBlocker blocker(d.throwDistanceSpin);
        d.throwDistanceSpin->setValue(layout.throwDistance);
    }
}

} // namespace

void syncCylinderProjectorControls(CreateProjectorsDialog &d, const CylinderSurfaceGeometry &surface)
{
    const Common c = syncCommon(d);
    const bool fullRing = surface.angleDeg >= 359.999;
    const double arc = surface.arcLengthMm;
    if (d.autoColumnsRowsCheck->isChecked()) {
        const ImageSize image = imageOnSurface(d, c);
        int columns = 1;
        if (image.width < arc - 0.001) {
            const double step = std::max((1.0 - c.overlap) * image.width, 0.001);
            // On a full ring the last image must also overlap the first, so every image counts for
            // one step. Arc 11000, image 3000, step 2700: 5 on a ring, 4 on an open wall.
            columns = clampedCount(fullRing ? std::ceil(arc / step) : std::ceil((arc - image.width) / step) + 1.0);
        }
        setCounts(d, columns, coveringCount(surface.heightMm, image.height, c.overlap));
    }
    const double arcMetres = arc / 1000.0;
    setDerivedThrow(d, c.basis,
                    cylinderProjectorArrayLayout(d.arrayRequest(), float(arcMetres), float(surface.heightMm / 1000.0),
                                                 float(std::max(surface.radiusMm, 1.0) / 1000.0),
                                                 float(surface.angleDeg)));
}

void syncPlaneProjectorControls(CreateProjectorsDialog &d, const PlaneSurfaceGeometry &surface)
{
    const Common c = syncCommon(d);
    if (d.autoColumnsRowsCheck->isChecked()) {
        const ImageSize image = imageOnSurface(d, c);
        setCounts(d, coveringCount(surface.widthMm, image.width, c.overlap),
                  coveringCount(surface.heightMm, image.height, c.overlap));
    }
    setDerivedThrow(d, c.basis,
                    planeProjectorArrayLayout(d.arrayRequest(), float(surface.widthMm / 1000.0),
                                              float(surface.heightMm / 1000.0)));
}
