/*
 * Builds the widgets and message boxes that the network dialogs have in common, as free functions
 * without state of their own. Created widgets get the passed dialog or widget as parent, which
 * then deletes them. Builders that take a layout append to its end, so the order of calls is the
 * order on screen, and fitWidth() belongs after them because it measures the finished layout.
 */
#include "lidar/netsetup/NetworkDialogFrame.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace NetworkDialogFrame {

QLabel *statusLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("status"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *descriptionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

void warnInvalid(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::warning(parent, title, message, QMessageBox::Ok);
}

bool confirmWrite(QWidget *parent, const QString &title, const QString &text)
{
    // Escape or closing the box counts as Cancel, so only an explicit click on Save confirms.
    return QMessageBox::warning(parent, title, text, QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Save;
}

QList<QPushButton *> buttonRow(QDialog *dialog, QBoxLayout *layout, const QStringList &actions)
{
    auto *row = new QHBoxLayout;
    QList<QPushButton *> buttons;
    for (const QString &text : actions) {
        buttons << new QPushButton(text, dialog);
        row->addWidget(buttons.back());
    }
    row->addStretch(1);
    buttons << new QPushButton(QDialog::tr("Close"), dialog);
    row->addWidget(buttons.back());
    layout->addLayout(row);
    // No button is the dialog's default: Enter commits the field it is typed in, and only a
    // click talks to the device (Enter in a port box once ran the first button, a read).
    for (QPushButton *button : std::as_const(buttons)) {
        // Push buttons inside a QDialog are auto-default unless told otherwise, so clearing the
        // default flag alone would not be enough.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // reject() is virtual, so a dialog that overrides it can refuse this button, for instance
    // while a task runs.
    QObject::connect(buttons.back(), &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

QCheckBox *restartBox(QDialog *dialog, QBoxLayout *layout)
{
    auto *box = new QCheckBox(QDialog::tr("Restart sensor after saving"), dialog);
    box->setChecked(true);
    layout->addWidget(box);
    return box;
}

void setEnabled(std::initializer_list<QWidget *> widgets, bool enabled)
{
    for (QWidget *w : widgets)
        w->setEnabled(enabled);
}

void fitWidth(QDialog *dialog, int width)
{
    // Sets the current size only; the user can still resize the dialog.
    dialog->resize(width, dialog->layout() ? dialog->layout()->sizeHint().height() : dialog->sizeHint().height());
}

QString macText(const QByteArray &mac)
{
    QStringList pairs;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. Bytes 00 1B C8
    // give "00:1B:C8".
    for (char byte : mac)
        pairs << QStringLiteral("%1").arg(std::uint8_t(byte), 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(':'));
}

}  // namespace NetworkDialogFrame
