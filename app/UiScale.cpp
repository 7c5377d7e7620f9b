// The UI scale: the application font and every widget's size limits, margins and spacing
// follow one factor, computed from the unscaled values each widget and layout keeps in
// its own properties. GPU viewports keep their size and the unscaled font.
#include "app/MainWindow.h"
#include "app/RotatingLogoWidget.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/LayerListWidget.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinUiScale = 0.7;
constexpr double kMaxUiScale = 1.8;
constexpr int kNoSizeLimit = QWIDGETSIZE_MAX;
constexpr int kScaleStatusMs = 2500;

const char *const kBaseMinimumSize = "tarvolentBaseMinimumSize";
const char *const kBaseMaximumSize = "tarvolentBaseMaximumSize";
const char *const kBaseLayoutMargins = "tarvolentBaseLayoutMargins";
const char *const kBaseLayoutSpacing = "tarvolentBaseLayoutSpacing";

int roundHalfAway(double value)
{
    return int(std::lround(value));
}

int scaledLimit(int value, double scale)
{
    return value >= kNoSizeLimit ? kNoSizeLimit : scaledUiLength(value, scale);
}

// A nested layout without a spacing of its own reports its parent's, so the whole tree
// is read before any of it changes; otherwise a child would keep its parent's scaled
// spacing as its unscaled one.
void rememberLayoutBases(QLayout *layout)
{
    if (!layout->property(kBaseLayoutMargins).isValid()) {
        const QMargins m = layout->contentsMargins();
        layout->setProperty(kBaseLayoutMargins, QVariantList{m.left(), m.top(), m.right(), m.bottom()});
    }
    if (!layout->property(kBaseLayoutSpacing).isValid())
        layout->setProperty(kBaseLayoutSpacing, layout->spacing());
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayoutItem *item = layout->itemAt(i); item && item->layout())
            rememberLayoutBases(item->layout());
    }
}

bool isViewport(const QWidget *widget)
{
    // Scene widgets of the 3D views carry the property as well. The start page's logo draws
    // the same at every scale, so it keeps its size too: grown to 918 px at 180 % it only
    // pushed the page's title and the window's foot off the screen.
    return widget->property("tarvolentViewport").toBool() || dynamic_cast<const D3D11PreviewWidget *>(widget)
           || dynamic_cast<const D3DRotatingLogoWidget *>(widget);
}

} // namespace

int scaledUiLength(int value, double scale)
{
    if (value <= 0)
        return value;
    return std::max(1, int(std::lround(value * scale)));
}

double normalizedUiScale(double scale)
{
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(std::round(scale * 100.0) / 100.0, kMinUiScale, kMaxUiScale);
}

void MainWindow::setUiScale(double scale, bool save, bool showStatus)
{
    uiScale = normalizedUiScale(scale);
    const QSize sizeBefore = size();
    const QSize minimumBefore = minimumSize();

    QFont font = baseUiFont;
    if (font.pointSizeF() > 0.0)
        font.setPointSizeF(std::max(1.0, baseUiFont.pointSizeF() * uiScale));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, roundHalfAway(baseUiFont.pixelSize() * uiScale)));
    QApplication::setFont(font);

    if (startupApiLabel)
        startupApiLabel->setFont(statusBar()->font());

    applyUiScaleToWidget(this);
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        if (widget != this && widget->isVisible())
            applyUiScaleToWidget(widget);
    }
    updateMainTabsStyleSheet();
    keepWindowInAvailableArea(sizeBefore, minimumBefore);

    if (save)
        QSettings().setValue(QStringLiteral("ui/scale"), uiScale);
    if (showStatus)
        statusBar()->showMessage(tr("UI scale: %1% (viewport unchanged)").arg(roundHalfAway(uiScale * 100.0)),
                                 kScaleStatusMs);
}

void MainWindow::keepWindowInAvailableArea(const QSize &sizeBefore, const QSize &minimumBefore)
{
    // Screenshot runs keep the size they were given.
    if (captureWindowMaximumSize.isValid())
        return;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));

    // The pages' scaled minimums add up to more than the screen holds at a large scale (the
    // start page's logo alone is 918 px high at 180 %): the window's own minimum then stops
    // at the screen, and the pages make do with the room there is.
    if (QLayout *frameLayout = layout()) {
        frameLayout->activate();
        const QSize needed = frameLayout->totalMinimumSize();
        if (needed.width() > room.width() || needed.height() > room.height())
            setMinimumSize(needed.boundedTo(room));
    }
    if (!isVisible() || isMaximized() || isFullScreen())
        return;

    // A size that neither the last change left nor the minimum since (pages polished after
    // the change move it by a few pixels) explains is the user's own.
    if (!sizeBeforeUiScaleGrowth.isValid()
        || (sizeBefore != sizeLeftByUiScale
            && sizeBefore != sizeBeforeUiScaleGrowth.expandedTo(minimumBefore).boundedTo(room)))
        sizeBeforeUiScaleGrowth = sizeBefore;
    const QSize wanted = sizeBeforeUiScaleGrowth.expandedTo(minimumSize()).boundedTo(room);
    if (wanted != size())
        resize(wanted);
    sizeLeftByUiScale = size();

    QRect outer(pos(), size().grownBy(frame)); // pos() is the frame's corner
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    if (outer.topLeft() != pos())
        move(outer.topLeft());
}

