// The start page: the last tab, "+", with the turning logo, the name, the version line
// and a hint. It is what an empty project shows.
#include "app/MainWindow.h"

#include "online/AppIdentity.h"
#include "app/MainWindowProjectHelpers.h"
#include "app/RotatingLogoWidget.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QFont enlargedFont(QFont font)
{
    if (font.pointSizeF() > 0.0)
        font.setPointSizeF(font.pointSizeF() * 1.5);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 1.5))));
    return font;
}

QImage startPageLogo()
{
    QImage logo(QStringLiteral(":/assets/logo2000.png"));
    if (logo.isNull())
        logo.load(QStringLiteral(":/assets/icon64.png"));
    return logo;
}

} // namespace

void MainWindow::ensureStartPageTab()
{
    if (!mainTabs || (startPage && mainTabs->indexOf(startPage) >= 0))
        return;
    const QSignalBlocker blocker(mainTabs);

    // A page that was taken out of the tab widget is rebuilt, not reused.
    delete startPage;
    startPage = new QWidget(mainTabs);
    startPage->setObjectName(QStringLiteral("tarvolentGuideStartPage"));
    auto *layout = new QVBoxLayout(startPage);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);

    layout->addWidget(new D3DRotatingLogoWidget(startPageLogo(), startPage), 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("TarvolentGuide"), startPage);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF() + 10.0, 18.0));
    titleFont = enlargedFont(titleFont);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    startPageVersionLabel = new QLabel(startPage);
    startPageVersionLabel->setAlignment(Qt::AlignCenter);
    startPageVersionLabel->setFont(enlargedFont(startPageVersionLabel->font()));
    layout->addWidget(startPageVersionLabel, 0, Qt::AlignHCenter);

    auto *hint = new QLabel(tr("Use Add Tab or the + tab to start."), startPage);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 150);"));
    hint->setFont(enlargedFont(hint->font()));
    layout->addSpacing(15);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    updateStartPageVersionLabel();

    const int index = mainTabs->addTab(startPage, QStringLiteral("+"));
    setTabKind(index, QStringLiteral("add"));
    mainTabs->setTabToolTip(index, tr("Add guide tab"));
    removeTabButtons(mainTabs->tabBar(), index);
    updateMainTabsStyleSheet();
}

void MainWindow::updateStartPageVersionLabel()
{
    if (!startPageVersionLabel)
        return;
    startPageVersionLabel->setText(
        tr("Version %1  Build %2").arg(applicationVersionText(), QString::number(kBuildNumber)));
    startPageVersionLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 180);"));
}
