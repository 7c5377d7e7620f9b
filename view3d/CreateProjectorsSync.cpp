#include "view3d/CreateProjectorsSync.h"

#include "view3d/CreateProjectorsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Common {
    int basis = 0;
    double overlap = 0.0; // fraction
    double k = 1.0;       // how much a turned projector's horizontal extent shrinks
    double aspect = 1.0;  // horizontal over vertical extent of one image on the surface
};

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
    c.k = vertical ? w / std::max(h, 1.0) : 1.0;
    c.aspect = vertical ? h / std::max(w, 1.0) : w / std::max(h, 1.0);
    return c;
}

int clampedCount(double n)
{
    return int(std::clamp(n, 1.0, 64.0));
}

// How many images of `image` millimetres with the overlap cover `span` edge to edge.
int coveringCount(double span, double image, double overlap)
{
    if (image >= span - 0.001)
        return 1;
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

void setRatio(CreateProjectorsDialog &d, double ratio)
{
    const QSignalBlocker blocker(d.throwRatioSpin);
    d.throwRatioSpin->setValue(std::clamp(ratio, 0.1, 10.0));
}

double effectiveRows(const CreateProjectorsDialog &d, double overlap)
{
    const double r = d.rowsSpin->value();
    return std::max(r - (r - 1.0) * overlap, 0.05);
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
            columns = clampedCount(fullRing ? std::ceil(arc / step) : std::ceil((arc - image.width) / step) + 1.0);
        }
        setCounts(d, columns, coveringCount(surface.heightMm, image.height, c.overlap));
    }
    if (c.basis == CreateProjectorsDialog::ThrowDistanceBasis) {
        const double columns = std::max(d.columnsSpin->value(), 1);
        const double overlapped = fullRing ? columns : columns - 1.0;
        const double ec = std::max(columns - overlapped * c.overlap, 0.05);
        const double er = effectiveRows(d, c.overlap);
        const double needed = std::max(c.aspect * surface.heightMm / er, arc / ec);
        const double radius = std::max(surface.radiusMm, 1.0);
        // The image is the chord of the arc it covers; the distance is measured to that chord.
        const double halfAngle = std::clamp(surface.angleDeg, 1.0, 360.0) * std::numbers::pi / 180.0 * 0.5;
        const double x = std::min(needed / (2.0 * radius), halfAngle);
        const double ratio = (d.throwDistanceSpin->value() * 1000.0 - (1.0 - std::cos(x)) * radius)
                             / std::max(2.0 * radius * std::sin(x), 0.001) / std::max(c.k, 0.001);
        setRatio(d, ratio);
    }
}

void syncPlaneProjectorControls(CreateProjectorsDialog &d, const PlaneSurfaceGeometry &surface)
{
    const Common c = syncCommon(d);
    if (d.autoColumnsRowsCheck->isChecked()) {
        const ImageSize image = imageOnSurface(d, c);
        setCounts(d, coveringCount(surface.widthMm, image.width, c.overlap),
                  coveringCount(surface.heightMm, image.height, c.overlap));
    }
    if (c.basis == CreateProjectorsDialog::ThrowDistanceBasis) {
        const double columns = d.columnsSpin->value();
        const double ec = std::max(columns - (columns - 1.0) * c.overlap, 0.05);
        const double er = effectiveRows(d, c.overlap);
        const double needed = std::max(c.aspect * surface.heightMm / er, surface.widthMm / ec);
        setRatio(d, d.throwDistanceSpin->value() * 1000.0 / std::max(needed, 1.0) / std::max(c.k, 0.001));
    }
}
