#include "online/UpdateStyle.h"

#include <QMessageBox>
#include <QPalette>
#include <QWidget>

void applyUpdateDialogStyle(QWidget *widget)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, QColor(31, 31, 31)},         {QPalette::WindowText, QColor(245, 245, 245)},
        {QPalette::Base, QColor(43, 43, 43)},           {QPalette::AlternateBase, QColor(55, 55, 55)},
        {QPalette::Text, QColor(245, 245, 245)},        {QPalette::Button, QColor(58, 58, 58)},
        {QPalette::ButtonText, QColor(245, 245, 245)},  {QPalette::Highlight, QColor(0, 170, 76)},
        {QPalette::HighlightedText, QColor(255, 255, 255)}, {QPalette::ToolTipBase, QColor(43, 43, 43)},
        {QPalette::ToolTipText, QColor(245, 245, 245)},
    };
    for (const auto &entry : roles)
        palette.setColor(QPalette::All, entry.role, entry.color);
    // As in the application's dark palette: a disabled control must not read as enabled.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(150, 150, 150));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(47, 47, 47));
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
    widget->setStyleSheet(QStringLiteral(
        "QDialog, QMessageBox, QProgressDialog, QWidget {  background-color: #1f1f1f;  color: #f5f5f5;}"
        "QLabel {  background: transparent;  color: #f5f5f5;}"
        "QPushButton {  background-color: #3a3a3a;  border: 1px solid #6a6a6a;  border-radius: 4px;  color: #f5f5f5;"
        "  min-height: 24px;  padding: 4px 12px;}"
        "QPushButton:hover {  border-color: #8a8a8a;}"
        "QPushButton:pressed {  background-color: #2d2d2d;}"
        "QPushButton:default {  border-color: #00aa4c;}"
        "QPushButton:disabled {  background-color: #2f2f2f;  border-color: #464646;  color: #969696;}"
        "QLineEdit {  background-color: #2b2b2b;  border: 1px solid #555555;  border-radius: 3px;  color: #f5f5f5;"
        "  min-height: 22px;  padding: 3px 6px;}"
        "QLineEdit:read-only {  color: #dcdcdc;}"
        "QCheckBox {  background: transparent;  color: #f5f5f5;}"
        "QTextEdit, QPlainTextEdit {  background-color: #2b2b2b;  border: 1px solid #555555;  color: #f5f5f5;"
        "  selection-background-color: #00aa4c;}"
        "QProgressBar {  background-color: #2b2b2b;  border: 1px solid #555555;  border-radius: 3px;  color: #f5f5f5;"
        "  min-height: 18px;  text-align: center;}"
        "QProgressBar::chunk {  background-color: #00aa4c;  border-radius: 2px;}"));
}

void showUpdateWarning(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Update"), text, QMessageBox::Ok, parent);
    applyUpdateDialogStyle(&box);
    box.exec();
}
