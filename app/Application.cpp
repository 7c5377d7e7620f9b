#include "app/Application.h"

#include "app/AppIdentity.h"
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

void showForNormalStart(MainWindow &window)
{
    window.resize(kInitialWindowSize);
    QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect geometry = normalStartGeometry(available);
    window.resize(geometry.size());
    window.move(geometry.topLeft());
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
    Q_UNUSED(window);
    if (options.captureTargetMissing) {
        qWarning("--tutorial-capture requires a scenario JSON file path.");
        return 1;
    }
    // The capture sequences are run from here once the tutorial capture exists; until
    // then a capture start fails instead of pretending to have written screenshots.
    qWarning().noquote() << QStringLiteral("%1: screenshot capture is not available in this build.")
                                .arg(options.captureOption);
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
