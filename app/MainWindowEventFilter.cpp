// The application-wide event filter: behaviours every widget of the program shares.
// Tab and Shift+Tab switch the main tabs, Paste of a copied tab works from anywhere, spin
// boxes commit typed text on a click elsewhere and select it on a double click, the wheel
// only changes a spin box or combo box the user is working with (otherwise it scrolls the
// panel under it), project files dropped anywhere in the window reach the drop handler, and
// a press on a row of a 3D View's multi-selection keeps the selection until the release,
// and a dialog is wide enough for its title.
#include "app/MainWindow.h"

#include "guidetab/CheckedSpinBox.h"
#include "guidetab/PanelBuilders.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

namespace {

bool clipboardHoldsTab()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime && mime->hasFormat(QStringLiteral("application/x-tarvolentguide-tab-v1"));
}

// The T that is the object itself or the nearest parent widget of it that is one. The
// walk crosses window borders, so a combo box's popup list leads back to its combo box.
template <typename T> T *widgetAncestor(QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    for (QWidget *widget = static_cast<QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

// Wheel events also reach objects that are not the widget under the cursor (the window
// before it hands the event on, a scroll bar the event is passed to), so those look at
// the widget under the cursor.
template <typename T> T *widgetForWheel(QObject *object, QEvent *event)
{
    if (T *found = widgetAncestor<T>(object))
        return found;
    if (event->type() != QEvent::Wheel)
        return nullptr;
    const QPoint global = static_cast<QWheelEvent *>(event)->globalPosition().toPoint();
    return widgetAncestor<T>(QApplication::widgetAt(global));
}

QAbstractSpinBox *spinBoxAncestor(QObject *object)
{
    return enclosingSpinBox(object);
}

QAbstractSpinBox *spinBoxForWheel(QObject *object, QEvent *event)
{
    return widgetForWheel<QAbstractSpinBox>(object, event);
}

QComboBox *comboBoxForWheel(QObject *object, QEvent *event)
{
    return widgetForWheel<QComboBox>(object, event);
}


// Looked up without QComboBox::view(), which would build the popup of a combo box that
// was never opened.
bool popupShown(const QComboBox *combo)
{
    const auto *view = combo->findChild<QAbstractItemView *>();
    return view && view->isVisible();
}

// +1 for Tab, -1 for Shift+Tab or Backtab, 0 for any other key.
int tabSwitchStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (key.key() == Qt::Key_Tab && modifiers == Qt::NoModifier)
        return 1;
    if (key.key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)
        return -1;
    if (key.key() == Qt::Key_Backtab && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier))
        return -1;
    return 0;
}

