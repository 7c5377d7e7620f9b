#include "view3d/ProjectorArrayDialog.h"

#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Scene = D3D11SceneWidget;

// Each control is named after the tab property that keeps its value.
QSpinBox *intField(QWidget *parent, const QObject *tab, const char *property, int fallback, int maximum)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(property));
    spin->setRange(1, maximum);
    spin->setKeyboardTracking(false);
    const QVariant stored = tab ? tab->property(property) : QVariant();
    spin->setValue(stored.isValid() ? stored.toInt() : fallback);
    return spin;
}

QDoubleSpinBox *doubleField(QWidget *parent, const QObject *tab, const char *property, double fallback,
                            double minimum, double maximum, int decimals)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(property));
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    spin->setKeyboardTracking(false);
    const QVariant stored = tab ? tab->property(property) : QVariant();
    spin->setValue(stored.isValid() ? stored.toDouble() : fallback);
    return spin;
}

QCheckBox *checkField(QWidget *parent, const QObject *tab, const char *property, const QString &text)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(QString::fromLatin1(property));
    const QVariant stored = tab ? tab->property(property) : QVariant();
    check->setChecked(stored.isValid() && stored.toBool());
    return check;
}

} // namespace

ProjectorArrayDialog::ProjectorArrayDialog(D3D11SceneWidget *scene, QObject *tab, QWidget *parent)
    : QDialog(parent),
      m_scene(scene),
      m_tab(tab)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(tr("Create Projector Array"));
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_resolutionWidth = intField(this, tab, "projectorArrayResolutionWidth", 1920, 16384);
    m_resolutionHeight = intField(this, tab, "projectorArrayResolutionHeight", 1200, 16384);
    m_verticalProjection = checkField(this, tab, "projectorArrayVerticalProjection", tr("Vertical Projection"));
    m_floorProjection = checkField(this, tab, "projectorArrayFloorProjection", tr("Floor Projection"));
    m_circle = checkField(this, tab, "projectorArrayCircle", tr("Circle Array"));
    m_circleRadius = doubleField(this, tab, "projectorArrayCircleRadius", 3.0, 0.001, 100.0, 3);
    m_circleRotation = doubleField(this, tab, "projectorArrayCircleRotation", 0.0, -360.0, 360.0, 1);
    m_circleRotation->setToolTip(tr("Rotate the entire circular array around its center, including projector "
                                    "positions and directions. 0° keeps the default layout."));
    m_referenceX = doubleField(this, tab, "projectorArrayReferenceX", 0.0, -1000.0, 1000.0, 3);
    m_referenceY = doubleField(this, tab, "projectorArrayReferenceY", 0.0, -1000.0, 1000.0, 3);
    m_throwRatio = doubleField(this, tab, "projectorArrayThrowRatio", 1.0, 0.1, 10.0, 3);
    m_throwRatio->setSingleStep(0.05);
    m_columns = intField(this, tab, "projectorArrayColumns", 1, 100);
    m_rows = intField(this, tab, "projectorArrayRows", 1, 100);
    m_lensShiftX = doubleField(this, tab, "projectorArrayLensShiftX", 0.0, -100.0, 100.0, 1);
    m_lensShiftY = doubleField(this, tab, "projectorArrayLensShiftY", 50.0, -100.0, 100.0, 1);
    m_horizontalSpacing = doubleField(this, tab, "projectorArrayHorizontalSpacing", 1.0, 0.0, 100.0, 3);
    m_verticalSpacing = doubleField(this, tab, "projectorArrayVerticalSpacing", 1.0, 0.0, 100.0, 3);
    m_height = doubleField(this, tab, "projectorArrayHeight", 3.0, -100.0, 100.0, 3);
    setCircleFieldsEnabled(m_circle->isChecked());

    form->addRow(tr("Resolution W"), m_resolutionWidth);
    form->addRow(tr("Resolution H"), m_resolutionHeight);
    form->addRow(QString(), m_verticalProjection);
    form->addRow(QString(), m_floorProjection);
    form->addRow(QString(), m_circle);
    form->addRow(tr("Circle Radius (m)"), m_circleRadius);
    form->addRow(tr("Rotation Offset (°)"), m_circleRotation);
    form->addRow(tr("Reference X (m)"), m_referenceX);
    form->addRow(tr("Reference Y (m)"), m_referenceY);
    form->addRow(tr("Throw Ratio"), m_throwRatio);
    form->addRow(tr("Columns"), m_columns);
    form->addRow(tr("Rows"), m_rows);
    form->addRow(tr("Lens Shift X (%)"), m_lensShiftX);
    form->addRow(tr("Lens Shift Y (%)"), m_lensShiftY);
    form->addRow(tr("Horizontal Spacing (m)"), m_horizontalSpacing);
    form->addRow(tr("Projector Height (m)"), m_height);
    form->addRow(tr("Vertical Spacing (m)"), m_verticalSpacing);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (QSpinBox *spin : {m_resolutionWidth, m_resolutionHeight, m_columns, m_rows})
        connect(spin, &QSpinBox::valueChanged, this, &ProjectorArrayDialog::projectorArrayValueChangedSlot);
    for (QDoubleSpinBox *spin : {m_circleRadius, m_circleRotation, m_referenceX, m_referenceY, m_throwRatio,
                                 m_lensShiftX, m_lensShiftY, m_horizontalSpacing, m_verticalSpacing, m_height})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ProjectorArrayDialog::projectorArrayValueChangedSlot);
    for (QCheckBox *check : {m_verticalProjection, m_floorProjection})
        connect(check, &QCheckBox::toggled, this, &ProjectorArrayDialog::projectorArrayValueChangedSlot);
    connect(m_circle, &QCheckBox::toggled, this, &ProjectorArrayDialog::projectorArrayCircleToggledSlot);
    connect(this, &QDialog::finished, this, &ProjectorArrayDialog::projectorArrayDialogFinishedSlot);
    // The view going takes its array with it; the dialog has nothing left to work on.
    // The guard still points at the scene while it announces its end; it must not be touched.
    if (scene)
        connect(scene, &QObject::destroyed, this, [this] {
            m_scene = nullptr;
            close();
        });
}

