// The TUIO receive panel of a 3D View tab: one per tab, made in the texture section that
// first chooses TUIO, its controls applied to the layer of the section now on TUIO. The
// option-row refresher moves it between sections and fills it with its signals blocked.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTextureSources.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kTuioReceiveSourceCode = -10005;
// The scene's own defaults for a layer's touches.
const QColor kDefaultCircleColor(255, 38, 13);

QSpinBox *integerField(QWidget *parent, int minimum, int maximum, int value)
{
    auto *box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setKeyboardTracking(false);
    return box;
}

QDoubleSpinBox *decimalField(QWidget *parent, double minimum, double maximum, int decimals, double step, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

void MainWindow::ensureTuioReceivePanel(QObject *sectionBox)
{
    ThreeDViewPanelWidgets &p = active3DView.panel;
    if (p.tuioReceiveCheck || !sectionBox)
        return;
    QVBoxLayout *options = textureSourceOptionsLayout(sectionBox);
    if (!options)
        return;
    QWidget *body = options->parentWidget();

    p.tuioReceiveCheck = new QCheckBox(tr("Receive TUIO"), body);
    p.tuioPortSpin = integerField(body, 1, 65535, 3333);
    p.tuioMaxTouchesSpin = integerField(body, 1, 128, 32);
    p.tuioCircleSizeSpin = decimalField(body, 0.001, 100.0, 3, 0.1, 0.1);
    p.tuioCircleColorButton = new QPushButton(tr("Color"), body);
    setColorButtonAppearance(p.tuioCircleColorButton, kDefaultCircleColor, true);
    p.tuioCircleOpacitySpin = decimalField(body, 0.0, 1.0, 2, 0.05, 1.0);

    p.tuioPortRow = createSourceOptionRow(body, tr("TUIO Port"), p.tuioPortSpin);
    p.tuioMaxTouchesRow = createSourceOptionRow(body, tr("Max Touches"), p.tuioMaxTouchesSpin);
    p.tuioCircleSizeRow = createSourceOptionRow(body, tr("Circle Size (m)"), p.tuioCircleSizeSpin);
    p.tuioCircleColorRow = createSourceOptionRow(body, tr("Circle Color"), p.tuioCircleColorButton);
    p.tuioCircleOpacityRow = createSourceOptionRow(body, tr("Circle Opacity"), p.tuioCircleOpacitySpin);
    options->addWidget(p.tuioReceiveCheck);
    for (QWidget *row : {p.tuioPortRow, p.tuioMaxTouchesRow, p.tuioCircleSizeRow, p.tuioCircleColorRow,
                         p.tuioCircleOpacityRow})
        options->addWidget(row);

    // The refresher fills these with their signals blocked, so they need no updating flag.
    const QPointer<ThreeDViewTab> guard(activeThreeDViewTab);
    const auto onLayer = [this, guard](const std::function<void(D3D11SceneWidget *, int)> &apply) {
        return [this, guard, apply] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            if (D3D11SceneWidget *scene = active3DView.sceneWidget)
                apply(scene, tuioTextureLayer());
        };
    };
    QCheckBox *receive = p.tuioReceiveCheck;
    QSpinBox *port = p.tuioPortSpin;
    QSpinBox *touches = p.tuioMaxTouchesSpin;
    QDoubleSpinBox *size = p.tuioCircleSizeSpin;
    QDoubleSpinBox *opacity = p.tuioCircleOpacitySpin;
    connect(receive, &QCheckBox::toggled, this,
            onLayer([receive](D3D11SceneWidget *scene, int layer) { scene->setTuioReceiveEnabled(layer, receive->isChecked()); }));
    connect(port, &QSpinBox::valueChanged, this,
            onLayer([port](D3D11SceneWidget *scene, int layer) { scene->setTuioPort(layer, port->value()); }));
    connect(touches, &QSpinBox::valueChanged, this,
            onLayer([touches](D3D11SceneWidget *scene, int layer) { scene->setTuioMaxTouches(layer, touches->value()); }));
    connect(size, &QDoubleSpinBox::valueChanged, this,
            onLayer([size](D3D11SceneWidget *scene, int layer) { scene->setTuioCircleSize(layer, float(size->value())); }));
    connect(opacity, &QDoubleSpinBox::valueChanged, this, onLayer([opacity](D3D11SceneWidget *scene, int layer) {
                scene->setTuioCircleOpacity(layer, float(opacity->value()));
            }));
    connect(p.tuioCircleColorButton, &QPushButton::clicked, this, [this, guard] {
        if (!guard)
            return;
        activate3DViewTab(guard);
        chooseTuioCircleColor();
    });
    storeActive3DViewControls();
}

int MainWindow::tuioTextureLayer() const
{
    for (QComboBox *combo : active3DView.textures.textureSourceCombos) {
        if (combo && combo->property("texturePanelActive").toBool() && combo->currentData().toInt() == kTuioReceiveSourceCode)
            return textureSectionLayer(combo);
    }
    return 0;
}

void MainWindow::chooseTuioCircleColor()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    const QPointer<D3D11SceneWidget> target(scene);
    const int layer = tuioTextureLayer();
    const QColor chosen = QColorDialog::getColor(scene->tuioCircleColor(layer), activeThreeDViewTab, tr("TUIO Circle Color"));
    if (!chosen.isValid() || !target || target != active3DView.sceneWidget)
        return;
    target->setTuioCircleColor(layer, chosen);
    setColorButtonAppearance(active3DView.panel.tuioCircleColorButton, chosen, true);
}
