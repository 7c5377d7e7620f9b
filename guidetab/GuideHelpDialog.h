#pragma once

class QString;
class QWidget;

// The modal help window behind the small "?" buttons of the guide panel.
void showGuideHelpDialog(QWidget *parent, const QString &title, const QString &text);
