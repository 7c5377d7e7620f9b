#include "guide/GuideExport.h"

#include "guide/GuideSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

void setExportError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool isAsciiIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// MEL string literals know \n, \r and \t; any other control character has
// no escape, and left raw it could end the literal or the line, so it goes.
QString melStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (c.category() != QChar::Other_Control)
                out += c;
            break;
        }
    }
    return out;
}

// Saves through a temporary file so an interrupted export never leaves a
// half-written file behind.
bool writeTextFile(const QString &path, const std::function<void(QTextStream &)> &write, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        setExportError(error, file.errorString());
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    write(out);
    out.flush();
    if (out.status() != QTextStream::Ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        setExportError(error, reason);
        return false;
    }
    if (!file.commit()) {
        setExportError(error, file.errorString());
        return false;
    }
    return true;
}

QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

void writeObj(QTextStream &out, const GuideSettings &settings, const QString &baseName,
              const QString &objectName, const QString &materialName)
{
    const qint64 c = std::max(settings.col, 1);
    const qint64 r = std::max(settings.row, 1);
    const double realWidth = settings.real_width;
    const double realHeight = settings.real_height;

    out << "mtllib " << baseName << ".mtl\n";
    out << "o " << objectName << '\n';
    out << "g " << objectName << '\n';
    for (qint64 i = 0; i <= r; ++i) {
        const QString y = fixed6(realHeight * double(i) / double(r) / 1000.0);
        for (qint64 j = 0; j <= c; ++j)
            out << "v " << fixed6(realWidth * double(j) / double(c) / 1000.0) << ' ' << y << " 0.000000\n";
    }
    for (qint64 i = 0; i <= r; ++i) {
        const QString v = fixed6(double(i) / double(r));
        for (qint64 j = 0; j <= c; ++j)
            out << "vt " << fixed6(double(j) / double(c)) << ' ' << v << '\n';
    }
    const qint64 vertexCount = (r + 1) * (c + 1);
    for (qint64 n = 0; n < vertexCount; ++n)
        out << "vn 0.000000 0.000000 1.000000\n";
    out << "usemtl " << materialName << '\n';

    const qint64 w = c + 1;
    const auto corner = [](qint64 index) {
        const QString s = QString::number(index);
        return s + QLatin1Char('/') + s + QLatin1Char('/') + s;
    };
    for (qint64 i = 0; i < r; ++i) {
        for (qint64 j = 0; j < c; ++j) {
            const qint64 k = i * w + j + 1;
            out << "f " << corner(k) << ' ' << corner(k + 1) << ' ' << corner(k + w) << '\n';
            out << "f " << corner(k + 1) << ' ' << corner(k + w + 1) << ' ' << corner(k + w) << '\n';
        }
    }
}

void writeMtl(QTextStream &out, const QString &materialName, const QString &pngFileName)
{
    out << "newmtl " << materialName << '\n'
        << "illum 0\n"
        << "Ka 1.00 1.00 1.00\n"
        << "Kd 1.00 1.00 1.00\n"
        << "Ks 0.00 0.00 0.00\n"
        << "Ke 1.00 1.00 1.00\n"
        << "Ns 0.00\n"
        << "d 1.00\n"
        << "Tf 1.00 1.00 1.00\n"
        << "Ni 1.00\n"
        << "map_Kd " << pngFileName << '\n'
        << "map_Ke " << pngFileName << '\n';
}

} // namespace

QString defaultGuideExportFileName(const GuideSettings &settings)
{
    QString name;
    const QString title = settings.document_custom_title.trimmed();
    if (!title.isEmpty())
        name = sanitizeFileName(title) + QLatin1Char('_');
    name += QString::number(std::max(settings.pixel_width, 4)) + QLatin1Char('x')
            + QString::number(std::max(settings.pixel_height, 4)) + QLatin1String("px(")
            + QString::number(settings.real_width) + QLatin1Char('x')
            + QString::number(settings.real_height) + QLatin1String("mm).png");
    return name;
}

QString sanitizeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = name;
    for (QChar &c : out) {
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    }
    out = out.trimmed();
    // A line break inside a file name breaks every line-based file that
    // names it (OBJ, MTL, MEL), so inner control characters go as well.
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("TarvolentGuide") : out;
}

QString melIdentifier(const QString &text, const QString &fallback)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar mapped = isAsciiIdentifierChar(c) ? c : QLatin1Char('_');
        if (mapped == QLatin1Char('_') && out.endsWith(QLatin1Char('_')))
            continue;
        out += mapped;
    }
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == QLatin1Char('_'))
        ++lead;
    out.remove(0, lead);
    if (out.isEmpty())
        return fallback;
    if (out.at(0).isDigit())
        out.prepend(QLatin1Char('_'));
    return out;
}

QString melStringLiteralPath(const QString &path)
{
    return melStringLiteral(QDir::fromNativeSeparators(path));
}

