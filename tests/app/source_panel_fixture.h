#pragma once
// A window with one guide tab titled "Hall" and a 3D view made as the window makes one,
// for the tests of the texture and projection source panel: objects of each kind added
// and selected, the section combos of the current object, and a picture file.
#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QComboBox>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace source_panel_test {

constexpr int kDefault = -10001, kNone = -10002, kImageFile = -10003, kMovie = -10004, kTuio = -10005;

inline QList<int> codesOf(const QComboBox *combo)
{
    QList<int> codes;
    for (int i = 0; i < combo->count(); ++i)
        codes << combo->itemData(i).toInt();
    return codes;
}

inline QStringList textsOf(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

inline QImage picture()
{
    QImage image(64, 32, QImage::Format_RGBA8888);
    image.fill(QColor(40, 120, 200));
    return image;
}

struct Fixture {
    QTemporaryDir folder;
    MainWindow window;
    GuideTab *guide = nullptr;
    ThreeDViewTab *page = nullptr;
    D3D11SceneWidget *scene = nullptr;
    int guideId = -1;
    QString imagePath;

    Fixture()
    {
        // The startup report would write to the status bar, which the tests read.
        window.startupReportScheduled = true;
        GuideSettings settings;
        settings.generateCellColors();
        settings.explain = QStringLiteral("Hall");
        guide = window.addGuideTab(&settings, false, false, true);
        guideId = MainWindow::guideSourceId(guide);
        window.show3DView(nullptr);
        page = window.threeDViewTabs.constLast();
        scene = page->state()->sceneWidget;
        imagePath = folder.filePath(QStringLiteral("picture.png"));
        picture().save(imagePath);
    }
    // The window on screen with the view's tab current, so that the view draws its frames.
    bool showView()
    {
        window.resize(1400, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.mainTabs->setCurrentWidget(page);
        return true;
    }
    ThreeDViewWorkingSet &set() { return window.active3DView; }
    void refresh()
    {
        window.activate3DViewTab(page);
        window.updateTextureSourcePanel();
    }
    void select(const std::vector<int> &indices) { scene->setSelection(indices, indices.empty() ? -1 : indices.front()); }
    void selectLast() { select({scene->objectCount() - 1}); }
    QList<QComboBox *> activeCombos()
    {
        QList<QComboBox *> combos;
        for (QComboBox *combo : set().textures.textureSourceCombos) {
            if (combo->property("texturePanelActive").toBool())
                combos << combo;
        }
        return combos;
    }
    int slotOf(QComboBox *combo) { return int(set().textures.textureSourceCombos.indexOf(combo)); }
    QSharedPointer<SharedGuideTexture> guideTexture()
    {
        guide->updatePreviewIfDirty();
        return guide->sharedGuideTexture();
    }
};

enum Kind { ImagePlane, PlainPlane, GuideImage, Box, Projector };

inline void addKind(Fixture &f, int kind)
{
    switch (kind) {
    case ImagePlane:
        f.scene->addImagePlane(picture(), QStringLiteral("Image"), 1000, 500, -1, 0, false, f.imagePath, 1, 1);
        break;
    case PlainPlane:
        f.scene->addImagePlane(picture(), QStringLiteral("Plane"), 1000, 500, -1, 0, false, QString(), 1, 1);
        break;
    case GuideImage:
        f.scene->addImagePlane(picture(), QStringLiteral("Guide"), 1000, 500, f.guideId, 0, false, QString(), 1, 1);
        break;
    case Box:
        f.scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        break;
    default:
        f.scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        break;
    }
    f.selectLast();
}

} // namespace source_panel_test
