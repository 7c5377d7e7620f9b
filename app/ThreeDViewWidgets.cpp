/*
 * Paints two colour legends and the object icons, builds compact spin boxes with the captioned
 * rows that hold them, and decides when a panel refresh may overwrite a field. The legends pass
 * their stops to one shared painter at every repaint, while an icon is drawn once into a pixmap. A
 * length field is converted to metres before it goes into a row or group, because those strip the
 * unit suffix that the conversion sets. The only shared state is a count of live restore scopes:
 * setSpinBoxValueQuietly spares a field under edit only while that count is zero.
 */
#include "app/ThreeDViewWidgets.h"

#include "canvas/CanvasTab.h"
#include "guidetab/PanelBuilders.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Position runs from 0 at the left end of the bar to 1 at the right, the range
// QGradient::setColorAt accepts; the same number places the label.
struct LegendStop {
    double position;
    QColor color;
    QString label; // empty: no label at this stop
};

void paintLegend(QWidget *widget, const QList<LegendStop> &stops)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The bar keeps 5 px free on both sides and ends at y = 21. The lower bound of 1 keeps its
    // width positive when the widget is narrower than the margins.
    const QRectF bar(5, 3, std::max(widget->width() - 10, 1), 18);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    for (const LegendStop &stop : stops)
        gradient.setColorAt(stop.position, stop.color);
    painter.setBrush(gradient);
    painter.setPen(QColor(130, 130, 130));
    painter.drawRoundedRect(bar, 2, 2);

    painter.setPen(QColor(225, 225, 225));
    const QFontMetrics metrics = painter.fontMetrics();
    // Normally the text top sits 3 px below the bar (21 + 3). In a widget too low for that, the
    // first term wins and lifts the baseline so that descenders stay inside.
    const int baseline = std::min(widget->height() - metrics.descent() - 3, 21 + metrics.ascent() + 3);
    for (const LegendStop &stop : stops) {
        if (stop.label.isEmpty())
            continue;
        const int textWidth = metrics.horizontalAdvance(stop.label);
        // std::lround rounds halves away from zero; the label may not leave the widget.
        const long centred = std::lround(bar.left() + bar.width() * stop.position - textWidth * 0.5);
        // With a 210 px widget and a 40 px label at position 1.0, the centred x is 205 - 20 = 185,
        // which is clamped to 170. The inner max keeps the upper bound at 0 or more when the label
        // is wider than the widget, as std::clamp needs low <= high.
        const int x = std::clamp(int(centred), 0, std::max(widget->width() - textWidth, 0));
        painter.drawText(QPoint(x, baseline), stop.label);
    }
}

void setupLegend(QWidget *legend, const QString &toolTip)
{
    // A plain QWidget without a layout has no size hint of its own, so this minimum is what gives
    // the legend its height under the Fixed policy.
    legend->setMinimumHeight(52);
    legend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    legend->setToolTip(toolTip);
}

QPen iconPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawLines(QPainter &p, std::initializer_list<std::pair<QPointF, QPointF>> lines)
{
    for (const auto &[from, to] : lines)
        p.drawLine(from, to);
}

// Angles in degrees, counter-clockwise from three o'clock, as the icon table gives them.
void drawArcDegrees(QPainter &p, const QRectF &rect, int startDegrees, int spanDegrees)
{
    // QPainter counts arc angles in sixteenths of a degree, so a half turn of 180 becomes 2880.
    p.drawArc(rect, startDegrees * 16, spanDegrees * 16);
}

