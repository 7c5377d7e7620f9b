#pragma once
// One run of a built-in screenshot sequence: the output folder, the run's result and the
// shots every sequence takes. The sequences themselves are MainWindow members
// (MainWindowScreenshotSequences.cpp).
#include <QDir>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class GuideTab;
class MainWindow;
class QPushButton;
class QWidget;

// The window takes the available area up to 1500 x 820.
QSize screenshotSequenceWindowSize(const QRect &availableArea);
// The two-projector sequence's zoomed guide view: twice the zoom, at least 2.
double zoomedGuideViewZoom(double zoom);
// The orbit shot's pitch: 0.1 more, kept within -1.2..1.2.
float orbitedCameraPitch(float pitch);
// The first push button of the guide tab labelled exactly "Auto Layout"; null when none.
QPushButton *findAutoLayoutButton(GuideTab *guideTab);

struct ScreenshotSequenceRun {
    ScreenshotSequenceRun(MainWindow *window, const QString &outputFolder, int settlePasses, int settleSleepMs);

    MainWindow *window;
    QDir output;
    int settlePasses;
    int settleSleepMs;
    bool allOk = true; // cleared by every save that fails

    // Processes pending events and sleeps, pass by pass, so that previews and the 3D view
    // catch up before a shot.
    void settle() const;
    // The common start: false when the output folder cannot be made (or no guide tab can
    // be had); otherwise the window placed, shown and settled, and the guide tab to work
    // with (made if there is none).
    bool start();
    GuideTab *guideTab = nullptr;

    // The window painted into an image of its own.
    void saveWindowRender(const QString &file);
    // The window with its frame, as the screen shows it.
    void saveWindowGrab(const QString &file);
    // A view's picture; a null one is no file and no failure.
    void saveImage(const QString &file, const QImage &image);

    // Clicks the guide tab's "Auto Layout" button and shoots the dialog it opens; skipped
    // without such a button. The result goes into allOk.
    void captureAutoLayoutDialog();
};
