// The PPTX package of document pages: its entries and their order as Python's zipfile reads
// them, every XML part well formed and on one line, the ids and relationships of 1 and 3
// slides, the slide pictures, LibreOffice's conversion of a deck, and failures that leave
// nothing under the name and an older file as it was.
#include <QtTest>

#include "document_pages_fixture.h"
#include "file_size_limit.h"
#include "written_file_fixture.h"

#include "project/DocumentExport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
const QString kOfficeRelationship =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
const QString kPresentationMl = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
const QString kDrawingMl = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

using document_test::near;
using document_test::pageColor;
using file_test::folderEntries;
using file_test::readAll;
using file_test::runTool;
using file_test::writeBytes;

// Titles with the characters XML must escape.
QList<DocumentExportPage> makePages(int count)
{
    return document_test::makePages(count, QStringLiteral("Slide <%1> & \"more\""));
}

QStringList expectedEntries(int slides)
{
    QStringList names = {QStringLiteral("[Content_Types].xml"),
                         QStringLiteral("_rels/.rels"),
                         QStringLiteral("docProps/core.xml"),
                         QStringLiteral("docProps/app.xml"),
                         QStringLiteral("ppt/presentation.xml"),
                         QStringLiteral("ppt/_rels/presentation.xml.rels"),
                         QStringLiteral("ppt/slideMasters/slideMaster1.xml"),
                         QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
                         QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
                         QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
                         QStringLiteral("ppt/theme/theme1.xml")};
    for (int n = 1; n <= slides; ++n) {
        names << QStringLiteral("ppt/media/image%1.png").arg(n) << QStringLiteral("ppt/slides/slide%1.xml").arg(n)
              << QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(n);
    }
    return names;
}

// Python's zipfile checks every CRC, lists the entries in archive order and extracts them.
std::optional<QStringList> extractWithZipfile(const QString &archive, const QString &folder)
{
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "assert z.testzip() is None\n"
                                          "z.extractall(sys.argv[2])\n"
                                          "print('\\n'.join(i.filename for i in z.infolist()))\n");
    const std::optional<QByteArray> output =
        runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive, folder});
    if (!output)
        return std::nullopt;
    return QString::fromUtf8(*output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The attributes of every element of the given qualified name, in document order.
QList<QXmlStreamAttributes> elements(const QByteArray &xml, const QString &name)
{
    QList<QXmlStreamAttributes> found;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == name)
            found.append(reader.attributes());
    }
    return found;
}

QString elementText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == name)
            return reader.readElementText();
    }
    return QString();
}

QString attribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return attribute.value().toString();
    }
    return QStringLiteral("<missing %1>").arg(name);
}

// "Id Type Target" of every relationship, the type without the common prefix.
QStringList relationships(const QByteArray &xml)
{
    QStringList result;
    for (const QXmlStreamAttributes &relationship : elements(xml, QStringLiteral("Relationship"))) {
        QString type = attribute(relationship, QStringLiteral("Type"));
        type.remove(kOfficeRelationship);
        result << QStringLiteral("%1 %2 %3").arg(attribute(relationship, QStringLiteral("Id")), type,
                                                 attribute(relationship, QStringLiteral("Target")));
    }
    return result;
}

// The root element's namespace and local name, or the parse error.
QString rootOf(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString root;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
            root = reader.namespaceUri().toString() + QLatin1Char(' ') + reader.name().toString();
    }
    return reader.hasError() ? QStringLiteral("error: ") + reader.errorString() : root;
}

#define QVERIFY_COLOR(image, x, y, expected, tolerance)                                                     \
    do {                                                                                                     \
        const QColor actual_ = (image).pixelColor((x), (y));                                                 \
        QVERIFY2(near(actual_, (expected), (tolerance)),                                                     \
                 qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")                                 \
                                .arg(x)                                                                      \
                                .arg(y)                                                                      \
                                .arg(actual_.name(), QColor(expected).name())));                             \
    } while (false)

} // namespace

class TestDocumentPptx : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void package_data();
    void package();
    void fixedParts();
    void libreOfficeOpensDeck();
    void noPages();
    void targetCannotBeOpened();
    void failedWriteKeepsOlderFile();
};

void TestDocumentPptx::package_data()
{
    QTest::addColumn<int>("slides");
    QTest::newRow("one slide") << 1;
    QTest::newRow("three slides") << 3;
}

