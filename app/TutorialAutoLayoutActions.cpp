// Scenario actions on the guide tab's option panel: a PNG of the modal dialog that one of
// its buttons opens, a walk through such a dialog for a recording, and a PNG of one group of
// options. A click that opens a modal dialog returns only once the dialog has closed, so the
// dialog work is done by a single-shot timer armed before the click, which fires inside the
// dialog's own event loop.
#include "app/TutorialGuideActions.h"

#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "guidetab/GuideTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kShortEventPassMs = 50;
const QString kDefaultDialogText = QStringLiteral("Auto Layout");

// The first button of the guide tab with exactly that text, in widget-tree order.
QAbstractButton *guideTabButton(GuideTab *tab, const QString &text)
{
    const QList<QAbstractButton *> buttons = tab->findChildren<QAbstractButton *>();
    const auto found =
        std::find_if(buttons.begin(), buttons.end(), [&text](QAbstractButton *button) { return button->text() == text; });
    return found == buttons.end() ? nullptr : *found;
}

// Only a shown dialog: one left hidden with the same title must not stand in for the one the
// click opened, which would then wait for a user.
QDialog *openDialogTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// The timer of a dialog step lives no longer than its step: the step owns the timer's context
// object, and deleting it cancels a timer that has not fired. A click that opened no dialog
// returns at once and the step may end before its delay; the timer must not then act on the
// ended step's file, flags or on a dialog a later step opened.
std::unique_ptr<QObject> dialogStepContext(MainWindow *window)
{
    return std::make_unique<QObject>(window);
}

void captureOpenAutoLayoutDialog(const QString &dialogTitle, const QString &path,
                                 const std::shared_ptr<bool> &captured)
{
    QDialog *dialog = openDialogTitled(dialogTitle);
    if (!dialog)
        return;
    dialog->raise();
    dialog->activateWindow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kShortEventPassMs);
    QThread::msleep(80);
    const QPixmap shot = dialog->grab();
    *captured = !shot.isNull() && shot.save(path, "PNG");
    QTimer::singleShot(80, dialog, [dialog] { dialog->reject(); });
}

bool captureAutoLayoutDialog(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString buttonText = scenarioString(step, QStringLiteral("buttonText"), kDefaultDialogText);
    const QString file = scenarioString(step, QStringLiteral("file"));
    QAbstractButton *button = guideTabButton(run.guideTab, buttonText);
    if (!button || file.isEmpty())
        return false;

    const QString dialogTitle = scenarioString(step, QStringLiteral("dialogTitle"), kDefaultDialogText);
    const QString path = run.outputFilePath(file);
    const auto captured = std::make_shared<bool>(false);
    const std::unique_ptr<QObject> context = dialogStepContext(run.window);
    QTimer::singleShot(scenarioInt(step, QStringLiteral("delayMs"), 250), context.get(),
                       [dialogTitle, path, captured] { captureOpenAutoLayoutDialog(dialogTitle, path, captured); });
    button->click();

    if (!*captured)
        run.ok = false;
    return *captured;
}

