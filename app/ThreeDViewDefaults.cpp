#include "app/ThreeDViewDefaults.h"

#include "guidetab/GuideTab.h"

#include <QColor>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Object names are document data, so they stay untranslated.
QString fileObjectName(const QString &path, const char *fallback)
{
    const QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QString::fromLatin1(fallback) : base;
}

} // namespace

QImage defaultPlaneImage()
{
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(86, 88, 88));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(190, 195, 195));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(0, 0, 1199, 599));
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QString guideDisplayName(const QObject *guideTab, const QString &fallback)
{
    if (const auto *tab = dynamic_cast<const GuideTab *>(guideTab)) {
        const QString title = tab->title().trimmed();
        if (!title.isEmpty())
            return title;
    }
    const QString trimmedFallback = fallback.trimmed();
    return trimmedFallback.isEmpty() ? QStringLiteral("Guide") : trimmedFallback;
}

int personWidthForHeight(int heightMm)
{
    const double height = std::clamp(heightMm, 1, 100000);
    // std::lround rounds halves away from zero.
    return std::max(1, int(std::lround(height * 500.0 / 1700.0)));
}

QString defaultCommentName() { return QStringLiteral("Comment"); }
QString defaultBoxName() { return QStringLiteral("Box"); }
QString defaultCameraName() { return QStringLiteral("Camera"); }
QString defaultCirclePlaneName() { return QStringLiteral("Circle Plane"); }
QString defaultCurveName() { return QStringLiteral("Curve"); }
QString defaultDistanceMeasureName() { return QStringLiteral("Distance Measure"); }
QString defaultDomeName() { return QStringLiteral("Dome"); }
QString defaultProjectorName() { return QStringLiteral("Projector"); }
QString defaultLShapeName() { return QStringLiteral("L Shape"); }
QString defaultSphereName() { return QStringLiteral("Sphere"); }

QString dxfObjectName(const QString &path) { return fileObjectName(path, "DXF"); }
QString objObjectName(const QString &path) { return fileObjectName(path, "OBJ"); }
QString imageObjectName(const QString &path) { return fileObjectName(path, "Image"); }

QString personObjectName(int heightMm)
{
    const long centimetres = std::max(1L, std::lround(double(heightMm) / 10.0));
    return QStringLiteral("Person %1 cm").arg(centimetres);
}
