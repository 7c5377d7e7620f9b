// The window frame: status bar, central tab widget and the application-wide UI scale
// keys. The menu bar joins here as its commands come.
#include "app/MainWindow.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

void MainWindow::buildMenusAndTabs()
{
    startupApiLabel = new QLabel(tr("Startup API: Waiting"), this);
    startupApiLabel->setFixedWidth(260);
    startupApiLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    startupApiLabel->setFont(statusBar()->font());
    startupApiLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
    QObject::connect(mainTabs, &QTabWidget::currentChanged, this, [this](int index) { onCurrentTabChanged(index); });
    QObject::connect(mainTabs->tabBar(), &QTabBar::tabMoved, this, [this](int, int) {
        const int start = startPageTabIndex();
        if (start >= 0 && start != mainTabs->count() - 1)
            mainTabs->tabBar()->moveTab(start, mainTabs->count() - 1);
    });
    ensureStartPageTab();

    addUiScaleShortcut(QKeySequence(QKeySequence::ZoomIn), 0.1);
    addUiScaleShortcut(QKeySequence(QStringLiteral("Ctrl+=")), 0.1);
    addUiScaleShortcut(QKeySequence(QKeySequence::ZoomOut), -0.1);
}

void MainWindow::addUiScaleShortcut(const QKeySequence &key, double delta)
{
    auto *shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this, delta] { setUiScale(uiScale + delta, true, true); });
}

void MainWindow::setStartupApiStatus(const QString &text, const QColor &color, const QString &toolTip)
{
    if (!startupApiLabel)
        return;
    const QColor shown = color.isValid() ? color : QColor(170, 170, 170);
    startupApiLabel->setFont(statusBar()->font());
    startupApiLabel->setText(text);
    startupApiLabel->setToolTip(toolTip);
    startupApiLabel->setStyleSheet(QStringLiteral("color: %1;").arg(shown.name()));
}