// The window itself or a widget inside it; a dialog or popup of its own keeps its Tab and
// its drops.
bool isInWindow(const MainWindow &window, const QObject *watched)
{
    if (!watched || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    return widget == &window || window.isAncestorOf(widget);
}

// The value typed into the focused spin box takes effect before the focus goes elsewhere.
void commitFocusedSpinBox(const QAbstractSpinBox *except = nullptr)
{
    if (QAbstractSpinBox *focused = spinBoxAncestor(QApplication::focusWidget()); focused && focused != except)
        commitTypedEntry(focused);
}

// Steps from the current tab, wrapping and skipping the start page. The last try is the
// current tab itself, so a single page takes the key as well; false when no page is left.
bool switchMainTab(MainWindow &window, const QObject *watched, int step)
{
    if (!window.mainTabs || !isInWindow(window, watched))
        return false;
    // The key never reaches the spin box, and a single page keeps the focus where it is.
    commitFocusedSpinBox();
    const int count = window.mainTabs->count();
    const int current = window.mainTabs->currentIndex();
    for (int tries = 1; tries <= count; ++tries) {
        const int index = ((current + tries * step) % count + count) % count;
        if (!window.isStartPageTab(index)) {
            // Left in the old page, the focus would go on to the new page's first field, and
            // the next keys would edit it unseen: it waits on the tab bar until the user goes
            // into the page. (A 3D View still gives its scene the keys.)
            if (index != current)
                window.mainTabs->tabBar()->setFocus(Qt::TabFocusReason);
            window.mainTabs->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// The scroll area under the cursor takes the turn; the spin box or combo box never sees it.
bool divertWheel(QObject *watched, QWheelEvent *wheel)
{
    wheel->setAccepted(forwardWheelToScrollArea(watched, wheel));
    return true;
}

bool filterWheel(QObject *watched, QWheelEvent *wheel)
{
    if (QAbstractSpinBox *spin = spinBoxForWheel(watched, wheel)) {
        if (spin->property(kSpinBoxWheelArmedProperty).toBool() && holdsFocus(spin))
            return false;
        return divertWheel(watched, wheel);
    }
    if (QComboBox *combo = comboBoxForWheel(watched, wheel)) {
        if (popupShown(combo))
            return false;
        return divertWheel(watched, wheel);
    }
    return false;
}

void filterMousePress(QObject *watched)
{
    // The press first reaches the window object, which is not where it lands; it is
    // judged when it reaches its widget, so a press into the focused spin box itself
    // does not commit half-typed text.
    if (!watched->isWidgetType())
        return;
    QAbstractSpinBox *target = spinBoxAncestor(watched);
    commitFocusedSpinBox(target);
    if (target) {
        target->setFocusPolicy(Qt::StrongFocus);
        target->setProperty(kSpinBoxWheelArmedProperty, true);
    }
}

bool filterDoubleClick(QObject *watched, QMouseEvent *mouse)
{
    if (mouse->button() != Qt::LeftButton)
        return false;
    QAbstractSpinBox *spin = spinBoxAncestor(watched);
    QLineEdit *edit = spin ? spin->findChild<QLineEdit *>() : nullptr;
    if (!edit)
        return false;
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    mouse->accept();
    return true;
}

// Message boxes size themselves for their text and leave 50 pixels for the rest of the title
// bar; the window manager then cuts a longer title ("Export ...mplete"). Every dialog is
// made as wide as its title in bold, with room for the title bar's icon and buttons.
void widenDialogForTitle(QObject *watched)
{
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || dialog->windowTitle().isEmpty())
        return;
    QFont font = dialog->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    int needed = metrics.horizontalAdvance(dialog->windowTitle()) + 9 * metrics.height();
    if (const QScreen *screen = dialog->screen())
        needed = std::min(needed, screen->availableGeometry().width() * 9 / 10);
    if (dialog->width() >= needed)
        return;
    // A message box fixes its size each time it lays itself out.
    if (dialog->minimumWidth() == dialog->maximumWidth())
        dialog->setFixedWidth(needed);
    else
        dialog->setMinimumWidth(needed);
}

} // namespace

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the process passes here: the type decides first.
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Accepting the override turns Paste into a plain key press, which the rule below
        // sees, instead of the focused widget's own Paste shortcut.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste) && clipboardHoldsTab())
            key->accept();
        // Kept from the spin box and left unaccepted, so the key goes to the tab's shortcut.
        if (spinBoxYieldsToThreeDViewKey(watched, key))
            return true;
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            break;
        if (const int step = tabSwitchStep(*key); step != 0 && switchMainTab(*this, watched, step)) {
            key->accept();
            return true;
        }
        if (key->matches(QKeySequence::Paste) && pasteTabFromClipboard()) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        filterMousePress(watched);
        filterObjectListPress(watched, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        filterObjectListMoveOrRelease(watched, static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonDblClick:
        if (filterDoubleClick(watched, static_cast<QMouseEvent *>(event)))
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (isInWindow(*this, watched)
            && handleProjectDrop(static_cast<QDropEvent *>(event), event->type() == QEvent::Drop))
            return true;
        break;
    case QEvent::Wheel:
        if (filterWheel(watched, static_cast<QWheelEvent *>(event)))
            return true;
        break;
    case QEvent::Resize:
        widenDialogForTitle(watched);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
