// Operations the tutorial scenario runner drives the guide tab with: setting check boxes
// and typing into fields the way a user would, and eased zooms, pans and fits of the view.
// Every wait keeps the event loop running so that repaints and the recorder go on.
#include "guidetab/GuideTabScript.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Upper bounds for what a scenario may ask: steps per animation and the pause after each typed
// key.
constexpr int maximumScriptSteps = 240;
constexpr int maximumKeyDelayMs = 500;

// Lets scenarios spell a key freely: " Real_Width", "real-width" and "real width" all become
// "realwidth".
QString normalizedControlKey(const QString &key)
{
    QString normalized = key.trimmed().toLower();
    normalized.remove(QLatin1Char('_'));
    normalized.remove(QLatin1Char('-'));
    normalized.remove(QLatin1Char(' '));
    return normalized;
}

// A spin box keeps its editor as a child widget, so the search goes one level further when the
// control is not a line edit itself. A check box has none and gives null.
QLineEdit *lineEditOf(QWidget *control)
{
    if (!control)
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit;
    return control->findChild<QLineEdit *>();
}

// Maps a point of a control into target; through the screen when target is not one of its
// ancestors (mapTo only works up the parent chain).
QPoint mapPointTo(QWidget *target, QWidget *control, QPoint point)
{
    if (target == control)
        return point;
    if (target->isAncestorOf(control))
        return control->mapTo(target, point);
    return target->mapFromGlobal(control->mapToGlobal(point));
}

// The scripted animations: n eased steps over the duration.
struct EasedSteps {
    // count must stay declared before waitMs: members are initialized in this order, and waitMs
    // divides by the clamped count. With 500 steps over 2000 ms, count becomes 240 and waitMs 2000
    // / 240 = 8. A duration shorter than the step count still waits 1 ms per step.
    int count = 1;
    int waitMs = 1;
    EasedSteps(int steps, int durationMs)
        : count(std::clamp(steps, 1, maximumScriptSteps))
        , waitMs(std::max(durationMs / count, 1))
    {
    }
    // Smoothstep easing, slow at both ends. With 4 steps the values are 0.15625, 0.5, 0.84375 and
    // 1, so the last step lands exactly on the target. Steps count from 1; step 0 would give the
    // start.
    double eased(int step) const
    {
        const double t = double(step) / double(count);
        return t * t * (3.0 - 2.0 * t);
    }
};

void bringPreviewUpToDate(GuideTab &tab)
{
    // The guide-changed callback may touch the tab again; a second pass settles it.
    for (int pass = 0; pass < 2 && tab.previewDirty; ++pass)
        tab.updatePreview(false);
    if (tab.previewWidget)
        tab.previewWidget->renderNow();
}

// Used after a scripted edit: the controls are read at once, title included, while the redraw is
// only scheduled. The caller's following wait gives the event loop the chance to run it.
void requestPreviewUpdate(GuideTab &tab)
{
    tab.syncSettingsFromControls(true);
    tab.schedulePreviewUpdate(false, 0);
}

} // namespace

qint64 waitWithEvents(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Runs before the ms test so that even a zero wait delivers what is already queued.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    if (ms <= 0)
        return timer.elapsed();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
        const qint64 remaining = ms - timer.elapsed();
        // Sleeps in slices of at most 16 ms so that events are served between them: with 30 ms
        // left it sleeps 16, with 5 left it sleeps 5. When the events used up the time it still
        // yields for 1 ms, so the wait can overrun slightly.
        QThread::msleep(remaining >= 17 ? 16 : (remaining >= 1 ? static_cast<unsigned long>(remaining) : 1));
    }
    return timer.elapsed();
}

void sendKeyClick(QObject *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (!target)
        return;
    // The events can live on the stack because sendEvent returns only after the target has handled
    // them and does not take ownership.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, false, 1);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, false, 1);
    QCoreApplication::sendEvent(target, &release);
}

