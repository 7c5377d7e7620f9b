// Lidar tabs in the window: added before the start page, offered the guide tabs as
// reference images, and their guide references kept by position in the project file.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/LidarGuideReferences.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QSize kLidarDialogThumbnailSize(84, 48);

} // namespace

QList<LidarTab *> MainWindow::lidarTabs() const
{
    QList<LidarTab *> tabs;
    if (!mainTabs)
        return tabs;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *tab = dynamic_cast<LidarTab *>(mainTabs->widget(i)))
            tabs.append(tab);
    }
    return tabs;
}

int MainWindow::lidarTabCount() const
{
    return int(lidarTabs().size());
}

LidarTab *MainWindow::addLidarTab(const QJsonObject *settings)
{
    if (!mainTabs)
        return nullptr;
    ensureStartPageTab();
    auto *tab = new LidarTab(mainTabs);
    tab->setGuideImageCallback([this](LidarTab *lidar) { addGuideImagesToLidarTab(lidar); });
    tab->setReferenceGuides(buildLidarReferenceGuides());
    if (settings)
        tab->applySettingsJson(*settings);

    const QString title = QStringLiteral("LiDAR");
    tab->setProperty("fallbackTabTitle", title);
    const int start = startPageTabIndex();
    const int index = start >= 0 ? mainTabs->insertTab(start, tab, title) : mainTabs->addTab(tab, title);
    setTabKind(index, QStringLiteral("lidar"));
    removeTabButtons(mainTabs->tabBar(), startPageTabIndex());
    mainTabs->setCurrentWidget(tab);
    applyUiScaleToWidget(tab);
    updateMainTabsStyleSheet();

    if (settings && tab->hasAutoConnectSensors()) {
        QTimer::singleShot(0, tab, [tab] {
            if (tab->hasAutoConnectSensors())
                tab->startAutoConnectSensors();
        });
    }
    return tab;
}

void MainWindow::refreshLidarReferenceGuides()
{
    const QList<LidarTab *> tabs = lidarTabs();
    if (tabs.isEmpty())
        return;
    const QList<LidarGuideImageSource> guides = buildLidarReferenceGuides();
    for (LidarTab *tab : tabs)
        tab->setReferenceGuides(guides);
}

QJsonObject MainWindow::lidarTabProjectJson(LidarTab *tab) const
{
    if (!tab)
        return QJsonObject();
    return lidarJsonWithGuidePositions(tab->settingsJson(), [this](int id) { return guideIndexForSourceId(id); });
}

void MainWindow::addGuideImagesToLidarTab(LidarTab *tab)
{
    if (!tab || !mainTabs)
        return;
    QList<GuideTab *> guides;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *guide = dynamic_cast<GuideTab *>(mainTabs->widget(i)))
            guides.append(guide);
    }
    if (guides.isEmpty()) {
        QMessageBox::warning(this, tr("Add Guide"), tr("No guide tab is available."));
        return;
    }

    QDialog dialog(this);
    dialog.setWindowTitle(tr("Add Guide"));
    dialog.resize(460, 560);
    auto *layout = new QVBoxLayout(&dialog);
    auto *selectAll = new QCheckBox(tr("Select All"), &dialog);
    layout->addWidget(selectAll);
    auto *scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *rows = new QVBoxLayout(content);
    QList<QCheckBox *> checks;
    for (qsizetype i = 0; i < guides.size(); ++i) {
        GuideTab *guide = guides.at(i);
        auto *row = new QWidget(content);
        auto *rowLayout = new QHBoxLayout(row);
        auto *check = new QCheckBox(row);
        rowLayout->addWidget(check);
        auto *preview = new QLabel(row);
        preview->setFixedSize(92, 52);
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::StyledPanel);
        const QImage thumbnail = guide->guideThumbnail(kLidarDialogThumbnailSize);
        if (!thumbnail.isNull())
            preview->setPixmap(QPixmap::fromImage(thumbnail));
        rowLayout->addWidget(preview);
        QString name = guide->title().trimmed();
        if (name.isEmpty())
            name = tr("Guide %1").arg(i + 1);
        const QSize pixels = guide->guideImageSize();
        rowLayout->addWidget(new QLabel(QStringLiteral("%1\n%2 x %3px").arg(name).arg(pixels.width()).arg(pixels.height()),
                                        row),
                             1);
        rows->addWidget(row);
        checks.append(check);
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *addSelected = buttons->addButton(tr("Add Selected"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    const auto updateAddButton = [checks, addSelected] {
        addSelected->setEnabled(std::any_of(checks.begin(), checks.end(), [](QCheckBox *c) { return c->isChecked(); }));
    };
    for (QCheckBox *check : std::as_const(checks))
        QObject::connect(check, &QCheckBox::toggled, &dialog, updateAddButton);
    QObject::connect(selectAll, &QCheckBox::toggled, &dialog, [checks](bool on) {
        for (QCheckBox *check : checks)
            check->setChecked(on);
    });
    updateAddButton();

    // The dialog runs an event loop: tabs may close meanwhile.
    QList<QPointer<GuideTab>> guarded;
    for (GuideTab *guide : std::as_const(guides))
        guarded.append(guide);
    const QPointer<LidarTab> target(tab);
    if (dialog.exec() != QDialog::Accepted || !target)
        return;
    for (qsizetype i = 0; i < checks.size(); ++i) {
        GuideTab *guide = guarded.at(i);
        if (!checks.at(i)->isChecked() || !guide)
            continue;
        const GuideSettings settings = guide->settings();
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        const bool textureValid = texture && texture->isValid();
        const QImage image = textureValid ? QImage() : guide->guideImage();
        QString name = guide->title().trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Guide Image");
        target->addGuideImageObject(name, image, guideSourceId(guide), std::max(settings.real_width / 1000.0, 0.01),
                                    std::max(settings.real_height / 1000.0, 0.01), QPointF(0, 0), QString(), texture);
    }
}