void MainWindow::applyUiScaleToWidget(QWidget *widget)
{
    if (!widget)
        return;
    if (isViewport(widget)) {
        widget->setFont(baseUiFont);
        return;
    }

    if (auto *list = qobject_cast<QListWidget *>(widget);
        list && list->property("tarvolentListVisibleRowCount").isValid()) {
        fitLayerListHeight(list, list->property("tarvolentListVisibleRowCount").toInt(),
                           list->property("tarvolentListMinVisibleRows").toInt(),
                           list->property("tarvolentListMaxVisibleRows").toInt());
        list->update();
        return;
    }

    if (!widget->property(kBaseMinimumSize).isValid())
        widget->setProperty(kBaseMinimumSize, widget->minimumSize());
    if (!widget->property(kBaseMaximumSize).isValid())
        widget->setProperty(kBaseMaximumSize, widget->maximumSize());
    const QSize baseMinimum = widget->property(kBaseMinimumSize).toSize();
    const QSize baseMaximum = widget->property(kBaseMaximumSize).toSize();
    widget->setMinimumSize(scaledUiLength(baseMinimum.width(), uiScale), scaledUiLength(baseMinimum.height(), uiScale));
    widget->setMaximumSize(scaledLimit(baseMaximum.width(), uiScale), scaledLimit(baseMaximum.height(), uiScale));
    // Screenshots are taken at screen pixels, so the capture bound does not scale.
    if (widget == this && captureWindowMaximumSize.isValid())
        widget->setMaximumSize(captureWindowMaximumSize);
    applyUiScaleToLayout(widget->layout());

    const QObjectList children = widget->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            applyUiScaleToWidget(static_cast<QWidget *>(child));
    }
    widget->updateGeometry();
    widget->update();
}

void MainWindow::applyUiScaleToLayout(QLayout *layout)
{
    if (!layout)
        return;
    rememberLayoutBases(layout);

    QMargins margins = layout->contentsMargins();
    const QVariantList stored = layout->property(kBaseLayoutMargins).toList();
    if (stored.size() == 4)
        margins = QMargins(stored[0].toInt(), stored[1].toInt(), stored[2].toInt(), stored[3].toInt());
    layout->setContentsMargins(scaledUiLength(margins.left(), uiScale), scaledUiLength(margins.top(), uiScale),
                               scaledUiLength(margins.right(), uiScale), scaledUiLength(margins.bottom(), uiScale));

    const int spacing = layout->property(kBaseLayoutSpacing).toInt();
    if (spacing == 0)
        layout->setSpacing(0);
    else if (spacing > 0)
        layout->setSpacing(scaledUiLength(spacing, uiScale));

    for (int i = 0; i < layout->count(); ++i) {
        if (QLayoutItem *item = layout->itemAt(i))
            applyUiScaleToLayout(item->layout());
    }
    layout->invalidate();
}

void MainWindow::updateMainTabsStyleSheet()
{
    if (!mainTabs || !mainTabs->tabBar())
        return;
    QTabBar *bar = mainTabs->tabBar();
    bar->setExpanding(false);
    bar->setFont(QApplication::font());

    const int h = QFontMetrics(bar->font()).height();
    const int minimumHeight = std::max(24, h + std::max(8, roundHalfAway(h * 0.55)));
    const int icon = std::clamp(roundHalfAway(h * 0.9), 12, 28);
    const auto scaled = [this](double base) { return std::max(1, int(std::lround(uiScale * base))); };

    const QString sheet =
        QStringLiteral("QTabWidget#mainContentTabs::pane {  border-top: 1px solid #2a2a2a;  background: #1f1f1f;}"
                       "QTabWidget#mainContentTabs QTabBar::tab {  background: #242424;  border: 1px solid #343434;"
                       "  border-top: 3px solid transparent;  border-bottom-color: #2a2a2a;  padding: %1px %2px;"
                       "  margin-right: %3px;}"
                       "QTabWidget#mainContentTabs QTabBar::tab:!selected {  background: #212121;"
                       "  border-color: #303030;}"
                       "QTabWidget#mainContentTabs QTabBar::tab:selected {  background: #3a4048;"
                       "  border-color: #61758a;  border-top: 3px solid #00d66b;  border-bottom-color: #3a4048;"
                       "  font-weight: 700;}"
                       "QTabWidget#mainContentTabs QTabBar::tab:hover {  background: #2a2a2a;}"
                       "QTabWidget#mainContentTabs QTabBar::tab:selected:hover {  background: #424a54;}"
                       "QTabWidget#mainContentTabs QTabBar::close-button {  width: %4px;  height: %4px;}")
            .arg(scaled(4))
            .arg(scaled(14))
            .arg(scaled(2))
            .arg(icon);
    // Setting a sheet re-polishes every widget of every tab; with many tabs open, doing that
    // for an unchanged sheet on each new tab made opening a project quadratic.
    if (mainTabs->styleSheet() != sheet)
        mainTabs->setStyleSheet(sheet);

    bar->setMinimumHeight(minimumHeight);
    bar->setIconSize(QSize(icon, icon));
    for (int i = 0; i < bar->count(); ++i) {
        for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget *button = bar->tabButton(i, side)) {
                button->setMinimumSize(icon, icon);
                button->setMaximumSize(icon, icon);
                button->resize(icon, icon);
                button->update();
            }
        }
    }
    bar->updateGeometry();
    bar->update();
}
