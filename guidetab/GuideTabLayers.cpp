// Layer commands of the guide tab: add, change, paste, duplicate and delete layers, and take
// the curves drawn in the preview. Each command records one undo state before its first change.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"
#include "guidetab/LayerListWidget.h"
#include "guidetab/MimeImageFiles.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QMimeData>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kStackOffset = 24.0;  // pixels between layers added or copied together

const QString kImageFileFilter = QStringLiteral(
    "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.ico *.tif *.tiff);;All Files (*)");

QSizeF guideLayerArea(const GuideSettings &settings)
{
    return QSizeF(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
}

GuideImageObject newLayer(const QString &type, const QString &name, const QPointF &center,
                          const QSizeF &size)
{
    GuideImageObject layer;
    layer.type = type;
    layer.name = name;
    layer.center_x = center.x();
    layer.center_y = center.y();
    layer.width = size.width();
    layer.height = size.height();
    layer.base_width = size.width();
    layer.base_height = size.height();
    return layer;
}

QString startFolder(const QString &preferred, const QString &workPath)
{
    QString folder = preferred;
    if (folder.isEmpty() && !workPath.trimmed().isEmpty() && QFileInfo(workPath).isDir())
        folder = workPath;
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

// Curve points mapped into the unit square of rect.
QList<CurveMaskPoint> normalizedToRect(const QList<CurveMaskPoint> &points, const QRectF &rect)
{
    const auto map = [&rect](const QPointF &p) {
        return QPointF((p.x() - rect.left()) / rect.width(), (p.y() - rect.top()) / rect.height());
    };
    QList<CurveMaskPoint> result;
    result.reserve(points.size());
    for (CurveMaskPoint point : points) {
        point.anchor = map(point.anchor);
        point.inHandle = map(point.inHandle);
        point.outHandle = map(point.outHandle);
        result.append(point);
    }
    return result;
}

} // namespace

QString GuideTab::uniqueLayerCopyName(const QString &name, const QStringList &existingNames)
{
    QString base = name.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Layer");
    const QString first = QStringLiteral("%1 Copy").arg(base);
    if (!existingNames.contains(first, Qt::CaseSensitive))
        return first;
    for (int k = 2; k <= 99999; ++k) {
        const QString candidate = QStringLiteral("%1 Copy %2").arg(base).arg(k);
        if (!existingNames.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
    return first;
}

QString GuideTab::pastedGuideImagesDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a data location the per-user private folder stands in; a fixed name in the
    // shared temporary folder could be taken over by another account.
    if (base.isEmpty())
        base = clipboardTempDirectory();
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(QStringLiteral("PastedGuideImages"));
    if (!QDir().mkpath(path))
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

void GuideTab::addMaskLayer(const QString &shapeName)
{
    const QString shape = normalizedMaskShape(shapeName);
    int n = 1;
    for (const GuideImageObject &layer : guideSettings.image_objects) {
        if (layer.isMask() && normalizedMaskShape(layer.mask_shape) == shape)
            ++n;
    }
    const QSizeF area = guideLayerArea(guideSettings);
    const double w = area.width();
    const double h = area.height();
    const QPointF center(w / 2.0, h / 2.0);

    GuideImageObject layer;
    if (shape == QLatin1String("circle")) {
        const double s = std::max(std::min(w, h) / 4.0, 64.0);
        layer = newLayer(QStringLiteral("mask"), QStringLiteral("Circle Mask %1").arg(n), center, QSizeF(s, s));
        layer.mask_curve_points = defaultCurveMaskPoints(QPointF(0.5, 0.5), QSizeF(1.0, 1.0), 0.0);
    } else if (shape == QLatin1String("curve")) {
        layer = newLayer(QStringLiteral("mask"), QStringLiteral("Curve Mask %1").arg(n), center, QSizeF(w, h));
    } else {
        layer = newLayer(QStringLiteral("mask"), QStringLiteral("Rectangle Mask %1").arg(n), center,
                         QSizeF(std::max(w / 4.0, 64.0), std::max(h / 4.0, 64.0)));
    }
    layer.mask_shape = shape;

    pushLayerUndo();
    guideSettings.image_objects.append(layer);
    const int last = int(guideSettings.image_objects.size()) - 1;
    selectLayer(last, false);
    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
    if (shape == QLatin1String("curve") && previewWidget)
        previewWidget->beginCurveMaskDrawing(last);
}

void GuideTab::addImageLayer()
{
    const QString folder = startFolder(rememberedGuideLayerImageDirectory(), guideSettings.work_path);
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Add image layer"), folder, kImageFileFilter);
    if (files.isEmpty())
        return;
    rememberGuideLayerImageDirectory(QFileInfo(files.first()).absolutePath());
    const QPoint position = previewWidget ? previewWidget->rect().center() : QPoint();
    addImageLayersAt(files, position);
}

namespace {

// Where new layers go: the guide point under position when it lies inside the guide,
// otherwise the guide centre; always inside the guide.
QPointF layerAnchor(const GuideSettings &settings, const D3D11PreviewWidget *preview, const QPoint &position)
{
    QPointF anchor(settings.pixel_width / 2.0, settings.pixel_height / 2.0);
    if (preview) {
        bool inside = false;
        const QPointF point = preview->widgetToGuidePoint(QPointF(position), &inside);
        if (inside)
            anchor = point;
    }
    const QSizeF area = guideLayerArea(settings);
    return QPointF(std::clamp(anchor.x(), 0.0, area.width()), std::clamp(anchor.y(), 0.0, area.height()));
}

} // namespace

void GuideTab::addImageLayersAt(const QStringList &files, const QPoint &position)
{
    if (files.isEmpty())
        return;
    const QPointF anchor = layerAnchor(guideSettings, previewWidget, position);
    int added = 0;
    for (const QString &file : files) {
        const QString path = QFileInfo(QDir::fromNativeSeparators(file)).absoluteFilePath();
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead())
            continue;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        const double offset = kStackOffset * added;
        GuideImageObject layer = newLayer(QStringLiteral("image"), QFileInfo(path).completeBaseName(),
                                          anchor + QPointF(offset, offset), QSizeF(image.size()));
        layer.file_path = path;
        if (added == 0)
            pushLayerUndo();
        guideSettings.image_objects.append(layer);
        layerImageCache.insert(path, image);
        ++added;
    }
    if (added == 0)
        return;
    selectLayer(int(guideSettings.image_objects.size()) - 1, false);
    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::changeLayerImage()
{
    if (currentLayer < 0 || currentLayer >= guideSettings.image_objects.size())
        return;
    const int index = currentLayer;
    if (guideSettings.image_objects.at(index).isMask())
        return;

    const QString currentPath = QDir::fromNativeSeparators(guideSettings.image_objects.at(index).file_path.trimmed());
    QString folder;
    if (!currentPath.isEmpty()) {
        const QString dir = QFileInfo(currentPath).absolutePath();
        if (QFileInfo(dir).isDir())
            folder = dir;
    }
    if (folder.isEmpty())
        folder = rememberedGuideLayerImageDirectory();
    folder = startFolder(folder, guideSettings.work_path);

    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Change image object"), folder, kImageFileFilter);
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        QMessageBox::warning(this, QStringLiteral("Change image failed"),
                             QStringLiteral("Selected file is not a readable image."));
        return;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        QMessageBox::warning(this, QStringLiteral("Change image failed"),
                             QStringLiteral("Could not load the selected image."));
        return;
    }
    rememberGuideLayerImageDirectory(QFileInfo(path).absolutePath());
    // The dialog is modal; the layers may have changed meanwhile.
    if (index >= guideSettings.image_objects.size())
        return;

    const GuideImageObject &layer = guideSettings.image_objects.at(index);
    const QString oldPath = currentPath.isEmpty() ? QString() : QFileInfo(currentPath).absoluteFilePath();
    const bool changed = path.compare(oldPath, Qt::CaseInsensitive) != 0
        || std::abs(image.width() - layer.base_width) >= 1e-4
        || std::abs(image.height() - layer.base_height) >= 1e-4;
    layerImageCache.insert(path, image);
    if (!changed) {
        // A reload of the same file: the preview shows the new pixels, nothing else changes.
        pushLayersToPreview(true);
        syncSelectedObjectControls();
        return;
    }
    pushLayerUndo();
    GuideImageObject &edited = guideSettings.image_objects[index];
    edited.file_path = path;
    if (edited.name.trimmed().isEmpty())
        edited.name = QFileInfo(path).completeBaseName();
    edited.base_width = std::max(image.width(), 1);
    edited.base_height = std::max(image.height(), 1);
    if (edited.width <= 0.0 || edited.height <= 0.0) {
        edited.width = edited.base_width;
        edited.height = edited.base_height;
    }
    rebuildLayerList();
    pushLayersToPreview(true);
    syncSelectedObjectControls();
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::setMaskCornerRadius(double radius)
{
    if (layerListRebuilding || currentLayer < 0 || currentLayer >= guideSettings.image_objects.size()
        || !std::isfinite(radius))
        return;
    GuideImageObject &layer = guideSettings.image_objects[currentLayer];
    if (!layer.isMask())
        return;
    const double value = std::clamp(radius, 0.0, 1000000.0);
    if (std::abs(value - layer.corner_radius) < 1e-4)
        return;
    pushLayerUndo();
    guideSettings.image_objects[currentLayer].corner_radius = value;
    syncSelectedObjectControls();
    pushLayersToPreview(true);
    scheduleGuideChanged();
}

void GuideTab::setMaskInverse(bool inverse)
{
    if (layerListRebuilding || currentLayer < 0 || currentLayer >= guideSettings.image_objects.size())
        return;
    const GuideImageObject &layer = guideSettings.image_objects.at(currentLayer);
    if (!layer.isMask() || layer.mask_inverse == inverse)
        return;
    pushLayerUndo();
    guideSettings.image_objects[currentLayer].mask_inverse = inverse;
    syncSelectedObjectControls();
    pushLayersToPreview(true);
    scheduleGuideChanged();
}

namespace {

// The selected layers and the current one, valid, ascending, each once.
QList<int> targetLayerIds(const QList<int> &selected, int current, qsizetype count)
{
    QList<int> ids = selected;
    if (current >= 0 && current < count && !ids.contains(current))
        ids.append(current);
    ids.removeIf([count](int id) { return id < 0 || id >= count; });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

void GuideTab::deleteSelectedLayers()
{
    const QList<int> ids = targetLayerIds(selectedLayers, currentLayer, guideSettings.image_objects.size());
    if (ids.isEmpty())
        return;
    pushLayerUndo();
    for (auto it = ids.crbegin(); it != ids.crend(); ++it)
        guideSettings.image_objects.removeAt(*it);
    const int remaining = int(guideSettings.image_objects.size());
    currentLayer = remaining == 0 ? -1 : std::min(remaining - 1, ids.first());
    selectedLayers = currentLayer < 0 ? QList<int>() : QList<int>{currentLayer};
    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::duplicateSelectedLayers()
{
    const QList<int> ids = targetLayerIds(selectedLayers, currentLayer, guideSettings.image_objects.size());
    if (ids.isEmpty())
        return;
    QStringList taken;
    for (const GuideImageObject &layer : guideSettings.image_objects) {
        const QString name = layer.name.trimmed();
        if (!name.isEmpty())
            taken.append(name);
    }
    pushLayerUndo();
    const QSizeF area = guideLayerArea(guideSettings);
    QList<int> copies;
    int currentCopy = -1;
    for (int id : ids) {
        GuideImageObject copy = guideSettings.image_objects.at(id);
        ensureLayerBaseSize(copy);
        copy.name = uniqueLayerCopyName(copy.name, taken);
        taken.append(copy.name);
        copy.center_x = std::clamp(copy.center_x + kStackOffset, 0.0, area.width());
        copy.center_y = std::clamp(copy.center_y + kStackOffset, 0.0, area.height());
        guideSettings.image_objects.append(copy);
        const int newIndex = int(guideSettings.image_objects.size()) - 1;
        copies.append(newIndex);
        if (id == currentLayer)
            currentCopy = newIndex;
    }
    if (currentCopy < 0)
        currentCopy = copies.last();
    applyLayerSelection(copies, currentCopy, false, false);
    rebuildLayerList();
    pushLayersToPreview(true);
    syncLayerListSelection();
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::pasteImage()
{
    const QPoint position = previewWidget ? previewWidget->rect().center() : QPoint();
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull()) {
        const QStringList files = clipboard ? imageFilePathsFromMimeData(clipboard->mimeData()) : QStringList();
        if (!files.isEmpty())
            addImageLayersAt(files, position);
        return;
    }
    const QString folder = pastedGuideImagesDirectory();
    if (folder.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Paste failed"),
                             QCoreApplication::translate("GuideTab", "Could not create the folder for pasted images."));
        return;
    }
    const QString fileName = QStringLiteral("clipboard_%1_%2.png")
                                 .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")),
                                      QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString path = QFileInfo(QDir(folder).filePath(fileName)).absoluteFilePath();
    if (!image.save(path, "PNG")) {
        QMessageBox::warning(this, QStringLiteral("Paste failed"),
                             QCoreApplication::translate("GuideTab", "Could not save the clipboard image as PNG."));
        return;
    }
    int n = 1;
    for (const GuideImageObject &layer : guideSettings.image_objects) {
        if (!layer.isMask())
            ++n;
    }
    GuideImageObject layer = newLayer(QStringLiteral("image"), QStringLiteral("Clipboard Image %1").arg(n),
                                      layerAnchor(guideSettings, previewWidget, position), QSizeF(image.size()));
    layer.file_path = path;
    pushLayerUndo();
    guideSettings.image_objects.append(layer);
    layerImageCache.insert(path, image);
    selectLayer(int(guideSettings.image_objects.size()) - 1, false);
    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
}

namespace {

bool isCurveLayerIndex(const GuideSettings &settings, int index)
{
    return index >= 0 && index < settings.image_objects.size()
        && normalizedMaskShape(settings.image_objects.at(index).mask_shape) == QLatin1String("curve");
}

} // namespace

void GuideTab::handleCurveMaskDrawn(int index, const QList<CurveMaskPoint> &points)
{
    if (!isCurveLayerIndex(guideSettings, index) || points.size() <= 2)
        return;
    const QRectF r = curveMaskPath(points, true).boundingRect();
    if (r.width() <= 0.001 || r.height() <= 0.001)
        return;
    GuideImageObject &layer = guideSettings.image_objects[index];
    layer.center_x = r.center().x();
    layer.center_y = r.center().y();
    layer.width = layer.base_width = r.width();
    layer.height = layer.base_height = r.height();
    layer.mask_curve_points = normalizedToRect(points, r);
    rebuildLayerList();
    pushLayersToPreview(true);
    syncSelectedObjectControls();
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::handleCurveMaskEdited(int index, const QList<CurveMaskPoint> &points)
{
    if (!isCurveLayerIndex(guideSettings, index) || points.size() <= 2)
        return;
    const QRectF r = curveMaskPath(points, true).boundingRect();
    if (r.width() <= 1e-6 || r.height() <= 1e-6)
        return;
    GuideImageObject &layer = guideSettings.image_objects[index];
    const double w = std::max(layer.width, 1e-6);
    const double h = std::max(layer.height, 1e-6);
    const double a = layer.rotation_degrees * std::numbers::pi / 180.0;
    const double dx = (r.center().x() - 0.5) * w;
    const double dy = (r.center().y() - 0.5) * h;
    layer.center_x += std::cos(a) * dx - std::sin(a) * dy;
    layer.center_y += std::sin(a) * dx + std::cos(a) * dy;
    layer.width = layer.base_width = r.width() * w;
    layer.height = layer.base_height = r.height() * h;
    layer.mask_curve_points = normalizedToRect(points, r);
    pushLayersToPreview(true);
    syncSelectedObjectControls();
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::handleLayerItemChanged(QListWidgetItem *item)
{
    if (layerListRebuilding || !item)
        return;
    bool ok = false;
    const int index = LayerListWidget::itemId(item, &ok);
    if (!ok || index < 0 || index >= guideSettings.image_objects.size())
        return;
    GuideImageObject &layer = guideSettings.image_objects[index];
    if (!isLayerItemRenamed(item)) {
        const bool visible = item->checkState() == Qt::Checked;
        if (visible == layer.visible)
            return;
        pushLayerUndo();
        guideSettings.image_objects[index].visible = visible;
        pushLayersToPreview(true);
        if (guideChangedCallback)
            guideChangedCallback();
        return;
    }
    const QString name = item->text().trimmed();
    if (name.isEmpty() || name == layer.name) {
        // Puts the stored name back into the row.
        rebuildLayerList();
        return;
    }
    pushLayerUndo();
    guideSettings.image_objects[index].name = name;
    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();
}
