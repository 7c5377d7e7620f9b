// The application-wide event filter: Paste of a copied tab from anywhere in the program,
// and project files dropped anywhere in the window, before the page under the cursor.
#include "app/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>

namespace {

bool clipboardHoldsTab()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mime && mime->hasFormat(QStringLiteral("application/x-tarvolentguide-tab-v1"));
}

} // namespace

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override turns Paste into a plain key press, which the rule below
        // sees, instead of the focused widget's own Paste shortcut.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste) && clipboardHoldsTab())
            key->accept();
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && key->matches(QKeySequence::Paste) && pasteTabFromClipboard()) {
            key->accept();
            return true;
        }
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        // Same window only: a dialog of its own keeps its drops.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == this || isAncestorOf(widget))
            && handleProjectDrop(static_cast<QDropEvent *>(event), type == QEvent::Drop))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
