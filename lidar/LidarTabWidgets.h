#pragma once
// Small builders the lidar tab's panels share.
#include <QString>

#include <array>

class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QWidget;

// Field growth AllNonFixedFieldsGrow, spacing 10 across and 7 down.
void applyPanelFormSetup(QFormLayout *form);
// The tooltip on the field and on the label the form holds for it.
void setFormRowToolTip(QFormLayout *form, QWidget *field, const QString &text);
// Takes the field's row out of the form and deletes its label; the field survives where
// it is parented.
void removeFormRow(QFormLayout *form, QWidget *field);
void moveFormRowField(QFormLayout *form, QWidget *target, QWidget *field);
// Step 0.1 with three decimals, 1 otherwise; right-aligned, Expanding x Fixed.
QDoubleSpinBox *makeTransformSpinBox(QWidget *parent, double minimum, double maximum, double value, int decimals);
// Right-aligned; no value is set.
QDoubleSpinBox *makeGuideImageSpinBox(QWidget *parent, double minimum, double maximum, double step, int decimals);
// The green frame and title of an object's property panel.
void markSelectedObjectPanel(QGroupBox *box);

// A "Transform" box: three mode buttons over position, rotation and scale (or size) rows.
struct TransformBoxFields {
    QDoubleSpinBox *positionX = nullptr;
    QDoubleSpinBox *positionY = nullptr;
    QDoubleSpinBox *rotation = nullptr;
    QDoubleSpinBox *scaleX = nullptr;
    QDoubleSpinBox *scaleY = nullptr;
};
// Position -1000..1000 m (3 decimals), rotation -360..360° (2 decimals, wrapping), scales
// 0.001..scaleMaximum (3 decimals, 1 at first).
TransformBoxFields makeTransformFields(QWidget *parent, double scaleMaximum);
// The five fields in that order, to be walked alike.
std::array<QDoubleSpinBox *, 5> transformFieldList(const TransformBoxFields &fields);
QGroupBox *buildTransformBox(QWidget *parent, const QString &thirdLabel, const TransformBoxFields &fields,
                             QPushButton *modeButtons[3]);
// The same grid on any widget (the fields are reparented to it); the buttons are made
// checkable, in the order translate, rotate, scale.
void layoutTransformGrid(QWidget *host, const QString &thirdLabel, const TransformBoxFields &fields,
                         QPushButton *modeButtons[3]);
