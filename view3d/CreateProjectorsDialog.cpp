#include "view3d/CreateProjectorsDialog.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include "guide/ArcThrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

class SelectAllSpinValueFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
                edit->selectAll();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString metresText(double value)
{
    return QStringLiteral("%1 m").arg(value, 0, 'f', 2);
}

// One projected image on the surface, metres: its horizontal and vertical extent.
struct ImageExtent {
    double distance = 0.05;
    double width = 0.0;
    double height = 0.0;
};

ImageExtent imageExtent(const CreateProjectorsPreview::State &s)
{
    const double w = std::max(s.resolutionWidth, 1);
    const double h = std::max(s.resolutionHeight, 1);
    ImageExtent e;
    e.distance = std::max(s.throwDistance, 0.05);
    // The lens's ratio spans the projector's own width, which a turned projector puts down
    // the surface. On a curved wall it spans the chord, so the image there is the one
    // placed, along the arc.
    const double k = s.verticalProjection ? w / h : 1.0;
    e.width = s.imageWidth > 0.0 ? s.imageWidth : e.distance / std::max(k * s.throwRatio, 0.1);
    e.height = e.width * (s.verticalProjection ? w : h) / (s.verticalProjection ? h : w);
    return e;
}

// Text centred in the rectangle after turning the painter by -90 degrees about the point.
void drawTurnedText(QPainter &painter, const QPointF &about, const QRectF &rect, const QString &text)
{
    painter.save();
    painter.translate(about);
    painter.rotate(-90.0);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QSpinBox *integerSpin(QWidget *parent, int minimum, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    spin->setKeyboardTracking(false);
    return spin;
}

QDoubleSpinBox *decimalSpin(QWidget *parent, double minimum, double maximum, int decimals, double step)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setKeyboardTracking(false);
    return spin;
}

// No button of the dialog may take Enter from a field.
QPushButton *plainButton(QWidget *parent, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

int placementIndex(const QComboBox *combo, bool placement)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toBool() == placement)
            return i;
    }
    return 0;
}

} // namespace

void installSelectAllSpinValueFilter(QObject *root)
{
    if (!root)
        return;
    auto *filter = new SelectAllSpinValueFilter(root);
    for (QAbstractSpinBox *spin : root->findChildren<QAbstractSpinBox *>()) {
        if (QLineEdit *edit = spin->findChild<QLineEdit *>())
            edit->installEventFilter(filter);
    }
}

