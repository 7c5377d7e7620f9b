#pragma once
// Shared by the web share tests: a driver that answers the dialogs a share run opens (the
// PIN dialog, message boxes, the progress dialog, the manager) from the event loop, the
// Qt message log of the test, and a page in the viewer's form.
#include "online/SharePinDialog.h"
#include "tests/message_log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Polls the active modal widget every 10 ms. The PIN dialog gets `pin` typed into its
// boxes and Next (or Cancel when pinCancels); message boxes are recorded and closed by
// their escape button unless `answerBox` clicks one; the progress dialog and any other
// modal widget go to their callbacks.
class DialogDriver : public QObject {
public:
    DialogDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QString pin;
    bool pinCancels = false;
    int pinDialogs = 0;
    QList<SeenBox> boxes;
    // Returns the button to click, or null for the escape button.
    std::function<QAbstractButton *(QMessageBox *)> answerBox;
    std::function<void(QProgressDialog *)> onProgress;
    std::function<void(QWidget *)> onOtherModal;

    static QString labelText(QProgressDialog *dialog)
    {
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *pinDialog = dynamic_cast<SharePinDialog *>(modal)) {
            ++pinDialogs;
            if (pinCancels) {
                pinDialog->reject();
                return;
            }
            for (int i = 0; i < 4; ++i)
                pinDialog->digitBox(i + 1)->setText(pin.mid(i, 1));
            pinDialog->acceptIfComplete();
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            QAbstractButton *button = answerBox ? answerBox(box) : nullptr;
            if (!button)
                button = box->escapeButton();
            // A box without an explicit escape: its No or Cancel, else its only button.
            for (QAbstractButton *candidate : box->buttons()) {
                const QMessageBox::ButtonRole role = box->buttonRole(candidate);
                if (!button && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole))
                    button = candidate;
            }
            if (!button)
                button = box->buttons().value(0);
            button->click();
            return;
        }
        if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
            if (onProgress)
                onProgress(progress);
            return;
        }
        if (onOtherModal)
            onOtherModal(modal);
    }
    QTimer m_timer;
};

// A page whose scene element holds `json`, as the viewer export writes it.
inline QByteArray viewerPage(const QByteArray &json)
{
    return QByteArrayLiteral("<!doctype html><html><head><script>var a = 1;</script></head><body>"
                             "<script id=\"scene-data\" type=\"application/json\">")
           + json + QByteArrayLiteral("</script><script>start();</script></body></html>");
}
