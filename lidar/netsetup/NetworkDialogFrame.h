#pragma once
// Pieces every network-settings dialog shares: its status label, its boxes for invalid
// input and for confirming a write, and its final size.
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace NetworkDialogFrame {

// Word-wrapped, selectable with the mouse, so a message can be copied.
QLabel *statusLabel(const QString &text, QWidget *parent);
QLabel *descriptionLabel(const QString &text, QWidget *parent);
void warnInvalid(QWidget *parent, const QString &title, const QString &message);
// Save and Cancel with Cancel the default: true only for Save.
bool confirmWrite(QWidget *parent, const QString &title, const QString &text);
// One row at the bottom: a button per action, a stretch, and "Close", which rejects the
// dialog. The buttons come back in that order, "Close" last; none of them takes Enter.
QList<QPushButton *> buttonRow(QDialog *dialog, QBoxLayout *layout, const QStringList &actions);
// "Restart sensor after saving", checked.
QCheckBox *restartBox(QDialog *dialog, QBoxLayout *layout);
void setEnabled(std::initializer_list<QWidget *> widgets, bool enabled);
// Fixed width, height from the layout's size hint.
void fitWidth(QDialog *dialog, int width);
// Six bytes as upper-case hexadecimal pairs joined by ":".
QString macText(const QByteArray &mac);

}  // namespace NetworkDialogFrame