CreateProjectorsDialog::CreateProjectorsDialog(QWidget *parent, const InitialValues &initial)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    setWindowTitle(tr("Create Projectors"));
    auto *form = new QFormLayout(this);

    defaultValues = initial;
    defaultValues.resolutionWidth = 1920;
    defaultValues.resolutionHeight = 1200;
    defaultValues.verticalProjection = false;
    defaultValues.throwDistance = 3.0;
    defaultValues.columns = 2;
    defaultValues.rows = 1;
    defaultValues.lensShiftX = 0.0;
    defaultValues.minimumOverlap = 10.0;
    defaultValues.rotationOffset = 0.0;
    defaultValues.placement = true;
    // A floor or ceiling is covered from a known distance and ratio, with counts that follow.
    const bool horizontal = initial.horizontalSurface;
    defaultValues.throwBasis = horizontal ? ThrowDistanceAndRatioBasis : ThrowDistanceBasis;
    defaultValues.throwRatio = horizontal ? 1.0 : 0.25;
    defaultValues.autoColumnsRows = horizontal;
    defaultValues.lensShiftY = horizontal ? 0.0 : 50.0;

    resolutionWidthSpin = integerSpin(this, 1, 16384);
    resolutionHeightSpin = integerSpin(this, 1, 16384);
    verticalProjectionCheck = new QCheckBox(tr("Vertical Projection"), this);
    throwBasisCombo = new QComboBox(this);
    throwBasisCombo->addItem(tr("Throw Distance"), int(ThrowDistanceBasis));
    throwBasisCombo->addItem(tr("Throw Ratio"), int(ThrowRatioBasis));
    throwBasisCombo->addItem(tr("Throw Distance + Ratio"), int(ThrowDistanceAndRatioBasis));
    throwDistanceSpin = decimalSpin(this, 0.001, 1000.0, 3, 0.1);
    throwRatioSpin = decimalSpin(this, 0.1, 10.0, 2, 0.1);
    autoColumnsRowsCheck = new QCheckBox(tr("Auto Columns / Rows"), this);
    columnsSpin = integerSpin(this, 1, 64);
    rotationOffsetSpin = decimalSpin(this, -360.0, 360.0, 1, 1.0);
    rotationOffsetSpin->setToolTip(
        tr("Rotate all projectors around the cylinder's local axis. Partial cylinders may lose edge coverage."));
    rowsSpin = integerSpin(this, 1, 64);
    lensShiftXSpin = decimalSpin(this, -100.0, 100.0, 1, 1.0);
    lensShiftYSpin = decimalSpin(this, -100.0, 100.0, 1, 1.0);
    minimumOverlapSpin = decimalSpin(this, 0.0, 95.0, 1, 1.0);
    placementCombo = new QComboBox(this);
    for (const auto &option : initial.placementOptions)
        placementCombo->addItem(option.first, option.second);
    showFrustumCheck = new QCheckBox(tr("Show Frustum"), this);
    resetButton = plainButton(this, tr("Reset"));
    createGuideImageCheck = new QCheckBox(tr("Create Guide Image"), this);
    okButton = plainButton(this, tr("OK"));
    cancelButton = plainButton(this, tr("Cancel"));
    previewTimer = new QTimer(this);
    preview = new CreateProjectorsPreview(this);
    throwWarningLabel = new QLabel(this);
    throwWarningLabel->setWordWrap(true);
    throwWarningLabel->setStyleSheet(QStringLiteral("color: rgb(255, 170, 60);"));

    resolutionWidthSpin->setValue(initial.resolutionWidth);
    resolutionHeightSpin->setValue(initial.resolutionHeight);
    verticalProjectionCheck->setChecked(initial.verticalProjection);
    throwBasisCombo->setCurrentIndex(std::clamp(initial.throwBasis, 0, 2));
    throwDistanceSpin->setValue(initial.throwDistance);
    throwRatioSpin->setValue(initial.throwRatio);
    autoColumnsRowsCheck->setChecked(initial.autoColumnsRows);
    columnsSpin->setValue(initial.columns);
    rowsSpin->setValue(initial.rows);
    rotationOffsetSpin->setValue(initial.rotationOffset);
    lensShiftXSpin->setValue(initial.lensShiftX);
    lensShiftYSpin->setValue(initial.lensShiftY);
    minimumOverlapSpin->setValue(initial.minimumOverlap);
    placementCombo->setCurrentIndex(placementIndex(placementCombo, initial.placement));
    showFrustumCheck->setChecked(initial.showFrustum);
    createGuideImageCheck->setChecked(true);

    form->addRow(tr("Resolution W"), resolutionWidthSpin);
    form->addRow(tr("Resolution H"), resolutionHeightSpin);
    form->addRow(verticalProjectionCheck);
    form->addRow(tr("Throw Basis"), throwBasisCombo);
    form->addRow(tr("Throw Distance (m)"), throwDistanceSpin);
    form->addRow(tr("Throw Ratio"), throwRatioSpin);
    form->addRow(autoColumnsRowsCheck);
    form->addRow(tr("Columns"), columnsSpin);
    form->addRow(tr("Rows"), rowsSpin);
    if (initial.showRotationOffset)
        form->addRow(tr("Rotation Offset (°)"), rotationOffsetSpin);
    else
        rotationOffsetSpin->hide();
    form->addRow(tr("Lens Shift X (%)"), lensShiftXSpin);
    form->addRow(tr("Lens Shift Y (%)"), lensShiftYSpin);
    form->addRow(tr("Minimum Overlap (%)"), minimumOverlapSpin);
    form->addRow(tr("Placement"), placementCombo);
    form->addRow(showFrustumCheck);
    form->addRow(preview);
    form->addRow(throwWarningLabel);
    form->addRow(createGuideImageCheck);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(resetButton);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    form->addRow(buttons);

    preview->setMinimumSize(270, 180);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The numbers the projectors get, not the controls': with one of distance and ratio
    // given, the other and the real overlap follow from the surface.
    preview->stateProvider = [this, horizontal] {
        const ProjectorArrayLayout layout = arrayLayout();
        CreateProjectorsPreview::State s;
        s.horizontalSurface = horizontal;
        s.columns = columnsSpin->value();
        s.rows = rowsSpin->value();
        s.resolutionWidth = resolutionWidthSpin->value();
        s.resolutionHeight = resolutionHeightSpin->value();
        s.verticalProjection = verticalProjectionCheck->isChecked();
        s.throwDistance = layout.throwDistance;
        s.throwRatio = layout.lensThrowRatio();
        s.acrossThrowRatio = layout.throwRatio;
        s.minimumOverlap = minimumOverlapSpin->value();
        s.imageWidth = layout.thrownWidth;
        s.overlapAcross = layout.columns > 1 || layout.rows == 1;
        s.overlap = 100.0 * (s.overlapAcross ? layout.horizontalOverlap : layout.verticalOverlap);
        s.rowOverlap = 100.0 * layout.verticalOverlap;
        return s;
    };
    const auto repaint = [this] { refreshPreview(); };
    for (QSpinBox *spin : {resolutionWidthSpin, resolutionHeightSpin, columnsSpin, rowsSpin})
        connect(spin, &QSpinBox::valueChanged, preview, repaint);
    for (QDoubleSpinBox *spin :
         {throwDistanceSpin, throwRatioSpin, lensShiftXSpin, lensShiftYSpin, minimumOverlapSpin})
        connect(spin, &QDoubleSpinBox::valueChanged, preview, repaint);
    connect(verticalProjectionCheck, &QCheckBox::toggled, preview, repaint);
    connect(placementCombo, &QComboBox::currentIndexChanged, preview, repaint);
    connect(throwBasisCombo, &QComboBox::currentIndexChanged, preview, repaint);

    previewTimer->setSingleShot(true);
    previewTimer->setInterval(500);
    updateThrowWarning();

    installSelectAllSpinValueFilter(this);
}

