#pragma once
// Answers the message boxes of the network-settings dialogs as a user would, recording
// each box's title and text, and finds the dialogs' widgets by their labels.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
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