void TestDocumentPptx::package()
{
    QFETCH(int, slides);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pptx"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QString error;
    QVERIFY2(writeDocumentPptx(makePages(slides), path, &error), qPrintable(error));
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("views.pptx")});

    const QString folder = dir.filePath(QStringLiteral("unpacked"));
    const std::optional<QStringList> names = extractWithZipfile(path, folder);
    QVERIFY(names);
    QCOMPARE(*names, expectedEntries(slides));

    // Every XML part: one line of UTF-8 after the declaration, well formed, no whitespace between elements.
    QHash<QString, QByteArray> parts;
    for (const QString &name : *names) {
        const QByteArray bytes = readAll(QDir(folder).filePath(name));
        parts.insert(name, bytes);
        if (name.endsWith(QLatin1String(".png")))
            continue;
        QVERIFY2(bytes.startsWith(kDeclaration.toUtf8() + '<'), qPrintable(name));
        QVERIFY2(!bytes.contains('\n') && !bytes.contains('\r'), qPrintable(name));
        QVERIFY2(!QString::fromUtf8(bytes).contains(QRegularExpression(QStringLiteral(">\\s+<"))), qPrintable(name));
        QVERIFY2(!rootOf(bytes).startsWith(QLatin1String("error")), qPrintable(name + QLatin1Char(' ') + rootOf(bytes)));
    }
    QCOMPARE(rootOf(parts.value(QStringLiteral("ppt/presentation.xml"))), kPresentationMl + QStringLiteral(" presentation"));
    QCOMPARE(rootOf(parts.value(QStringLiteral("ppt/theme/theme1.xml"))), kDrawingMl + QStringLiteral(" theme"));
    QCOMPARE(rootOf(parts.value(QStringLiteral("_rels/.rels"))), kRelationshipsNs + QStringLiteral(" Relationships"));

    // The count-dependent parts are those of the public builders.
    QCOMPARE(parts.value(QStringLiteral("[Content_Types].xml")), pptxContentTypesXml(slides).toUtf8());
    QCOMPARE(parts.value(QStringLiteral("ppt/presentation.xml")), pptxPresentationXml(slides).toUtf8());
    QCOMPARE(parts.value(QStringLiteral("ppt/_rels/presentation.xml.rels")), pptxPresentationRelsXml(slides).toUtf8());

    QStringList overrides;
    for (const QXmlStreamAttributes &entry : elements(parts.value(QStringLiteral("[Content_Types].xml")),
                                                      QStringLiteral("Override")))
        overrides << attribute(entry, QStringLiteral("PartName"));
    QStringList expectedOverrides = {
        QStringLiteral("/ppt/presentation.xml"), QStringLiteral("/ppt/slideMasters/slideMaster1.xml"),
        QStringLiteral("/ppt/slideLayouts/slideLayout1.xml"), QStringLiteral("/ppt/theme/theme1.xml"),
        QStringLiteral("/docProps/core.xml"), QStringLiteral("/docProps/app.xml")};
    QStringList presentationRels = {QStringLiteral("rId1 slideMaster slideMasters/slideMaster1.xml")};
    QStringList slideIds;
    for (int n = 1; n <= slides; ++n) {
        expectedOverrides << QStringLiteral("/ppt/slides/slide%1.xml").arg(n);
        presentationRels << QStringLiteral("rId%1 slide slides/slide%2.xml").arg(n + 1).arg(n);
        slideIds << QStringLiteral("%1 rId%2").arg(255 + n).arg(n + 1);
    }
    QCOMPARE(overrides, expectedOverrides);
    QCOMPARE(relationships(parts.value(QStringLiteral("ppt/_rels/presentation.xml.rels"))), presentationRels);

    const QByteArray presentation = parts.value(QStringLiteral("ppt/presentation.xml"));
    QStringList ids;
    for (const QXmlStreamAttributes &slide : elements(presentation, QStringLiteral("p:sldId")))
        ids << attribute(slide, QStringLiteral("id")) + QLatin1Char(' ') + attribute(slide, QStringLiteral("r:id"));
    QCOMPARE(ids, slideIds);
    const QList<QXmlStreamAttributes> masters = elements(presentation, QStringLiteral("p:sldMasterId"));
    QCOMPARE(masters.size(), 1);
    QCOMPARE(attribute(masters.at(0), QStringLiteral("id")), QStringLiteral("2147483648"));
    QCOMPARE(attribute(masters.at(0), QStringLiteral("r:id")), QStringLiteral("rId1"));
    const QXmlStreamAttributes size = elements(presentation, QStringLiteral("p:sldSz")).value(0);
    QCOMPARE(attribute(size, QStringLiteral("cx")) + QLatin1Char(' ') + attribute(size, QStringLiteral("cy")) + QLatin1Char(' ')
                 + attribute(size, QStringLiteral("type")),
             QStringLiteral("12192000 7620000 screen16x10"));

    QCOMPARE(elementText(parts.value(QStringLiteral("docProps/app.xml")), QStringLiteral("Slides")), QString::number(slides));
    const QByteArray core = parts.value(QStringLiteral("docProps/core.xml"));
    const QString created = elementText(core, QStringLiteral("dcterms:created"));
    QCOMPARE(elementText(core, QStringLiteral("dcterms:modified")), created);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(created).hasMatch(),
             qPrintable(created));
    const QDateTime stamp = QDateTime::fromString(created, Qt::ISODate);
    QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTimeUtc().addSecs(1));

    for (int n = 1; n <= slides; ++n) {
        const QByteArray slide = parts.value(QStringLiteral("ppt/slides/slide%1.xml").arg(n));
        const QList<QXmlStreamAttributes> shapes = elements(slide, QStringLiteral("p:cNvPr"));
        QCOMPARE(shapes.size(), 2);
        QCOMPARE(attribute(shapes.at(1), QStringLiteral("id")), QStringLiteral("2"));
        QCOMPARE(attribute(shapes.at(1), QStringLiteral("name")), QStringLiteral("Document Page %1").arg(n));
        QCOMPARE(attribute(elements(slide, QStringLiteral("a:blip")).value(0), QStringLiteral("r:embed")),
                 QStringLiteral("rId1"));
        // The picture covers the whole slide.
        const QXmlStreamAttributes offset = elements(slide, QStringLiteral("a:off")).last();
        const QXmlStreamAttributes extent = elements(slide, QStringLiteral("a:ext")).last();
        QCOMPARE(attribute(offset, QStringLiteral("x")) + QLatin1Char(',') + attribute(offset, QStringLiteral("y")),
                 QStringLiteral("0,0"));
        QCOMPARE(attribute(extent, QStringLiteral("cx")) + QLatin1Char(',') + attribute(extent, QStringLiteral("cy")),
                 QStringLiteral("12192000,7620000"));
        QCOMPARE(relationships(parts.value(QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(n))),
                 QStringList({QStringLiteral("rId1 image ../media/image%1.png").arg(n),
                              QStringLiteral("rId2 slideLayout ../slideLayouts/slideLayout1.xml")}));

        // The slide picture is the page image: white, the page's picture in the middle.
        QImage image;
        QVERIFY(image.loadFromData(parts.value(QStringLiteral("ppt/media/image%1.png").arg(n)), "PNG"));
        QCOMPARE(image.size(), QSize(1920, 1200));
        QVERIFY_COLOR(image, 960, 600, pageColor(n - 1), 0);
        QVERIFY_COLOR(image, 10, 1190, Qt::white, 0);
        QVERIFY_COLOR(image, 190, 64, QColor(240, 150, 0), 0);
    }
}