void CreateProjectorsDialog::refreshPreview()
{
    preview->update();
    // Once the edit's handlers have run: the synchronisation may still change the counts.
    if (throwWarningPending)
        return;
    throwWarningPending = true;
    QTimer::singleShot(0, this, [this] {
        throwWarningPending = false;
        updateThrowWarning();
    });
}

void CreateProjectorsDialog::updateThrowWarning()
{
    const QString warning = throwWarningText(arrayLayout(), throwBasisCombo->currentData().toInt());
    throwWarningLabel->setText(warning);
    const bool shown = !warning.isEmpty();
    if (shown == !throwWarningLabel->isHidden())
        return;
    if (shown && isVisible() && heightBeforeWarning < 0)
        heightBeforeWarning = height();
    throwWarningLabel->setVisible(shown);
    // The dialog was fitted to its controls: it grows by the warning, or the form squeezes the
    // warning over the schematic, and gives the room back when the warning goes.
    if (!isVisible())
        return;
    layout()->activate();
    if (shown) {
        resize(width(), std::max(sizeHint().height(), height()));
    } else if (heightBeforeWarning >= 0) {
        resize(width(), std::max(heightBeforeWarning, minimumSizeHint().height()));
        heightBeforeWarning = -1;
    }
}

QString CreateProjectorsDialog::throwWarningText(const ProjectorArrayLayout &l, int basis)
{
    if (l.throwReachesLayout())
        return QString();
    // The ratios are the lens's, as the Throw Ratio box holds them.
    const double turn = l.turnFactor();
    if (l.edgesHidden)
        return outsideWarningText(l, basis);
    const bool tooShort = l.wantedThrowRatio < 0.1f;
    const double limit = tooShort ? 0.1 : 10.0;
    const QString text = tooShort ? tr("Throw Distance %1 m is too short for this layout: even ratio %2 throws "
                                       "images %3 m wide where it needs %4 m. It needs at least %5 m.")
                                  : tr("Throw Distance %1 m is too long for this layout: even ratio %2 throws "
                                       "images %3 m wide where it needs %4 m. It needs at most %5 m.");
    const double needs = l.outside ? std::max(limit, l.outsideLeastRatio()) : limit;
    return text.arg(l.throwDistance, 0, 'f', 2)
        .arg(limit / turn, 0, 'f', 2)
        .arg(l.thrownWidth, 0, 'f', 2)
        .arg(l.fittedWidth, 0, 'f', 2)
        .arg(l.throwDistanceForRatio(tooShort ? needs : limit), 0, 'f', 2);
}