D3D11SceneWidget *ProjectorArrayDialog::scene() const
{
    return m_scene;
}

int ProjectorArrayDialog::firstIndex() const
{
    int first = -1;
    if (m_scene) {
        for (const quint64 identity : m_projectors) {
            const int index = m_scene->objectIndexOfIdentity(identity);
            if (index >= 0 && (first < 0 || index < first))
                first = index;
        }
    }
    return first;
}

int ProjectorArrayDialog::count() const
{
    if (!m_scene)
        return 0;
    return int(std::count_if(m_projectors.begin(), m_projectors.end(), [this](quint64 identity) {
        return m_scene->objectIndexOfIdentity(identity) >= 0;
    }));
}

void ProjectorArrayDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (QPushButton *push : findChildren<QPushButton *>()) {
        push->setDefault(false);
        push->setAutoDefault(false);
    }
}

bool ProjectorArrayDialog::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void ProjectorArrayDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProjectorArrayDialog::setCircleFieldsEnabled(bool circle)
{
    m_circleRadius->setEnabled(circle);
    m_circleRotation->setEnabled(circle);
    m_horizontalSpacing->setEnabled(!circle);
    m_verticalSpacing->setEnabled(!circle);
}

void ProjectorArrayDialog::projectorArrayValueChangedSlot()
{
    applyProjectorArrayValues();
}

void ProjectorArrayDialog::projectorArrayCircleToggledSlot(bool checked)
{
    setCircleFieldsEnabled(checked);
    applyProjectorArrayValues();
}

void ProjectorArrayDialog::projectorArrayDialogFinishedSlot(int result)
{
    if (result != QDialog::Accepted && count() > 0) {
        removeArray();
        if (arrayChangedCallback)
            arrayChangedCallback();
    }
    if (m_scene)
        m_scene->setFocus(Qt::OtherFocusReason);
    // Accepting and rejecting end the dialog as closing it does.
    deleteLater();
}

void ProjectorArrayDialog::removeArray()
{
    // Only what is left of the array goes, wherever it stands now.
    if (m_scene)
        m_scene->removeObjectsOfIdentities(m_projectors);
    m_projectors.clear();
}

