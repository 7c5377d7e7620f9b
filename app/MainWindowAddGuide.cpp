// The Add Guide dialogs of 3D views and lidar tabs: every guide tab with its thumbnail and
// a check box, and one guide image object per checked guide, linked to its tab.
#include "app/MainWindow.h"

#include "app/ThreeDViewDefaults.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lets the user pick guide tabs in a modal dialog and adds the chosen guides as image objects to
// the active 3D view or to a given lidar tab. Both entry points collect the guide tabs of
// mainTabs, describe the dialog they want in a GuideDialogStyle and run GuideChoiceDialog, which
// hands back the checked rows. The dialog runs its own event loop, so tabs, scene and lidar tab
// are held in QPointers and tested again once it closes. After that the paths differ: a 3D view
// skips a guide without a valid shared texture, while a lidar tab gets the guide's image instead.
const QSize kThumbnailBox(84, 48);

struct GuideRow {
    int tabIndex = -1;
    // Turns null if the tab is deleted while the dialog is open; run() then leaves the row out.
    QPointer<GuideTab> tab;
    QCheckBox *check = nullptr;
};

// The two dialogs differ in looks, in where the thumbnails come from and in how "Select
// All" behaves; the 3D one follows the rows, the lidar one only sets them.
struct GuideDialogStyle {
    bool threeD = false;
    // Position in mainTabs of the row that starts checked. Tab positions begin at 0, so the
    // default -1, which the lidar dialog keeps, checks no row.
    int checkedTabIndex = -1;
    // Called once per row while the dialog is built. A null image is allowed: the preview stays
    // empty, or reads "No preview" in the 3D dialog.
    std::function<QImage(GuideTab *)> thumbnail;
};