QString CreateProjectorsDialog::outsideWarningText(const ProjectorArrayLayout &l, int basis)
{
    const double turn = l.turnFactor();
    const double least = l.outsideLeastRatio();
    if (basis == ThrowDistanceAndRatioBasis) {
        return tr("From outside, Throw Distance %1 m with ratio %2 throws images wider than the wall it can see, so "
                  "their edges miss it and each lights %3 m of it. Ratio %4 keeps their edges on the wall from there.")
            .arg(l.throwDistance, 0, 'f', 2)
            .arg(l.throwRatio / turn, 0, 'f', 2)
            .arg(l.thrownWidth, 0, 'f', 2)
            .arg(outsideGrazingRatio(l.radius, l.throwDistance) / turn, 0, 'f', 2);
    }
    if (!(least <= 10.0)) {
        return tr("No outside layout lights this wall's edges: each image needs %1 m of the arc, more than a "
                  "projector outside the wall can see of it. Use more columns, or place the projectors inside.")
            .arg(l.fittedWidth, 0, 'f', 2);
    }
    if (basis == ThrowRatioBasis) {
        return tr("Throw Ratio %1 is too low for this layout from outside: the wall's curve hides the images' edges, "
                  "so each lights at most %2 m of it where it needs %3 m. It needs at least ratio %4.")
            .arg(l.throwRatio / turn, 0, 'f', 2)
            .arg(l.thrownWidth, 0, 'f', 2)
            .arg(l.fittedWidth, 0, 'f', 2)
            .arg(least / turn, 0, 'f', 2);
    }
    return tr("Throw Distance %1 m is too short for this layout from outside: the wall's curve hides the images' "
              "edges, so each lights at most %2 m of it where it needs %3 m. It needs at least %4 m.")
        .arg(l.throwDistance, 0, 'f', 2)
        .arg(l.thrownWidth, 0, 'f', 2)
        .arg(l.fittedWidth, 0, 'f', 2)
        .arg(l.throwDistanceForRatio(least), 0, 'f', 2);
}

void CreateProjectorsDialog::resetToDefaults()
{
    const std::vector<QObject *> controls{
        rotationOffsetSpin, resolutionWidthSpin, resolutionHeightSpin, verticalProjectionCheck, throwBasisCombo,
        throwDistanceSpin,  throwRatioSpin,      autoColumnsRowsCheck, columnsSpin,             rowsSpin,
        lensShiftXSpin,     lensShiftYSpin,      minimumOverlapSpin,   placementCombo,          showFrustumCheck,
        createGuideImageCheck};
    std::vector<bool> blocked;
    blocked.reserve(controls.size());
    for (QObject *control : controls)
        blocked.push_back(control->blockSignals(true));

    const InitialValues &d = defaultValues;
    rotationOffsetSpin->setValue(d.rotationOffset);
    resolutionWidthSpin->setValue(d.resolutionWidth);
    resolutionHeightSpin->setValue(d.resolutionHeight);
    verticalProjectionCheck->setChecked(d.verticalProjection);
    throwBasisCombo->setCurrentIndex(std::clamp(d.throwBasis, 0, 2));
    throwDistanceSpin->setValue(d.throwDistance);
    throwRatioSpin->setValue(d.throwRatio);
    autoColumnsRowsCheck->setChecked(d.autoColumnsRows);
    columnsSpin->setValue(d.columns);
    rowsSpin->setValue(d.rows);
    lensShiftXSpin->setValue(d.lensShiftX);
    lensShiftYSpin->setValue(d.lensShiftY);
    minimumOverlapSpin->setValue(d.minimumOverlap);
    placementCombo->setCurrentIndex(placementIndex(placementCombo, d.placement));
    showFrustumCheck->setChecked(d.showFrustum);
    createGuideImageCheck->setChecked(true);
    refreshPreview();

    for (size_t i = 0; i < controls.size(); ++i)
        controls[i]->blockSignals(blocked[i]);
}

CreateProjectorsPreview::CreateProjectorsPreview(QWidget *parent)
    : QWidget(parent)
{
}

ProjectorArrayRequest CreateProjectorsDialog::arrayRequest() const
{
    const int basis = throwBasisCombo->currentData().toInt();
    ProjectorArrayRequest r;
    r.columns = columnsSpin->value();
    r.rows = rowsSpin->value();
    r.resolutionWidth = resolutionWidthSpin->value();
    r.resolutionHeight = resolutionHeightSpin->value();
    r.verticalProjection = verticalProjectionCheck->isChecked();
    r.throwDistanceMm = throwDistanceSpin->value() * 1000.0;
    r.throwRatio = throwRatioSpin->value();
    r.useThrowRatio = basis != ThrowDistanceBasis;
    r.useDistanceAndRatio = basis == ThrowDistanceAndRatioBasis;
    r.minimumOverlap = minimumOverlapSpin->value();
    // Only a cylinder wall's placement says on which side of it the projectors stand.
    r.outside = defaultValues.showRotationOffset && !placementCombo->currentData().toBool();
    return r;
}