void TestDocumentPptx::fixedParts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pptx"));
    QString error;
    QVERIFY2(writeDocumentPptx(makePages(1), path, &error), qPrintable(error));
    const QString folder = dir.filePath(QStringLiteral("unpacked"));
    QVERIFY(extractWithZipfile(path, folder));
    const auto part = [&](const char *name) { return readAll(QDir(folder).filePath(QLatin1String(name))); };

    QCOMPARE(relationships(part("_rels/.rels")),
             QStringList({QStringLiteral("rId1 officeDocument ppt/presentation.xml"),
                          QStringLiteral("rId2 http://schemas.openxmlformats.org/package/2006/relationships/"
                                         "metadata/core-properties docProps/core.xml"),
                          QStringLiteral("rId3 extended-properties docProps/app.xml")}));
    QCOMPARE(relationships(part("ppt/slideMasters/_rels/slideMaster1.xml.rels")),
             QStringList({QStringLiteral("rId1 slideLayout ../slideLayouts/slideLayout1.xml"),
                          QStringLiteral("rId2 theme ../theme/theme1.xml")}));
    QCOMPARE(relationships(part("ppt/slideLayouts/_rels/slideLayout1.xml.rels")),
             QStringList{QStringLiteral("rId1 slideMaster ../slideMasters/slideMaster1.xml")});

    const QByteArray master = part("ppt/slideMasters/slideMaster1.xml");
    QCOMPARE(attribute(elements(master, QStringLiteral("p:sldLayoutId")).value(0), QStringLiteral("id")),
             QStringLiteral("2147483649"));
    QCOMPARE(attribute(elements(master, QStringLiteral("p:clrMap")).value(0), QStringLiteral("folHlink")),
             QStringLiteral("folHlink"));
    const QByteArray layout = part("ppt/slideLayouts/slideLayout1.xml");
    const QXmlStreamAttributes layoutRoot = elements(layout, QStringLiteral("p:sldLayout")).value(0);
    QCOMPARE(attribute(layoutRoot, QStringLiteral("type")), QStringLiteral("blank"));
    QCOMPARE(attribute(elements(layout, QStringLiteral("p:cSld")).value(0), QStringLiteral("name")), QStringLiteral("Blank"));

    const QByteArray theme = part("ppt/theme/theme1.xml");
    QStringList colors;
    for (const QXmlStreamAttributes &color : elements(theme, QStringLiteral("a:srgbClr")))
        colors << attribute(color, QStringLiteral("val"));
    QCOMPARE(colors, QStringList({"111111", "FFFFFF", "1F2933", "F3F6F8", "11D978", "38BDF8", "F59E0B", "EF4444",
                                  "8B5CF6", "14B8A6", "2563EB", "7C3AED"}));
    QStringList eastAsian;
    for (const QXmlStreamAttributes &font : elements(theme, QStringLiteral("a:ea")))
        eastAsian << attribute(font, QStringLiteral("typeface"));
    QCOMPARE(eastAsian, QStringList({"Malgun Gothic", "Malgun Gothic"}));
    QStringList lines;
    for (const QXmlStreamAttributes &line : elements(theme, QStringLiteral("a:ln")))
        lines << attribute(line, QStringLiteral("w"));
    QCOMPARE(lines, QStringList({"9525", "25400", "38100"}));
    QCOMPARE(elements(theme, QStringLiteral("a:effectStyle")).size(), 3);
    QCOMPARE(elements(theme, QStringLiteral("a:tint")).size(), 4);

    QCOMPARE(elementText(part("docProps/core.xml"), QStringLiteral("dc:title")), QStringLiteral("TarvolentGuide Tab Views"));
    QCOMPARE(elementText(part("docProps/app.xml"), QStringLiteral("PresentationFormat")),
             QStringLiteral("On-screen Show (16:10)"));
}