// Draws in the 24 x 24 coordinates of the pixmap made by createObjectIcon and expects its pen and
// empty brush to be set already. Some cases replace the pen and leave it so, which is harmless
// only because the painter draws a single icon. A number without a case draws nothing.
void paintObjectIcon(QPainter &p, int icon)
{
    switch (icon) {
    case 0:
        p.drawRect(QRectF(4.5, 6, 15, 12));
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 12), QPointF(14, 15), QPointF(19, 9)}));
        p.drawEllipse(QRectF(7, 8, 2.6, 2.6));
        break;
    case 1:
        p.drawRect(QRectF(4, 8, 16, 9));
        p.drawLine(QPointF(4, 8), QPointF(20, 17));
        break;
    case 2:
        // The arcs meet the side lines at the middle of their ellipses: 5.5 + 6.5 / 2 = 8.75 above
        // and 12.8 + 6.5 / 2 = 16.05 below, hence lines from 8.8 to 16. Moving one means moving
        // the other.
        drawArcDegrees(p, QRectF(5, 5.5, 14, 6.5), 0, 180);
        drawLines(p, {{{5, 8.8}, {5, 16}}, {{19, 8.8}, {19, 16}}});
        drawArcDegrees(p, QRectF(5, 12.8, 14, 6.5), 180, 180);
        break;
    case 3: {
        QPainterPath path(QPointF(5, 18));
        path.lineTo(5, 13);
        path.cubicTo(QPointF(5, 6), QPointF(19, 6), QPointF(19, 13));
        path.lineTo(19, 18);
        p.drawPath(path);
        drawLines(p, {{{8, 18}, {8, 14}}, {{16, 14}, {16, 18}}});
        break;
    }
    case 4: {
        QPainterPath path(QPointF(6, 5));
        path.lineTo(6, 15);
        path.cubicTo(QPointF(6, 18), QPointF(8, 20), QPointF(11, 20));
        path.lineTo(20, 20);
        p.drawPath(path);
        drawLines(p, {{{9, 5}, {9, 14.5}}, {{11, 17}, {20, 17}}});
        break;
    }
    case 5:
        drawArcDegrees(p, QRectF(4, 5, 16, 16), 0, 180);
        p.drawLine(QPointF(4, 13), QPointF(20, 13));
        drawArcDegrees(p, QRectF(7, 7.5, 10, 10), 0, 180);
        p.drawLine(QPointF(12, 5), QPointF(12, 13));
        break;
    case 6:
        p.drawEllipse(QRectF(4.5, 4.5, 15, 15));
        drawArcDegrees(p, QRectF(7.5, 4.5, 9, 15), 90, 180);
        drawArcDegrees(p, QRectF(7.5, 4.5, 9, 15), -90, 180);
        drawArcDegrees(p, QRectF(4.5, 8, 15, 8), 0, 360);
        break;
    case 7: {
        p.setPen(iconPen(QColor(225, 230, 235), 1.05));
        // Each line runs through the centre (12, 12) in both directions, so eight lines, 22.5
        // degrees apart, cover the full turn with sixteen spokes. Their reach of 7.2 equals the
        // radius of the outer ring, which is drawn last and covers their tips.
        for (int i = 0; i < 8; ++i) {
            const float a = float(i) * std::numbers::pi_v<float> / 8.0f;
            const float dx = 7.2f * std::cos(a);
            const float dy = 7.2f * std::sin(a);
            p.drawLine(QPointF(12 - dx, 12 - dy), QPointF(12 + dx, 12 + dy));
        }
        p.drawEllipse(QRectF(9.8, 9.8, 4.4, 4.4));
        p.drawEllipse(QRectF(7.4, 7.4, 9.2, 9.2));
        p.setPen(iconPen(QColor(238, 178, 70), 1.8));
        p.drawEllipse(QRectF(4.8, 4.8, 14.4, 14.4));
        break;
    }
    case 8:
        drawLines(p, {{{5, 8.5}, {12, 5}}, {{12, 5}, {19, 8.5}}, {{19, 8.5}, {19, 16}},
                      {{19, 16}, {12, 20}}, {{12, 20}, {5, 16}}, {{5, 16}, {5, 8.5}},
                      {{5, 8.5}, {12, 12}}, {{19, 8.5}, {12, 12}}, {{12, 12}, {12, 20}}});
        break;
    case 9:
        p.drawRoundedRect(QRectF(3, 5.3, 18, 12), 3, 3);
        // Only the two small rectangles are filled, in the pen's colour; the brush is cleared
        // again below so that the circles stay outlines.
        p.setBrush(p.pen().color());
        p.drawRect(QRectF(5.7, 16.8, 2.3, 3.1));
        p.drawRect(QRectF(16, 16.8, 2.3, 3.1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(8.7, 6.7, 6.6, 6.6));
        p.drawEllipse(QRectF(10.4, 8.4, 3.2, 3.2));
        break;
    case 10:
        p.drawRoundedRect(QRectF(4, 7, 13, 10), 2, 2);
        drawLines(p, {{{17, 9}, {21, 6.5}}, {{17, 15}, {21, 17.5}}, {{21, 6.5}, {21, 17.5}}});
        p.drawEllipse(QRectF(7.5, 9, 5, 5));
        p.drawLine(QPointF(6.5, 18.8), QPointF(14.5, 18.8));
        break;
    case 11:
        p.drawEllipse(QRectF(9.5, 3.5, 5, 5));
        drawLines(p, {{{12, 9}, {12, 15}}, {{8, 11}, {16, 11}}, {{12, 15}, {8.5, 20}}, {{12, 15}, {15.5, 20}}});
        break;
    case 12:
        p.drawRect(QRectF(5, 5, 13, 14));
        drawLines(p, {{{5, 15.5}, {11, 8}}, {{11, 8}, {18, 15}}, {{5, 15.5}, {18, 15}}, {{11, 8}, {11, 19}}});
        break;
    case 13:
        p.drawRect(QRectF(4, 5, 16, 14));
        drawLines(p, {{{6, 15.5}, {10.5, 9}}, {{10.5, 9}, {15, 15.5}}, {{7, 15.5}, {17, 15.5}},
                      {{14.5, 8.2}, {18.2, 8.2}}, {{16.3, 6.4}, {16.3, 10}}});
        break;
    case 14: {
        QPainterPath path(QPointF(4.2, 17.2));
        path.cubicTo(QPointF(7, 4.8), QPointF(16.2, 19.2), QPointF(20, 6.4));
        p.drawPath(path);
        p.drawEllipse(QRectF(3.2, 16.2, 2.4, 2.4));
        p.drawEllipse(QRectF(18.8, 5.2, 2.4, 2.4));
        drawLines(p, {{{7, 10}, {10, 5}}, {{15.5, 12.8}, {18.5, 17}}});
        break;
    }
    case 15:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        p.drawEllipse(QRectF(4.2, 10.2, 3.6, 3.6));
        p.drawEllipse(QRectF(16.2, 10.2, 3.6, 3.6));
        drawLines(p, {{{6, 7}, {6, 17}}, {{18, 7}, {18, 17}}});
        break;
    case 16:
        // Overrides the colour from iconColor, so changing that function has no effect on this
        // icon.
        p.setPen(iconPen(QColor(245, 45, 45), 1.8));
        p.drawEllipse(QRectF(3.8, 8, 6.8, 6.8));
        drawLines(p, {{{10.6, 11.4}, {14.8, 8.2}}, {{14.8, 8.2}, {20, 8.2}}});
        p.drawRoundedRect(QRectF(13.6, 4.5, 8, 7.5), 1.4, 1.4);
        drawLines(p, {{{15.1, 7}, {20, 7}}, {{15.1, 9}, {18.8, 9}}});
        break;
    default:
        break;
    }
}