ProjectorArrayLayout CreateProjectorsDialog::arrayLayout() const
{
    const InitialValues &v = defaultValues;
    if (!v.showRotationOffset) // a plane
        return planeProjectorArrayLayout(arrayRequest(), float(v.surfaceWidth), float(v.surfaceHeight));
    const double arc = v.cylinderRadius * std::clamp(v.cylinderAngle, 1.0, 360.0) * std::numbers::pi / 180.0;
    return cylinderProjectorArrayLayout(arrayRequest(), float(arc), float(v.surfaceHeight), float(v.cylinderRadius),
                                        float(v.cylinderAngle));
}

CreateProjectorsPreview::Texts CreateProjectorsPreview::textsFor(const State &s)
{
    const ImageExtent e = imageExtent(s);
    const int across = s.verticalProjection ? s.resolutionHeight : s.resolutionWidth;
    const int down = s.verticalProjection ? s.resolutionWidth : s.resolutionHeight;
    Texts t;
    t.imageWidth = metresText(e.width);
    t.imageHeight = metresText(e.height);
    t.surface = metresText(e.height);
    t.throwDistance = metresText(e.distance);
    t.summary = QStringLiteral("%1 x %2  |  %3% / %4px")
                    .arg(s.columns)
                    .arg(s.rows)
                    .arg(s.overlap, 0, 'f', 1)
                    .arg(std::lround(double(s.overlapAcross ? across : down) * s.overlap / 100.0));
    // Rows that must overlap more than asked for, because the images are taller than their
    // share of the surface, are said, or the overlap shown would be the columns' alone.
    const QString rowOverlap = QString::number(s.rowOverlap, 'f', 1);
    if (s.overlapAcross && s.rows > 1
        && rowOverlap.toDouble() > QString::number(s.minimumOverlap, 'f', 1).toDouble()) {
        t.summary += QStringLiteral("  |  rows %1% / %2px")
                         .arg(rowOverlap)
                         .arg(std::lround(double(down) * s.rowOverlap / 100.0));
    }
    t.summary += QStringLiteral("  |  Ratio %1").arg(s.throwRatio, 0, 'f', 2);
    // A turned projector's panel, card and guide give its ratio across the surface; both are
    // shown, so that two numbers for one lens are not a riddle.
    const QString acrossRatio = QString::number(s.acrossThrowRatio, 'f', 2);
    if (s.acrossThrowRatio > 0.0 && acrossRatio != QString::number(s.throwRatio, 'f', 2))
        t.summary += QStringLiteral(" (%1 across)").arg(acrossRatio);
    return t;
}