// The constructor builds and wires everything, run() shows it. The widgets are children of the
// dialog member and are deleted with it, so the raw pointers here and in the rows need no cleanup.
class GuideChoiceDialog {
public:
    GuideChoiceDialog(QWidget *parent, const QList<std::pair<int, GuideTab *>> &guides, const GuideDialogStyle &style)
        : dialog(parent)
    {
        dialog.setWindowTitle(QObject::tr("Add Guide"));
        dialog.resize(460, 560);
        auto *layout = new QVBoxLayout(&dialog);
        if (style.threeD) {
            layout->setContentsMargins(10, 10, 10, 10);
            layout->setSpacing(8);
        }
        selectAll = new QCheckBox(QObject::tr("Select All"), &dialog);
        layout->addWidget(selectAll);
        auto *scroll = new QScrollArea(&dialog);
        scroll->setWidgetResizable(true);
        auto *content = new QWidget(scroll);
        auto *rowsLayout = new QVBoxLayout(content);
        if (style.threeD) {
            scroll->setMinimumHeight(320);
            rowsLayout->setContentsMargins(6, 6, 6, 6);
            rowsLayout->setSpacing(6);
        }
        for (qsizetype i = 0; i < guides.size(); ++i) {
            const auto &[tabIndex, tab] = guides.at(i);
            auto *row = new QWidget(content);
            auto *rowLayout = new QHBoxLayout(row);
            if (style.threeD) {
                rowLayout->setContentsMargins(6, 6, 6, 6);
                rowLayout->setSpacing(8);
                row->setStyleSheet(QStringLiteral(
                    "QWidget { background: transparent; }QWidget:hover { background: rgba(79, 140, 255, 28); }"));
            }
            auto *check = new QCheckBox(row);
            // Set before the toggled connections exist, so the starting check mark runs no
            // handler; the applyCheckState call that ends the constructor brings the other
            // controls into line.
            check->setChecked(tabIndex == style.checkedTabIndex);
            rowLayout->addWidget(check);
            auto *preview = new QLabel(row);
            preview->setFixedSize(92, 52);
            preview->setAlignment(Qt::AlignCenter);
            preview->setFrameShape(QFrame::StyledPanel);
            const QImage thumbnail = style.thumbnail(tab);
            if (!thumbnail.isNull()) {
                // A 1920 x 1080 image is limited by the width of the 84 x 48 box and becomes 84 x
                // 47, which fits the 92 x 52 label. The lidar callback already asks for this box,
                // so its image is used as it comes.
                const QImage shown = style.threeD
                                         ? thumbnail.scaled(kThumbnailBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                         : thumbnail;
                preview->setPixmap(QPixmap::fromImage(shown));
            } else if (style.threeD) {
                preview->setText(QObject::tr("No preview"));
            }
            rowLayout->addWidget(preview);
            const QString name = guideDisplayName(tab, QObject::tr("Guide %1").arg(i + 1));
            const QSize pixels = tab->guideImageSize();
            auto *text = new QLabel(
                QStringLiteral("%1\n%2 x %3px").arg(name).arg(pixels.width()).arg(pixels.height()), row);
            text->setWordWrap(style.threeD);
            rowLayout->addWidget(text, 1);
            rowsLayout->addWidget(row);
            rows.append({tabIndex, tab, check});
        }
        rowsLayout->addStretch(1);
        scroll->setWidget(content);
        layout->addWidget(scroll, 1);
        auto *buttons = new QDialogButtonBox(&dialog);
        addSelected = buttons->addButton(QObject::tr("Add Selected"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

        for (const GuideRow &row : std::as_const(rows))
            QObject::connect(row.check, &QCheckBox::toggled, &dialog, [this, follow = style.threeD] {
                applyCheckState(follow);
            });
        if (style.threeD) {
            // clicked follows a click and not a setCheckState call, so the updates made by
            // applyCheckState do not come back here. A click on the partly checked box moves it on
            // to Checked and so selects every row.
            QObject::connect(selectAll, &QCheckBox::clicked, &dialog, [this] {
                // The state is read once, before the rows change: each row that flips runs
                // applyCheckState, which rewrites the Select All box while the loop is still
                // going.
                setAllRows(selectAll->checkState() == Qt::Checked);
                applyCheckState(true);
            });
        } else {
            QObject::connect(selectAll, &QCheckBox::toggled, &dialog, [this](bool on) { setAllRows(on); });
        }
        applyCheckState(style.threeD);
    }

    // The checked rows in list order whose tabs still exist; empty when cancelled.
    QList<GuideRow> run()
    {
        if (dialog.exec() != QDialog::Accepted)
            return {};
        QList<GuideRow> checked;
        for (const GuideRow &row : std::as_const(rows)) {
            if (row.check->isChecked() && row.tab)
                checked.append(row);
        }
        return checked;
    }

private:
    void setAllRows(bool on)
    {
        for (const GuideRow &row : std::as_const(rows))
            row.check->setChecked(on);
    }

    // Add Selected is enabled while at least one row is checked. With followRows the Select All
    // box mirrors the rows too: one checked row out of three gives count 1, all false and some
    // true, hence the partial mark.
    void applyCheckState(bool followRows)
    {
        const auto count = std::count_if(rows.begin(), rows.end(), [](const GuideRow &r) { return r.check->isChecked(); });
        addSelected->setEnabled(count > 0);
        if (!followRows)
            return;
        const bool all = count == rows.size();
        const bool some = count > 0 && !all;
        const QSignalBlocker blocker(selectAll);
        // The third state is on just for a mixed selection; with all or no rows checked, a click
        // has to switch between checked and unchecked without stopping at the partial mark.
        selectAll->setTristate(some);
        selectAll->setCheckState(all ? Qt::Checked : some ? Qt::PartiallyChecked : Qt::Unchecked);
    }

    QDialog dialog;
    QCheckBox *selectAll = nullptr;
    QPushButton *addSelected = nullptr;
    QList<GuideRow> rows;
};

} // namespace

// Pairs each guide tab with its position among all main tabs, not among the guides: with guides at
// tabs 0 and 3 the result holds 0 and 3. The warning for an empty result is shown here, so callers
// just return.
QList<std::pair<int, GuideTab *>> MainWindow::guideTabsForAddGuide()
{
    QList<std::pair<int, GuideTab *>> pages;
    if (!mainTabs)
        return pages;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *guide = dynamic_cast<GuideTab *>(mainTabs->widget(i)))
            pages.append({i, guide});
    }
    if (pages.isEmpty())
        QMessageBox::warning(this, tr("Add Guide"), tr("No guide tab is available."));
    return pages;
}

