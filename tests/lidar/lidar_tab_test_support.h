#pragma once
// What the lidar tab tests share: a tab shown in a window and a poller that answers the
// tab's modal dialogs as a user would.
#include "lidar/LidarTab.h"
#include "tests/dialog_answers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <memory>

// Answers file dialogs with the given files (or cancels without any) and message boxes
// with the given button, recording each message box's title and text.
class DialogAnswerer {
public:
    explicit DialogAnswerer(QStringList files = {}, QMessageBox::StandardButton answer = QMessageBox::Yes)
        : m_files(std::move(files)), m_answer(answer)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
        m_clock.start();
    }
    struct Message {
        QString title;
        QString text;
    };
    QList<Message> messages;
    int fileDialogs = 0;

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
                ++fileDialogs;
                if (m_files.isEmpty()) {
                    dialog->reject();
                } else {
                    QStringList quoted;
                    for (const QString &file : m_files)
                        quoted << QStringLiteral("\"%1\"").arg(file);
                    chooseInFileDialog(dialog, quoted.join(QLatin1Char(' ')));
                }
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                messages.append({box->windowTitle(), box->text()});
                QAbstractButton *button = box->button(m_answer);
                if (!button)
                    button = box->buttons().value(0);
                if (button)
                    button->click();
                return;
            }
        }
        if (m_clock.elapsed() > 8000) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    }

    QStringList m_files;
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// A picture file of the size in the folder; its path.
inline QString writePicture(const QString &folder, const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

inline std::unique_ptr<LidarTab> shownTab()
{
    auto tab = std::make_unique<LidarTab>();
    tab->resize(1400, 900);
    tab->show();
    return tab;
}
