#include "project/DocumentExport.h"

#include "project/StoredZipWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>

namespace {

// Every part is one line: the declaration directly followed by the root element.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
const QString kPresentationNamespaces = QStringLiteral(
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"");
const QString kRelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeRelationship =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString kCorePropertiesRelationship =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");

constexpr qint64 kSlideWidthEmu = 12192000;
constexpr qint64 kSlideHeightEmu = 7620000;
constexpr qint64 kSlideMasterId = 2147483648LL;
constexpr qint64 kSlideLayoutId = 2147483649LL;
constexpr int kFirstSlideId = 256;

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

struct Relationship {
    QString id;
    QString type;  // full relationship type URI
    QString target;
};

QString relationshipsXml(const QList<Relationship> &relationships)
{
    QString xml = kDeclaration + QStringLiteral("<Relationships xmlns=\"%1\">").arg(kRelationshipsNamespace);
    for (const Relationship &relationship : relationships)
        xml += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                   .arg(xmlEscaped(relationship.id), xmlEscaped(relationship.type),
                        xmlEscaped(relationship.target));
    return xml + QStringLiteral("</Relationships>");
}

// The group properties every shape tree starts with: id 1, no name, all-zero transform.
QString emptyGroupXml()
{
    return QStringLiteral("<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                          "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
                          "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>");
}

QString packageRelsXml()
{
    return relationshipsXml({{QStringLiteral("rId1"), kOfficeRelationship + QStringLiteral("officeDocument"),
                              QStringLiteral("ppt/presentation.xml")},
                             {QStringLiteral("rId2"), kCorePropertiesRelationship, QStringLiteral("docProps/core.xml")},
                             {QStringLiteral("rId3"), kOfficeRelationship + QStringLiteral("extended-properties"),
                              QStringLiteral("docProps/app.xml")}});
}

QString corePropertiesXml(const QDateTime &utc)
{
    const QString stamp = utc.toUTC().toString(Qt::ISODate);
    return kDeclaration
           + QStringLiteral(
                 "<cp:coreProperties"
                 " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
                 " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                 " xmlns:dcterms=\"http://purl.org/dc/terms/\""
                 " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\""
                 " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                 "<dc:title>TarvolentGuide Tab Views</dc:title>"
                 "<dc:creator>TarvolentGuide</dc:creator>"
                 "<cp:lastModifiedBy>TarvolentGuide</cp:lastModifiedBy>"
                 "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%1</dcterms:created>"
                 "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%1</dcterms:modified>"
                 "</cp:coreProperties>")
                 .arg(xmlEscaped(stamp));
}

QString appPropertiesXml(int slideCount)
{
    return kDeclaration
           + QStringLiteral(
                 "<Properties"
                 " xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
                 " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                 "<Application>TarvolentGuide</Application>"
                 "<PresentationFormat>On-screen Show (16:10)</PresentationFormat>"
                 "<Slides>%1</Slides>"
                 "<Company>Tarvolent</Company>"
                 "</Properties>")
                 .arg(slideCount);
}

QString slideMasterXml()
{
    return kDeclaration + QStringLiteral("<p:sldMaster%1><p:cSld><p:spTree>").arg(kPresentationNamespaces)
           + emptyGroupXml()
           + QStringLiteral(
                 "</p:spTree></p:cSld>"
                 "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\""
                 " accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\""
                 " accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
                 "<p:sldLayoutIdLst><p:sldLayoutId id=\"%1\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
                 "</p:sldMaster>")
                 .arg(kSlideLayoutId);
}

QString slideMasterRelsXml()
{
    return relationshipsXml({{QStringLiteral("rId1"), kOfficeRelationship + QStringLiteral("slideLayout"),
                              QStringLiteral("../slideLayouts/slideLayout1.xml")},
                             {QStringLiteral("rId2"), kOfficeRelationship + QStringLiteral("theme"),
                              QStringLiteral("../theme/theme1.xml")}});
}

QString slideLayoutXml()
{
    return kDeclaration
           + QStringLiteral("<p:sldLayout%1 type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>")
                 .arg(kPresentationNamespaces)
           + emptyGroupXml()
           + QStringLiteral("</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>");
}

QString slideLayoutRelsXml()
{
    return relationshipsXml({{QStringLiteral("rId1"), kOfficeRelationship + QStringLiteral("slideMaster"),
                              QStringLiteral("../slideMasters/slideMaster1.xml")}});
}

QString themeColorXml(const char *slot, const char *rgb)
{
    return QStringLiteral("<a:%1><a:srgbClr val=\"%2\"/></a:%1>").arg(QLatin1String(slot), QLatin1String(rgb));
}

QString themeFontXml(const char *element)
{
    return QStringLiteral("<a:%1><a:latin typeface=\"Arial\"/><a:ea typeface=\"Malgun Gothic\"/>"
                          "<a:cs typeface=\"Arial\"/></a:%1>")
        .arg(QLatin1String(element));
}

QString tintedFillXml(int tint, int saturation)
{
    return QStringLiteral("<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"%1\"/><a:satMod val=\"%2\"/>"
                          "</a:schemeClr></a:solidFill>")
        .arg(tint)
        .arg(saturation);
}

QString themeXml()
{
    static const char *const colors[][2] = {
        {"dk1", "111111"},     {"lt1", "FFFFFF"},     {"dk2", "1F2933"},     {"lt2", "F3F6F8"},
        {"accent1", "11D978"}, {"accent2", "38BDF8"}, {"accent3", "F59E0B"}, {"accent4", "EF4444"},
        {"accent5", "8B5CF6"}, {"accent6", "14B8A6"}, {"hlink", "2563EB"},   {"folHlink", "7C3AED"}};
    const QString solid = QStringLiteral("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");

    QString xml = kDeclaration
                  + QStringLiteral("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                                   " name=\"TarvolentGuide\"><a:themeElements>"
                                   "<a:clrScheme name=\"TarvolentGuide\">");
    for (const auto &color : colors)
        xml += themeColorXml(color[0], color[1]);
    xml += QStringLiteral("</a:clrScheme><a:fontScheme name=\"TarvolentGuide\">") + themeFontXml("majorFont")
           + themeFontXml("minorFont") + QStringLiteral("</a:fontScheme><a:fmtScheme name=\"TarvolentGuide\">");

    xml += QStringLiteral("<a:fillStyleLst>") + solid + tintedFillXml(50000, 300000) + tintedFillXml(70000, 300000)
           + QStringLiteral("</a:fillStyleLst><a:lnStyleLst>");
    for (const int width : {9525, 25400, 38100})
        xml += QStringLiteral("<a:ln w=\"%1\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">").arg(width) + solid
               + QStringLiteral("<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>");
    xml += QStringLiteral("</a:lnStyleLst><a:effectStyleLst>");
    for (int i = 0; i < 3; ++i)
        xml += QStringLiteral("<a:effectStyle><a:effectLst/></a:effectStyle>");
    xml += QStringLiteral("</a:effectStyleLst><a:bgFillStyleLst>") + solid + tintedFillXml(95000, 170000)
           + tintedFillXml(85000, 170000)
           + QStringLiteral("</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>");
    return xml;
}

QString slideXml(int slide)
{
    return kDeclaration
           + QStringLiteral("<p:sld%1><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>"
                            "<a:effectLst/></p:bgPr></p:bg><p:spTree>")
                 .arg(kPresentationNamespaces)
           + emptyGroupXml()
           + QStringLiteral(
                 "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"%1\"/>"
                 "<p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
                 "<p:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                 "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
                 "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln><a:noFill/></a:ln></p:spPr>"
                 "</p:pic></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>")
                 .arg(xmlEscaped(QStringLiteral("Document Page %1").arg(slide)))
                 .arg(kSlideWidthEmu)
                 .arg(kSlideHeightEmu);
}

QString slideRelsXml(int slide)
{
    return relationshipsXml({{QStringLiteral("rId1"), kOfficeRelationship + QStringLiteral("image"),
                              QStringLiteral("../media/image%1.png").arg(slide)},
                             {QStringLiteral("rId2"), kOfficeRelationship + QStringLiteral("slideLayout"),
                              QStringLiteral("../slideLayouts/slideLayout1.xml")}});
}

bool failPptx(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString pptxContentTypesXml(int slideCount)
{
    static const char *const overrides[][2] = {
        {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
        {"/ppt/slideMasters/slideMaster1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"/ppt/slideLayouts/slideLayout1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}};
    const QString overrideXml = QStringLiteral("<Override PartName=\"%1\" ContentType=\"%2\"/>");

    QString xml = kDeclaration
                  + QStringLiteral(
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>");
    for (const auto &entry : overrides)
        xml += overrideXml.arg(QLatin1String(entry[0]), QLatin1String(entry[1]));
    for (int n = 1; n <= slideCount; ++n)
        xml += overrideXml.arg(QStringLiteral("/ppt/slides/slide%1.xml").arg(n),
                               QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.slide+xml"));
    return xml + QStringLiteral("</Types>");
}

QString pptxPresentationXml(int slideCount)
{
    QString xml = kDeclaration
                  + QStringLiteral("<p:presentation%1><p:sldMasterIdLst><p:sldMasterId id=\"%2\" r:id=\"rId1\"/>"
                                   "</p:sldMasterIdLst><p:sldIdLst>")
                        .arg(kPresentationNamespaces)
                        .arg(kSlideMasterId);
    for (int n = 1; n <= slideCount; ++n)
        xml += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rId%2\"/>").arg(kFirstSlideId - 1 + n).arg(n + 1);
    xml += QStringLiteral("</p:sldIdLst><p:sldSz cx=\"%1\" cy=\"%2\" type=\"screen16x10\"/>"
                          "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>")
               .arg(kSlideWidthEmu)
               .arg(kSlideHeightEmu);
    return xml;
}

QString pptxPresentationRelsXml(int slideCount)
{
    QList<Relationship> relationships = {{QStringLiteral("rId1"), kOfficeRelationship + QStringLiteral("slideMaster"),
                                          QStringLiteral("slideMasters/slideMaster1.xml")}};
    for (int n = 1; n <= slideCount; ++n)
        relationships.append({QStringLiteral("rId%1").arg(n + 1), kOfficeRelationship + QStringLiteral("slide"),
                              QStringLiteral("slides/slide%1.xml").arg(n)});
    return relationshipsXml(relationships);
}

bool writeDocumentPptx(const QList<DocumentExportPage> &pages, const QString &path, QString *error)
{
    if (pages.isEmpty())
        return failPptx(error, QStringLiteral("There are no tab views to export."));

    // The writer commits the package under its name only in finish(); every early return
    // below discards it and leaves an older file of that name as it was.
    StoredZipWriter zip(path);
    if (!zip.file.open(QIODevice::WriteOnly))
        return failPptx(error, QStringLiteral("Could not open %1 for writing.").arg(QDir::toNativeSeparators(path)));

    const int slideCount = int(pages.size());
    const QList<std::pair<QString, QString>> fixedParts = {
        {QStringLiteral("[Content_Types].xml"), pptxContentTypesXml(slideCount)},
        {QStringLiteral("_rels/.rels"), packageRelsXml()},
        {QStringLiteral("docProps/core.xml"), corePropertiesXml(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("docProps/app.xml"), appPropertiesXml(slideCount)},
        {QStringLiteral("ppt/presentation.xml"), pptxPresentationXml(slideCount)},
        {QStringLiteral("ppt/_rels/presentation.xml.rels"), pptxPresentationRelsXml(slideCount)},
        {QStringLiteral("ppt/slideMasters/slideMaster1.xml"), slideMasterXml()},
        {QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"), slideMasterRelsXml()},
        {QStringLiteral("ppt/slideLayouts/slideLayout1.xml"), slideLayoutXml()},
        {QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"), slideLayoutRelsXml()},
        {QStringLiteral("ppt/theme/theme1.xml"), themeXml()}};
    for (const auto &[name, xml] : fixedParts) {
        if (!zip.addEntry(name, xml.toUtf8(), error))
            return false;
    }

    for (int n = 1; n <= slideCount; ++n) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!renderDocumentPageImage(pages.at(n - 1)).save(&buffer, "PNG"))
            return failPptx(error, QStringLiteral("Could not encode slide image %1.").arg(n));
        buffer.close();
        if (!zip.addEntry(QStringLiteral("ppt/media/image%1.png").arg(n), png, error)
            || !zip.addEntry(QStringLiteral("ppt/slides/slide%1.xml").arg(n), slideXml(n).toUtf8(), error)
            || !zip.addEntry(QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(n), slideRelsXml(n).toUtf8(),
                             error))
            return false;
    }
    return zip.finish(error);
}