void addOverlayRow(QVBoxLayout *layout, QWidget *parent, const QString &label, const QString &value)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new QLabel(label, parent));
    row->addStretch(1);
    auto *valueLabel = new QLabel(value, parent);
    valueLabel->setObjectName(QStringLiteral("tutorialOverlaySubtle"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(valueLabel);
    layout->addLayout(row);
}

// A summary of an auto-layout set-up drawn over the window, for the recording: the dialogs
// the button opens may show something else entirely. Its buttons only mark where the pointer goes.
struct AutoLayoutOverlay {
    QFrame *frame = nullptr;
    QPushButton *ok = nullptr;
};

AutoLayoutOverlay buildAutoLayoutOverlay(MainWindow *window, const QString &title, int width)
{
    AutoLayoutOverlay overlay;
    overlay.frame = new QFrame(window);
    QFrame *frame = overlay.frame;
    frame->setObjectName(QStringLiteral("tutorialAutoLayoutOverlay"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setStyleSheet(QStringLiteral("QFrame#tutorialAutoLayoutOverlay {"
                                        " background: #202020;"
                                        " border: 1px solid #555555;"
                                        " border-radius: 6px;"
                                        "}"
                                        "QLabel { color: #f4f4f4; font-weight: 600; }"
                                        "QLabel#tutorialOverlaySubtle { color: #b8c8c3; font-weight: 500; }"
                                        "QPushButton {"
                                        " background: #3a3a3a;"
                                        " color: #ffffff;"
                                        " border: 1px solid #666666;"
                                        " border-radius: 4px;"
                                        " padding: 5px 18px;"
                                        "}"
                                        "QPushButton#tutorialOverlayPrimary {"
                                        " background: #116b3b;"
                                        " border-color: #2bd471;"
                                        "}"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    auto *titleLabel = new QLabel(title, frame);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::Bold);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);

    addOverlayRow(layout, frame, QStringLiteral("Layout Basis"), QStringLiteral("Throw Ratio"));
    addOverlayRow(layout, frame, QStringLiteral("Overlap"), QStringLiteral("25 %"));
    addOverlayRow(layout, frame, QStringLiteral("Result"), QStringLiteral("Calculate Throw Distance"));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    overlay.ok = new QPushButton(QStringLiteral("OK"), frame);
    overlay.ok->setObjectName(QStringLiteral("tutorialOverlayPrimary"));
    buttons->addWidget(overlay.ok);
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel"), frame));
    layout->addLayout(buttons);

    const int overlayWidth = std::max(width, 320);
    frame->setFixedWidth(overlayWidth);
    const int height = frame->hasHeightForWidth() ? frame->heightForWidth(overlayWidth) : frame->sizeHint().height();
    frame->resize(overlayWidth, height);
    const QWidget *central = window->centralWidget();
    const QRect area = central ? central->geometry() : window->rect();
    frame->move(area.center() - QPoint(overlayWidth / 2, height / 2));
    return overlay;
}

// What the dialog timer of applyAutoLayoutDialog takes with it: copies of the step's keys.
struct ApplyDialogPlan {
    QString dialogTitle;
    bool showOverlay = true;
    int overlayWidth = 440;
    QJsonArray captions;
    int okMoveMs = 420;
};

void applyOpenAutoLayoutDialog(TutorialCaptureRun &run, const ApplyDialogPlan &plan, const std::shared_ptr<bool> &done)
{
    QPointer<QDialog> dialog = openDialogTitled(plan.dialogTitle);
    if (!dialog)
        return;
    dialog->raise();
    dialog->activateWindow();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kShortEventPassMs);

    AutoLayoutOverlay overlay;
    if (plan.showOverlay) {
        overlay = buildAutoLayoutOverlay(run.window, plan.dialogTitle, plan.overlayWidth);
        overlay.frame->raise();
        overlay.frame->show();
        QCoreApplication::processEvents(QEventLoop::AllEvents, kShortEventPassMs);
    }
    const QPointer<QFrame> frame = overlay.frame;
    const QPointer<QPushButton> overlayOk = overlay.ok;

    for (const QJsonValue &value : plan.captions) {
        const QJsonObject caption = value.toObject();
        const QString text = scenarioString(caption, QStringLiteral("text")).trimmed();
        const int durationMs = std::max(1, scenarioInt(caption, QStringLiteral("durationMs"), 1600));
        if (text.isEmpty() || !run.captionsTimed) {
            run.waitWithEvents(durationMs);
            continue;
        }
        const qint64 shownAt = run.runClock.elapsed();
        run.waitWithEvents(durationMs);
        run.appendCaptionEvent(shownAt, run.runClock.elapsed(), text);
    }
    // The captions kept the interface running: someone may have closed the dialog meanwhile.
    if (!dialog) {
        if (frame)
            frame->deleteLater();
        return;
    }

    QDialogButtonBox *box = dialog->findChild<QDialogButtonBox *>();
    QPushButton *dialogOk = box ? box->button(QDialogButtonBox::Ok) : nullptr;
    QPoint target;
    if (overlayOk) {
        target = run.pointerWidgetPoint(overlayOk);
    } else {
        const QWidget *aim = dialogOk ? static_cast<QWidget *>(dialogOk) : dialog.data();
        target = run.window->mapFromGlobal(aim->mapToGlobal(aim->rect().center()));
        if (run.pointer)
            target = run.pointer->clampToHost(target);
    }
    run.movePointerTo(target, plan.okMoveMs);
    pressTutorialPointer(run, target);

    if (frame) {
        frame->hide();
        frame->deleteLater();
        QCoreApplication::processEvents(QEventLoop::AllEvents, kShortEventPassMs);
    }
    if (!dialog)
        return;
    *done = true;
    if (box && (dialogOk = box->button(QDialogButtonBox::Ok)))
        dialogOk->click();
    else
        dialog->accept();
}

bool applyAutoLayoutDialog(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString buttonText = scenarioString(step, QStringLiteral("buttonText"), kDefaultDialogText);
    ApplyDialogPlan plan;
    plan.dialogTitle = scenarioString(step, QStringLiteral("dialogTitle"), kDefaultDialogText);
    QAbstractButton *button = guideTabButton(run.guideTab, buttonText);
    if (!button || !button->isEnabled())
        return false;
    plan.showOverlay = scenarioBool(step, QStringLiteral("showDialogOverlay"), true);
    plan.overlayWidth = scenarioInt(step, QStringLiteral("dialogOverlayWidth"), 440);
    plan.captions = step.value(QLatin1String("dialogCaptions")).toArray();
    plan.okMoveMs = scenarioInt(step, QStringLiteral("okMoveMs"), 420);
    const int delayMs = scenarioInt(step, QStringLiteral("delayMs"), 300);

    const QPoint point = run.pointerWidgetPoint(button);
    run.movePointerTo(point, scenarioInt(step, QStringLiteral("moveMs"), 360));
    pressTutorialPointer(run, point);

    const auto done = std::make_shared<bool>(false);
    const std::unique_ptr<QObject> context = dialogStepContext(run.window);
    TutorialCaptureRun *runState = &run;
    QTimer::singleShot(delayMs, context.get(), [runState, plan, done] { applyOpenAutoLayoutDialog(*runState, plan, done); });
    if (QPointer<QAbstractButton> guard = button)
        guard->click();

    if (!*done) {
        run.waitWithEvents(delayMs + 800);
        if (!*done)
            return false;
    }
    run.settleUi();
    return true;
}

// Puts a font changed for a capture back when the capture ends, however it ends.
class restoreGroupBoxFont {
public:
    restoreGroupBoxFont() = default;
    restoreGroupBoxFont(const restoreGroupBoxFont &) = delete;
    restoreGroupBoxFont &operator=(const restoreGroupBoxFont &) = delete;
    ~restoreGroupBoxFont()
    {
        if (!widget)
            return;
        // A widget that inherited its font inherits it again.
        widget->setFont(hadOwnFont ? previous : QFont());
        widget->updateGeometry();
    }
    void change(QWidget *target, const QFont &font)
    {
        widget = target;
        previous = target->font();
        hadOwnFont = target->testAttribute(Qt::WA_SetFont);
        target->setFont(font);
        target->updateGeometry();
    }

private:
    QPointer<QWidget> widget;
    QFont previous;
    bool hadOwnFont = false;
};

// The font grown or shrunk by delta points (pixels for a pixel-sized font), never below 1.
QFont fontChangedBy(QFont font, double delta)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() + delta));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() + int(std::lround(delta))));
    return font;
}