// The default also serves numbers that have no icon; nothing is drawn for those, so the colour
// never shows.
QColor iconColor(int icon)
{
    if (icon == 9)
        return QColor(0, 255, 0);
    if (icon == 10)
        return QColor(80, 190, 255);
    return QColor(238, 178, 70);
}

// The row builders show the unit in the title or caption, so the field drops its own.
void clearSpinBoxSuffix(QDoubleSpinBox *box)
{
    // Trimming is only for the test: a suffix of nothing but spaces stays as it is.
    if (box && !box->suffix().trimmed().isEmpty())
        box->setSuffix(QString());
}

} // namespace

BrightnessLuxLegend::BrightnessLuxLegend(QWidget *parent) : QWidget(parent)
{
    setupLegend(this, tr("Brightness Map: 0 lux Black, 50 lux Blue, 200 lux Green, 300 lux Yellow, 400 lux and above Red"));
}

BrightnessLuxLegend::~BrightnessLuxLegend() = default;

void BrightnessLuxLegend::paintEvent(QPaintEvent *)
{
    paintLegend(this, {{0.0, QColor(0, 0, 0), QStringLiteral("0")},
                       {0.125, QColor(5, 38, 217), QStringLiteral("50")},
                       {0.5, QColor(13, 217, 46), QStringLiteral("200")},
                       {0.75, QColor(255, 224, 5), QStringLiteral("300")},
                       {1.0, QColor(255, 10, 5), QStringLiteral("400+ lux")}});
}

HeatmapPixelSizeLegend::HeatmapPixelSizeLegend(QWidget *parent) : QWidget(parent)
{
    setupLegend(this, tr("Pixel footprint: smaller than the lens-center reference is Yellow, the reference mm/px is Blue, 8x is Red, and 10x or greater is Black"));
}

HeatmapPixelSizeLegend::~HeatmapPixelSizeLegend() = default;

