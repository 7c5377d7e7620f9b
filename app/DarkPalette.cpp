#include "app/DarkPalette.h"

#include <QApplication>

QPalette darkPalette()
{
    QPalette palette;
    const auto all = [&palette](QPalette::ColorRole role, int r, int g, int b) {
        palette.setBrush(QPalette::All, role, QBrush(QColor(r, g, b)));
    };
    const auto disabled = [&palette](QPalette::ColorRole role, int r, int g, int b) {
        palette.setBrush(QPalette::Disabled, role, QBrush(QColor(r, g, b)));
    };
    all(QPalette::Window, 31, 31, 31);
    all(QPalette::WindowText, 245, 245, 245);
    all(QPalette::Base, 43, 43, 43);
    all(QPalette::AlternateBase, 55, 55, 55);
    all(QPalette::Text, 245, 245, 245);
    all(QPalette::Button, 58, 58, 58);
    all(QPalette::ButtonText, 245, 245, 245);
    all(QPalette::BrightText, 255, 80, 80);
    all(QPalette::Highlight, 0, 170, 76);
    all(QPalette::HighlightedText, 255, 255, 255);
    all(QPalette::ToolTipBase, 43, 43, 43);
    all(QPalette::ToolTipText, 245, 245, 245);
    all(QPalette::Link, 70, 180, 255);
    // After the all-group entries, so these win for disabled widgets.
    disabled(QPalette::WindowText, 150, 150, 150);
    disabled(QPalette::Text, 150, 150, 150);
    disabled(QPalette::ButtonText, 150, 150, 150);
    disabled(QPalette::Button, 47, 47, 47);
    disabled(QPalette::Base, 38, 38, 38);
    return palette;
}

void applyDarkPalette()
{
    QApplication::setPalette(darkPalette());
}