bool captureGuideOptionPanel(TutorialCaptureRun &run, const QJsonObject &step)
{
    if (!run.guideTab)
        return false;
    const QString file = scenarioString(step, QStringLiteral("file"));
    if (file.isEmpty())
        return false;

    QScrollArea *panel = run.guideTab->findChild<QScrollArea *>();
    QWidget *target = panel;
    const QString groupTitle = scenarioString(step, QStringLiteral("groupTitle")).trimmed();
    if (!groupTitle.isEmpty()) {
        const QList<QGroupBox *> groups = run.guideTab->findChildren<QGroupBox *>();
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&groupTitle](QGroupBox *box) { return box->title() == groupTitle; });
        if (group != groups.end()) {
            target = *group;
            if (panel)
                panel->ensureWidgetVisible(*group, 20, 20);
        }
    }
    const QPointer<QWidget> shotTarget = target;

    run.settleUi();
    const QString path = run.outputFilePath(file);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;

    restoreGroupBoxFont fontGuard;
    const double delta = scenarioDouble(step, QStringLiteral("fontPointDelta"), run.optionPanelFontPointDelta);
    if (shotTarget && std::abs(delta) > 0.001) {
        fontGuard.change(shotTarget, fontChangedBy(shotTarget->font(), delta));
        run.settleUi();
    }

    const QPixmap shot = shotTarget ? shotTarget->grab() : QPixmap();
    const bool saved = !shot.isNull() && shot.save(path, "PNG");
    if (!saved)
        run.ok = false;
    return saved;
}

} // namespace

QList<TutorialScenarioActionEntry> tutorialAutoLayoutScenarioActions()
{
    return {
        {"captureAutoLayoutDialog", captureAutoLayoutDialog},
        {"applyAutoLayoutDialog", applyAutoLayoutDialog},
        {"captureGuideOptionPanel", captureGuideOptionPanel},
    };
}
