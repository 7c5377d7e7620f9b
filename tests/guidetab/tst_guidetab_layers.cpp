// Layer commands on a real guide tab: adding, duplicating, deleting, pasting and dropping
// layers of every kind, curves drawn in the preview, and edits made in the layer list.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

struct PreviewState : D3D11PreviewWidget {
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_imageObjects);
    }
    static int curveDrawing(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_curveDrawingIndex); }
};

std::unique_ptr<GuideTab> makeTab(int width = 1920, int height = 1200)
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.image_objects.clear();
    tab->applySettings(settings, false);
    return tab;
}

QString writePng(const QTemporaryDir &dir, const QString &name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

// Far outside any view: layers go to the guide centre.
const QPoint kOutside(-100000, -100000);

void addLayerOfKind(GuideTab &tab, const QString &kind, const QString &imagePath)
{
    if (kind == QLatin1String("image"))
        tab.addImageLayersAt({imagePath}, kOutside);
    else
        tab.addMaskLayer(kind);
}

} // namespace

class TestGuideTabLayers : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        pngPath = writePng(dir, QStringLiteral("wall.png"), QSize(40, 30), Qt::red);
        QVERIFY(!pngPath.isEmpty());
    }

    void addLayer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("hasCurvePoints");
        QTest::newRow("image") << "image" << "wall" << "wall" << QSizeF(40, 30) << false;
        QTest::newRow("rectangle") << "rectangle" << "Rectangle Mask 1" << "Rectangle Mask 2" << QSizeF(480, 300) << false;
        QTest::newRow("circle") << "circle" << "Circle Mask 1" << "Circle Mask 2" << QSizeF(300, 300) << true;
        QTest::newRow("curve") << "curve" << "Curve Mask 1" << "Curve Mask 2" << QSizeF(1920, 1200) << false;
        QTest::newRow("unknown shape is a rectangle") << " Triangle " << "Rectangle Mask 1" << "Rectangle Mask 2"
                                                      << QSizeF(480, 300) << false;
    }

    void addLayer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, secondName);
        QFETCH(QSizeF, size);
        QFETCH(bool, hasCurvePoints);
        auto tab = makeTab();
        int notified = 0;
        tab->setGuideChangedCallback([&notified] { ++notified; });

        addLayerOfKind(*tab, kind, pngPath);
        QCOMPARE(tab->guideSettings.image_objects.size(), 1);
        const GuideImageObject layer = tab->guideSettings.image_objects.first();
        QCOMPARE(layer.name, name);
        QCOMPARE(QSizeF(layer.width, layer.height), size);
        QCOMPARE(QSizeF(layer.base_width, layer.base_height), size);
        QCOMPARE(QPointF(layer.center_x, layer.center_y), QPointF(960, 600));
        QCOMPARE(layer.mask_curve_points.isEmpty(), !hasCurvePoints);
        QCOMPARE(layer.type, kind == QLatin1String("image") ? QStringLiteral("image") : QStringLiteral("mask"));
        if (kind == QLatin1String("image"))
            QCOMPARE(layer.file_path, QFileInfo(pngPath).absoluteFilePath());
        QVERIFY(tab->layerImageCache.contains(layer.file_path) == (kind == QLatin1String("image")));
        QCOMPARE(tab->currentLayer, 0);
        QCOMPARE(tab->selectedLayers, QList<int>{0});
        QCOMPARE(tab->layerList->count(), 2);
        QCOMPARE(PreviewState::layers(*tab->previewWidget).size(), 1);
        QCOMPARE(tab->layerUndoStack.size(), 1);
        QVERIFY(tab->layerUndoStack.first().objects.isEmpty());
        QCOMPARE(notified, 1);
        QCOMPARE(PreviewState::curveDrawing(*tab->previewWidget), kind == QLatin1String("curve") ? 0 : -1);

        addLayerOfKind(*tab, kind, pngPath);
        QCOMPARE(tab->guideSettings.image_objects.at(1).name, secondName);
        QCOMPARE(tab->currentLayer, 1);
        QCOMPARE(tab->layerUndoStack.size(), 2);
    }

    void smallGuideMaskSize()
    {
        auto tab = makeTab(100, 100);
        tab->addMaskLayer(QStringLiteral("rectangle"));
        const GuideImageObject &layer = tab->guideSettings.image_objects.first();
        QCOMPARE(QSizeF(layer.width, layer.height), QSizeF(64, 64));
    }

    void duplicateLayer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image") << "image";
        QTest::newRow("rectangle") << "rectangle";
        QTest::newRow("circle") << "circle";
        QTest::newRow("curve") << "curve";
    }

    void duplicateLayer()
    {
        QFETCH(QString, kind);
        auto tab = makeTab();
        addLayerOfKind(*tab, kind, pngPath);
        GuideImageObject &original = tab->guideSettings.image_objects[0];
        original.center_x = 1910;  // 10 px from the right edge
        original.base_width = 0;   // copies get a base size
        const GuideImageObject before = original;
        const qsizetype undoBefore = tab->layerUndoStack.size();

        tab->duplicateSelectedLayers();
        QCOMPARE(tab->guideSettings.image_objects.size(), 2);
        GuideImageObject copy = tab->guideSettings.image_objects.at(1);
        QCOMPARE(copy.name, before.name + QStringLiteral(" Copy"));
        QCOMPARE(copy.center_x, 1920.0);
        QCOMPARE(copy.center_y, before.center_y + 24);
        QCOMPARE(copy.base_width, std::max(before.width, 1.0));
        QCOMPARE(tab->currentLayer, 1);
        QCOMPARE(tab->selectedLayers, QList<int>{1});
        QCOMPARE(tab->layerList->count(), 3);
        QCOMPARE(tab->layerUndoStack.size(), undoBefore + 1);
        copy.name = before.name;
        copy.center_x = before.center_x;
        copy.center_y = before.center_y;
        copy.base_width = before.base_width;
        QVERIFY(GuideTab::isSameGuideImageObject(copy, before));

        tab->selectLayer(0, false);
        tab->duplicateSelectedLayers();
        QCOMPARE(tab->guideSettings.image_objects.at(2).name, before.name + QStringLiteral(" Copy 2"));
    }

    void copyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Logo" << QStringList{"Logo"} << "Logo Copy";
        QTest::newRow("counts on") << "Grid" << QStringList{"Grid", "Grid Copy", "Grid Copy 2"} << "Grid Copy 3";
        QTest::newRow("empty name") << "  " << QStringList{} << "Layer Copy";
        QTest::newRow("case-sensitive") << "Logo" << QStringList{"logo copy"} << "Logo Copy";
    }

    void copyNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(GuideTab::uniqueLayerCopyName(name, taken), expected);
    }

    void deleteLayers_data() { duplicateLayer_data(); }

    void deleteLayers()
    {
        QFETCH(QString, kind);
        auto tab = makeTab();
        for (int i = 0; i < 5; ++i)
            addLayerOfKind(*tab, kind, pngPath);
        const QList<GuideImageObject> all = tab->guideSettings.image_objects;
        tab->applyLayerSelection({1, 3}, 3, false, true);
        int notified = 0;
        tab->setGuideChangedCallback([&notified] { ++notified; });

        tab->deleteSelectedLayers();
        QCOMPARE(tab->guideSettings.image_objects.size(), 3);
        QVERIFY(GuideTab::isSameGuideImageObject(tab->guideSettings.image_objects.at(1), all.at(2)));
        QCOMPARE(tab->currentLayer, 1);
        QCOMPARE(tab->selectedLayers, QList<int>{1});
        QCOMPARE(tab->layerList->count(), 4);
        QCOMPARE(PreviewState::layers(*tab->previewWidget).size(), 3);
        QCOMPARE(notified, 1);

        // Undo brings both layers and their selection back.
        QVERIFY(tab->undoLayerEdit());
        QVERIFY(GuideTab::isSameLayerList(tab->guideSettings.image_objects, all));
        QCOMPARE(tab->selectedLayers, (QList<int>{1, 3}));
        QCOMPARE(tab->currentLayer, 3);

        auto single = makeTab();
        addLayerOfKind(*single, kind, pngPath);
        single->deleteSelectedLayers();
        QVERIFY(single->guideSettings.image_objects.isEmpty());
        QCOMPARE(single->currentLayer, -1);
        QVERIFY(single->selectedLayers.isEmpty());
        QCOMPARE(single->layerList->count(), 1);
    }

    void pasteImage_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("existing");  // a layer there before the paste, or empty
        QTest::addColumn<QString>("name");
        QTest::newRow("clipboard image") << "image" << "" << "Clipboard Image 1";
        QTest::newRow("clipboard image after a mask") << "image" << "circle" << "Clipboard Image 1";
        QTest::newRow("clipboard image after an image") << "image" << "image" << "Clipboard Image 2";
        QTest::newRow("file URL of a PNG") << "url" << "rectangle" << "wall";
    }

    void pasteImage()
    {
        QFETCH(QString, source);
        QFETCH(QString, existing);
        QFETCH(QString, name);
        auto tab = makeTab();
        if (!existing.isEmpty())
            addLayerOfKind(*tab, existing, pngPath);
        const qsizetype before = tab->guideSettings.image_objects.size();

        QImage pasted(17, 9, QImage::Format_ARGB32);
        pasted.fill(QColor(10, 200, 30));
        auto *mime = new QMimeData;
        if (source == QLatin1String("image"))
            mime->setImageData(pasted);
        else
            mime->setUrls({QUrl::fromLocalFile(pngPath)});
        QGuiApplication::clipboard()->setMimeData(mime);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()
                    && (QGuiApplication::clipboard()->mimeData()->hasImage()
                        || QGuiApplication::clipboard()->mimeData()->hasUrls()));

        tab->pasteImage();
        QCOMPARE(tab->guideSettings.image_objects.size(), before + 1);
        const GuideImageObject &layer = tab->guideSettings.image_objects.last();
        QCOMPARE(layer.name, name);
        QCOMPARE(tab->currentLayer, int(before));
        QCOMPARE(tab->layerUndoStack.size(), before + 1);
        QCOMPARE(tab->layerList->count(), int(before) + 2);
        if (source == QLatin1String("image")) {
            QCOMPARE(QSizeF(layer.width, layer.height), QSizeF(17, 9));
            // Saved in the per-user data folder, never under a fixed name in the shared temp folder.
            const QString folder = GuideTab::pastedGuideImagesDirectory();
            QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
            QCOMPARE(QFileInfo(layer.file_path).absolutePath(), folder);
            QVERIFY(QFileInfo(layer.file_path).fileName().startsWith(QStringLiteral("clipboard_")));
            const QImage saved(layer.file_path);
            QCOMPARE(saved.size(), QSize(17, 9));
            QCOMPARE(saved.pixelColor(4, 4), QColor(10, 200, 30));
            QVERIFY(tab->layerImageCache.contains(layer.file_path));
        } else {
            QCOMPARE(layer.file_path, QFileInfo(pngPath).absoluteFilePath());
            QCOMPARE(QSizeF(layer.width, layer.height), QSizeF(40, 30));
        }
    }

    void pasteWithoutImageDoesNothing()
    {
        auto tab = makeTab();
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(text)});
        QGuiApplication::clipboard()->setMimeData(mime);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData() && QGuiApplication::clipboard()->mimeData()->hasUrls());
        tab->pasteImage();
        QVERIFY(tab->guideSettings.image_objects.isEmpty());
        QVERIFY(tab->layerUndoStack.isEmpty());
    }

    void dropFiles()
    {
        auto tab = makeTab();
        tab->resize(1400, 900);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        tab->updatePreviewAndFitViewport();
        QCoreApplication::processEvents();

        const QString second = dir.filePath(QStringLiteral("broken.png"));
        QFile broken(second);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here");
        broken.close();
        const QString third = writePng(dir, QStringLiteral("blue.png"), QSize(8, 6), Qt::blue);

        // Dropped inside the guide: the first image lands where the pointer is.
        const QPoint position = tab->previewWidget->rect().center() + QPoint(30, 20);
        bool inside = false;
        const QPointF target = tab->previewWidget->widgetToGuidePoint(QPointF(position), &inside);
        QVERIFY(inside);
        tab->addImageLayersAt({pngPath, second, third}, position);
        QCOMPARE(tab->guideSettings.image_objects.size(), 2);
        const GuideImageObject &a = tab->guideSettings.image_objects.at(0);
        const GuideImageObject &b = tab->guideSettings.image_objects.at(1);
        QCOMPARE(QPointF(a.center_x, a.center_y), target);
        QCOMPARE(QPointF(b.center_x, b.center_y), target + QPointF(24, 24));
        QCOMPARE(b.name, QStringLiteral("blue"));
        QCOMPARE(tab->layerUndoStack.size(), 1);
        QCOMPARE(tab->currentLayer, 1);

        // Dropped beside the guide: the guide centre.
        tab->addImageLayersAt({third}, kOutside);
        QCOMPARE(QPointF(tab->guideSettings.image_objects.at(2).center_x, tab->guideSettings.image_objects.at(2).center_y),
                 QPointF(960, 600));

        // Nothing readable: nothing changes.
        tab->addImageLayersAt({second}, position);
        QCOMPARE(tab->guideSettings.image_objects.size(), 3);
        QCOMPARE(tab->layerUndoStack.size(), 2);
    }

    void curveDrawnAndEdited()
    {
        auto tab = makeTab();
        tab->addMaskLayer(QStringLiteral("curve"));
        const qsizetype undo = tab->layerUndoStack.size();
        QList<CurveMaskPoint> square;
        for (const QPointF &p : {QPointF(100, 200), QPointF(300, 200), QPointF(300, 400), QPointF(100, 400)}) {
            CurveMaskPoint point;
            point.anchor = point.inHandle = point.outHandle = p;
            point.handles_linear = true;
            square.append(point);
        }
        tab->handleCurveMaskDrawn(0, square.mid(0, 2));  // too few points
        QVERIFY(tab->guideSettings.image_objects.first().mask_curve_points.isEmpty());

        tab->handleCurveMaskDrawn(0, square);
        GuideImageObject layer = tab->guideSettings.image_objects.first();
        QCOMPARE(QPointF(layer.center_x, layer.center_y), QPointF(200, 300));
        QCOMPARE(QSizeF(layer.width, layer.height), QSizeF(200, 200));
        QCOMPARE(QSizeF(layer.base_width, layer.base_height), QSizeF(200, 200));
        QCOMPARE(layer.mask_curve_points.size(), 4);
        QCOMPARE(layer.mask_curve_points.at(2).anchor, QPointF(1, 1));
        QVERIFY(layer.mask_curve_points.at(2).handles_linear);
        QCOMPARE(tab->layerUndoStack.size(), undo);

        // An edit that moves the right half out by half the width, on a layer turned 90 degrees.
        tab->guideSettings.image_objects[0].rotation_degrees = 90;
        QList<CurveMaskPoint> edited = layer.mask_curve_points;
        for (int i : {1, 2})
            edited[i].anchor = edited[i].inHandle = edited[i].outHandle = QPointF(1.5, edited[i].anchor.y());
        tab->handleCurveMaskEdited(0, edited);
        layer = tab->guideSettings.image_objects.first();
        QCOMPARE(QSizeF(layer.width, layer.height), QSizeF(300, 200));
        // The rectangle's centre moved 50 layer pixels along the layer's x axis, which points down.
        QVERIFY(std::abs(layer.center_x - 200) < 1e-9);
        QVERIFY(std::abs(layer.center_y - 350) < 1e-9);
        QCOMPARE(layer.mask_curve_points.at(1).anchor, QPointF(1, 0));
        QCOMPARE(tab->layerUndoStack.size(), undo);

        // Only curve masks take curves.
        tab->addMaskLayer(QStringLiteral("rectangle"));
        tab->handleCurveMaskDrawn(1, square);
        QVERIFY(tab->guideSettings.image_objects.at(1).mask_curve_points.isEmpty());
    }

    void layerListEdits()
    {
        auto tab = makeTab();
        tab->addMaskLayer(QStringLiteral("rectangle"));
        const qsizetype undo = tab->layerUndoStack.size();
        QListWidgetItem *item = tab->layerList->item(1);
        QVERIFY(item);

        item->setCheckState(Qt::Unchecked);
        QVERIFY(!tab->guideSettings.image_objects.first().visible);
        QVERIFY(!PreviewState::layers(*tab->previewWidget).first().visible);
        QCOMPARE(tab->layerUndoStack.size(), undo + 1);

        tab->layerList->item(1)->setText(QStringLiteral("   "));
        QCOMPARE(tab->guideSettings.image_objects.first().name, QStringLiteral("Rectangle Mask 1"));
        QCOMPARE(tab->layerList->item(1)->text(), QStringLiteral("Rectangle Mask 1"));
        QCOMPARE(tab->layerUndoStack.size(), undo + 1);

        tab->layerList->item(1)->setText(QStringLiteral(" Door "));
        QCOMPARE(tab->guideSettings.image_objects.first().name, QStringLiteral("Door"));
        QCOMPARE(tab->layerList->item(1)->text(), QStringLiteral("Door"));
        QCOMPARE(tab->layerUndoStack.size(), undo + 2);
    }

    void maskOptions()
    {
        auto tab = makeTab();
        tab->addImageLayersAt({pngPath}, kOutside);
        const qsizetype undo = tab->layerUndoStack.size();
        tab->setMaskCornerRadius(12);  // an image layer has no corners
        tab->setMaskInverse(true);
        QCOMPARE(tab->layerUndoStack.size(), undo);

        tab->addMaskLayer(QStringLiteral("rectangle"));
        tab->setMaskCornerRadius(std::numeric_limits<double>::quiet_NaN());
        tab->setMaskCornerRadius(5e6);
        QCOMPARE(tab->guideSettings.image_objects.at(1).corner_radius, 1000000.0);
        tab->setMaskCornerRadius(1000000.00001);
        tab->setMaskInverse(true);
        tab->setMaskInverse(true);
        QVERIFY(tab->guideSettings.image_objects.at(1).mask_inverse);
        QCOMPARE(tab->layerUndoStack.size(), undo + 3);
    }

private:
    QTemporaryDir dir;
    QString pngPath;
};

QTEST_MAIN(TestGuideTabLayers)
#include "tst_guidetab_layers.moc"