bool GuideSettings::exportObjMtl(const QString &pngPath, QString *error) const
{
    const GuideSettings &settings = *this;
    const QFileInfo png(pngPath);
    const QDir folder = png.absoluteDir();
    const QString baseName = png.completeBaseName();
    const QString pngFileName = png.fileName();
    // OBJ and MTL have no quoting; a line break in the name would split the
    // mtllib and map_Kd statements and the export would point nowhere.
    if (hasLineBreak(pngFileName)) {
        setExportError(error, QStringLiteral("The file name contains a line break, which OBJ and MTL files cannot hold."));
        return false;
    }
    const QString objPath = folder.filePath(baseName + QLatin1String(".obj"));
    const QString mtlPath = folder.filePath(baseName + QLatin1String(".mtl"));
    const QString melPath = folder.filePath(baseName + QLatin1String("_maya_surface.mel"));
    const QString objectName =
        melIdentifier(QLatin1String("TarvolentGuide_") + baseName, QStringLiteral("TarvolentGuide_Object"));
    const QString materialName = melIdentifier(QLatin1String("TarvolentGuideMaterial_") + baseName,
                                               QStringLiteral("TarvolentGuide_Material"));

    if (!writeTextFile(
            objPath, [&](QTextStream &out) { writeObj(out, settings, baseName, objectName, materialName); },
            error))
        return false;
    if (!writeTextFile(mtlPath, [&](QTextStream &out) { writeMtl(out, materialName, pngFileName); }, error))
        return false;
    return writeMayaSurfaceShaderScript(melPath, pngPath, objectName, baseName, error);
}

bool writeMayaSurfaceShaderScript(const QString &melPath, const QString &pngPath, const QString &objectName,
                                  const QString &baseName, QString *error)
{
    const QString base = melIdentifier(baseName, QStringLiteral("TarvolentGuide"));
    const QString procName =
        melIdentifier(QLatin1String("TarvolentApplySurfaceShader_") + base, QStringLiteral("TarvolentApplySurfaceShader"));
    const QString shaderName =
        melIdentifier(base + QLatin1String("_SurfaceShader"), QStringLiteral("TarvolentGuide_SurfaceShader"));
    const QString groupName =
        melIdentifier(base + QLatin1String("_SurfaceShaderSG"), QStringLiteral("TarvolentGuide_SurfaceShaderSG"));
    const QString textureName =
        melIdentifier(base + QLatin1String("_Texture"), QStringLiteral("TarvolentGuide_Texture"));
    const QString texturePath = melStringLiteralPath(QFileInfo(pngPath).absoluteFilePath());

    // Every value goes through the literal escape: the object name comes from
    // the caller and need not be an identifier.
    const QStringList lines = {
        QStringLiteral("// Tarvolent Guide Maya surface shader helper."),
        QStringLiteral("// Import the OBJ first, then run this MEL to show the guide texture without scene lighting."),
        QStringLiteral("global proc ") + procName + QStringLiteral("()"),
        QStringLiteral("{"),
        QStringLiteral("    string $texturePath = \"") + texturePath + QStringLiteral("\";"),
        QStringLiteral("    string $objectName = \"") + melStringLiteral(objectName) + QStringLiteral("\";"),
        QStringLiteral("    string $shaderName = \"") + melStringLiteral(shaderName) + QStringLiteral("\";"),
        QStringLiteral("    string $sgName = \"") + melStringLiteral(groupName) + QStringLiteral("\";"),
        QStringLiteral("    string $fileName = \"") + melStringLiteral(textureName) + QStringLiteral("\";"),
        QStringLiteral("    if (!`objExists $shaderName`) {"),
        QStringLiteral("        $shaderName = `shadingNode -asShader surfaceShader -name $shaderName`;"),
        QStringLiteral("    }"),
        QStringLiteral("    if (!`objExists $sgName`) {"),
        QStringLiteral("        $sgName = `sets -renderable true -noSurfaceShader true -empty -name $sgName`;"),
        QStringLiteral("    }"),
        QStringLiteral("    if (!`objExists $fileName`) {"),
        QStringLiteral("        $fileName = `shadingNode -asTexture file -name $fileName`;"),
        QStringLiteral("    }"),
        QStringLiteral("    setAttr -type \"string\" ($fileName + \".fileTextureName\") $texturePath;"),
        QStringLiteral("    if (`attributeExists \"colorSpace\" $fileName`) {"),
        QStringLiteral("        setAttr -type \"string\" ($fileName + \".colorSpace\") \"sRGB\";"),
        QStringLiteral("    }"),
        QStringLiteral("    connectAttr -f ($fileName + \".outColor\") ($shaderName + \".outColor\");"),
        QStringLiteral("    connectAttr -f ($shaderName + \".outColor\") ($sgName + \".surfaceShader\");"),
        QStringLiteral("    string $targets[] = {};"),
        QStringLiteral("    if (`objExists $objectName`) {"),
        QStringLiteral("        $targets[size($targets)] = $objectName;"),
        QStringLiteral("    }"),
        QStringLiteral("    if (size($targets) == 0) {"),
        QStringLiteral("        string $selected[] = `ls -sl -tr`;"),
        QStringLiteral("        string $item;"),
        QStringLiteral("        for ($item in $selected) {"),
        QStringLiteral("            $targets[size($targets)] = $item;"),
        QStringLiteral("        }"),
        QStringLiteral("    }"),
        QStringLiteral("    if (size($targets) == 0) {"),
        QStringLiteral("        warning \"Select the imported Tarvolent guide mesh and run this script again.\";"),
        QStringLiteral("        return;"),
        QStringLiteral("    }"),
        QStringLiteral("    select -r $targets;"),
        QStringLiteral("    sets -e -forceElement $sgName;"),
        QStringLiteral("}"),
        procName + QStringLiteral("();"),
    };
    return writeTextFile(
        melPath,
        [&](QTextStream &out) {
            for (const QString &line : lines)
                out << line << '\n';
        },
        error);
}