void CreateProjectorsPreview::paintEvent(QPaintEvent *)
{
    if (!stateProvider)
        return;
    const State s = stateProvider();
    const ImageExtent e = imageExtent(s);
    const double D = e.distance, w = e.width, h = e.height;
    const Texts texts = textsFor(s);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF full = QRectF(rect());
    painter.fillRect(full, QColor(27, 29, 32));
    const QRectF c = full.adjusted(12, 12, -12, -26);

    painter.setPen(QPen(QColor(76, 80, 86), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(full.adjusted(1, 1, -1, -1), 5, 5);

    const QRectF left(c.left(), c.top(), 0.48 * c.width(), c.height());
    const QRectF right(c.left() + 0.53 * c.width(), c.top(), 0.47 * c.width(), c.height());
    const QColor label(225, 229, 234);
    const QColor title(155, 160, 166);

    // One projected image.
    const double imageScale = std::min((left.height() - 42) / std::max(h, 0.01), (left.width() - 34) / std::max(w, 0.01));
    QRectF image(0, 0, imageScale * w, imageScale * h);
    image.moveCenter(left.center());
    painter.setPen(QPen(QColor(92, 214, 255), 3));
    painter.setBrush(QColor(80, 190, 255, 48));
    painter.drawRect(image);
    painter.setPen(label);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(QRectF(image.left(), image.bottom() + 3, image.width(), 18), Qt::AlignCenter, texts.imageWidth);
    drawTurnedText(painter, QPointF(image.left() - 5, image.center().y()),
                   QRectF(-image.height() / 2, -19, image.height(), 18), texts.imageHeight);
    painter.setPen(title);
    painter.drawText(QRectF(left.left(), left.top(), left.width(), 18), Qt::AlignCenter, tr("Projection Surface"));

    // Side view: a floor seen from above the projector, else a wall at the right.
    const bool horizontal = s.horizontalSurface;
    const double across = horizontal ? right.width() - 28 : right.height() - 38;
    const double along = horizontal ? right.height() - 38 : right.width() - 28;
    const double scale = std::min(across / std::max(h, 0.1), along / std::max(D, 0.1));
    const QPointF surface = horizontal ? QPointF(right.center().x(), right.bottom() - 12)
                                       : QPointF(right.right() - 12, right.center().y());
    const double half = std::min(h * scale / 2, (horizontal ? right.width() - 28 : right.height() - 36) / 2);
    const QPointF a = horizontal ? QPointF(surface.x() - half, surface.y()) : QPointF(surface.x(), surface.y() - half);
    const QPointF b = horizontal ? QPointF(surface.x() + half, surface.y()) : QPointF(surface.x(), surface.y() + half);
    const QPointF p = horizontal ? QPointF(surface.x(), std::max(surface.y() - D * scale, right.top() + 8))
                                 : QPointF(std::max(surface.x() - D * scale, right.left() + 8), surface.y());

    QPainterPath beam;
    beam.moveTo(p);
    beam.lineTo(a);
    beam.lineTo(b);
    beam.closeSubpath();
    painter.fillPath(beam, QColor(80, 190, 255, 75));
    painter.setPen(QPen(QColor(92, 214, 255), 4));
    painter.drawLine(a, b);

    painter.setPen(label);
    if (horizontal)
        painter.drawText(QRectF(a.x(), surface.y() - 22, b.x() - a.x(), 18), Qt::AlignCenter, texts.surface);
    else
        drawTurnedText(painter, QPointF(surface.x() - 5, surface.y()), QRectF(-half, -18, 2 * half, 18), texts.surface);

    QRectF body(0, 0, s.verticalProjection ? 10 : 14, s.verticalProjection ? 14 : 10);
    body.moveCenter(p);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(45, 210, 90));
    painter.drawRoundedRect(body, 2, 2);
    painter.setBrush(Qt::NoBrush);

    painter.setPen(QPen(QColor(205, 209, 214), 1));
    if (horizontal) {
        const double x = right.right() - 7;
        painter.drawLine(QPointF(x, p.y()), QPointF(x, surface.y()));
        painter.drawLine(QPointF(x - 4, p.y()), QPointF(x + 4, p.y()));
        painter.drawLine(QPointF(x - 4, surface.y()), QPointF(x + 4, surface.y()));
        drawTurnedText(painter, QPointF(x - 4, (surface.y() + p.y()) / 2), QRectF(-45, -18, 90, 18),
                       texts.throwDistance);
    } else {
        const double y = right.bottom() - 9;
        painter.drawLine(QPointF(p.x(), y), QPointF(surface.x(), y));
        painter.drawLine(QPointF(p.x(), y - 4), QPointF(p.x(), y + 4));
        painter.drawLine(QPointF(surface.x(), y - 4), QPointF(surface.x(), y + 4));
        painter.drawText(QRectF(p.x(), y - 20, surface.x() - p.x(), 18), Qt::AlignCenter, texts.throwDistance);
    }
    painter.setPen(title);
    painter.drawText(QRectF(right.left(), right.top(), right.width(), 18), Qt::AlignCenter, tr("Side View"));

    painter.setPen(QColor(215, 218, 222));
    // A summary that also says the rows' overlap may not fit a narrow dialog: smaller, not cut,
    // with some room at its ends. Hinted fonts do not shrink in proportion, so it is measured
    // again at each size.
    const QRectF summary(8, height() - 23, width() - 16, 18);
    QFont font = painter.font();
    for (int step = 0; step < 8; ++step) {
        const double wide = QFontMetricsF(font).horizontalAdvance(texts.summary);
        if (wide <= 0.96 * summary.width())
            break;
        const double scale = std::min(0.96 * summary.width() / wide, 0.95);
        if (font.pointSizeF() > 0.0)
            font.setPointSizeF(std::max(font.pointSizeF() * scale, 5.0));
        else
            font.setPixelSize(std::max(int(font.pixelSize() * scale), 7));
    }
    painter.setFont(font);
    painter.drawText(summary, Qt::AlignCenter, texts.summary);
}
