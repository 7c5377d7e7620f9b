#pragma once
// Tab-view pages for the document writers: one solid colour a page, so that a reader's
// rendering shows which picture landed on which page.
#include "project/DocumentExport.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <cstdlib>

namespace document_test {

inline const QColor kTitleBand(240, 150, 0);

inline QColor pageColor(int page)
{
    static const QColor colors[] = {QColor(220, 40, 40), QColor(30, 160, 60), QColor(40, 60, 210)};
    return colors[page % 3];
}

// titlePattern takes the page number as %1.
inline QList<DocumentExportPage> makePages(int count, const QString &titlePattern = QStringLiteral("Page %1"))
{
    QList<DocumentExportPage> pages;
    for (int i = 0; i < count; ++i) {
        DocumentExportPage page;
        page.title = titlePattern.arg(i + 1);
        page.kind = QStringLiteral("Guide");
        page.titleBackgroundColor = kTitleBand;
        page.image = QImage(1920, 1200, QImage::Format_ARGB32_Premultiplied);
        page.image.fill(pageColor(i));
        pages.append(page);
    }
    return pages;
}

inline bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace document_test
