// Tab kinds are the tab data of the main tab bar; the start page is the "add" kind.
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>

QColor tabTextColorForKind(const QString &kind)
{
    if (kind == QLatin1String("guide"))
        return QColor(255, 255, 255);
    if (kind == QLatin1String("canvas"))
        return QColor(80, 190, 255);
    if (kind == QLatin1String("3dView"))
        return QColor(0, 255, 0);
    if (kind == QLatin1String("lidar"))
        return QColor(64, 145, 255);
    return QColor();
}

QString defaultTabTitleForKind(const QString &kind)
{
    if (kind == QLatin1String("guide"))
        return QCoreApplication::translate("MainWindow", "Guide");
    if (kind == QLatin1String("canvas"))
        return QCoreApplication::translate("MainWindow", "Canvas");
    if (kind == QLatin1String("3dView"))
        return QCoreApplication::translate("MainWindow", "3D View");
    if (kind == QLatin1String("lidar"))
        return QCoreApplication::translate("MainWindow", "LiDAR");
    return QString();
}

void MainWindow::setTabKind(int index, const QString &kind)
{
    if (!mainTabs || !mainTabs->tabBar() || index < 0 || index >= mainTabs->count())
        return;
    QTabBar *bar = mainTabs->tabBar();
    bar->setTabData(index, kind);
    bar->setTabTextColor(index, tabTextColorForKind(kind));
    bar->update(bar->tabRect(index));
}

bool MainWindow::isStartPageTab(int index) const
{
    return startPage && mainTabs && index >= 0 && mainTabs->widget(index) == startPage;
}

int MainWindow::startPageTabIndex() const
{
    return (startPage && mainTabs) ? mainTabs->indexOf(startPage) : -1;
}