// Maps a scenario key to its control. The names listed here are compared with the normalized key,
// so a new one must be lower case without spaces, hyphens or underscores, or it can never match.
// An unknown key gives null.
QWidget *GuideTab::guideControlForKey(const QString &key) const
{
    const QString k = normalizedControlKey(key);
    auto is = [&k](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&k](const char *name) { return k == QLatin1String(name); });
    };
    if (is({"title", "explain"}))
        return titleEdit;
    if (is({"realwidth", "physicalwidth"}))
        return realWidthSpin;
    if (is({"realheight", "physicalheight"}))
        return realHeightSpin;
    if (is({"pixelwidth", "imagewidth"}))
        return pixelWidthSpin;
    if (is({"pixelheight", "imageheight"}))
        return pixelHeightSpin;
    if (is({"columns", "cols", "col"}))
        return colSpin;
    if (is({"rows", "row"}))
        return rowSpin;
    if (is({"projectorwidth", "outputwidth"}))
        return projectorWidthSpin;
    if (is({"projectorheight", "outputheight"}))
        return projectorHeightSpin;
    if (is({"verticalprojection", "projectorverticalprojection"}))
        return verticalProjectionCheck;
    if (is({"projectorcolumns", "projectorcols"}))
        return projectorCountXSpin;
    if (is({"projectorrows"}))
        return projectorCountYSpin;
    if (is({"throwdistance", "projectorthrowdistance"}))
        return throwDistanceSpin;
    if (is({"throwratio", "projectorthrowratio"}))
        return throwRatioSpin;
    if (is({"showprojectors", "displayprojectorinfo"}))
        return showProjectorsCheck;
    if (is({"autolayout", "projectorautolayout"}))
        return autoLayoutCheck;
    if (is({"projectorrealpixel", "calculateeffectiveresolution", "effectiveresolution"}))
        return realPixelCheck;
    return nullptr;
}

// The point is in target's coordinates. An unknown key or a null target gives QPoint(), which
// cannot be told from a real (0, 0).
QPoint GuideTab::guideControlPoint(QWidget *target, const QString &key) const
{
    QWidget *control = guideControlForKey(key);
    if (!control || !target)
        return QPoint();
    // A check box is clicked on its indicator, not on the middle of its text.
    const QPoint point = qobject_cast<QCheckBox *>(control) ? QPoint(10, control->height() / 2)
                                                            : control->rect().center();
    return mapPointTo(target, control, point);
}

// Aims at the text editor inside the control rather than at the control's centre, which for a spin
// box also takes in the arrow buttons.
QPoint GuideTab::guideFieldPoint(QWidget *target, const QString &key) const
{
    QLineEdit *edit = lineEditOf(guideControlForKey(key));
    if (!edit || !target)
        return QPoint();
    return mapPointTo(target, edit, edit->rect().center());
}

bool GuideTab::setGuideCheckbox(const QString &key, bool checked)
{
    auto *box = qobject_cast<QCheckBox *>(guideControlForKey(key));
    if (!box)
        return false;
    box->setFocus(Qt::OtherFocusReason);
    // click() toggles and emits the signals of a user's click, so it may run only when the state
    // differs; a second click would undo the wanted state.
    if (box->isChecked() != checked)
        box->click();
    requestPreviewUpdate(*this);
    waitWithEvents(80);
    box->clearFocus();
    return true;
}

bool GuideTab::typeGuideField(const QString &key, const QString &text, int keyDelayMs)
{
    QWidget *control = guideControlForKey(key);
    QLineEdit *edit = lineEditOf(control);
    if (!edit)
        return false;
    const int delay = std::clamp(keyDelayMs, 0, maximumKeyDelayMs);

    // The control is focused first and its inner editor last, so the editor ends up with the
    // focus. Selecting everything makes the first typed character replace the old text.
    control->setFocus(Qt::OtherFocusReason);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    waitWithEvents(delay);

    // With no characters to type, Backspace deletes the selection and leaves the field empty.
    if (text.isEmpty()) {
        sendKeyClick(edit, Qt::Key_Backspace, Qt::NoModifier, QString());
        waitWithEvents(delay);
    } else {
        // Key code 0 names no key; the line edit inserts the text the event carries. The loop goes
        // by UTF-16 units, so a character outside the basic plane arrives as two events.
        for (const QChar unit : text) {
            sendKeyClick(edit, 0, Qt::NoModifier, QString(unit));
            waitWithEvents(delay);
        }
    }
    // Commit the typed value before Return so that the settings see it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        spin->interpretText();
    sendKeyClick(edit, Qt::Key_Return, Qt::NoModifier, QString());
    edit->clearFocus();
    control->clearFocus();

    requestPreviewUpdate(*this);
    waitWithEvents(delay);
    return true;
}

