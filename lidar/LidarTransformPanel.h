#pragma once
// Position, rotation and scale of the lidar tab's current object, with the three gizmo
// mode buttons. It holds no object state: the tab fills it and hears about edits.
#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QPushButton;

class LidarTransformPanel : public QWidget {
public:
    explicit LidarTransformPanel(QWidget *parent = nullptr);
    ~LidarTransformPanel() override;

    void setModeChangedCallback(std::function<void(int mode)> callback);
    void setValuesChangedCallback(
        std::function<void(double x, double y, double rotationDeg, double scaleX, double scaleY)> callback);
    // Fills the fields, each within its range, without calling back.
    void setValues(double x, double y, double rotationDeg, double scaleX, double scaleY);

    QDoubleSpinBox *positionXField = nullptr;
    QDoubleSpinBox *positionYField = nullptr;
    QDoubleSpinBox *rotationField = nullptr;
    QDoubleSpinBox *scaleXField = nullptr;
    QDoubleSpinBox *scaleYField = nullptr;
    QPushButton *modeButtons[3] = {nullptr, nullptr, nullptr}; // translate, rotate, scale
    std::function<void(int)> modeChangedCallback;
    std::function<void(double, double, double, double, double)> valuesChangedCallback;
    bool updating = false;
};
