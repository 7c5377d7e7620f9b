#pragma once
// A main window as the program prepares it for a capture run, without the startup report; a
// project question it asks is a warning, answered with Cancel.
#include "app/MainWindow.h"

#include <QMessageBox>
#include <QSize>

#include <memory>

inline std::unique_ptr<MainWindow> captureWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->startupReportScheduled = true;
    window->askProjectQuestion = [](const MainWindow::ProjectQuestion &question) {
        qWarning().noquote() << "unexpected project box:" << question.title << question.text;
        return QMessageBox::Cancel;
    };
    window->captureWindowMaximumSize = QSize(1920, 1080);
    window->setMaximumSize(1920, 1080);
    window->resize(1480, 920);
    window->show();
    window->prepareStartupProject();
    return window;
}
