// The window frame: menu bar, status bar, central tab widget and the application-wide
// UI scale keys.
#include "app/MainWindow.h"

#include "app/UiLanguage.h"
#include "tutorial/WindowCaptureRecorder.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QPushButton>
#include <QWidgetAction>

// Builds the frame from top to bottom, and the order matters in places: the status label has to
// exist before its first text is set, and the tab widget before its signals are connected and the
// start page is added.
void MainWindow::buildMenusAndTabs()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("File"));
    QObject::connect(fileMenu->addAction(tr("New Project")), &QAction::triggered, this, [this] { newProject(); });
    fileMenu->addSeparator();
    openProjectAction = fileMenu->addAction(tr("Open Project..."));
    QObject::connect(openProjectAction, &QAction::triggered, this, [this] { promptOpenProject(); });
    importProjectBundleAction = fileMenu->addAction(tr("Import Project Bundle..."));
    QObject::connect(importProjectBundleAction, &QAction::triggered, this, [this] { promptImportProjectBundle(); });
    saveProjectAction = fileMenu->addAction(tr("Save Project"));
    saveProjectAction->setShortcut(QKeySequence::Save);
    QObject::connect(saveProjectAction, &QAction::triggered, this, [this] { saveProject(); });
    saveProjectAsAction = fileMenu->addAction(tr("Save Project As..."));
    QObject::connect(saveProjectAsAction, &QAction::triggered, this, [this] { saveProjectAs(); });
    saveProjectAsWithResourcesAction = fileMenu->addAction(tr("Save Project As (with Resources)..."));
    QObject::connect(saveProjectAsWithResourcesAction, &QAction::triggered, this,
                     [this] { saveProjectAsWithResources(); });
    exportProjectZipAction = fileMenu->addAction(tr("Export Project ZIP..."));
    QObject::connect(exportProjectZipAction, &QAction::triggered, this, [this] { exportProjectZip(); });
    exportPortableZipAction = fileMenu->addAction(tr("Export Portable ZIP..."));
    QObject::connect(exportPortableZipAction, &QAction::triggered, this, [this] { exportPortableZip(); });
    mergeProjectAction = fileMenu->addAction(tr("Merge Project..."));
    QObject::connect(mergeProjectAction, &QAction::triggered, this, [this] { promptMergeProject(); });
    fileMenu->addSeparator();
    recentProjectsMenu = fileMenu->addMenu(tr("Recent Projects"));
    updateRecentProjectsMenu();
    fileMenu->addSeparator();
    QObject::connect(fileMenu->addAction(tr("Export All Guides...")), &QAction::triggered, this,
                     [this] { exportAllGuides(); });
    QObject::connect(fileMenu->addAction(tr("Export Tab Views to PPTX...")), &QAction::triggered, this,
                     [this] { exportTabViewsToPptx(); });
    QObject::connect(fileMenu->addAction(tr("Export Tab Views to PDF...")), &QAction::triggered, this,
                     [this] { exportTabViewsToPdf(); });
    fileMenu->addSeparator();
    // Text after the tab character is only displayed in the shortcut column and binds no key, so a
    // translation has to keep that part. The key itself is bound by the separate shortcut below;
    // giving it to this action too would make it ambiguous.
    QObject::connect(fileMenu->addAction(tr("Record Window...\tCtrl+Shift+R")), &QAction::triggered, this,
                     [this] { toggleWindowRecording(); });
    ensureWindowRecorder();
    auto *recordShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")), this);
    // Application-wide, so recording can also be stopped while another window of the program has
    // the focus.
    recordShortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(recordShortcut, &QShortcut::activated, this, [this] { toggleWindowRecording(); });

    // The tab pages bind Ctrl+Z and Ctrl+Y themselves; the menu only shows the keys.
    QMenu *editMenu = menuBar()->addMenu(tr("Edit"));
    // Binding the key here as well would make it ambiguous with the page's own shortcut, and Qt
    // then triggers neither in the normal way.
    QObject::connect(editMenu->addAction(tr("Undo\tCtrl+Z")), &QAction::triggered, this, [this] { undoCurrentTab(); });
    QObject::connect(editMenu->addAction(tr("Redo\tCtrl+Y")), &QAction::triggered, this, [this] { redoCurrentTab(); });

    QMenu *addTabMenu = menuBar()->addMenu(tr("Add Tab"));
    QObject::connect(addTabMenu->addAction(tr("Guide")), &QAction::triggered, this,
                     [this] { addGuideTab(nullptr, true, true, true); });
    QObject::connect(addTabMenu->addAction(tr("Canvas")), &QAction::triggered, this, [this] { addCanvasTab(nullptr); });
    QObject::connect(addTabMenu->addAction(tr("3D View")), &QAction::triggered, this, [this] { show3DView(nullptr); });
    // Button entries: the menu closes before the command builds its tabs.
    const auto addButtonEntry = [this, addTabMenu](const QString &text, const std::function<void()> &command) {
        // The menu owns the entry, and the entry takes over the button as its default widget, so
        // nothing has to be deleted by hand. The button draws its own text: changing the entry's
        // text later does not change what the user sees.
        auto *entry = new QWidgetAction(addTabMenu);
        entry->setText(text);
        auto *button = new QPushButton(text, addTabMenu);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(26);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; border: none; color: rgb(64, 145, 255); padding: 4px 22px 4px 32px; "
            "text-align: left;}QPushButton:hover { background-color: rgb(39, 78, 137); color: rgb(125, 190, 255); }"
            "QPushButton:pressed { background-color: rgb(31, 63, 111); }"));
        entry->setDefaultWidget(button);
        addTabMenu->addAction(entry);
        // Both captures are copies, because the click comes long after this function has returned.
        // A click on an embedded widget does not close the menu by itself, hence the explicit
        // close.
        QObject::connect(button, &QPushButton::clicked, this, [addTabMenu, command] {
            addTabMenu->close();
            command();
        });
        return entry;
    };
    lidarMenuEntry = addButtonEntry(tr("LiDAR"), [this] { addLidarTab(nullptr); });
    templateMenuEntry = addButtonEntry(tr("Template"), [this] { addTemplateTabs(); });

    QMenu *settingsMenu = menuBar()->addMenu(tr("Settings"));
    QObject::connect(settingsMenu->addAction(tr("GPU Selection...")), &QAction::triggered, this,
                     [this] { showGpuSelectionDialog(); });
    QObject::connect(settingsMenu->addAction(tr("UI Font...")), &QAction::triggered, this, [this] { chooseUiFont(); });
    QObject::connect(settingsMenu->addAction(tr("Reset UI Font")), &QAction::triggered, this, [this] { resetUiFont(); });

    // The interface runs in English; the menu is built but never shown.
    QMenu *languageMenu = menuBar()->addMenu(tr("Language"));
    auto *languageGroup = new QActionGroup(languageMenu);
    // Exclusive, so exactly one of the languages can be ticked at a time, and the group's single
    // signal below serves all entries.
    languageGroup->setExclusive(true);
    const QString current = currentUiLanguage();
    for (const QString &code : supportedUiLanguages()) {
        QAction *action = languageMenu->addAction(uiLanguageDisplayName(code));
        action->setCheckable(true);
        action->setData(code);
        // Ticking an entry in code does not emit the triggered signal, so filling the menu cannot
        // start a language change.
        action->setChecked(code == current);
        languageGroup->addAction(action);
    }
    QObject::connect(languageGroup, &QActionGroup::triggered, this, [this](QAction *action) { changeUiLanguage(action); });
    // The title in the menu bar belongs to the menu's action, so that is what has to be hidden;
    // hiding the menu itself would leave the title in place.
    languageMenu->menuAction()->setVisible(false);

    QMenu *helpMenu = menuBar()->addMenu(tr("Help"));
    QObject::connect(helpMenu->addAction(tr("Version")), &QAction::triggered, this, [this] { showVersionDialog(); });
    QObject::connect(helpMenu->addAction(tr("Update")), &QAction::triggered, this, [this] { showUpdateDialog(); });

    startupApiLabel = new QLabel(tr("Startup API: Waiting"), this);
    // A fixed width keeps the status bar from shifting when a shorter or longer status replaces
    // the current one.
    startupApiLabel->setFixedWidth(260);
    startupApiLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    startupApiLabel->setFont(statusBar()->font());
    startupApiLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A permanent widget sits at the right end and is not covered by temporary status messages.
    statusBar()->addPermanentWidget(startupApiLabel, 0);
    setStartupApiStatus(tr("Startup API: Waiting"), QColor(170, 170, 170),
                        tr("Startup API request has not been sent yet."));

    mainTabs = new QTabWidget(this);
    mainTabs->setObjectName(QStringLiteral("mainContentTabs"));
    mainTabs->setDocumentMode(true);
    mainTabs->setMovable(true);
    mainTabs->setTabsClosable(true);
    mainTabs->tabBar()->setExpanding(false);
    setCentralWidget(mainTabs);

    mainTabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connectTabBarCommands();
    // Connected before the start page is added, so the change from no tab to the first one is
    // reported as well.
    QObject::connect(mainTabs, &QTabWidget::currentChanged, this, [this](int index) { onCurrentTabChanged(index); });
    // Users may drag tabs, but the start page is put back at the end after each move. With four
    // tabs and the start page at 3, dragging tab 2 to the end leaves the start page at 2, and it
    // is moved back to 3. That move reports itself here again, finds the page already last and so
    // ends the recursion.
    QObject::connect(mainTabs->tabBar(), &QTabBar::tabMoved, this, [this](int, int) {
        const int start = startPageTabIndex();
        if (start >= 0 && start != mainTabs->count() - 1)
            mainTabs->tabBar()->moveTab(start, mainTabs->count() - 1);
        queueGuidePreviewRefresh(mainTabs->currentWidget());
    });
    ensureStartPageTab();

    addUiScaleShortcut(QKeySequence(QKeySequence::ZoomIn), 0.1);
    // On many keyboards plus is the shifted equals key, so this lets the user zoom in without
    // holding Shift.
    addUiScaleShortcut(QKeySequence(QStringLiteral("Ctrl+=")), 0.1);
    addUiScaleShortcut(QKeySequence(QKeySequence::ZoomOut), -0.1);
}