void MainWindow::add3DGuideImages()
{
    if (!active3DView.sceneWidget || !mainTabs)
        return;
    const QList<std::pair<int, GuideTab *>> guides = guideTabsForAddGuide();
    if (guides.isEmpty())
        return;
    GuideDialogStyle style;
    style.threeD = true;
    style.checkedTabIndex = guideTabIndexFor3DView();
    // The thumbnail is made first if none is stored under the guide's source id, so the lookup
    // that follows has an entry to find.
    style.thumbnail = [this](GuideTab *tab) {
        if (!guideThumbnails.contains(guideSourceId(tab)))
            refreshGuideThumbnail(tab);
        return guideThumbnail(tab);
    };
    const QPointer<D3D11SceneWidget> scene(active3DView.sceneWidget);
    GuideChoiceDialog dialog(this, guides, style);
    const QList<GuideRow> checked = dialog.run();
    // The user's choice was meant for the view that was active when the dialog opened; if that
    // scene is gone or another one is active now, nothing is added.
    if (checked.isEmpty() || !scene || scene != active3DView.sceneWidget)
        return;
    active3DView.guideTabIndex = checked.constFirst().tabIndex;
    // Counted before the loop, so that finish3DObjectAdding can tell the new objects from those
    // already in the scene.
    const int before = scene->objectCount();
    for (qsizetype i = 0; i < checked.size(); ++i) {
        GuideTab *tab = checked.at(i).tab;
        const GuideSettings settings = tab->settings();
        const QString name = guideDisplayName(tab, tr("Guide %1").arg(i + 1));
        const QSharedPointer<SharedGuideTexture> texture = tab->sharedGuideTexture();
        // Without a texture there is nothing to show; the guide is left out.
        if (!texture || !texture->isValid())
            continue;
        scene->addGuideImage(texture, name, settings.real_width, settings.real_height, guideSourceId(tab), 0.0f, false,
                             settings.col, settings.row);
    }
    finish3DObjectAdding(before);
}

void MainWindow::addGuideImagesToLidarTab(LidarTab *tab)
{
    if (!tab || !mainTabs)
        return;
    const QList<std::pair<int, GuideTab *>> guides = guideTabsForAddGuide();
    if (guides.isEmpty())
        return;
    GuideDialogStyle style;
    style.thumbnail = [](GuideTab *guide) { return guide->guideThumbnail(kThumbnailBox); };
    GuideChoiceDialog dialog(this, guides, style);
    const QPointer<LidarTab> target(tab);
    const QList<GuideRow> checked = dialog.run();
    // The lidar tab may have been closed while the dialog was open. A cancelled dialog needs no
    // test of its own, as the loop then has no rows.
    if (!target)
        return;
    for (const GuideRow &row : checked) {
        GuideTab *guide = row.tab;
        const GuideSettings settings = guide->settings();
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        const bool textureValid = texture && texture->isValid();
        // The image is fetched just for a guide whose texture is missing or invalid; otherwise a
        // null image goes along with the texture.
        const QImage image = textureValid ? QImage() : guide->guideImage();
        // Sizes are divided by 1000 and kept at 0.01 or more: a stored width of 5000 gives 5.0,
        // while 4 would give 0.004 and is raised to 0.01, as is a zero size.
        target->addGuideImageObject(guideDisplayName(guide, QStringLiteral("Guide Image")), image,
                                    guideSourceId(guide), std::max(settings.real_width / 1000.0, 0.01),
                                    std::max(settings.real_height / 1000.0, 0.01), QPointF(0, 0), QString(), texture);
    }
}
