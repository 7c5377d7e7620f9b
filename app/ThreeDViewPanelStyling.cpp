/*
 * Styles the 3D View panel's buttons and path fields, converts between focal length and horizontal
 * field of view, and hands list row counts on to fitLayerListHeight. The functions keep no state
 * of their own and work on the widget or number they are given, so refreshers can call them
 * repeatedly. setCameraHorizontalFovInput gets its value from horizontalFovForFocalLength, so the
 * field and the plain conversion agree.
 */
#include "app/ThreeDViewPanelStyling.h"

#include "guidetab/LayerListWidget.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

void applyAccentButtonStyle(QWidget *button)
{
    if (!button)
        return;
    button->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: #243b64;  color: #dbeafe;  border: 1px solid #4f8cff;"
        "  border-radius: 4px;  font-weight: 600;}"
        "QPushButton:hover {  background-color: #2d4b7d;  border-color: #78a9ff;}"
        "QPushButton:pressed {  background-color: #1b2d4d;}"
        "QPushButton:disabled {  background-color: #293342;  color: #8495ad;  border-color: #405471;}"));
}

void setColorButtonAppearance(QPushButton *button, const QColor &color, bool enabled)
{
    if (!button)
        return;
    button->setEnabled(enabled);
    // Setting a sheet polishes the button again and repaints it, even when the sheet is the
    // same; the panel refreshes at every step of a drag.
    const auto setSheet = [button](const QString &sheet) {
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    };
    // The early return leaves a disabled button without a sheet of its own, so an earlier colour
    // does not linger.
    if (!enabled) {
        button->setText(QStringLiteral("Default"));
        setSheet(QString());
        return;
    }
    const QColor shown = color.isValid() ? color.toRgb() : QColor(126, 130, 134);
    // Light faces get dark text: the fallback grey has lightness 130, midway between 126 and 134,
    // so its text is #111111.
    const QString textColor = shown.lightness() >= 128 ? QStringLiteral("#111111") : QStringLiteral("#ffffff");
    button->setText(color.isValid() ? color.name(QColor::HexRgb).toUpper() : QStringLiteral("Default"));
    setSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid rgba(255,255,255,0.35); }"
                            "QPushButton:hover { border-color: rgba(255,255,255,0.70); }")
                 .arg(shown.name(QColor::HexRgb).toLower(), textColor));
}

double horizontalFovForFocalLength(double focalLengthMm)
{
    const double focal = std::clamp(focalLengthMm, 8.0, 300.0);
    // A focal length of 35 mm gives 2 * atan(36 / 70), about 54.4 degrees; the last factor turns
    // radians into degrees.
    return 2.0 * std::atan(36.0 / (2.0 * focal)) * 57.29577951308232;
}

double focalLengthForHorizontalFov(double degrees)
{
    const double fov = std::clamp(degrees, 0.1, 179.0) * 0.017453292519943295;
    // The outer clamp still matters: 90 degrees gives 18 mm, but 179 gives about 0.16 mm and
    // returns 8.
    return std::clamp(36.0 / (2.0 * std::tan(fov / 2.0)), 8.0, 300.0);
}

void setCameraHorizontalFovInput(QWidget *cameraRow, double focalLengthMm)
{
    if (!cameraRow)
        return;
    auto *field = cameraRow->findChild<QDoubleSpinBox *>(QStringLiteral("cameraHorizontalFovInput"));
    if (!field)
        return;
    // Blocking the signals stops this write from running the field's handlers as if the user had
    // entered an angle.
    const QSignalBlocker blocker(field);
    field->setValue(horizontalFovForFocalLength(focalLengthMm));
}

void setFilePathField(QLineEdit *field, bool enabled, const QString &path, const QString &kindWord)
{
    if (!field)
        return;
    const bool wasBlocked = field->blockSignals(true);
    const QString shown = enabled ? QDir::toNativeSeparators(path) : QString();
    // Stored paths may carry either separator and stray blanks from hand-edited projects.
    const QString lookup = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    const bool missing = enabled && (lookup.isEmpty() || !QFileInfo(lookup).isFile());
    field->setText(shown);
    field->setToolTip(missing ? QCoreApplication::translate("MainWindow", "Missing %1 file:\n%2").arg(kindWord, shown)
                              : shown);
    field->setStyleSheet(missing ? QStringLiteral("QLineEdit { border: 1px solid #ff4d4f; color: #ff6b6b; }") : QString());
    field->setEnabled(enabled);
    // Restores the earlier state instead of plain false, so a caller that had already blocked the
    // field keeps it blocked.
    field->blockSignals(wasBlocked);
}

void updateListVisibleRows(QWidget *list, int rowCount, int minRows, int maxRows)
{
    fitLayerListHeight(qobject_cast<QListWidget *>(list), rowCount, minRows, maxRows);
}
