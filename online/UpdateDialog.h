#pragma once
// Texts of the Update dialog (Help > Update); the dialog itself is
// UpdateController::showUpdateDialog.
#include "online/UpdateInfo.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QLabel;

// A trimmed string, or the text of a number or bool; else empty.
QString jsonScalarText(const QJsonObject &object, const QString &key);
// Adds "label: value" when the trimmed value is not empty.
void appendDetailLine(QStringList &lines, const QString &label, const QString &value);
QString updateReasonText(const QString &code);
QString updateDetailsText(const UpdateInfo &info);
void setUpdateDialogStatus(QLabel *label, const QString &text, const QColor &color);