void HeatmapPixelSizeLegend::paintEvent(QPaintEvent *)
{
    paintLegend(this, {{0.0, QColor(255, 224, 5), QString()},
                       {0.1, QColor(10, 56, 255), QStringLiteral("1x")},
                       {0.8, QColor(255, 10, 5), QStringLiteral("8x")},
                       {1.0, QColor(0, 0, 0), QStringLiteral("10x+")}});
}

CollapsibleSection::CollapsibleSection(const QString &text, QWidget *parent, bool startExpanded)
    : QWidget(parent), title(text), expanded(startExpanded)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    header = new QToolButton(this);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { border: none; color: #35c27e; text-align: left; padding: 2px 0; }"));
    layout->addWidget(header);

    body = new QWidget(this);
    // Created without a parent; body takes ownership when it is installed below.
    bodyLayout = createVBoxLayout(4);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    body->setLayout(bodyLayout);
    layout->addWidget(body);

    header->setText(title);
    // Has to follow the creation of header and body, since setExpanded dereferences both. It also
    // gives the arrow and the body's visibility their first state.
    setExpanded(expanded);
    // The handler flips the stored flag, so code that changes the state must call setExpanded;
    // writing the public field alone would leave arrow and body behind and make the next click
    // appear to do nothing.
    QObject::connect(header, &QToolButton::clicked, this, [this] { setExpanded(!expanded); });
}

CollapsibleSection::~CollapsibleSection() = default;

void CollapsibleSection::setTitle(const QString &text)
{
    title = text;
    header->setText(text);
}

void CollapsibleSection::setExpanded(bool on)
{
    expanded = on;
    header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(on);
    // Lets the surrounding layout ask for the size again, because hiding or showing the body
    // changes the height needed.
    updateGeometry();
}

namespace {

// Lets the user type angles outside the range and folds them back when the text is turned into a
// value. Both overrides are needed: without validate, the base class would refuse the text before
// valueFromText could reduce it.
class WrappingAngleSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString &input, int &pos) const override
    {
        const QString number = numberText(input);
        // An empty field or a lone sign is a number still being typed, so it must be let through
        // without counting as finished.
        if (number.isEmpty() || number == QLatin1String("-") || number == QLatin1String("+"))
            return QValidator::Intermediate;
        bool ok = false;
        locale().toDouble(number, &ok);
        return ok ? QValidator::Acceptable : QDoubleSpinBox::validate(input, pos);
    }

    double valueFromText(const QString &text) const override
    {
        bool ok = false;
        const double typed = locale().toDouble(numberText(text), &ok);
        if (!ok)
            return QDoubleSpinBox::valueFromText(text);
        if (typed >= minimum() && typed <= maximum())
            return typed;
        // Beyond a full turn either way: the same angle within one, as the sign gave it.
        return std::fmod(typed, 360.0);
    }

private:
    QString numberText(QString text) const
    {
        if (!prefix().isEmpty() && text.startsWith(prefix()))
            text.remove(0, prefix().size());
        if (!suffix().isEmpty() && text.endsWith(suffix()))
            text.chop(suffix().size());
        return text.trimmed();
    }
};