void ProjectorArrayDialog::applyProjectorArrayValues()
{
    if (QObject *tab = m_tab) {
        tab->setProperty("projectorArrayResolutionWidth", m_resolutionWidth->value());
        tab->setProperty("projectorArrayResolutionHeight", m_resolutionHeight->value());
        tab->setProperty("projectorArrayVerticalProjection", m_verticalProjection->isChecked());
        tab->setProperty("projectorArrayFloorProjection", m_floorProjection->isChecked());
        tab->setProperty("projectorArrayCircle", m_circle->isChecked());
        tab->setProperty("projectorArrayCircleRadius", m_circleRadius->value());
        tab->setProperty("projectorArrayCircleRotation", m_circleRotation->value());
        tab->setProperty("projectorArrayReferenceX", m_referenceX->value());
        tab->setProperty("projectorArrayReferenceY", m_referenceY->value());
        tab->setProperty("projectorArrayThrowRatio", m_throwRatio->value());
        tab->setProperty("projectorArrayColumns", m_columns->value());
        tab->setProperty("projectorArrayRows", m_rows->value());
        tab->setProperty("projectorArrayLensShiftX", m_lensShiftX->value());
        tab->setProperty("projectorArrayLensShiftY", m_lensShiftY->value());
        tab->setProperty("projectorArrayHorizontalSpacing", m_horizontalSpacing->value());
        tab->setProperty("projectorArrayVerticalSpacing", m_verticalSpacing->value());
        tab->setProperty("projectorArrayHeight", m_height->value());
    }
    Scene *scene = m_scene;
    if (!scene)
        return;
    removeArray();

    const int columns = m_columns->value();
    const int rows = m_rows->value();
    const int total = std::max(columns * rows, 1);
    const double hs = m_horizontalSpacing->value();
    const double vs = m_verticalSpacing->value();
    const double h = m_height->value();
    const double x0 = m_referenceX->value();
    const double z0 = m_referenceY->value();
    const double radius = m_circleRadius->value();
    const double rho = m_circleRotation->value() * std::numbers::pi / 180.0;
    const bool circle = m_circle->isChecked();
    const bool floor = m_floorProjection->isChecked();
    const bool vertical = m_verticalProjection->isChecked();
    const bool swapResolution = circle && !floor && vertical;

    // Hidden objects cannot be selected or moved, and snapping would pull the projectors
    // off their places.
    scene->setShowObjects(true);
    const bool snapping = scene->isSnapToObjects();
    scene->setSnapToObjects(false);
    int n = 1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j, ++n) {
            scene->addProjector(QStringLiteral("Projector Array %1").arg(n), 520, 260, Scene::ProjectorSourceCode);
            Scene::TransformState state = scene->transformState();
            const double theta = double(i * columns + j) * 2.0 * std::numbers::pi / double(total) + rho;
            double x = 0.0, y = 0.0, z = 0.0;
            if (circle) {
                x = x0 + radius * std::sin(theta);
                y = h;
                z = z0 + radius * std::cos(theta);
            } else {
                x = x0 + (double(j) - double(columns - 1) / 2.0) * hs;
                const double rowOffset = (double(i) - double(rows - 1) / 2.0) * vs;
                y = floor ? h : h - rowOffset;
                z = floor ? z0 + rowOffset : z0;
            }
            double rx = 0.0, ry = 0.0, rz = 0.0;
            if (floor) {
                rx = -std::numbers::pi / 2.0;
                ry = (circle ? theta + std::numbers::pi : 0.0) + (vertical ? std::numbers::pi / 2.0 : 0.0);
            } else if (circle) {
                ry = theta + std::numbers::pi;
            } else {
                rz = vertical ? std::numbers::pi / 2.0 : 0.0;
            }
            state.positionX = float(x);
            state.positionY = float(y);
            state.positionZ = float(z);
            state.rotationX = float(rx);
            state.rotationY = float(ry);
            state.rotationZ = float(rz);
            state.throwRatio = float(m_throwRatio->value());
            state.lensShiftX = float(m_lensShiftX->value());
            state.lensShiftY = float(m_lensShiftY->value());
            state.resolutionWidth = swapResolution ? m_resolutionHeight->value() : m_resolutionWidth->value();
            state.resolutionHeight = swapResolution ? m_resolutionWidth->value() : m_resolutionHeight->value();
            scene->setTransformState(state);
            m_projectors.push_back(scene->objectIdentity(scene->currentObjectIndex()));
        }
    }
    scene->setSnapToObjects(snapping);
    if (arrayChangedCallback)
        arrayChangedCallback();
}
