#include "lidar/LidarTransformPanel.h"

#include "lidar/LidarTabWidgets.h"

#include <QDoubleSpinBox>
#include <QPushButton>

LidarTransformPanel::LidarTransformPanel(QWidget *parent) : QWidget(parent)
{
    const TransformBoxFields fields = makeTransformFields(this, 1000.0);
    positionXField = fields.positionX;
    positionYField = fields.positionY;
    rotationField = fields.rotation;
    scaleXField = fields.scaleX;
    scaleYField = fields.scaleY;
    layoutTransformGrid(this, QStringLiteral("Scale (×)"), fields, modeButtons);
    for (int i = 0; i < 3; ++i) {
        connect(modeButtons[i], &QPushButton::clicked, this, [this, i] {
            if (modeChangedCallback)
                modeChangedCallback(i);
        });
    }
    for (QDoubleSpinBox *field : {positionXField, positionYField, rotationField, scaleXField, scaleYField}) {
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] {
            if (updating || !valuesChangedCallback)
                return;
            valuesChangedCallback(positionXField->value(), positionYField->value(), rotationField->value(),
                                  scaleXField->value(), scaleYField->value());
        });
    }
}

LidarTransformPanel::~LidarTransformPanel()
{
    modeChangedCallback = nullptr;
    valuesChangedCallback = nullptr;
}

void LidarTransformPanel::setModeChangedCallback(std::function<void(int)> callback)
{
    modeChangedCallback = std::move(callback);
}

void LidarTransformPanel::setValuesChangedCallback(std::function<void(double, double, double, double, double)> callback)
{
    valuesChangedCallback = std::move(callback);
}

void LidarTransformPanel::setValues(double x, double y, double rotationDeg, double scaleX, double scaleY)
{
    updating = true;
    positionXField->setValue(x);
    positionYField->setValue(y);
    rotationField->setValue(rotationDeg);
    scaleXField->setValue(scaleX);
    scaleYField->setValue(scaleY);
    updating = false;
}