void setUpCompactSpinBox(QDoubleSpinBox *box, double minimum, double maximum, int decimals, double singleStep)
{
    box->setRange(minimum, maximum);
    // Changing the decimals makes Qt round the minimum, the maximum and the value to the new
    // precision.
    box->setDecimals(decimals);
    box->setSingleStep(singleStep);
    // While digits are typed no valueChanged is sent: typing 1, 2, 3 reports 123 once, on Enter or
    // focus loss, instead of 1, 12 and 123.
    box->setKeyboardTracking(false);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setFocusPolicy(Qt::StrongFocus);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace

QDoubleSpinBox *createCompactDoubleSpinBox(QWidget *parent, double minimum, double maximum,
                                           int decimals, double singleStep)
{
    // A new box holds 0 until the range is set; with a range of 10 to 50 it therefore starts at
    // 10.
    auto *box = new QDoubleSpinBox(parent);
    setUpCompactSpinBox(box, minimum, maximum, decimals, singleStep);
    return box;
}

QDoubleSpinBox *createCompactAngleSpinBox(QWidget *parent, int decimals, double singleStep)
{
    auto *box = new WrappingAngleSpinBox(parent);
    // Negative angles too: a solved pose is read as stored (-18.00, not 342), and -5 typed is -5.
    setUpCompactSpinBox(box, -360.0, 360.0, decimals, singleStep);
    box->setValue(0.0);
    return box;
}

void styleCompactSpinBox(QWidget *spinBox, int minimumWidth, int maximumWidth)
{
    // The cast gives null for a null pointer and for a widget that is no spin box, and that null
    // is passed on.
    applySpinBoxStyle(qobject_cast<QAbstractSpinBox *>(spinBox), minimumWidth, maximumWidth);
}

void convertSpinBoxToMetres(QDoubleSpinBox *spinBox)
{
    if (!spinBox)
        return;
    // All three numbers are read before the box is touched, because the setters below round and
    // clamp what it holds. A range of 1 to 100000 with value 1500 becomes 0.001 to 100 with value
    // 1.5. Call it once per box, as each call divides by 1000 again.
    const double minimum = spinBox->minimum() / 1000.0;
    const double maximum = spinBox->maximum() / 1000.0;
    // The value moves with the unit, so a new length field still starts at the bottom.
    const double value = spinBox->value() / 1000.0;
    const QSignalBlocker blocker(spinBox);
    // Decimals come before the range: with two decimals a minimum of 0.001 would be rounded to 0.
    spinBox->setDecimals(3);
    spinBox->setRange(minimum, maximum);
    spinBox->setValue(value);
    spinBox->setSingleStep(0.01);
    spinBox->setSuffix(QStringLiteral("m"));
}

QWidget *createSpinFieldRow(QWidget *parent, const QString &title, const QList<SpinField> &fields,
                            int titleWidth)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *titleLabel = new QLabel(title, row);
    // The width is the least the column takes; a longer title, or any title in a larger UI
    // font, widens its label instead of being clipped.
    titleLabel->setMinimumWidth(titleWidth);
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(titleLabel);
    for (const SpinField &field : fields) {
        auto *caption = new QLabel(field.caption, row);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setMinimumWidth(8);
        layout->addWidget(caption, 0);
        // A field without a box leaves just its caption in the row, which allows plain text
        // between the boxes.
        if (!field.spinBox)
            continue;
        clearSpinBoxSuffix(field.spinBox);
        styleCompactSpinBox(field.spinBox, 78, 98);
        // Adding the box to the layout makes the row its parent, so it is deleted with the row.
        // Stretch 1 shares the spare width among the boxes while the captions keep theirs.
        layout->addWidget(field.spinBox, 1);
    }
    return row;
}

QWidget *SpinFieldGridBuilder::addSpinFieldGridRow(int row, const QString &title,
                                                   const QList<SpinField> &fields) const
{
    QWidget *rowWidget = createSpinFieldRow(parent, title, fields, 92);
    // The row spans both columns. Without a grid the row is still created under parent, and
    // placing it is left to the caller.
    if (grid)
        grid->addWidget(rowWidget, row, 0, 1, 2);
    return rowWidget;
}

QGroupBox *createSpinFieldGroup(QWidget *parent, const QString &title, const QList<SpinField> &fields)
{
    QGroupBox *group = createObjectPanelGroupBox(title, createVBoxLayout(4), parent);
    for (const SpinField &field : fields) {
        auto *line = new QWidget(group);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto *caption = new QLabel(field.caption, line);
        caption->setMinimumWidth(56);
        layout->addWidget(caption, 0);
        if (field.spinBox) {
            clearSpinBoxSuffix(field.spinBox);
            styleCompactSpinBox(field.spinBox, 96, 132);
            layout->addWidget(field.spinBox, 1);
        }
        // Relies on createObjectPanelGroupBox having installed the layout it was given.
        group->layout()->addWidget(line);
    }
    return group;
}

QIcon createObjectIcon(int iconNumber)
{
    QPixmap pixmap(24, 24);
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(iconPen(iconColor(iconNumber), 1.8));
        painter.setBrush(Qt::NoBrush);
        paintObjectIcon(painter, iconNumber);
    }
    return QIcon(pixmap);
}

void setObjectButtonIcon(QAbstractButton *button, int iconNumber)
{
    if (!button)
        return;
    button->setIcon(createObjectIcon(iconNumber));
    button->setIconSize(QSize(20, 20));
    // Keeps the icon to the left of the text even in a right-to-left interface.
    button->setLayoutDirection(Qt::LeftToRight);
}

