#pragma once
// The dark look of every update window, and the warning box of the updater.
#include <QString>

class QWidget;

void applyUpdateDialogStyle(QWidget *widget);
// Modal "Update" warning with a single OK button.
void showUpdateWarning(QWidget *parent, const QString &text);
