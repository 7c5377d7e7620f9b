#pragma once
// The window's translation context, shared by the texts of the update commands.
#include <QCoreApplication>
#include <QString>

inline QString windowText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}
