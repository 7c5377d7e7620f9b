// The Layers list and the selected-object panel, kept in step with the board both ways.
#include "canvas/CanvasTab.h"

#include "guidetab/LayerListWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

template <typename Widget, typename Setter, typename Value>
void setBlocked(Widget *widget, Setter setter, const Value &value)
{
    const QSignalBlocker blocker(widget);
    (widget->*setter)(value);
}

void setSpin(QDoubleSpinBox *box, double value)
{
    setBlocked(box, &QDoubleSpinBox::setValue, value);
}

void setCheck(QCheckBox *box, bool on)
{
    setBlocked(box, &QCheckBox::setChecked, on);
}

void setTriState(QCheckBox *box, Qt::CheckState state)
{
    const QSignalBlocker blocker(box);
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state);
}

} // namespace

// Whole degrees in 0..360: a full positive turn shows as 360, not 0.
int shownCanvasRotation(double rotation)
{
    const long r = std::lround(rotation);
    const long m = ((r % 360) + 360) % 360;
    return m == 0 && r > 0 ? 360 : int(m);
}

void CanvasTab::refreshLayerList()
{
    if (!layerList || !canvasWidget)
        return;
    updatingLayerList = true;
    const bool wasBlocked = layerList->blockSignals(true);
    layerList->clear();
    const QList<CanvasObjectListEntry> entries = canvasWidget->objectListEntries();
    const QList<int> selection = canvasWidget->selectedIndices;
    for (int i = 0; i < entries.size(); ++i) {
        const CanvasObjectListEntry &entry = entries[i];
        QListWidgetItem *item = appendLayerItem(layerList, entry.label, i, objectKindIcon(entry.kind), entry.visible,
                                                true, true, entry.label);
        setLayerItemEditable(item, true);
        item->setSelected(selection.contains(i));
        if (i == canvasWidget->currentIndex)
            layerList->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    fitLayerListHeight(layerList, int(entries.size()), 1, 6);
    updatingLayerList = false;
    layerList->blockSignals(wasBlocked);
}

QList<int> CanvasTab::selectedLayerRows() const
{
    QList<int> rows;
    if (!layerList)
        return rows;
    for (QListWidgetItem *item : layerList->selectedItems()) {
        const int row = layerList->row(item);
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CanvasTab::applyLayerListSelection()
{
    if (!canvasWidget || !layerList || updatingLayerList)
        return;
    QList<int> ids;
    for (int row : selectedLayerRows()) {
        bool ok = false;
        const int id = LayerListWidget::itemId(layerList->item(row), &ok);
        if (ok && id >= 0 && !ids.contains(id))
            ids.append(id);
    }
    bool ok = false;
    const int currentId = LayerListWidget::itemId(layerList->currentItem(), &ok);
    const int current = ok && ids.contains(currentId) ? currentId : ids.isEmpty() ? -1 : ids.last();
    canvasWidget->setSelection(ids, current);
}

void CanvasTab::editLayerItem(QListWidgetItem *item)
{
    if (!canvasWidget || updatingLayerList || !item)
        return;
    bool ok = false;
    const int id = LayerListWidget::itemId(item, &ok);
    if (!ok)
        return;
    const bool valid = canvasWidget->isValidIndex(id);
    if (isLayerItemRenamed(item)) {
        const QString name = item->text().trimmed();
        if (valid && !name.isEmpty() && name != canvasWidget->objects[id].name) {
            canvasWidget->recordUndoState();
            canvasWidget->objects[id].name = name;
            if (canvasWidget->objectListChangedCallback)
                canvasWidget->objectListChangedCallback();
            notifyObjectEdited();
        } else {
            refreshLayerList();
        }
        return;
    }
    const bool visible = item->checkState() == Qt::Checked;
    updateLayerItemForeground(item, visible);
    if (valid && visible != canvasWidget->objects[id].visible) {
        canvasWidget->recordUndoState();
        canvasWidget->objects[id].visible = visible;
        canvasWidget->resetSnapState();
        if (canvasWidget->objectListChangedCallback)
            canvasWidget->objectListChangedCallback();
        notifyObjectEdited();
    }
}

void CanvasTab::updateSelectedObjectPanel(bool h)
{
    CanvasWidget *W = canvasWidget;
    const CanvasWidget::Object *O = W ? W->currentObject() : nullptr;
    const bool mask = h && W && W->currentObjectIsMask();
    const bool circle = mask && O->circleMask;
    const bool curve = mask && O->curveMask;
    const bool picture = h && O && O->kind == CanvasWidget::Image && !mask;
    const bool guideImage = picture && O->guideSourceId >= 0;
    const bool comment = h && O && O->kind == CanvasWidget::Comment;
    const bool textBox = h && O && O->kind == CanvasWidget::TextBox;
    const bool crop = h && W && W->isSingleImageSelected();
    const bool source = guideImage && W->normalizedIndices(W->selectedIndices).size() <= 1;

    if (backgroundColorButton && W)
        updateColorButton(backgroundColorButton, W->backgroundColor(), true);
    for (QDoubleSpinBox *box : {positionXSpin, positionYSpin, rotationSpin, scaleXSpin, scaleYSpin, opacitySpin,
                                cropXSpin, cropYSpin, cropWSpin, cropHSpin})
        box->setEnabled(h);
    for (QDoubleSpinBox *box : {cropXSpin, cropYSpin, cropWSpin, cropHSpin})
        box->setEnabled(crop);

    commentPanel->setVisible(comment);
    textBoxPanel->setVisible(textBox);
    maskPanel->setVisible(mask);
    maskPanel->setTitle(curve    ? QStringLiteral("Curve Mask")
                        : circle ? QStringLiteral("Circle Mask")
                                 : QStringLiteral("Rectangle Mask"));
    guideImagePanel->setVisible(picture);
    guideImagePanel->setTitle(guideImage ? QStringLiteral("Guide Image") : QStringLiteral("Image"));
    guideSourceRow->setVisible(guideImage);

    {
        const QSignalBlocker blocker(guideSourceCombo);
        guideSourceCombo->setPlaceholderText(source ? QStringLiteral("Source unavailable")
                                                    : QStringLiteral("Select one Guide Image"));
        guideSourceCombo->setCurrentIndex(source ? guideSourceCombo->findData(O->guideSourceId, Qt::UserRole) : -1);
        guideSourceCombo->setEnabled(source && guideSourceCombo->count() > 0);
    }

    commentTextEdit->setEnabled(comment);
    commentFontScaleSpin->setEnabled(comment);
    for (QWidget *w : std::initializer_list<QWidget *>{textBoxTextEdit, textBoxFontScaleSpin, textBoxBoldCheck,
                                                       textBoxShadowCheck, textBoxXAlignCombo, textBoxYAlignCombo})
        w->setEnabled(textBox);
    if (!textBox)
        updateColorButton(textBoxColorButton, QColor(), false);
    updateColorButton(maskColorButton, mask ? O->maskColor : QColor(), mask);

    setCheck(maskInverseCheck, mask && O->maskInverse);
    maskInverseCheck->setEnabled(mask);
    setCheck(maskWireframeCheck, circle && O->maskWireframe);
    maskWireframeCheck->setVisible(circle);
    maskWireframeCheck->setEnabled(circle);
    maskRoundRow->setVisible(mask && !circle && !curve);
    setSpin(maskRoundSpin, mask ? O->maskRound : 0.0);
    maskRoundSpin->setEnabled(mask && !circle);
    maskLinesRow->setVisible(circle);
    maskThicknessRow->setVisible(circle);
    const bool wire = circle && O->maskWireframe;
    setBlocked(maskULinesSpin, &QSpinBox::setValue, mask ? O->maskULines : 12);
    setBlocked(maskVLinesSpin, &QSpinBox::setValue, mask ? O->maskVLines : 4);
    setSpin(maskThicknessSpin, mask ? O->maskWireframeThickness : 2.0);
    maskULinesSpin->setEnabled(wire);
    maskVLinesSpin->setEnabled(wire);
    maskThicknessSpin->setEnabled(wire);

    resetButton->setEnabled(h);
    exportSelectedButton->setEnabled(picture);
    widthDimensionCheck->setEnabled(picture);
    heightDimensionCheck->setEnabled(picture);

    updatingSelectionControls = true;
    if (h && W) {
        const CanvasWidget::TransformValues v = W->currentTransformValues();
        setSpin(positionXSpin, v.x);
        setSpin(positionYSpin, v.y);
        setSpin(rotationSpin, shownCanvasRotation(v.rotation));
        setSpin(scaleXSpin, v.scaleX);
        setSpin(scaleYSpin, v.scaleY);
        setSpin(opacitySpin, O ? std::clamp(O->opacity, 0.0, 1.0) : 1.0);
        QRectF R(0, 0, 1, 1);
        QSize size(1, 1);
        if (crop) {
            const double l = std::clamp(O->cropLeft, 0.0, 0.999), t = std::clamp(O->cropTop, 0.0, 0.999);
            const double r = std::clamp(O->cropRight, l + 0.001, 1.0), b = std::clamp(O->cropBottom, t + 0.001, 1.0);
            R = QRectF(QPointF(l, t), QPointF(r, b));
            size = W->currentImagePixelSize();
        }
        const int w = std::max(1, size.width()), hh = std::max(1, size.height());
        const struct {
            QDoubleSpinBox *box;
            double low, high, value;
        } crops[] = {{cropXSpin, 0, double(w - 1), R.left() * size.width()},
                     {cropYSpin, 0, double(hh - 1), R.top() * size.height()},
                     {cropWSpin, 1, double(w), R.width() * size.width()},
                     {cropHSpin, 1, double(hh), R.height() * size.height()}};
        for (const auto &c : crops) {
            const QSignalBlocker blocker(c.box);
            c.box->setRange(c.low, c.high);
            c.box->setValue(c.value);
        }
        if (comment) {
            setBlocked(commentTextEdit, &QLineEdit::setText, commentDisplayText(*O));
            setSpin(commentFontScaleSpin, O->commentFontScale);
        }
        if (textBox) {
            {
                const QSignalBlocker blocker(textBoxTextEdit);
                if (textBoxTextEdit->toPlainText() != O->textBoxText)
                    textBoxTextEdit->setPlainText(O->textBoxText);
            }
            setSpin(textBoxFontScaleSpin, O->textBoxFontScale);
            setCheck(textBoxBoldCheck, O->textBoxBold);
            setCheck(textBoxShadowCheck, O->textBoxShadow);
            setBlocked(textBoxXAlignCombo, &QComboBox::setCurrentIndex, std::clamp(O->textBoxAlignment, 0, 2));
            setBlocked(textBoxYAlignCombo, &QComboBox::setCurrentIndex, std::clamp(O->textBoxVerticalAlignment, 0, 2));
            updateColorButton(textBoxColorButton, W->currentTextBoxColor(), true);
        }
        setTriState(widthDimensionCheck, picture ? W->selectedDimensionCheckState(true) : Qt::Unchecked);
        setTriState(heightDimensionCheck, picture ? W->selectedDimensionCheckState(false) : Qt::Unchecked);
    } else {
        setSpin(positionXSpin, 0.0);
        setSpin(positionYSpin, 0.0);
        setSpin(rotationSpin, 0.0);
        setSpin(scaleXSpin, 1.0);
        setSpin(scaleYSpin, 1.0);
        setSpin(opacitySpin, 1.0);
        setSpin(cropXSpin, 0.0);
        setSpin(cropYSpin, 0.0);
        setSpin(cropWSpin, 1.0);
        setSpin(cropHSpin, 1.0);
        setTriState(widthDimensionCheck, Qt::Unchecked);
        setTriState(heightDimensionCheck, Qt::Unchecked);
        setBlocked(commentTextEdit, &QLineEdit::setText, QString());
        setSpin(commentFontScaleSpin, 1.0);
        {
            const QSignalBlocker blocker(textBoxTextEdit);
            textBoxTextEdit->clear();
        }
        setSpin(textBoxFontScaleSpin, 5.0);
        setCheck(textBoxBoldCheck, false);
        setCheck(textBoxShadowCheck, false);
        setBlocked(textBoxXAlignCombo, &QComboBox::setCurrentIndex, 1);
        setBlocked(textBoxYAlignCombo, &QComboBox::setCurrentIndex, 1);
    }
    updatingSelectionControls = false;
}

void CanvasTab::applyCropControls()
{
    if (updatingSelectionControls || !canvasWidget || !canvasWidget->currentObject()
        || !canvasWidget->isSingleImageSelected() || !cropXSpin || !cropYSpin || !cropWSpin || !cropHSpin)
        return;
    const QSize size = canvasWidget->currentImagePixelSize();
    const double W = std::max(1, size.width()), H = std::max(1, size.height());
    const double x = std::clamp(cropXSpin->value(), 0.0, W - 1);
    const double y = std::clamp(cropYSpin->value(), 0.0, H - 1);
    const double cw = std::clamp(cropWSpin->value(), 1.0, W - x);
    const double ch = std::clamp(cropHSpin->value(), 1.0, H - y);
    canvasWidget->setCurrentCrop(QRectF(x / W, y / H, cw / W, ch / H));
}

void CanvasTab::applyTransformControls()
{
    if (updatingSelectionControls || !canvasWidget || !canvasWidget->currentObject())
        return;
    for (QDoubleSpinBox *box : {positionXSpin, positionYSpin, rotationSpin, scaleXSpin, scaleYSpin, opacitySpin,
                                cropXSpin, cropYSpin, cropWSpin, cropHSpin})
        if (!box)
            return;
    CanvasWidget::TransformValues v;
    v.x = positionXSpin->value();
    v.y = positionYSpin->value();
    v.rotation = rotationSpin->value();
    v.scaleX = scaleXSpin->value();
    v.scaleY = scaleYSpin->value();
    canvasWidget->setCurrentTransformValues(v);
    canvasWidget->setSelectedOpacity(opacitySpin->value());
    if (canvasWidget->isSingleImageSelected())
        applyCropControls();
}