// The preview is refreshed before fitting so that the fit works on the current guide. The wait is
// at least 1 ms.
bool GuideTab::frameGuideView(int waitMs)
{
    bringPreviewUpToDate(*this);
    fitViewport(false);
    waitWithEvents(std::max(waitMs, 1));
    return true;
}

bool GuideTab::wheelGuideView(int notches, int steps, int durationMs)
{
    // Without the zoom box there are no bounds to zoom within, and zero notches would change
    // nothing.
    if (notches == 0 || !zoomSpin)
        return false;
    bringPreviewUpToDate(*this);

    const double minimum = zoomSpin->minimum();
    // The floor of 1e-6 keeps the start positive, since the loop below divides by it.
    const double start = std::max(guideSettings.zoom > minimum ? guideSettings.zoom : minimum, 1e-6);
    // Each notch multiplies the zoom by 1.12: from 1.0, three notches give about 1.405 and minus
    // two about 0.797, never less than the box's minimum.
    const double target = std::max(std::pow(1.12, notches) * start, minimum);
    if (!std::isfinite(target))
        return false;
    // The box would cut a value above its maximum, so the limit is raised to twice the target, or
    // to the largest double when doubling overflows.
    if (target > zoomSpin->maximum()) {
        const double raised = 2.0 * target;
        zoomSpin->setMaximum(std::isfinite(raised) ? raised : std::numeric_limits<double>::max());
    }

    // Equal zoom ratios per unit of eased time: the zoom moves geometrically.
    const EasedSteps easing(steps, durationMs);
    for (int i = 1; i <= easing.count; ++i) {
        // From 1 to 4, the halfway step (eased 0.5) gives 4^0.5 = 2, not 2.5, so the zoom appears
        // to move at an even pace.
        const double zoom = start * std::pow(target / start, easing.eased(i));
        if (std::isfinite(zoom) && std::abs(zoom - guideSettings.zoom) > 1e-6) {
            guideSettings.zoom = zoom;
            applyViewport(false);
        }
        waitWithEvents(easing.waitMs);
    }
    // While this timer runs, syncSettingsFromControls leaves the zoom alone, so the box's older
    // value cannot overwrite the one just reached.
    if (zoomSettleTimer)
        zoomSettleTimer->start();
    return true;
}

bool GuideTab::dragGuideView(QPoint delta, int steps, int durationMs)
{
    if (delta.isNull())
        return false;
    bringPreviewUpToDate(*this);

    const EasedSteps easing(steps, durationMs);
    QPoint previous(0, 0);
    for (int i = 1; i <= easing.count; ++i) {
        // Each position is computed from the whole delta, so rounding errors do not add up. A
        // delta of 10 in 4 steps passes 2, 5 and 8 and ends on 10.
        const double e = easing.eased(i);
        // std::round takes halves away from zero.
        const QPoint moved(int(std::round(delta.x() * e)), int(std::round(delta.y() * e)));
        if (moved != previous) {
            // Only the difference to the previous step is added, so an offset change made by an
            // event handled during a wait is kept instead of overwritten.
            guideSettings.viewport_offset_x += moved.x() - previous.x();
            guideSettings.viewport_offset_y += moved.y() - previous.y();
            applyViewport(false);
            previous = moved;
        }
        waitWithEvents(easing.waitMs);
    }
    return true;
}
