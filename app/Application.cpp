#include "app/Application.h"

#include "online/AppIdentity.h"
#include "app/DarkPalette.h"
#include "app/MainWindow.h"
#include "app/TarvolentSpinBoxStyle.h"
#include "app/UiFont.h"
#include "app/UiLanguage.h"
#include "guide/ImageReaderLimit.h"
#include "online/Updater.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

#include <memory>

void configureApplication(QApplication &application, QTranslator &translator)
{
    // The style is owned by the application from here on and lives as long as it.
    QApplication::setStyle(new TarvolentSpinBoxStyle);
    applyDarkPalette();
    // One generous limit for every picture the program reads.
    setImageReaderAllocationLimit();
    QApplication::setOrganizationName(organisationName());
    QApplication::setApplicationName(applicationName());
    QApplication::setApplicationVersion(applicationVersionText());

    QString error;
    if (!installUiTranslation(application, translator, currentUiLanguage(), &error))
        qWarning().noquote() << error;

    applyUiFont();
    QApplication::setWindowIcon(QIcon(windowIconPath()));
}

namespace {

QRect startArea(const QWidget &window)
{
    QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

// Moves take the frame's position; the size is the client area's.
void placeInStartArea(QWidget &window, const QMargins &frame)
{
    const QRect client = normalStartGeometry(startArea(window), frame);
    window.resize(client.size());
    window.move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

// A window manager frames the window only once it is shown, so the frame margins are
// unknown when the window is first placed. When they become known (the window moves into
// its frame), the window is placed once more so that the frame fits the area, and the
// fitter goes away; without a frame nothing changes.
class StartFrameFitter : public QObject {
public:
    explicit StartFrameFitter(QWidget &window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            fitOnceFramed();
        return false;
    }

private:
    void fitOnceFramed()
    {
        const QWindow *handle = m_window.windowHandle();
        if (!handle || !m_window.isVisible() || m_window.isMaximized() || m_window.isFullScreen())
            return;
        const QMargins frame = handle->frameMargins();
        if (frame.isNull())
            return;
        m_window.removeEventFilter(this);
        placeInStartArea(m_window, frame);
        deleteLater();
    }

    QWidget &m_window;
};

} // namespace

void showForNormalStart(MainWindow &window)
{
    window.resize(kInitialWindowSize);
    placeInStartArea(window, QMargins());
    new StartFrameFitter(window);
    window.show();
}

void showForCapture(MainWindow &window)
{
    window.captureWindowMaximumSize = kMaximumCaptureWindowSize;
    window.setMaximumSize(kMaximumCaptureWindowSize);
    window.resize(kInitialWindowSize);
    window.show();
}

int runCaptureSequence(MainWindow &window, const StartupOptions &options)
{
    if (options.captureTargetMissing) {
        qWarning("--tutorial-capture requires a scenario JSON file path.");
        return 1;
    }
    switch (options.captureMode) {
    case CaptureMode::TutorialScenario:
        return window.captureTutorialScreenshotsFromScenario(options.captureTarget) ? 0 : 1;
    case CaptureMode::ManualScreenshots:
        return window.captureManualScreenshots(options.captureTarget) ? 0 : 1;
    case CaptureMode::ProjectionTutorial:
        return window.captureProjectionTutorialScreenshots(options.captureTarget) ? 0 : 1;
    case CaptureMode::Projection2pjTutorial:
        return window.captureProjection2pjTutorialScreenshots(options.captureTarget) ? 0 : 1;
    case CaptureMode::None:
        break;
    }
    return 1;
}

int runApplication(int argc, char **argv)
{
    // The updater mode installs a downloaded update after the application has exited;
    // it needs no window and no GPU.
    if (isUpdaterCommandLine(argc, argv)) {
        QCoreApplication updater(argc, argv);
        return runUpdaterCommandLine(QCoreApplication::arguments());
    }
    gpu::prepareApplication();
    auto application = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();
    configureApplication(*application, *translator);

    auto arguments = std::make_unique<QStringList>(QCoreApplication::arguments());
    const StartupOptions options = parseStartupOptions(*arguments, QDir::currentPath());
    int exitCode = 0;
    {
        auto window = std::make_unique<MainWindow>();
        if (options.captureMode != CaptureMode::None || !options.startupProject.isEmpty())
            window->setProperty("skipStartupSample", true);

        if (options.captureMode != CaptureMode::None) {
            if (options.captureTargetMissing) {
                exitCode = runCaptureSequence(*window, options);
            } else {
                showForCapture(*window);
                window->prepareStartupProject();
                exitCode = runCaptureSequence(*window, options);
            }
        } else {
            showForNormalStart(*window);
            if (!options.startupProject.isEmpty()) {
                window->prepareStartupProject();
                window->openProject(options.startupProject);
            }
            exitCode = QApplication::exec();
        }
        window.reset();
    }
    arguments.reset();
    translator.reset();
    application.reset();
    return exitCode;
}
