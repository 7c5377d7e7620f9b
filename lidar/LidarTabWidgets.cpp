#include "lidar/LidarTabWidgets.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

void applyPanelFormSetup(QFormLayout *form)
{
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(7);
}

void setFormRowToolTip(QFormLayout *form, QWidget *field, const QString &text)
{
    field->setToolTip(text);
    if (QWidget *label = form->labelForField(field))
        label->setToolTip(text);
}

void removeFormRow(QFormLayout *form, QWidget *field)
{
    const QFormLayout::TakeRowResult row = form->takeRow(field);
    if (row.labelItem) {
        delete row.labelItem->widget();
        delete row.labelItem;
    }
    delete row.fieldItem;
}

void moveFormRowField(QFormLayout *form, QWidget *target, QWidget *field)
{
    removeFormRow(form, field);
    field->setParent(target);
}

QDoubleSpinBox *makeTransformSpinBox(QWidget *parent, double minimum, double maximum, double value, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setSingleStep(decimals == 3 ? 0.1 : 1.0);
    box->setValue(value);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QDoubleSpinBox *makeGuideImageSpinBox(QWidget *parent, double minimum, double maximum, double step, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

void markSelectedObjectPanel(QGroupBox *box)
{
    box->setProperty("tarvolentSelectedObject", true);
    box->setStyleSheet(QStringLiteral(
        "QGroupBox[tarvolentSelectedObject=\"true\"] { border: 1px solid #35c27e; border-radius: 4px; margin-top: "
        "0.65em; padding-top: 0.2em; }QGroupBox[tarvolentSelectedObject=\"true\"]::title { subcontrol-origin: "
        "margin; left: 8px; padding: 0 4px; color: #35c27e; }"));
}

TransformBoxFields makeTransformFields(QWidget *parent, double scaleMaximum)
{
    TransformBoxFields fields;
    fields.positionX = makeTransformSpinBox(parent, -1000.0, 1000.0, 0.0, 3);
    fields.positionY = makeTransformSpinBox(parent, -1000.0, 1000.0, 0.0, 3);
    fields.rotation = makeTransformSpinBox(parent, -360.0, 360.0, 0.0, 2);
    fields.rotation->setWrapping(true);
    fields.scaleX = makeTransformSpinBox(parent, 0.001, scaleMaximum, 1.0, 3);
    fields.scaleY = makeTransformSpinBox(parent, 0.001, scaleMaximum, 1.0, 3);
    return fields;
}

std::array<QDoubleSpinBox *, 5> transformFieldList(const TransformBoxFields &fields)
{
    return {fields.positionX, fields.positionY, fields.rotation, fields.scaleX, fields.scaleY};
}

QGroupBox *buildTransformBox(QWidget *parent, const QString &thirdLabel, const TransformBoxFields &fields,
                             QPushButton *modeButtons[3])
{
    auto *box = new QGroupBox(QStringLiteral("Transform"), parent);
    layoutTransformGrid(box, thirdLabel, fields, modeButtons);
    return box;
}

void layoutTransformGrid(QWidget *host, const QString &thirdLabel, const TransformBoxFields &fields,
                         QPushButton *modeButtons[3])
{
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(7);
    auto *buttonRow = new QWidget(host);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    const QString texts[3] = {QStringLiteral("Translate (W)"), QStringLiteral("Rotate (E)"), QStringLiteral("Scale (R)")};
    for (int i = 0; i < 3; ++i) {
        modeButtons[i] = new QPushButton(texts[i], buttonRow);
        modeButtons[i]->setCheckable(true);
        buttons->addWidget(modeButtons[i]);
    }
    grid->addWidget(buttonRow, 0, 0, 1, 5);
    const auto label = [host](const QString &text) { return new QLabel(text, host); };
    grid->addWidget(label(QStringLiteral("Position (m)")), 1, 0);
    grid->addWidget(label(QStringLiteral("X")), 1, 1);
    grid->addWidget(fields.positionX, 1, 2);
    grid->addWidget(label(QStringLiteral("Y")), 1, 3);
    grid->addWidget(fields.positionY, 1, 4);
    grid->addWidget(label(QStringLiteral("Rotation (°)")), 2, 0);
    grid->addWidget(fields.rotation, 2, 1, 1, 4);
    grid->addWidget(label(thirdLabel), 3, 0);
    grid->addWidget(label(QStringLiteral("X")), 3, 1);
    grid->addWidget(fields.scaleX, 3, 2);
    grid->addWidget(label(QStringLiteral("Y")), 3, 3);
    grid->addWidget(fields.scaleY, 3, 4);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
}