void TestDocumentPptx::libreOfficeOpensDeck()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pptx"));
    QString error;
    QVERIFY2(writeDocumentPptx(makePages(3), path, &error), qPrintable(error));

    QTemporaryDir profile;
    const QString out = dir.filePath(QStringLiteral("converted"));
    QVERIFY(runTool(QStringLiteral("libreoffice"),
                    {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out, path},
                    180000));
    const QString pdf = QDir(out).filePath(QStringLiteral("views.pdf"));
    QVERIFY2(QFileInfo::exists(pdf), "LibreOffice wrote no PDF");

    const QString report = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}).value_or(QByteArray()));
    QVERIFY2(report.contains(QRegularExpression(QStringLiteral("^Pages:\\s+3$"), QRegularExpression::MultilineOption)),
             qPrintable(report));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(report);
    QVERIFY2(size.hasMatch(), qPrintable(report));
    QVERIFY(std::abs(size.captured(1).toDouble() - 960.0) <= 1.0);
    QVERIFY(std::abs(size.captured(2).toDouble() - 600.0) <= 1.0);

    // Slide 2 shows its picture: page 2's colour in the middle, white at the border.
    const QString prefix = dir.filePath(QStringLiteral("slide"));
    QVERIFY(runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"),
                                                 QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                                                 QStringLiteral("-png"), pdf, prefix}));
    const QImage slide(prefix + QStringLiteral("-2.png"));
    QVERIFY(!slide.isNull());
    QVERIFY_COLOR(slide, slide.width() / 2, slide.height() / 2, pageColor(1), 24);
    QVERIFY_COLOR(slide, 3, slide.height() - 4, Qt::white, 24);
}

void TestDocumentPptx::noPages()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!writeDocumentPptx({}, dir.filePath(QStringLiteral("views.pptx")), &error));
    QCOMPARE(error, QStringLiteral("There are no tab views to export."));
    QVERIFY(folderEntries(dir.path()).isEmpty());
}

void TestDocumentPptx::targetCannotBeOpened()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/views.pptx"));
    QString error;
    QVERIFY(!writeDocumentPptx(makePages(1), path, &error));
    QCOMPARE(error, QStringLiteral("Could not open %1 for writing.").arg(QDir::toNativeSeparators(path)));
    QVERIFY(folderEntries(dir.path()).isEmpty());
    QVERIFY(!writeDocumentPptx(makePages(1), path, nullptr));
}

void TestDocumentPptx::failedWriteKeepsOlderFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.pptx"));
    const QByteArray older = QByteArrayLiteral("PK an older deck");
    writeBytes(path, older);
    const QList<DocumentExportPage> pages = makePages(2);

    QString error;
    bool written = true;
    {
        // Room for the fixed parts, not for the first slide picture.
        FileSizeLimit limit(16000);
        QVERIFY(limit.active());
        written = writeDocumentPptx(pages, path, &error);
    }
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("Could not write ppt/media/image1.png into PPTX."));
    QCOMPARE(readAll(path), older);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("views.pptx")});
}

QTEST_MAIN(TestDocumentPptx)
#include "tst_documentpptx.moc"
