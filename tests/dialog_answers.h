// Answering the dialogs a command opens, from a timer that runs inside the dialog's own
// event loop. The tests run with Qt's own dialogs, not the desktop's.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

// Confirms `name` (a path, or several names in quotes) as typing it into the name field
// and pressing the accept button does. QFileDialog::selectFile is no substitute: it leaves
// the name field alone while the field has the keyboard focus, and whether the dialog has
// been activated by the time a test answers it depends on the load of the machine. The
// dialog then took the name it proposed, or stayed open with an empty field.
// A dialog without the name field is cancelled, so that no test waits on it.
inline bool chooseInFileDialog(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        dialog->reject();
        return false;
    }
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
}

// The shown top-level window of type T, or null. While a file dialog is up, any other
// window counts only when it is the modal one on top (a question of the dialog's own): the
// message box that a choice leads to comes after the dialog has closed, never beside it.
template <typename T>
T *shownWindow()
{
    QWidget *top = QApplication::activeModalWidget();
    T *found = nullptr;
    bool fileDialogUp = false;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        fileDialogUp = fileDialogUp || qobject_cast<QFileDialog *>(widget);
        if (auto *window = qobject_cast<T *>(widget); window && (!found || widget == top))
            found = window;
    }
    if constexpr (!std::is_same_v<T, QFileDialog>) {
        if (fileDialogUp && found != top)
            return nullptr;
    }
    return found;
}

// Polls every 20 ms from the event loop for the shown window of type T and hands it to
// `handle` once; gives up after the timeout.
template <typename T>
void whenShown(std::function<void(T *)> handle, int timeoutMs = 10000)
{
    // Owned by the application, so that a poll still waiting when the test ends goes with it.
    auto *poll = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, handle, timeoutMs] {
        T *found = shownWindow<T>();
        if (found || clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            if (found)
                handle(found);
        }
    });
    poll->start();
}

// Every message box shown while it lives: its title, text and text format, each
// answered with OK.
class MessageBoxRecorder {
public:
    struct Box {
        QString title;
        QString text;
        Qt::TextFormat format;
    };
    MessageBoxRecorder()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || answered.contains(box))
                    continue;
                answered.append(box);
                boxes.append({box->windowTitle(), box->text(), box->textFormat()});
                box->accept();
            }
        });
        timer.start();
    }
    QList<Box> boxes;

private:
    QTimer timer;
    QList<QPointer<QMessageBox>> answered;
};

// Every message box while it lives, each answered by its button `answer` when it has one
// (else accepted), with title and text recorded.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || answered.contains(box))
                    continue;
                answered.append(box);
                boxes.append({box->windowTitle(), box->text(), box->icon()});
                if (QAbstractButton *button = box->button(answer))
                    button->click();
                else
                    box->accept();
            }
        });
        timer.start();
    }
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    QList<Box> boxes;

private:
    QTimer timer;
    QList<QPointer<QMessageBox>> answered;
};
