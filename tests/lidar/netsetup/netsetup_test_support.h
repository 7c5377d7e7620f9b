#pragma once
// Answers the message boxes of the network-settings dialogs as a user would, recording
// each box's title and text, finds the dialogs' widgets by their labels, and types into them.
#include "guidetab/CheckedSpinBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>

class BoxAnswerer {
public:
    // Boxes get `answer`, or the button given for their title.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok, std::map<QString, QMessageBox::StandardButton> byTitle = {})
        : m_answer(answer), m_byTitle(std::move(byTitle))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    struct Box {
        QString title;
        QString text;
    };
    QList<Box> boxes;
    QStringList titles() const
    {
        QStringList out;
        for (const Box &b : boxes)
            out << b.title;
        return out;
    }

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            boxes.append({box->windowTitle(), box->text()});
            const auto it = m_byTitle.find(box->windowTitle());
            const QMessageBox::StandardButton answer = it == m_byTitle.end() ? m_answer : it->second;
            QAbstractButton *button = box->button(answer);
            if (!button)
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Cancel);
            if (button)
                button->click();
            return;
        }
    }

    QMessageBox::StandardButton m_answer;
    std::map<QString, QMessageBox::StandardButton> m_byTitle;
    QTimer m_timer;
};

template <typename W>
W *widgetByText(QWidget *parent, const QString &text)
{
    for (W *w : parent->findChildren<W *>())
        if (w->text() == text)
            return w;
    return nullptr;
}

// The field of a form row, found through the row's label.
template <typename W>
W *fieldOfRow(QWidget *parent, const QString &label)
{
    for (QLabel *l : parent->findChildren<QLabel *>())
        if (l->text() == label && l->buddy())
            return qobject_cast<W *>(l->buddy());
    return nullptr;
}

// A dialog made the active window by hand: there is no window manager under Xvfb.
inline bool showActive(QWidget *dialog)
{
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return false;
    QApplication::setActiveWindow(dialog);
    return QTest::qWaitFor([dialog] { return dialog->isActiveWindow(); });
}

// The text of a line edit or of a spin box's editor.
inline QLineEdit *editorOf(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit;
    return field->findChild<QLineEdit *>();
}

// As a user does it: into the field, its text replaced by the typed one, then Return.
inline void typeThenEnter(QWidget *field, const QString &typed)
{
    field->setFocus(Qt::MouseFocusReason);
    editorOf(field)->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

// Typed into a field of the dialog and Enter pressed: true when the dialog starts nothing on
// it, then or in the next moments, and stays open.
template <typename Dialog>
bool enterStartsNothing(Dialog &dialog, QWidget *field, const QString &typed)
{
    typeThenEnter(field, typed);
    if (dialog.busy())
        return false;
    QTest::qWait(300);
    return !dialog.busy() && dialog.isVisible();
}

// The field is painted in the colour of a refused entry.
inline bool showsRefused(QWidget *field)
{
    QLineEdit *editor = editorOf(field);
    editor->repaint();
    return editor->palette().color(QPalette::Text) == CheckedSpinBox::refusedTextColour();
}
