#pragma once
// The process: application object, look, translation, command line and the main window.
#include "app/StartupOptions.h"

class MainWindow;
class QApplication;
class QTranslator;

// Everything main() does; returns the exit code.
int runApplication(int argc, char **argv);

// Identity, style, palette, translation, font and icon, before any widget exists.
void configureApplication(QApplication &application, QTranslator &translator);

// Sizes, places and shows the window for a normal start.
void showForNormalStart(MainWindow &window);
// Sizes and shows the window for a capture sequence.
void showForCapture(MainWindow &window);
// Runs the capture sequence the options name; 0 on success, 1 on failure.
int runCaptureSequence(MainWindow &window, const StartupOptions &options);
