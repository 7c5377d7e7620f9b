#pragma once

#include <QList>
#include <QPair>
#include <QProxyStyle>
#include <QSpinBox>
#include <QString>

#include <functional>

class QDoubleSpinBox;
class QLineEdit;

// The integer spin box of the guide panel: holding an arrow steps once per
// press instead of auto-repeating, and an optional handler may take the steps.
class GuideSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit GuideSpinBox(QWidget *parent = nullptr);
    ~GuideSpinBox() override;

    // Returns true when it took the steps; false falls back to the normal step.
    void setStepHandler(std::function<bool(int)> handler);
    void stepBy(int steps) override;

    QLineEdit *editor() const { return lineEdit(); }
    // Rewrites the editor from the value, dropping text typed but not committed.
    void refreshEditorText();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<bool(int)> stepHandler;
    bool pressed = false;
    bool steppedDuringPress = false;
};

// Spin-box style with the arrows as small triangles stacked at the right edge,
// and a hit test that gives the arrows a wider strip than they are drawn in.
class VerticalSpinButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    VerticalSpinButtonStyle();
    ~VerticalSpinButtonStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    // Fusion paints its own spin arrows instead of asking drawPrimitive, so the
    // spin box is drawn without them and the arrows are added here.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &point,
                                     const QWidget *widget = nullptr) const override;
};

// Parentless spin boxes with the panel's look and a VerticalSpinButtonStyle.
GuideSpinBox *makeGuideSpinBox(int minimum, int maximum, int value);
QDoubleSpinBox *makeDoubleSpinBox(double minimum, double maximum, double value, double singleStep,
                                  int decimals);

// The field with a "?" button that opens the help text.
QWidget *makeHelpRow(QWidget *parent, QWidget *field, const QString &title, const QString &helpText);
// The non-null widgets side by side, then a stretch.
QWidget *makeWidgetRow(const QList<QWidget *> &widgets);
// Each field after its label (no label for empty text), all stretching alike.
QWidget *makeLabeledFieldRow(const QList<QPair<QString, QWidget *>> &fields, int minimumFieldWidth);

// Stores the handler when the box is a GuideSpinBox; nothing otherwise.
void setSpinBoxStepHandler(QSpinBox *spinBox, std::function<bool(int)> handler);

// Marks a value the program changed by itself: the editor turns red for 1000 ms,
// restarted by a further flash.
void flashSpinBox(QObject *spinBox);

// True while the focus is in a line edit (not a spin box's editor) inside scope,
// so single-key shortcuts leave the keys to it.
bool isTextFieldFocused(QWidget *scope);
