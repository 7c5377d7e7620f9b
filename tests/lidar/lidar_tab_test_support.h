#pragma once
// What the lidar tab tests share: a tab shown in a window and a poller that answers the
// tab's modal dialogs as a user would.
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTab.h"
#include "tests/dialog_answers.h"
#include "tests/lidar/lidar_test_support.h"
#include "tests/lidar/osc_reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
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
    // When set, a dialog is answered only once this holds, as a user who takes a while.
    std::function<bool()> answerWhen;

private:
    void poll()
    {
        if (answerWhen && !answerWhen())
            return;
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

// A file named like a picture that holds none; its path.
inline QString writeNonPicture(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a picture");
    return path;
}

inline std::unique_ptr<LidarTab> shownTab()
{
    auto tab = std::make_unique<LidarTab>();
    tab->resize(1400, 900);
    tab->show();
    return tab;
}

// A person stands 1 m in front of the tab's one RPLIDAR, whose scans come as a connected
// worker's do, and the tab sends TUIO to the receiver; true once a bundle lists the person.
// Keep feeding while the person should stay.
class TrackedPerson {
public:
    TrackedPerson(LidarTab &tab, TuioReceiver &receiver) : m_receiver(receiver)
    {
        tab.addRplidarSensor(QJsonObject());
        tab.addTuioObject();
        tab.tuioHostEdit->setText(QStringLiteral("127.0.0.1"));
        tab.tuioPortSpin->setValue(receiver.port());
        tab.tuioSendCheck->setChecked(true);
        m_id = tab.sensors.back()->id;
        m_inbox = tab.scanView->processor->inbox();
        m_inbox->open(m_id, kSource);
    }
    void feed() { m_inbox->store(m_id, kSource, objectPoints(QPointF(0, 1)), QList<int>(5, 63)); }
    bool waitUntilListed()
    {
        return QTest::qWaitFor(
            [&] {
                feed();
                m_receiver.read(40);
                return !m_receiver.bundles.isEmpty() && !TuioReceiver::alive(m_receiver.bundles.last()).isEmpty()
                       && TuioReceiver::alive(m_receiver.bundles.last()) != QList<int>{-1};
            },
            8000);
    }

private:
    static constexpr quintptr kSource = 1;
    TuioReceiver &m_receiver;
    int m_id = -1;
    std::shared_ptr<LidarScanInbox> m_inbox;
};