std::function<void()> setWidgetsEnabledByCheckBox(QCheckBox *checkBox, QWidget *first, QWidget *second)
{
    // Nothing is connected here: the caller runs the returned function for the first state and
    // after each toggle. The QPointers let it outlive the widgets; once the check box is gone,
    // both widgets are disabled.
    return [box = QPointer<QCheckBox>(checkBox), a = QPointer<QWidget>(first), b = QPointer<QWidget>(second)] {
        const bool on = box && box->isChecked();
        if (a)
            a->setEnabled(on);
        if (b)
            b->setEnabled(on);
    };
}

void flashAdjustedField(QWidget *field)
{
    if (!field)
        return;
    // findChild looks only below the field, so a bare QLineEdit passed as field gets no flash.
    auto *edit = field->findChild<QLineEdit *>();
    if (!edit)
        return;
    auto *overlay = new QWidget(edit);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setAttribute(Qt::WA_StyledBackground);
    overlay->setGeometry(edit->rect());
    overlay->setStyleSheet(QStringLiteral("background-color: rgba(255, 48, 48, 180); border: none;"));
    overlay->raise();
    overlay->show();
    // The timer belongs to the overlay and the overlay to the editor, so deleting the field early
    // takes both along. A second call after 600 ms keeps the field red until 1600 ms.
    auto *timer = new QTimer(overlay);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, overlay, &QObject::deleteLater);
    timer->start(1000);
}

bool textInputHasFocus(QWidget *tabPage)
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit *>(w)) {
            // Looks for a spin box around the line edit. Reaching the page or running out of
            // parents means there is none; finding one ends only this inner loop, and the outer
            // walk goes on upwards.
            for (QWidget *up = w->parentWidget();; up = up->parentWidget()) {
                if (!up || up == tabPage)
                    return true;
                if (qobject_cast<QAbstractSpinBox *>(up))
                    break;
            }
        }
        if (w->inherits("QPlainTextEdit") || w->inherits("QTextEdit"))
            return true;
        if (w == tabPage)
            break;
    }
    return false;
}

double wrapDegreesForDisplay(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // Rounding comes before the reduction: 360.004 is shown as 360, whereas reducing first would
    // leave 0.004 and show 0.00.
    const double shown = std::round(degrees * 100.0) / 100.0;
    if (shown == 0.0)
        return 0.0; // never "-0.00"
    if (std::abs(shown) <= 360.0)
        return shown;
    const double reduced = std::fmod(shown, 360.0);
    // 725.5 gives 5.5 and -450 gives -90. Whole turns leave a remainder of zero and take the sign
    // of the input, so -720 gives -360.
    return reduced == 0.0 ? std::copysign(360.0, shown) : reduced;
}

double shownRotationDegrees(float radians)
{
    // Single precision, as the scene keeps its angles.
    return wrapDegreesForDisplay(double(radians * 57.29578f));
}

namespace {

// A count rather than a flag, so that nested scopes work: the protection of edited fields returns
// only when the last active scope ends.
int restoredStateScopes = 0;

} // namespace

RestoredStateShown::RestoredStateShown(bool active)
    : active(active)
{
    if (active)
        ++restoredStateScopes;
}

RestoredStateShown::~RestoredStateShown()
{
    if (active)
        --restoredStateScopes;
}

void setSpinBoxValueQuietly(QDoubleSpinBox *box, double value)
{
    if (!box)
        return;
    auto *edit = box->findChild<QLineEdit *>();
    // An edited field may have lost focus and still hold text that was not committed, hence the
    // test of the modified flag as well as of the focus.
    if (restoredStateScopes == 0 && (box->hasFocus() || (edit && (edit->isModified() || edit->hasFocus()))))
        return;
    // A box that shows this value already is left alone: setValue repaints its box even
    // when nothing changes, and a drag refreshes the whole panel at every step.
    const double shown = std::clamp(QString::number(value, 'f', box->decimals()).toDouble(), box->minimum(),
                                    box->maximum());
    if (edit && shown == box->value()) {
        const bool special = shown == box->minimum() && !box->specialValueText().isEmpty();
        const QString text = special ? box->specialValueText() : box->prefix() + box->textFromValue(shown) + box->suffix();
        // An equal value is not enough, since the editor may show uncommitted text while value()
        // still returns the old number. Only matching text permits the early return.
        if (edit->displayText() == text) {
            edit->setModified(false);
            return;
        }
    }
    const QSignalBlocker blocker(box);
    box->setValue(value);
    // Clears the mark left by typing; otherwise the next refresh would take the field as still
    // being edited and skip it.
    if (edit)
        edit->setModified(false);
}
