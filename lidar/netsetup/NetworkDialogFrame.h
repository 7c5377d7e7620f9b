#pragma once
// Pieces every network-settings dialog shares: its status label, its boxes for invalid
// input and for confirming a write, and its final size.
#include <QString>

class QDialog;
class QLabel;
class QWidget;

namespace NetworkDialogFrame {

// Word-wrapped, selectable with the mouse, so a message can be copied.
QLabel *statusLabel(const QString &text, QWidget *parent);
QLabel *descriptionLabel(const QString &text, QWidget *parent);
void warnInvalid(QWidget *parent, const QString &title, const QString &message);
// Save and Cancel with Cancel the default: true only for Save.
bool confirmWrite(QWidget *parent, const QString &title, const QString &text);
// Fixed width, height from the layout's size hint.
void fitWidth(QDialog *dialog, int width);
// Six bytes as upper-case hexadecimal pairs joined by ":".
QString macText(const QByteArray &mac);

}  // namespace NetworkDialogFrame
