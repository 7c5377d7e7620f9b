#pragma once
// Tab views as document pages: the page picture, its rendering with the title band, and
// the PDF and PPTX writers. Both writers replace the chosen file only when the whole
// document was written.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

struct DocumentExportPage {
    QString title;
    QString kind;  // "Guide", "Canvas", "3D View", or empty
    QImage image;  // 1920 x 1200, Format_ARGB32_Premultiplied
    bool titleVisible = true;
    QColor titleBackgroundColor = QColor(91, 91, 91);
};

constexpr int kDocumentPageWidth = 1920;
constexpr int kDocumentPageHeight = 1200;

// The source fitted into a 1920 x 1200 picture, centred, on the fill (or, when the fill
// is invalid, the source's top-left pixel colour). Null for a null source.
QImage composeDocumentPageImage(const QImage &source, const QColor &fill);
// The tab text without "&", trimmed; "Tab <index + 1>" when that is empty.
QString documentTabTitle(const QString &tabText, int index);
// "title · view" (U+00B7); the title alone for a blank view name.
QString documentViewPageTitle(const QString &title, const QString &viewName);

// White 1920 x 1200 RGB32 page: the picture in the content box, the rounded title band above.
QImage renderDocumentPageImage(const DocumentExportPage &page);
// The font of the title band: the embedded drawing font (the family the pages were designed
// for, "Malgun Gothic", is not on every system), pixel size 44, bold.
QFont documentTitleFont();
bool writeDocumentPdf(const QList<DocumentExportPage> &pages, const QString &path, QString *error);
bool writeDocumentPptx(const QList<DocumentExportPage> &pages, const QString &path, QString *error);
QString pptxContentTypesXml(int slideCount);
QString pptxPresentationXml(int slideCount);
QString pptxPresentationRelsXml(int slideCount);

// The project file's complete base name, "TarvolentGuide" when blank.
QString defaultDocumentExportBaseName(const QString &projectPath);
// The project file's folder when it exists, else the Pictures or home folder
// (exportDialogStartFolder).
QString defaultDocumentExportDirectory(const QString &projectPath);
// Empty stays empty; a path with the suffix (any case) is kept; else "." + suffix appended.
QString ensureFileSuffix(const QString &path, const QString &suffix);