// Works in every window of the program. Holding the key repeats the activation, which is why the
// step is collected rather than applied at once.
void MainWindow::addUiScaleShortcut(const QKeySequence &key, double delta)
{
    auto *shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this, delta] { stepUiScale(delta); });
}

// A pending scale of 0 means no step is waiting, which relies on normalized scales being above 0.
// Starting at 1.0, three quick presses of 0.1 set the target to 1.1, 1.2 and 1.3, limits aside,
// and the window is rescaled once, to 1.3.
void MainWindow::stepUiScale(double delta)
{
    // Presses that queued up while a step was under way become one step to their sum, so
    // that holding the key does not leave a backlog of whole-window rescales.
    const bool queued = pendingUiScale > 0.0;
    // While a step waits, the current scale is still the old one. Adding to it instead of to the
    // pending target would lose all but the last press.
    pendingUiScale = normalizedUiScale((queued ? pendingUiScale : uiScale) + delta);
    if (queued)
        return;
    QTimer::singleShot(0, this, [this] {
        const double scale = pendingUiScale;
        // Cleared before the rescale, so a press handled during it queues a new step. Cleared
        // afterwards, that press would find a step pending, start no timer and then be wiped out.
        pendingUiScale = 0.0;
        setUiScale(scale, true, true);
    });
}

// Does nothing until the label has been built. An invalid colour falls back to the same grey as
// the waiting state.
void MainWindow::setStartupApiStatus(const QString &text, const QColor &color, const QString &toolTip)
{
    if (!startupApiLabel)
        return;
    const QColor shown = color.isValid() ? color : QColor(170, 170, 170);
    startupApiLabel->setText(text);
    startupApiLabel->setToolTip(toolTip);
    // A colour from a style sheet would win over the palette, so any sheet is removed before the
    // palette is set. The font is taken from the status bar again each time, so the label follows
    // a changed UI font at the next status.
    startupApiLabel->setStyleSheet(QString());
    startupApiLabel->setFont(statusBar()->font());
    QPalette palette = startupApiLabel->palette();
    // Set for all colour groups, so the status keeps its colour while the window is inactive.
    palette.setColor(QPalette::All, QPalette::WindowText, shown);
    startupApiLabel->setPalette(palette);
}
